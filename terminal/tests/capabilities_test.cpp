// The colours and the character set of a terminal, from its environment and
// its terminfo entry, which are read as hostile input.
#include "terminal/capabilities.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace terminal {
namespace {

// A compiled entry as term(5) lays it out, written out field by field.
std::vector<std::uint8_t> entry(const std::vector<long long>& numbers,
                                const std::vector<std::optional<std::string>>& strings, bool wide = false) {
    // Sections follow one another without gaps: a 12-byte header of six 16-bit fields, the names,
    // the booleans, the numbers, the string offsets and the string table. Several tests patch
    // single bytes of the result by position, so changing the order or size of a section moves
    // their targets.
    std::vector<std::uint8_t> out;
    // Writes the low byte first, whatever the host's byte order. Only the low 16 bits are kept, so
    // -1 becomes FF FF, which marks an absent value, and -2 becomes FE FF, which marks a cancelled
    // one.
    const auto put16 = [&](int v) {
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        out.push_back(static_cast<std::uint8_t>(v >> 8 & 0xFF));
    };
    const std::string names = "test|a terminal";  // 15 bytes and its NUL
    std::string table;
    std::vector<int> offsets;
    for (const auto& s : strings) {
        // The offset is the table's length before the string is added. For {absent, "ab", "c"} the
        // offsets are -1, 0 and 3, since "ab" takes three bytes with its NUL.
        offsets.push_back(s ? static_cast<int>(table.size()) : -1);
        if (s) table += *s + '\0';
    }
    // The magic number, in octal, tells the reader how wide the numbers are: 0432 (bytes 1A 01)
    // means 16 bits each, 01036 (bytes 1E 02) means 32 bits each.
    put16(wide ? 01036 : 0432);
    put16(static_cast<int>(names.size() + 1));
    put16(1);  // one boolean: 12 + 16 + 1 is odd, so a pad byte follows
    put16(static_cast<int>(numbers.size()));
    put16(static_cast<int>(strings.size()));
    put16(static_cast<int>(table.size()));
    out.insert(out.end(), names.begin(), names.end());
    out.push_back(0);
    out.push_back(1);
    // The pad byte puts the numbers at offset 30, an even one. It is right only while the names
    // and booleans add up to an odd length.
    out.push_back(0);
    for (long long n : numbers) {
        put16(static_cast<int>(n & 0xFFFF));
        // The high half follows the low one, so 0x1000000 is written as 00 00 00 01. An unset -1
        // becomes four FF bytes, as the shift keeps the sign.
        if (wide) put16(static_cast<int>(n >> 16 & 0xFFFF));
    }
    // Offsets stay 16 bits wide in both formats; only the numbers grow.
    for (int o : offsets) put16(o);
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

// Numbers 0..12 unset, then colors; strings 0..145 unset, then acsc.
std::vector<std::uint8_t> with(long long colours, const char* acsc, bool wide = false) {
    // Thirteen unset numbers occupy indexes 0 to 12, so the one pushed next lands at index 13,
    // where colors is looked up. The 146 unset strings do the same for acsc at index 146.
    std::vector<long long> numbers(13, -1);
    numbers.push_back(colours);
    std::vector<std::optional<std::string>> strings(146);
    // A null acsc still takes its place in the offsets, as -1, so the entry has 147 strings either
    // way.
    strings.push_back(acsc ? std::optional<std::string>(acsc) : std::nullopt);
    return entry(numbers, strings, wide);
}

// Returns the Terminfo as parse_terminfo left it, so a refused entry yields the default values.
// Pass ok where the difference between a refusal and an entry without colours matters.
Terminfo parsed(const std::vector<std::uint8_t>& bytes, bool* ok = nullptr) {
    Terminfo info;
    const bool parsed_ok = parse_terminfo(bytes.data(), bytes.size(), info);
    if (ok) *ok = parsed_ok;
    return info;
}

// An acsc string is a list of pairs, the VT100 line-drawing letter and then the byte the terminal
// draws it with. Only the pair q, C4h sets cp437_lines. The first literal is split after \x10
// because a hex escape would otherwise take the following 0 as another digit.
TEST(Terminfo, ReadsColoursAndLineDrawingFromBothFormats) {
    // ncurses' ansi entry draws the horizontal line q as C4h, xterm's as q.
    Terminfo info = parsed(with(8, "+\x10" "0\xDBq\xC4x\xB3"));
    EXPECT_TRUE(info.found);
    EXPECT_EQ(info.colours, 8);
    EXPECT_TRUE(info.cp437_lines);
    // This count needs the wide format: its low 16 bits are all zero, so a reader that took only
    // half of the number would report 0 colours.
    info = parsed(with(0x1000000, "``aaqqxx", true));
    EXPECT_EQ(info.colours, 0x1000000);
    EXPECT_FALSE(info.cp437_lines);
    // A C4h that is not q's line, and a q with nothing after it.
    EXPECT_FALSE(parsed(with(8, "\xC4q")).cp437_lines);
    // No colors number (vt100), a cancelled one, and no acsc.
    info = parsed(entry(std::vector<long long>(13, 80), {}));
    EXPECT_TRUE(info.found);
    // The entry holds 13 numbers, all 80, so index 13 lies just past the count. A reader off by
    // one would return 80 here instead of -1.
    EXPECT_EQ(info.colours, -1);
    EXPECT_EQ(parsed(with(-2, nullptr)).colours, -1);
}

TEST(Terminfo, AnythingThatIsNotAnEntryIsRefused) {
    const std::vector<std::uint8_t> good = with(256, "q\xC4");
    bool ok = false;
    parsed(good, &ok);
    // The cases below are this entry with one thing changed. Unless it parses as it stands, their
    // refusals would prove nothing.
    ASSERT_TRUE(ok);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"a header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 11)},
        {"the string table cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"another magic", [&] { auto b = good; b[0] = 0x1B; return b; }()},
        {"a negative count", [&] { auto b = good; b[7] = 0x80; return b; }()},
        {"counts far past the end", [&] { auto b = good; b[9] = 0x7F; return b; }()},
    };
    // The header fields explain the patched bytes. Byte 7 is the high half of the number count, so
    // 0x80 there makes it negative. Byte 9 is the high half of the string count, so 147 (0x93)
    // becomes 0x7F93, or 32659 offsets in an entry of 355 bytes.
    for (const Case& c : cases) {
        Terminfo info;
        // A value that no case contains, so any write to info before the refusal shows up.
        info.colours = 99;
        EXPECT_FALSE(parse_terminfo(c.bytes.data(), c.bytes.size(), info)) << c.what;
        EXPECT_EQ(info.colours, 99) << c.what << ": left as it was";
    }
    // An acsc offset past the table, and an acsc that runs to the table's end
    // without its NUL, are read no further than the table.
    auto past = good;
    past[past.size() - 5] = 0x50;  // acsc's offset, the last before the 3-byte table: 80
    Terminfo info;
    ASSERT_TRUE(parse_terminfo(past.data(), past.size(), info));
    EXPECT_FALSE(info.cp437_lines);
    auto unended = good;
    // Overwrites the final NUL. The pair q, C4h is still complete within the three bytes of the
    // table, so the line drawing is recognised, and the unpaired x is the last byte that may be
    // read.
    unended.back() = 'x';  // "q\xC4x", no NUL
    ASSERT_TRUE(parse_terminfo(unended.data(), unended.size(), info));
    EXPECT_TRUE(info.cp437_lines);
}

// Gives each test an empty directory of its own to use as a terminfo tree, and removes it
// afterwards.
class TerminfoFiles : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp replaces the X's in place, so the name has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/terminfo-test-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    // rm removes a symbolic link itself and does not follow it, so the .terminfo link that points
    // back at this directory does no harm.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    // Stores an entry at dir/sub/name. The result of mkdir is ignored because the subdirectory may
    // already exist; if it could not be made, fopen fails and the assertion reports it. That
    // assertion returns from this helper only, and the calling test goes on.
    void write(const std::string& sub, const std::string& name, const std::vector<std::uint8_t>& bytes) {
        ::mkdir((dir + "/" + sub).c_str(), 0755);
        FILE* f = std::fopen((dir + "/" + sub + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

TEST_F(TerminfoFiles, FoundWhereNcursesLooksAndNowhereElse) {
    write("p", "pcterm", with(16, "q\xC4"));
    // This entry exists only under the hexadecimal directory, so finding it proves that the letter
    // directory is not the only one tried.
    write("70", "pchex", with(256, nullptr));  // 70: 'p' in hex
    EXPECT_EQ(read_terminfo("pcterm", {dir.c_str()}).colours, 16);
    EXPECT_TRUE(read_terminfo("pcterm", {dir.c_str()}).cp437_lines);
    EXPECT_EQ(read_terminfo("pchex", {dir.c_str()}).colours, 256);
    // ~/.terminfo, and TERMINFO_DIRS in order.
    ASSERT_EQ(::symlink(dir.c_str(), (dir + "/.terminfo").c_str()), 0);
    // The second place is a home directory, in which .terminfo is looked up. The link makes the
    // same tree serve as both.
    EXPECT_EQ(read_terminfo("pcterm", {nullptr, dir.c_str()}).colours, 16);
    // The missing directory comes first, so the search has to carry on past one that cannot be
    // opened.
    const std::string dirs = "/nonexistent:" + dir;
    EXPECT_EQ(read_terminfo("pcterm", {nullptr, nullptr, dirs.c_str()}).colours, 16);
    // A name that leaves its directory, an empty one, one too long.
    for (const std::string& term : {std::string("../p/pcterm"), std::string("p/../pcterm"), std::string(""),
                                    std::string(".."), std::string(200, 'p')}) {
        EXPECT_FALSE(read_terminfo(term.c_str(), {dir.c_str()}).found) << term;
    }
    EXPECT_FALSE(read_terminfo(nullptr, {dir.c_str()}).found);
    // A FIFO in an entry's place is not waited on; a file that is no entry.
    ::mkdir((dir + "/f").c_str(), 0755);
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // A reader that waited would hang this test and not merely fail it.
    ASSERT_EQ(::mkfifo((dir + "/f/fifo").c_str(), 0644), 0);
    EXPECT_FALSE(read_terminfo("fifo", {dir.c_str()}).found);
    write("j", "junk", std::vector<std::uint8_t>(100, 'x'));
    EXPECT_FALSE(read_terminfo("junk", {dir.c_str()}).found);
}

TEST(TerminfoFilesOfThisSystem, AgreeWithTheirSources) {
    // The numbers ncurses' sources give these entries (infocmp shows them).
    if (::access("/usr/share/terminfo/x/xterm-16color", R_OK) != 0) GTEST_SKIP() << "ncurses-term is missing";
    // xterm-direct has more colours than 16 bits can hold, so it also exercises the wide number
    // format on a real file.
    const struct {
        const char* term;
        int colours;
        bool cp437;
    } cases[] = {{"xterm-16color", 16, false}, {"xterm-256color", 256, false}, {"xterm-direct", 0x1000000, false},
                 {"ansi", 8, true}, {"pcansi", 8, true}, {"linux", 8, false}, {"cons25l1", 8, false}};
    for (const auto& c : cases) {
        // With all three places null, only the system's own directories are left to search.
        const Terminfo info = read_terminfo(c.term, {nullptr, nullptr, nullptr});
        EXPECT_TRUE(info.found) << c.term;
        EXPECT_EQ(info.colours, c.colours) << c.term;
        EXPECT_EQ(info.cp437_lines, c.cp437) << c.term;
    }
    EXPECT_EQ(read_terminfo("vt100", {}).colours, -1);
}

TEST(Capabilities, ColourDepth) {
    // An entry that was not found and one found without a colour count both hold no usable number,
    // yet they differ: the first gives palette_256, the second ansi_16. The found flag decides
    // between them.
    Terminfo none;
    Terminfo eight{true, 8, false}, sixteen{true, 16, false}, many{true, 88, false}, mono{true, -1, false};
    Terminfo palette{true, 256, false}, direct{true, 0x1000000, false};
    const struct {
        const char* colorterm;
        Terminfo info;
        bool cterm;
        Colours want;
    } cases[] = {
        {"truecolor", eight, false, Colours::true_colour},
        {"24bit", none, false, Colours::true_colour},
        {nullptr, eight, true, Colours::true_colour},  // CTerm has SGR 38;2
        {nullptr, direct, false, Colours::true_colour},
        {"", palette, false, Colours::palette_256},
        {"yes", palette, false, Colours::palette_256},
        {nullptr, none, false, Colours::palette_256},  // no entry: as before
        {nullptr, eight, false, Colours::ansi_16},
        {nullptr, sixteen, false, Colours::ansi_16},
        {nullptr, many, false, Colours::ansi_16},
        {nullptr, mono, false, Colours::ansi_16},
        {"TRUECOLOR", sixteen, false, Colours::ansi_16},
    };
    // COLORTERM counts only as exactly "truecolor" or "24bit", in lower case; other values leave
    // the decision to CTerm and the entry. The count is not rounded up: 88 colours give ansi_16,
    // because the palette of 256 cannot be assumed.
    for (const auto& c : cases) {
        EXPECT_EQ(colour_depth(c.colorterm, c.info, c.cterm), c.want)
            << (c.colorterm ? c.colorterm : "-") << " " << c.info.colours << " " << c.cterm;
    }
}

TEST(Capabilities, CharacterSet) {
    // The members are LC_ALL, LC_CTYPE and LANG, and the first that is neither null nor empty
    // decides alone. C, POSIX and no locale at all count as UTF-8, while a name without a
    // character set, such as en_US, does not.
    const struct {
        Locale locale;
        bool utf8;
    } locales[] = {
        {{}, true},
        {{nullptr, nullptr, "C"}, true},
        {{"POSIX"}, true},
        {{nullptr, nullptr, "en_US.UTF-8"}, true},
        {{nullptr, "de_DE.utf8@euro"}, true},
        {{"", "", "C.UTF-8"}, true},
        {{nullptr, nullptr, "de_DE.ISO-8859-1"}, false},
        {{nullptr, nullptr, "en_US"}, false},
        {{"ru_RU.KOI8-R", nullptr, "en_US.UTF-8"}, false},  // LC_ALL first
        {{nullptr, "en_GB.ISO-8859-15", "en_US.UTF-8"}, false},
        {{nullptr, "C", "de_DE.ISO-8859-1"}, true},
        {{nullptr, nullptr, "en_US.UTF-8-and-then-a-very-long-tail"}, false},
    };
    for (const auto& l : locales) {
        EXPECT_EQ(locale_is_utf8(l.locale), l.utf8)
            << (l.locale.lc_all ? l.locale.lc_all : "-") << " " << (l.locale.lc_ctype ? l.locale.lc_ctype : "-")
            << " " << (l.locale.lang ? l.locale.lang : "-");
    }

    const Locale utf8{nullptr, nullptr, "en_US.UTF-8"}, latin1{nullptr, nullptr, "fr_FR.ISO-8859-1"};
    const Terminfo none, xterm{true, 256, false}, ansi{true, 8, true};
    // An explicit choice beats everything. Otherwise CTerm, a locale that is not UTF-8 or an entry
    // with CP437 lines each suffice for cp437. The terminal's name matters only when no entry was
    // found: syncterm and ansi-bbs then give cp437, an unknown or null name utf8.
    const struct {
        std::optional<Charset> choice;
        Locale locale;
        const char* term;
        Terminfo info;
        bool cterm;
        Charset want;
    } cases[] = {
        {std::nullopt, utf8, "xterm-256color", xterm, false, Charset::utf8},
        {std::nullopt, latin1, "xterm-256color", xterm, false, Charset::cp437},
        {std::nullopt, utf8, "ansi", ansi, false, Charset::cp437},
        {std::nullopt, utf8, "xterm", xterm, true, Charset::cp437},
        {std::nullopt, utf8, "syncterm", none, false, Charset::cp437},
        {std::nullopt, utf8, "ansi-bbs", none, false, Charset::cp437},
        {std::nullopt, utf8, "ansiterm", xterm, false, Charset::utf8},  // its entry says otherwise
        {std::nullopt, utf8, "mystery", none, false, Charset::utf8},
        {std::nullopt, utf8, nullptr, none, false, Charset::utf8},
        {Charset::utf8, latin1, "ansi", ansi, true, Charset::utf8},
        {Charset::cp437, utf8, "xterm-256color", xterm, false, Charset::cp437},
    };
    for (const auto& c : cases) {
        // The message prints -1 for an absent choice, since an empty optional must not be
        // dereferenced.
        EXPECT_EQ(charset_for(c.choice, c.locale, c.term, c.info, c.cterm), c.want)
            << (c.term ? c.term : "-") << " " << (c.choice ? static_cast<int>(*c.choice) : -1);
    }

    std::optional<Charset> choice;
    EXPECT_TRUE(parse_charset("cp437", choice));
    EXPECT_EQ(choice, Charset::cp437);
    EXPECT_TRUE(parse_charset("utf8", choice));
    EXPECT_EQ(choice, Charset::utf8);
    // choice still holds utf8 from the call before, so this shows that "auto" clears an earlier
    // choice and does not just leave it alone.
    EXPECT_TRUE(parse_charset("auto", choice));
    EXPECT_EQ(choice, std::nullopt);
    EXPECT_FALSE(parse_charset("UTF-8", choice));
    EXPECT_FALSE(parse_charset("", choice));
}

}  // namespace
}  // namespace terminal
