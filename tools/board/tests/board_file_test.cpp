// The board file: what it accepts, each refusal's one line, code page 437,
// and a made board on the screens of bbs-intro-capture.
#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared/board_file.h"
#include "platform/shared/cp437.h"
#include "tests/reference/render_relief_plain.h"
#include "tests/shell.h"
#include "tests/tables.h"
#include "text/pages.h"
#include "text/text_line.h"

namespace {

namespace fs = std::filesystem;

std::string cp437_bytes(const board_file::Entry& e) {
    return std::string(reinterpret_cast<const char*>(e.codes), static_cast<std::size_t>(e.length));
}

// The one line for `text`, read from a file called "b.toml"; "" when accepted.
std::string refusal(const std::string& text) {
    board_file::Board board;
    std::vector<board_file::Problem> problems;
    if (board_file::read_text(text, "b.toml", board, problems)) return "";
    return problems.front().line;
}

TEST(BoardFile, EachBadFileGetsItsOneLine) {
    struct Case {
        const char* what;
        std::string text, line;
    };
    const Case cases[] = {
        {"too long", "name = \"TENLETTERS\"\n", "b.toml:1:8: name: 10 characters, at most 9 fit"},
        {"too long after a good field", "sysop_1_handle = \"OK\"\n  world_hq_3 = \"HALCYONS\"\n",
         "b.toml:2:16: world_hq_3: 8 characters, at most 7 fit"},
        {"unknown key", "nmae = \"X\"\n",
         "b.toml:1:1: unknown field 'nmae': bbs-intro-board new writes a file with every field"},
        {"a table is no field", "[board]\nname = \"X\"\n",
         "b.toml:1:2: unknown field 'board': bbs-intro-board new writes a file with every field"},
        {"duplicated key", "name = \"A\"\nname = \"B\"\n",
         "b.toml:2:8: name: given twice; each field may appear once"},
        {"not in code page 437", "europe_hq = \"ŁÓDŹ\"\n",
         "b.toml:1:13: europe_hq: 'Ł' (U+0141) is not in code page 437; letters, digits, punctuation and the "
         "code page's accented letters and symbols fit"},
        {"control character by escape", "name = \"A\\tB\"\n",
         "b.toml:1:8: name: holds the control character U+0009; only printable characters fit"},
        {"code 0 by escape", "name = \"\\u0000\"\n",
         "b.toml:1:8: name: holds the control character U+0000; only printable characters fit"},
        {"C1 control", "name = \"\\u0085\"\n",
         "b.toml:1:8: name: holds the control character U+0085; only printable characters fit"},
        {"not a string", "name = 5\n",
         "b.toml:1:8: name: must be a string in double quotes, e.g. name = \"VOXELMOON\""},
        {"not UTF-8", "\n# caf\xE9\n", "b.toml:2:6: not UTF-8 (byte 0xE9): save the file as UTF-8"},
        {"overlong UTF-8", "name = \"\xC0\xAF\"\n", "b.toml:1:9: not UTF-8 (byte 0xC0): save the file as UTF-8"},
        {"outside double quotes", "sysop_1_group = 'Ω-LABS'\n",
         "b.toml:1:18: 'Ω' (U+03A9) outside double quotes: write each entry in double quotes, on one line"},
        {"not TOML, its line break quoted", "a = i\n2", "b.toml:1:6: not TOML: Error while parsing floating-point: expected 'inf', saw 'i\\n'"},
        {"columns counted in characters", "name = \"ÉÉ\" x\n", "b.toml:1:13: not TOML: Error while parsing key-value pair: expected a comment or whitespace, saw 'x'"},
        {"not TOML", "name = [\n", "b.toml:1:10: not TOML: Error while parsing array: encountered end-of-file"},
        {"too large", std::string(board_file::kMaxBytes + 1, '\n'),
         "b.toml: 8193 bytes; a board file holds at most 8192 bytes"},
        // What a refusal quotes keeps to one line and does not reach the
        // terminal raw: controls as TOML escapes them.
        {"a line break in a key", "\"a\\nb\" = \"x\"\n",
         "b.toml:1:1: unknown field 'a\\nb': bbs-intro-board new writes a file with every field"},
        {"an escape sequence in a key", "\"\\u001b[31m\" = \"x\"\n",
         "b.toml:1:1: unknown field '\\u001B[31m': bbs-intro-board new writes a file with every field"},
        {"NUL in a key", "\"a\\u0000b\" = \"x\"\n",
         "b.toml:1:1: unknown field 'a\\u0000b': bbs-intro-board new writes a file with every field"},
        {"C1 control and right-to-left override in a key", "\"\\u009B\\u202E\" = \"x\"\n",
         "b.toml:1:1: unknown field '\\u009B\\u202E': bbs-intro-board new writes a file with every field"},
        // In double quotes only \b \t \n \f \r \" \\ \uXXXX \UXXXXXXXX are escapes.
        {"a backslash before a letter outside ASCII", "name = \"A\\é\"\n",
         "b.toml:1:10: '\\é' is not an escape: in double quotes a backslash starts one of \\b \\t \\n \\f \\r "
         "\\\" \\\\ \\uXXXX \\UXXXXXXXX; write \\\\ for a backslash itself"},
        // A key is the same key however it is quoted.
        {"given twice, then in double quotes", "name = \"A\"\n\"name\" = \"B\"\n",
         "b.toml:2:10: name: given twice; each field may appear once"},
        {"given twice, then in single quotes", "name = \"A\"\n'name' = \"B\"\n",
         "b.toml:2:10: name: given twice; each field may appear once"},
        {"an empty key given twice", "\"\" = \"A\"\n\"\" = \"B\"\n",
         "b.toml:2:6: '': given twice; each field may appear once"},
        {"a key with a line break given twice", "\"a\\nb\" = 1\n\"a\\nb\" = 2\n",
         "b.toml:2:10: 'a\\nb': given twice; each field may appear once"},
        {"a table given twice", "[t]\n[t]\n", "b.toml:2:1: 't': given twice; each field may appear once"},
        // A byte-order mark opens the file; positions count from after it.
        {"a byte-order mark, then an entry too long", "\xEF\xBB\xBFname = \"TENLETTERS\"\n",
         "b.toml:1:8: name: 10 characters, at most 9 fit"},
        {"a byte-order mark, then a byte not UTF-8", "\xEF\xBB\xBF# caf\xE9\n",
         "b.toml:1:6: not UTF-8 (byte 0xE9): save the file as UTF-8"},
        {"a second byte-order mark", "\xEF\xBB\xBF\xEF\xBB\xBFname = \"X\"\n",
         "b.toml:1:1: '\\uFEFF' (U+FEFF) outside double quotes: write each entry in double quotes, on one line"},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.line) << c.what;
}

TEST(BoardFile, FieldsFilledToTheirWidthsFit) {
    std::string text;
    for (const intro::BoardField& f : intro::kBoardFields) {
        text += std::string(f.key) + " = \"" + std::string(f.width - 1, 'W') + "é\"\n";
    }
    text.resize(board_file::kMaxBytes, '\n');  // exactly the largest file
    board_file::Board board;
    std::vector<board_file::Problem> problems;
    ASSERT_TRUE(board_file::read_text(text, "b.toml", board, problems)) << problems.front().line;
    for (int f = 0; f < intro::kBoardFieldCount; ++f) {
        const int width = intro::kBoardFields[f].width;
        EXPECT_EQ(cp437_bytes(board.fields[f]), std::string(width - 1, 'W') + "\x82") << intro::kBoardFields[f].key;
    }
}

TEST(BoardFile, AcceptsAByteOrderMarkAndAnEscapedBackslash) {
    struct Case {
        const char* what;
        std::string text, name;  // the name in code page 437
    };
    const Case cases[] = {
        {"a byte-order mark", "\xEF\xBB\xBFname = \"X\"\n", "X"},
        {"an escaped backslash before a letter outside ASCII", "name = \"A\\\\é\"\n", "A\\\x82"},
    };
    for (const Case& c : cases) {
        board_file::Board board;
        std::vector<board_file::Problem> problems;
        ASSERT_TRUE(board_file::read_text(c.text, "b.toml", board, problems))
            << c.what << ": " << problems.front().line;
        EXPECT_EQ(cp437_bytes(board.fields[0]), c.name) << c.what;
    }
}

// The template with a sysop's entries, as the designer page writes it: each
// entry reads back as typed, quotes and backslashes included, the comments
// stay in their column when an entry holds letters of two bytes, and an
// entry that does not fit is refused by its own field and line.
TEST(BoardFile, TheTemplateWithEntriesReadsBackAsTyped) {
    std::string entries[intro::kBoardFieldCount];
    for (int f = 0; f < intro::kBoardFieldCount; ++f) entries[f] = board_file::default_entry(f);
    entries[0] = "CAFÉ \"Q\"";                // 'É' is 0x90, the quotes are escaped
    entries[1] = "A\\B";                      // a backslash
    entries[14] = "║ÇA╚";                       // box drawing and 'Ç' (0x80)
    const std::string text = board_file::template_text(entries);
    // 19 characters (21 bytes), filled to column 56.
    EXPECT_NE(text.find("\nname = \"CAFÉ \\\"Q\\\"\"" + std::string(56 - 19, ' ') + " # at most 9\n"), std::string::npos);
    board_file::Board board;
    std::vector<board_file::Problem> problems;
    ASSERT_TRUE(board_file::read_text(text, "board.toml", board, problems)) << problems.front().line;
    EXPECT_EQ(cp437_bytes(board.fields[0]), "CAF\x90 \"Q\"");
    EXPECT_EQ(cp437_bytes(board.fields[1]), "A\\B");
    EXPECT_EQ(cp437_bytes(board.fields[14]), "\xBA\x80\x41\xC8");
    EXPECT_EQ(cp437_bytes(board.fields[2]), board_file::default_entry(2));

    // A tab and an escape sequence, as a paste may bring them: still TOML,
    // refused by their fields on the lines that hold them (10 and 23).
    entries[0] = "A\tB";
    entries[11] = "\x1b[2J";
    std::vector<board_file::Problem> refused;
    ASSERT_FALSE(board_file::read_text(board_file::template_text(entries), "board.toml", board, refused));
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].field, 0);
    EXPECT_EQ(refused[0].line, "board.toml:10:8: name: holds the control character U+0009; only printable characters fit");
    EXPECT_EQ(refused[1].field, 11);
    EXPECT_EQ(refused[1].line,
              "board.toml:23:17: node_1_number: holds the control character U+001B; only printable characters fit");
}

