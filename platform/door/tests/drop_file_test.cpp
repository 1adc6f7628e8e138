// The four drop-file layouts as boards write them, the files a door must refuse,
// and the reader's limits. Field positions follow each format's documentation
// (DOOR32 Revision 1, the DOOR.SYS and DORINFO1.DEF tables of the BBS
// software that writes them, BBSDEV.DRP 1.0), not this reader.
#include "platform/door/drop_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace door {
namespace {

// `base` with line n (from 1) replaced by edits[n], joined with `eol`.
std::string file_of(std::vector<std::string> base, const std::map<int, std::string>& edits = {},
                    const char* eol = "\r\n") {
    // Lines are counted from 1 as the formats count them, so edits[10] replaces index 9. at()
    // throws for a line the base does not have, so an edit can change a line but not add one. The
    // base is taken by value, which leaves the shared tables below untouched.
    for (const auto& [n, text] : edits) base.at(static_cast<std::size_t>(n - 1)) = text;
    std::string out;
    // The last line gets its line end too. A case that needs a file without one cuts it off
    // afterwards, 2 bytes for CR LF, and a case that needs an extra line appends it to the result.
    for (const auto& line : base) out += line + eol;
    return out;
}

const std::vector<std::string> kDoor32 = {
    "2", "-1", "115200", "Fictional Fields BBS", "7", "Alma Example", "Zeroflux", "30", "546", "1", "1"};

const std::vector<std::string> kDoorSys52 = {
    "COM0:", "0", "8", "3", "115200", "Y", "N", "Y", "Y", "Alma Example", "Nowhere, XX", "000 000-0000",
    "000 000-0000", "NOPE", "30", "12", "01/02/03", "3600", "60", "GR", "25", "N", "1,2,3", "1", "12/31/99",
    "7", "Z", "0", "0", "0", "999999", "01/01/70", "X:\\MAIN\\", "X:\\GEN\\", "Sysop Example", "Zeroflux",
    "00:05", "Y", "Y", "Y", "7", "60", "01/01/90", "12:00", "12:00", "9999", "0", "0", "0", "None", "0",
    "0"};

const std::vector<std::string> kDoorSys31(kDoorSys52.begin(), kDoorSys52.begin() + 31);

const std::vector<std::string> kDorinfo = {
    "Fictional Fields BBS", "Sysop", "Example", "COM1", "57600 BAUD,N,8,1", "0", "Alma", "Example",
    "Nowhere, XX", "1", "30", "45", "-1"};

const std::vector<std::string> kBbsdev = {
    "1.0", "socket", "5", "Zeroflux", "0e7c-fictional-key", "80", "25", "Y", "N", "1.332",
    "2026-08-29T20:00:00Z", "IBM437", "en-US", "Example Board Software 1.0", "Fictional Fields BBS",
    "Sysop Example", "30", "2", "N"};

// What a parsed file must hold, filled by position in each row below. A field added or moved here
// has to be added or moved in all the rows. The telnet flag is not part of it and has a test of
// its own.
struct Expect {
    Format format;
    Link link;
    // -1 where the link is stdio. 0 cannot stand for "none", because it is a valid descriptor and
    // two rows expect it on a socket link.
    int socket;
    // 0 where the format gives no size: DOOR32.SYS and DORINFO1.DEF give neither, DOOR.SYS gives
    // only the rows, and BBSDEV.DRP gives both.
    int columns, rows;
    Emulation emulation;
    // Empty for the three formats that name no character set, so "not said" stays distinct from
    // code page 437.
    std::optional<terminal::Charset> charset;
    // -1 for BBSDEV.DRP, whose rows expect a time of logoff instead of a count of minutes.
    int minutes_left;
    std::optional<std::int64_t> logoff_at;
};

// Each row builds a file from a base table and a few edited lines, parses it, and compares the
// nine fields of Expect. Fields a format does not carry are compared as well, so a default that
// leaks in from another format fails.
TEST(DropFile, ReadsEachFormat) {
    const struct {
        const char* name;
        // Some literals are split in two, as in "\x8e" "flux", because a hex escape takes in all
        // the hex digits that follow it, and the f of flux is one.
        std::string bytes;
        Expect want;
    } cases[] = {
        {"DOOR32.SYS, telnet without a handle (a stdio door)", file_of(kDoor32),
         {Format::door32_sys, Link::stdio, -1, 0, 0, Emulation::ansi, std::nullopt, 546, std::nullopt}},
        {"DOOR32.SYS, telnet socket 7, LF line ends, RIP", file_of(kDoor32, {{2, "7"}, {10, "3"}, {11, "4"}}, "\n"),
         {Format::door32_sys, Link::socket, 7, 0, 0, Emulation::rip, std::nullopt, 546, std::nullopt}},
        {"DOOR32.SYS, telnet socket 0 (a descriptor like any other)", file_of(kDoor32, {{2, "0"}}),
         {Format::door32_sys, Link::socket, 0, 0, 0, Emulation::ansi, std::nullopt, 546, std::nullopt}},
        {"DOOR32.SYS, local with handle 0, ASCII",
         file_of(kDoor32, {{1, "0"}, {2, "0"}, {7, " Zer\x8e" "flux "}, {10, "0"}}),
         {Format::door32_sys, Link::stdio, -1, 0, 0, Emulation::ascii, std::nullopt, 546, std::nullopt}},
        {"DOOR32.SYS, serial without a handle, Avatar", file_of(kDoor32, {{1, "1"}, {10, "2"}}),
         {Format::door32_sys, Link::stdio, -1, 0, 0, Emulation::avatar, std::nullopt, 546, std::nullopt}},
        {"DOOR32.SYS, MaxGfx, no final line end", file_of(kDoor32, {{10, "4"}}).substr(0, file_of(kDoor32).size() - 2),
         {Format::door32_sys, Link::stdio, -1, 0, 0, Emulation::maxgfx, std::nullopt, 546, std::nullopt}},
        {"DOOR.SYS, 52 lines, local, graphics", file_of(kDoorSys52),
         {Format::door_sys, Link::stdio, -1, 0, 25, Emulation::ansi, std::nullopt, 60, std::nullopt}},
        {"DOOR.SYS, 31 lines, COM1, no graphics",
         file_of(kDoorSys31, {{1, "COM1:"}, {20, "NG"}, {21, "24"}}),
         {Format::door_sys, Link::stdio, -1, 0, 24, Emulation::ascii, std::nullopt, 60, std::nullopt}},
        {"DOOR.SYS, a 7-bit caller", file_of(kDoorSys52, {{20, "7E"}}, "\n"),
         {Format::door_sys, Link::stdio, -1, 0, 25, Emulation::ascii, std::nullopt, 60, std::nullopt}},
        {"DOOR.SYS, RIP in lower case", file_of(kDoorSys52, {{20, "rip"}}),
         {Format::door_sys, Link::stdio, -1, 0, 25, Emulation::rip, std::nullopt, 60, std::nullopt}},
        {"DORINFO1.DEF, ANSI (QuickBBS's 1)", file_of(kDorinfo),
         {Format::dorinfo, Link::stdio, -1, 0, 0, Emulation::ansi, std::nullopt, 45, std::nullopt}},
        {"DORINFO1.DEF, ANSI colour (RBBS's 2)", file_of(kDorinfo, {{10, "2"}}),
         {Format::dorinfo, Link::stdio, -1, 0, 0, Emulation::ansi, std::nullopt, 45, std::nullopt}},
        {"DORINFO1.DEF, on the console, TTY, no last name", file_of(kDorinfo, {{4, "0"}, {8, ""}, {10, "0"}}, "\n"),
         {Format::dorinfo, Link::stdio, -1, 0, 0, Emulation::ascii, std::nullopt, 45, std::nullopt}},
        {"DORINFO1.DEF of a board whose name starts like a version", file_of(kDorinfo, {{1, "3.14 BBS"}}),
         {Format::dorinfo, Link::stdio, -1, 0, 0, Emulation::ansi, std::nullopt, 45, std::nullopt}},
        {"BBSDEV.DRP, socket 5, CP437, a time of logoff", file_of(kBbsdev),
         // 2026-08-29T20:00:00Z: 20 597 days after 1970-01-01, times 86 400, plus 20 hours.
         {Format::bbsdev_drp, Link::socket, 5, 80, 25, Emulation::ansi, terminal::Charset::cp437, -1, 1788033600}},
        {"BBSDEV.DRP, stdio, UTF-8, LF, no time limit, 132 x 37",
         file_of(kBbsdev, {{2, "stdio"}, {3, ""}, {4, "Z\xc3\xa9roflux"}, {6, "132"}, {7, "37"}, {11, ""},
                           {12, "UTF-8"}}, "\n"),
         {Format::bbsdev_drp, Link::stdio, -1, 132, 37, Emulation::ansi, terminal::Charset::utf8, -1, std::nullopt}},
        {"BBSDEV.DRP 1.7, local, a line it does not know, no ANSI",
         file_of(kBbsdev, {{1, "1.7"}, {2, "local"}, {3, ""}, {8, "N"}, {11, "2000-02-29T23:59:59Z"}}) +
             "a later field\r\n",
         {Format::bbsdev_drp, Link::stdio, -1, 80, 25, Emulation::ascii, terminal::Charset::cp437, -1, 951868799}},
        // A logoff that is said is a logoff, whenever it is: at the epoch,
        // in year 0 (1970 years of 365 days and 478 leap days before it).
        {"BBSDEV.DRP, a logoff at the epoch", file_of(kBbsdev, {{11, "1970-01-01T00:00:00Z"}}),
         {Format::bbsdev_drp, Link::socket, 5, 80, 25, Emulation::ansi, terminal::Charset::cp437, -1, 0}},
        {"BBSDEV.DRP, a logoff in year 0", file_of(kBbsdev, {{11, "0000-01-01T00:00:00Z"}}),
         {Format::bbsdev_drp, Link::socket, 5, 80, 25, Emulation::ansi, terminal::Charset::cp437, -1,
          -(1970LL * 365 + 478) * 86400}},
        {"BBSDEV.DRP, socket 0", file_of(kBbsdev, {{3, "0"}}),
         {Format::bbsdev_drp, Link::socket, 0, 80, 25, Emulation::ansi, terminal::Charset::cp437, -1, 1788033600}},
        {"BBSDEV.DRP, RIP, US-ASCII", file_of(kBbsdev, {{9, "Y"}, {12, "US-ASCII"}}),
         {Format::bbsdev_drp, Link::socket, 5, 80, 25, Emulation::rip, terminal::Charset::cp437, -1, 1788033600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is the same for all rows and names no format, so the reader has to tell the
        // four layouts apart by their content.
        const ParseResult r = parse_drop_file(c.bytes, "drop/node1/FILE");
        // A refused file ends the whole test here, as the fields compared below mean something
        // only when ok is set. The trace above says which row it was.
        ASSERT_TRUE(r.ok) << r.error;
        const DropFile& f = r.file;
        EXPECT_EQ(f.format, c.want.format);
        EXPECT_EQ(f.link, c.want.link);
        // The local DOOR32.SYS row has 0 on its handle line and still expects -1: without a socket
        // link the handle in the file is not passed on.
        EXPECT_EQ(f.socket, c.want.socket);
        EXPECT_EQ(f.columns, c.want.columns);
        EXPECT_EQ(f.rows, c.want.rows);
        EXPECT_EQ(f.emulation, c.want.emulation);
        // An empty optional equals only another empty one, so a reader that filled in cp437 for
        // DOOR32.SYS would fail here.
        EXPECT_EQ(f.charset, c.want.charset);
        EXPECT_EQ(f.minutes_left, c.want.minutes_left);
        EXPECT_EQ(f.logoff_at, c.want.logoff_at);
    }
}

// Synchronet 3.22a's DOOR32.SYS, LF line ends: a door with Intercept I/O gets
// comm type 0 and handle -1; a socket door the descriptor of the board's own
// loopback relay, which carries plain bytes (the board does telnet itself).
// A socket from any other board speaks telnet.
TEST(DropFile, SynchronetsSocketIsItsRelayOfPlainBytes) {
    const std::vector<std::string> synchronet = {
        "0", "-1", "38400", "Synchronet BBS for Linux  Version 3.22a", "1", "Alma Example", "Zeroflux", "50", "60",
        "1", "1"};
    const struct {
        const char* what;
        std::string bytes;
        Link link;
        int socket;
        // Also true for Intercept I/O, where the link is stdio. The flag goes false only for a
        // socket from the board that runs its own relay.
        bool telnet;
    } cases[] = {
        {"Intercept I/O", file_of(synchronet, {}, "\n"), Link::stdio, -1, true},
        {"a socket door", file_of(synchronet, {{1, "2"}, {2, "17"}}, "\n"), Link::socket, 17, false},
        {"another board's socket", file_of(synchronet, {{1, "2"}, {2, "17"}, {4, "Fictional Fields BBS"}}, "\n"),
         Link::socket, 17, true},
    };
    for (const auto& c : cases) {
        const ParseResult r = parse_drop_file(c.bytes, "node1/DOOR32.SYS");
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_EQ(r.file.link, c.link) << c.what;
        EXPECT_EQ(r.file.socket, c.socket) << c.what;
        EXPECT_EQ(r.file.telnet, c.telnet) << c.what;
        EXPECT_EQ(r.file.minutes_left, 60) << c.what;
        EXPECT_EQ(r.file.emulation, Emulation::ansi) << c.what;
    }
}

TEST(DropFile, BbsdevNamesUtf8OrItIsCodePage437) {
    // A set the door does not write is code page 437, as ASCII is.
    for (const char* name : {"ISO-8859-1", "US-ASCII", "IBM437"}) {
        const ParseResult r = parse_drop_file(file_of(kBbsdev, {{12, name}}), "BBSDEV.DRP");
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.file.charset, terminal::Charset::cp437) << name;
    }
    // The name is matched whatever its case: "utf-8" here, "UTF-8" in ReadsEachFormat.
    const ParseResult r = parse_drop_file(file_of(kBbsdev, {{12, "utf-8"}}), "BBSDEV.DRP");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.file.charset, terminal::Charset::utf8);
}

// Each row is a file with one fault, or too few lines. The error must begin with the path, hold
// the text in says, and be printable ASCII throughout, even where it quotes bytes from the file or
// the path.
TEST(DropFile, RefusesBadFilesInOneLineNamingTheLine) {
    const struct {
        const char* name;
        // The rows with a NUL give the length, since a std::string made from a bare literal stops
        // at the first NUL: "Alma\0" with length 5 keeps it, and without the length would be plain
        // "Alma".
        std::string bytes;
        // Only a part of the message, so the wording around it can change without touching the
        // row. Where a line is to blame, the part includes its number, counted from 1.
        const char* says;  // the error holds this
    } cases[] = {
        {"empty", "", "the file is empty"},
        {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "line 1: holds a NUL byte"},
        {"a NUL further down", file_of(kDoor32, {{6, std::string("Alma\0", 5)}}), "line 6: holds a NUL byte"},
        {"not a drop file", "Dear sysop,\nplease run me.\n", "line 1: \"Dear sysop,\" does not begin a DOOR32.SYS"},
        {"DOOR32.SYS, too few lines", file_of({"2", "-1", "115200", "Fictional Fields BBS", "7"}),
         "has 5 lines, and a DOOR32.SYS has 11"},
        {"DOOR32.SYS, a handle that is not a number", file_of(kDoor32, {{2, "sock"}}),
         "line 2: the comm handle \"sock\" is not a number"},
        {"DOOR32.SYS, a handle too large", file_of(kDoor32, {{2, "99999999999"}}), "line 2: the comm handle"},
        {"DOOR32.SYS, comm type 3", file_of(kDoor32, {{1, "3"}}), "line 1: the comm type \"3\""},
        {"DOOR32.SYS, a serial line with a handle", file_of(kDoor32, {{1, "1"}, {2, "4"}}),
         "line 1: comm type 1 is a serial line"},
        {"DOOR32.SYS, emulation 5", file_of(kDoor32, {{10, "5"}}), "line 10: the emulation \"5\""},
        {"DOOR32.SYS, minutes left not a number", file_of(kDoor32, {{9, "lots"}}), "line 9: the minutes left"},
        {"DOOR32.SYS, negative minutes", file_of(kDoor32, {{9, "-5"}}), "line 9: the minutes left"},
        {"DOOR32.SYS, control characters are escaped", file_of(kDoor32, {{2, "\x1b[2J\x07"}}),
         "line 2: the comm handle \"\\u001B[2J\\u0007\""},
        {"DOOR.SYS, 30 lines", file_of(std::vector<std::string>(kDoorSys52.begin(), kDoorSys52.begin() + 30)),
         "has 30 lines, and a DOOR.SYS has 31"},
        {"DOOR.SYS, an unknown graphics mode", file_of(kDoorSys52, {{20, "HI"}}),
         "line 20: the graphics mode \"HI\" is none of"},
        {"DOOR.SYS, port 99999", file_of(kDoorSys52, {{1, "COM99999:"}}), "line 1: the port \"COM99999:\""},
        {"DOOR.SYS, port -1", file_of(kDoorSys52, {{1, "com-1:"}}), "line 1: the port \"com-1:\""},
        {"DOOR.SYS, a page length that is not a number", file_of(kDoorSys52, {{21, "tall"}}),
         "line 21: the page length"},
        {"DORINFO1.DEF, 12 lines", file_of(std::vector<std::string>(kDorinfo.begin(), kDorinfo.begin() + 12)),
         "has 12 lines, and a DORINFO1.DEF has 13"},
        {"DORINFO1.DEF, graphics not a number", file_of(kDorinfo, {{10, "ANSI"}}), "line 10: the graphics"},
        {"BBSDEV.DRP, version 2", file_of(kBbsdev, {{1, "2.0"}}), "line 1: version 2.0 is not a 1.x file"},
        {"BBSDEV.DRP, a version with no minor", file_of(kBbsdev, {{1, "10."}}), "line 1: the version \"10.\""},
        {"BBSDEV.DRP, a byte-order mark", "\xef\xbb\xbf" + file_of(kBbsdev), "line 1: starts with a byte-order mark"},
        {"BBSDEV.DRP, not UTF-8", file_of(kBbsdev, {{4, "Zer\x8e" "flux"}}), "line 4: is not UTF-8"},
        {"BBSDEV.DRP, an overlong UTF-8 form", file_of(kBbsdev, {{4, "\xc0\xaf"}}), "line 4: is not UTF-8"},
        {"BBSDEV.DRP, a bare CR", file_of(kBbsdev, {{4, "Zero\rflux"}}), "line 4: holds a CR"},
        {"BBSDEV.DRP, 18 lines", file_of(std::vector<std::string>(kBbsdev.begin(), kBbsdev.begin() + 18)),
         "has 18 lines, and a BBSDEV.DRP has 19"},
        {"BBSDEV.DRP, serial", file_of(kBbsdev, {{2, "serial"}, {3, "/dev/ttyS0"}}),
         "line 2: communications type serial is a serial line"},
        {"BBSDEV.DRP, an unknown type", file_of(kBbsdev, {{2, "websocket"}}),
         "line 2: the communications type \"websocket\""},
        {"BBSDEV.DRP, stdio with a parameter", file_of(kBbsdev, {{2, "stdio"}}),
         "line 3: communications type stdio takes no parameter"},
        {"BBSDEV.DRP, a socket that is not a number", file_of(kBbsdev, {{3, "five"}}),
         "line 3: the socket descriptor"},
        {"BBSDEV.DRP, width 0", file_of(kBbsdev, {{6, "0"}}), "line 6: the width \"0\" is not a number from 1"},
        {"BBSDEV.DRP, height 65536", file_of(kBbsdev, {{7, "65536"}}), "line 7: the height"},
        {"BBSDEV.DRP, a lower-case y", file_of(kBbsdev, {{8, "y"}}), "line 8: ANSI \"y\" is neither Y nor N"},
        {"BBSDEV.DRP, a logoff time with an offset", file_of(kBbsdev, {{11, "2026-08-29T20:00:00+01:00"}}),
         "line 11: the time of logoff"},
        {"BBSDEV.DRP, February 30", file_of(kBbsdev, {{11, "2026-02-30T20:00:00Z"}}), "line 11: the time of logoff"},
        {"BBSDEV.DRP, 29 February of a common year", file_of(kBbsdev, {{11, "2100-02-29T20:00:00Z"}}),
         "line 11: the time of logoff"},
        {"BBSDEV.DRP, no character set", file_of(kBbsdev, {{12, ""}}), "line 12: names no character set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path carries an ESC, so the check below also covers the escaping of the file's name.
        // The literal is split because the 1 after \x1b would otherwise be read as part of the
        // escape.
        const ParseResult r = parse_drop_file(c.bytes, "/bbs/node\x1b" "1/drop");
        ASSERT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        // rfind with position 0 looks at the start only, so this asks whether the error begins
        // with the escaped path.
        EXPECT_EQ(r.error.rfind("/bbs/node\\u001B1/drop: ", 0), 0u) << r.error;
        // 0x20 to 0x7E is the accepted range. It excludes the line feed too, which is what keeps
        // the error to one line. The cast makes a byte such as 0x8E count as 142 whether or not
        // char is signed.
        for (char ch : r.error) {
            EXPECT_TRUE(static_cast<unsigned char>(ch) >= 0x20 && static_cast<unsigned char>(ch) < 0x7f)
                << "a raw control or high byte in: " << r.error;
        }
    }
}

// Gives each test a fresh directory of its own, since the tests here go through the file system
// and not only through bytes in memory.
class Reader : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to the literal, because mkdtemp writes the name it chose over
        // the six X's.
        char name[] = "/tmp/drop-file-test.XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
    }
    // Removes the directory with whatever a test left in it, the FIFO included. The quotes suffice
    // for this path, which is the fixed prefix and the characters mkdtemp picked.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string write(const char* name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement, and
        // the file is complete before the caller gets its path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string dir_;
};