// Keys are matched whole: a prefix or a longer word names no field, and a
// key need not end in a terminator.
TEST(BoardFields, FindsAFieldByItsWholeKey) {
    struct Case {
        std::string_view key;
        int index;
    };
    const Case cases[] = {
        {"name", 0},         {"sysop_1_handle", 1}, {"distribution", 22}, {"nam", -1},
        {"names", -1},       {"", -1},              {"Name", -1},         {std::string_view("namex", 4), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(intro::find_board_field(c.key.data(), static_cast<int>(c.key.size())), c.index) << c.key;
    }
}

// What a host shows of a field (the window's title, --help): the entry the
// records hold now, without the blanks of its field, in UTF-8.
TEST(BoardFields, AHostReadsTheEntryShownNowWithoutTheFieldsBlanks) {
    struct Case {
        const char* what;
        intro::Field field;
        std::string codes, utf8;
    };
    const Case cases[] = {
        {"centred: blanks on both sides go", intro::Field::name, "AB", "AB"},
        {"code page 437 to UTF-8", intro::Field::name, "\x90TOILE", "\u00c9TOILE"},
        {"left-aligned: its own leading blank stays", intro::Field::sysop_1_handle, " X", " X"},
        {"empty", intro::Field::world_hq_3, "", ""},
        {"full width", intro::Field::cosysop_2_group, "ABCD", "ABCD"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(intro::set_board_field(static_cast<int>(c.field), reinterpret_cast<const std::uint8_t*>(c.codes.data()),
                                           static_cast<int>(c.codes.size())));
        const std::span<const std::uint8_t> entry = intro::board_entry(c.field);
        EXPECT_EQ(std::string(entry.begin(), entry.end()), c.codes) << c.what;
        EXPECT_EQ(board_file::entry_utf8(c.field), c.utf8) << c.what;
    }
    intro::page_records = intro::kCompiledPages;
    EXPECT_EQ(board_file::entry_utf8(intro::Field::name), board::name);
    EXPECT_TRUE(intro::board_entry(-1).empty());
    EXPECT_TRUE(intro::board_entry(intro::kBoardFieldCount).empty());
}

TEST(BoardFile, ReportsEveryFieldThatDoesNotFitInFileOrder) {
    board_file::Board board;
    std::vector<board_file::Problem> problems;
    EXPECT_FALSE(board_file::read_text("world_hq_3 = 'TOO LONG'\nname = \"ΨΨ\"\n", "b.toml", board, problems));
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].field, 16);
    EXPECT_EQ(problems[1].field, 0);
    EXPECT_NE(problems[1].line.find("U+03A8"), std::string::npos);
}

// The upper half of the code page as its chart prints it, and the symbols of
// codes 1 to 31 and 127.
TEST(Cp437, MapsTheChartBothWays) {
    const std::string chart =
        "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
        "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
    const std::string low = "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
    std::vector<std::uint8_t> codes;
    for (int c = 128; c < 256; ++c) codes.push_back(static_cast<std::uint8_t>(c));
    EXPECT_EQ(board_file::to_utf8(codes.data(), 128), chart);
    codes.clear();
    for (int c = 1; c < 32; ++c) codes.push_back(static_cast<std::uint8_t>(c));
    EXPECT_EQ(board_file::to_utf8(codes.data(), 31), low);
    EXPECT_EQ(cp437::to_unicode(127), U'⌂');
    for (int c = 32; c < 127; ++c) EXPECT_EQ(cp437::to_unicode(static_cast<std::uint8_t>(c)), char32_t(c)) << c;
    for (int c = 1; c < 256; ++c) {
        EXPECT_EQ(cp437::from_unicode(cp437::to_unicode(static_cast<std::uint8_t>(c))), c) << c;
    }
    for (char32_t c : {U'\0', U'\t', U'\x7F', U'\x9F', U'Ê', U'€', U'\uFFFD', U'\U0001F600'}) {
        EXPECT_EQ(cp437::from_unicode(c), 0) << static_cast<unsigned>(c);
    }
}