TEST_F(Reader, LoadsARegularFile) {
    // The path returned by write is a temporary that lives until the end of the full statement, so
    // its c_str() stays valid for the whole call.
    const ParseResult r = load_drop_file(write("door32.sys", file_of(kDoor32)).c_str());
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.file.format, Format::door32_sys);
}

TEST_F(Reader, TakesAFileOfExactlyTheLimitAndRefusesOneByteMore) {
    // A run of x is no drop file, yet it is read without error: read_drop_file checks the size and
    // leaves the layout to the parser.
    EXPECT_TRUE(read_drop_file(write("full", std::string(kMaxDropFileBytes, 'x')).c_str()).ok);
    // One byte over the limit is refused outright and not cut to fit, and the error gives both
    // numbers, 65537 and 65536.
    const ReadResult r = read_drop_file(write("over", std::string(kMaxDropFileBytes + 1, 'x')).c_str());
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.error.find("65537 bytes, more than a drop file's 65536"), std::string::npos) << r.error;
}

TEST_F(Reader, RefusesWhatIsNotARegularFileWithoutWaiting) {
    // Named like a real drop file, so that only the kind of file can be the reason for refusing
    // it.
    const std::string fifo = dir_ + "/door32.sys";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Three kinds that must not be read: a FIFO, a device that never reaches an end, and a
    // directory.
    for (const std::string& path : {fifo, std::string("/dev/zero"), dir_}) {
        SCOPED_TRACE(path);
        const ParseResult r = load_drop_file(path.c_str());  // a FIFO with no writer would block a plain open
        ASSERT_FALSE(r.ok);
        EXPECT_NE(r.error.find(": not a regular file"), std::string::npos) << r.error;
    }
}

TEST_F(Reader, SaysWhyAFileCannotBeOpened) {
    const ParseResult r = load_drop_file((dir_ + "/missing").c_str());
    ASSERT_FALSE(r.ok);
    // Compared whole, unlike the other errors: the path, a colon and the system's own text for
    // ENOENT.
    EXPECT_EQ(r.error, dir_ + "/missing: No such file or directory");
}

}  // namespace
}  // namespace door