// Every character of the Basic Multilingual Plane against glibc's encoder
// for the code page: the same code, except that the controls it encodes as
// codes 1 to 31 and 127 have none here, and the symbols that those codes
// show, which it has no code for, have theirs.
TEST(Cp437, FromUnicodeAgreesWithIconv) {
    const iconv_t cd = iconv_open("IBM437", "UTF-32LE");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;  // surrogates, no characters
        char* in = reinterpret_cast<char*>(&c);
        std::size_t in_left = sizeof c;
        unsigned char out[8];
        char* to = reinterpret_cast<char*>(out);
        std::size_t out_left = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const bool encoded = iconv(cd, &in, &in_left, &to, &out_left) == 0 && out_left == sizeof out - 1;
        const std::uint8_t ours = cp437::from_unicode(c);
        if (encoded && (out[0] >= 32 || c == 0) && out[0] != 127) {
            EXPECT_EQ(ours, out[0]) << std::hex << static_cast<unsigned>(c);
        } else if (encoded) {
            EXPECT_EQ(ours, 0) << std::hex << static_cast<unsigned>(c);
        } else if (ours != 0) {
            EXPECT_TRUE(ours < 32 || ours == 127) << std::hex << static_cast<unsigned>(c);
            EXPECT_EQ(cp437::to_unicode(ours), c) << std::hex << static_cast<unsigned>(c);
        }
    }
    iconv_close(cd);
}

struct Outcome {
    int status;
    std::string err;
};

class BoardScreens : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/intro-board-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    // The shell's `command`; its standard error goes to this test's own
    // folder, since the tests run side by side.
    Outcome run(const std::string& command) const {
        const std::string err = path("command.err");
        const int raw = std::system((command + " 2>" + shell_quoted(err)).c_str());
        std::ifstream in(err);
        Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, {std::istreambuf_iterator<char>(in), {}}};
        fs::remove(err);
        return o;
    }
    // The capture tool with `args`.
    Outcome capture(const std::string& args) const { return run(shell_quoted(CAPTURE_TOOL) + " " + args); }
    fs::path dir_;
};

bool same_files(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), fa.gcount()) != 0) return false;
    }
    return !fa && !fb;
}

TEST_F(BoardScreens, TheProgramsOwnBoardFileChangesNoScreen) {
    {
        std::ofstream(path("own.toml")) << board_file::template_text();
    }
    ASSERT_EQ(capture("--frames 1920 " + path("plain.raw")).status, 0);
    const Outcome o = capture("--board " + path("own.toml") + " --frames 1920 " + path("own.raw"));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(fs::file_size(path("own.raw")), 1920u * 64000u);
    EXPECT_TRUE(same_files(path("plain.raw"), path("own.raw")));
}

TEST_F(BoardScreens, RefusalIsOneLineAndStatus2) {
    {
        std::ofstream(path("bad.toml")) << "name = \"TENLETTERS\"\n";
    }
    const Outcome o = capture("--board " + path("bad.toml") + " --frames 1 " + path("x.raw"));
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "bbs-intro-capture: " + path("bad.toml") +
                         ":1:8: name: 10 characters, at most 9 fit (see bbs-intro-board check)\n");
    EXPECT_FALSE(fs::exists(path("x.raw")));
}

// A board file that is not a regular file is refused by what it is, before
// anything is read; the name it quotes keeps to one line.
TEST_F(BoardScreens, AFileThatIsNotRegularIsRefusedByWhatItIs) {
    ASSERT_TRUE(fs::create_directory(path("a\nb.toml")));
    struct Case {
        std::string file, line;
    };
    const std::string advice = ", not a regular file; give the path of a board file";
    const Case cases[] = {
        {path("a\nb.toml"), (dir_ / "a\\nb.toml").string() + ": cannot read it: a folder" + advice},
        {"/dev/null", "/dev/null: cannot read it: a character device" + advice},
    };
    for (const Case& c : cases) {
        board_file::Board board;
        std::vector<board_file::Problem> problems;
        EXPECT_FALSE(board_file::read_file(c.file, board, problems)) << c.file;
        ASSERT_EQ(problems.size(), 1u) << c.file;
        EXPECT_EQ(problems[0].line, c.line);
    }
}

// Opening a FIFO to read waits for a writer; every program that takes a
// board file refuses one at once (`timeout` ends one that waits, with 124).
TEST_F(BoardScreens, EveryProgramRefusesAFifoAtOnce) {
    const std::string fifo = path("fifo.toml");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string commands[] = {
        shell_quoted(INTRO_PROGRAM) + " --board " + shell_quoted(fifo),
        shell_quoted(CAPTURE_TOOL) + " --board " + shell_quoted(fifo) + " --frames 1 " + shell_quoted(path("x.raw")),
        shell_quoted(BOARD_TOOL) + " check " + shell_quoted(fifo),
    };
    for (const std::string& command : commands) {
        const Outcome o = run("timeout 10 " + command);
        EXPECT_EQ(o.status, 2) << command;
        EXPECT_NE(o.err.find(fifo + ": cannot read it: a FIFO, not a regular file; give the path of a board file"),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
}

// The made board's rows as the pages' tables place them, written out here in
// code page 437: fixed labels, each field at its width, fields left out with
// the program's own entries. Rows without a field are the program's own.
struct Row {
    int page, record;
    std::string text;
};

const std::vector<Row>& made_rows() {
    static const std::vector<Row> rows = {
        {1, 1, std::string(10, ' ') + "\xAF\xAF" + "  " + " ORBIT\x90  " + " " + "\xAE\xAE" + "  "},
        {1, 3, " sysops    : \x8FNGSTR\x99M .\xEA-LABS       "},
        {1, 4, std::string(13, ' ') + "LUMEN    .\xB0\xB1\xB2\xDB CREW   "},
        {1, 5, " co-sysops : FERRITE  .THIRTEEN-WIDE"},
        {1, 6, std::string(13, ' ') + "BYTEFOX  .ZAP!"},
        {1, 7, std::string(13, ' ') + "M\x9AON     .\xE3-RAYS "},
        {1, 10, "NoDE [1] 1-555-0142 (ALL) USR VI 33.6       "},
        {1, 11, "NoDE [2] 1-555-0102 (24H) USR V34"},
        {1, 12, "NoDE [3] 1-555-0199 \x0D  ZOLTRIX VFC "},
        {2, 2, "ALPHA BETA" + std::string(26, ' ')},
        {2, 3, std::string(44, ' ')},
        {2, 4, std::string(8, ' ') + "\x80" + "A VA   & some others      "},
        {2, 7, std::string(10, ' ') + "NORDLICHT \x92THER   " + "  "},
        {2, 11, "   \x90TOILE FILANTE" + std::string(18, ' ') + "  "},
        {2, 16, " ONE,TWO,THREE" + std::string(18, ' ') + "..." + std::string(8, ' ')},
    };
    return rows;
}

TEST_F(BoardScreens, MadeBoardStandsWhereThePagesPutIt) {
    const Outcome o =
        capture("--board " + shell_quoted(PROJECT_DIR "/tests/fixtures/made_board.toml") + " --frames 64 " + path("m.raw"));
    ASSERT_EQ(o.status, 0) << o.err;
    std::ifstream in(path("m.raw"), std::ios::binary);
    const std::vector<std::uint8_t> raw{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(raw.size(), 64u * 64000u);

    struct Case {
        int frame, path_index, page;
    };
    for (const Case& c : {Case{1, 0, 1}, Case{64, 189, 2}}) {
        static intro::FrameBuffer fb;
        reference::render_relief_plain(fb, testing_tables::heights(), testing_tables::light_map(),
                                       testing_tables::path(1).entries[c.path_index],
                                       testing_tables::path(2).entries[c.path_index]);
        const int count = c.page == 1 ? intro::kPage1Lines : intro::kPage2Lines;
        for (int r = 0; r < count; ++r) {
            intro::TextLine line = c.page == 1 ? intro::kCompiledPages.page1[r] : intro::kCompiledPages.page2[r];
            for (const Row& row : made_rows()) {
                if (row.page != c.page || row.record != r + 1) continue;
                const int lengths1[] = {28, 0, 36, 35, 36, 27, 30, 4, 4, 44, 33, 35, 3, 37, 36};
                const int lengths2[] = {42, 36, 44, 35, 8, 35, 30, 9, 29, 42, 37, 43, 42, 29, 37, 43};
                ASSERT_EQ(row.text.size(), static_cast<std::size_t>(c.page == 1 ? lengths1[r] : lengths2[r]))
                    << "page " << c.page << " record " << r + 1;
                std::memset(line.bytes + 2, 0, intro::kMaxLineChars + 1);
                std::memcpy(line.bytes + 2, row.text.data(), row.text.size());
            }
            intro::draw_text_line(fb, testing_tables::host_cells(), line.bytes, 255, 254);
        }
        std::vector<std::uint8_t> expected(64000, 0);
        std::memcpy(expected.data() + 320, fb.pixels + 640, 198 * 320);
        const std::vector<std::uint8_t> screen(raw.begin() + (c.frame - 1) * 64000, raw.begin() + c.frame * 64000);
        EXPECT_EQ(screen, expected) << "frame " << c.frame;
    }
}

}  // namespace
