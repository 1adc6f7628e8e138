// platform/door/drop_file.cpp - the four drop-file layouts, and reading one safely.
#include "platform/door/drop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/shared/plain_text.h"
#include "platform/shared/regular_file.h"
#include "platform/shared/utf8.h"

namespace door {
namespace {

// A value from the file as a refusal quotes it.
std::string quoted(std::string_view text) { return plain_text::of(text, kQuotedBytes); }

// A plain range test gives the same answer in every locale and takes negative char values, which
// std::isdigit may not be given.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Strips spaces and tabs alone, so a stray CR stays and fails later checks. The result is a view
// into the caller's bytes and lives no longer than they do.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Folds ASCII letters by hand; bytes above 0x7F must match exactly, whatever the locale.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// A decimal integer, optionally negative, within [low, high].
std::optional<long long> integer(std::string_view text, long long low, long long high) {
    // Blanks around the number are dropped, but one between the minus and the digits is refused,
    // as is a plus sign.
    std::string_view s = trimmed(text);
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    // Twelve digits at most keep the loop below far from overflowing a long long: the largest
    // value it can build is 999999999999. Leading zeros count towards the twelve, and a lone minus
    // fails here as empty.
    if (s.empty() || s.size() > 12) return std::nullopt;
    long long value = 0;
    for (char c : s) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (negative) value = -value;
    if (value < low || value > high) return std::nullopt;
    return value;
}

// COMn or COMn: (case aside); n, the port, or nullopt.
std::optional<long long> com_port(std::string_view text, bool bare_number_too) {
    // "COM1:" loses its prefix, then its colon, and gives 1. With bare_number_too, "1" gives the
    // same; without it, a line lacking the prefix is no port.
    std::string_view s = trimmed(text);
    if (s.size() > 3 && equal_ignoring_case(s.substr(0, 3), "COM")) {
        s.remove_prefix(3);
    } else if (!bare_number_too) {
        return std::nullopt;
    }
    if (!s.empty() && s.back() == ':') s.remove_suffix(1);
    // The range below would turn away "-1" by itself, but integer() reads "-0" as 0, so a minus is
    // refused before it gets there.
    if (s.empty() || s.front() == '-') return std::nullopt;
    return integer(s, 0, 255);
}

// COM, maybe a minus, digits and a colon (case aside): DOOR.SYS's first
// line, whatever port it names.
bool looks_like_port(std::string_view text) {
    std::string_view s = trimmed(text);
    // Five characters are the least that can hold COM, one digit and the colon; the length also
    // guarantees that front() below has something to look at.
    if (s.size() < 5 || !equal_ignoring_case(s.substr(0, 3), "COM") || s.back() != ':') return false;
    // Cuts the three letters and the colon: "COM300:" has 7 characters, so 3 are kept from offset
    // 3, "300".
    s = s.substr(3, s.size() - 4);
    if (s.front() == '-') s.remove_prefix(1);
    if (s.empty()) return false;
    for (char c : s) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// Digits, one dot, maybe digits: BBSDEV.DRP's first line, and nothing else's.
bool looks_like_version(std::string_view s) {
    const std::size_t dot = s.find('.');
    // A second dot is ruled out here, so "1.2.3" fails. "1." passes and is left for bbsdev() to
    // refuse with a message about the version.
    if (dot == 0 || dot == std::string_view::npos || s.find('.', dot + 1) != std::string_view::npos) return false;
    for (char c : s) {
        if (c != '.' && !is_digit(c)) return false;
    }
    return true;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no other month.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Taking 399 off a negative year makes the division round
    // down: January of year 0 becomes year -1, era -1, and yoe is 399 instead of negative.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0: March 1 gives 0, April 1 gives (153 + 2) / 5 = 31, and
    // January 1 gives 1532 / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day number of 1970-01-01 on this count. That date has era 4, yoe 369 and doy
    // 306, so doe is 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// YYYY-MM-DDTHH:MM:SSZ as Unix time.
std::optional<std::int64_t> utc_time(std::string_view s) {
    static constexpr char kShape[] = "dddd-dd-ddTdd:dd:ddZ";
    // sizeof counts the closing NUL, hence the minus one: the text must be exactly 20 characters.
    if (s.size() != sizeof kShape - 1) return std::nullopt;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Each 'd' in the shape stands for a digit and the rest must match as written, capital T
        // and Z included. After this loop number() can subtract '0' without checking.
        if (kShape[i] == 'd' ? !is_digit(s[i]) : s[i] != kShape[i]) return std::nullopt;
    }
    auto number = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = 0; i < n; ++i) v = v * 10 + (s[at + i] - '0');
        return v;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
    // February gets 29 here, and the leap-year test below takes the day back in common years. The
    // month must be checked before it is used as an index.
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && day == 29 && !leap) return std::nullopt;
    // Second 60, a leap second, is let through and counts as the first second of the next minute:
    // 23:59:60 comes out as the following midnight.
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
    return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
           hour * 3600 + minute * 60 + second;
}

// Splits the bytes into lines, picks a layout in run(), and lets that layout's method fill file_.
// One Parser serves one file, and the bytes and path it was given must outlive it, as it keeps
// views of both.
class Parser {
public:
    Parser(std::string_view bytes, std::string_view path) : path_(path) {
        std::size_t at = 0;
        while (at < bytes.size()) {
            // A newline ends a line and does not start another, so "a\nb\n" is two lines, not
            // three. A last line without a newline still counts.
            std::size_t end = bytes.find('\n', at);
            if (end == std::string_view::npos) end = bytes.size();
            std::string_view line = bytes.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines_.push_back(line);
            at = end + 1;
        }
    }

    ParseResult run(std::string_view bytes) {
        if (bytes.empty()) return fail("the file is empty");
        // Looked for before any layout is tried. The line number is one more than the newlines
        // that come before the NUL.
        if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
            std::size_t n = 1;
            for (std::size_t i = 0; i < nul; ++i) n += bytes[i] == '\n';
            return fail_at(n, "holds a NUL byte: this is not a text file");
        }
        // The mark would sit in front of the first line's text and make each layout test below
        // miss.
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return fail_at(1, "starts with a byte-order mark");

        const std::string_view first = line(1);
        // The second test catches ports outside com_port's range, such as "COM300:", so that
        // door_sys() can refuse them by name.
        if (com_port(first, false) || looks_like_port(first)) return door_sys();
        if (looks_like_version(first)) return bbsdev();
        if (integer(first, -1000, 1000) && integer(line(2), -(1LL << 31), (1LL << 31) - 1)) return door32();
        if (lines_.size() >= 4 && com_port(line(4), true)) return dorinfo();
        if (integer(first, -1000, 1000)) return door32();
        // Built piece by piece: GCC 12 warns falsely (-Wrestrict) on a
        // literal + a temporary string in optimised, fortified builds.
        std::string what = "\"";
        what += quoted(first);
        what += "\" does not begin a DOOR32.SYS, DOOR.SYS, DORINFO1.DEF or BBSDEV.DRP";
        return fail_at(1, what);
    }

private:
    std::string_view line(std::size_t n) const { return n <= lines_.size() ? lines_[n - 1] : std::string_view{}; }

    ParseResult fail(const std::string& what) const {
        ParseResult r;
        r.error = plain_text::of(path_, kQuotedPathBytes) + ": " + what;
        return r;
    }

    ParseResult fail_at(std::size_t n, const std::string& what) const {
        return fail("line " + std::to_string(n) + ": " + what);
    }

    // Fails unless the file has `n` lines: the layout's name and what it needs.
    bool has_lines(std::size_t n, std::string& error) const {
        // The layout's method must set file_.format first, since the message names it. Extra lines
        // are no error.
        if (lines_.size() >= n) return true;
        error = "has " + std::to_string(lines_.size()) + " line" + (lines_.size() == 1 ? "" : "s") +
                ", and a " + format_name(file_.format) + " has " + std::to_string(n);
        return false;
    }

    // Reads line `n` as a number in [low, high] into `out`.
    bool number(std::size_t n, const char* what, long long low, long long high, long long& out, std::string& error) {
        // On failure `out` is left alone and `error` is filled, so callers can chain calls with ||
        // and report the first one that fails.
        if (auto v = integer(line(n), low, high)) {
            out = *v;
            return true;
        }
        error = "line " + std::to_string(n) + ": " + what + " \"" + quoted(line(n)) + "\" is not a number from " +
                std::to_string(low) + " to " + std::to_string(high);
        return false;
    }

    // An empty error means success, which lets the layout methods end in done(error) either way.
    ParseResult done(const std::string& error) const {
        if (!error.empty()) return fail(error);
        ParseResult r;
        r.ok = true;
        r.file = file_;
        return r;
    }

    ParseResult door32() {
        file_.format = Format::door32_sys;
        std::string error;
        long long type = 0, handle = 0, minutes = 0, emulation = 0, node = 0;
        if (!has_lines(11, error) || !number(1, "the comm type", 0, 2, type, error) ||
            !number(2, "the comm handle", -(1LL << 31), (1LL << 31) - 1, handle, error) ||
            !number(9, "the minutes left", 0, 1000000, minutes, error) ||
            !number(10, "the emulation", 0, 4, emulation, error) || !number(11, "the node", 0, 1000000, node, error)) {
            return done(error);
        }
        // A serial type with a negative handle is not refused: it falls through and keeps the
        // default link, standard input and output.
        if (type == 1 && handle >= 0) {
            return fail_at(1, "comm type 1 is a serial line, which this door cannot drive: run it on standard I/O");
        }
        if (type == 2 && handle >= 0) {
            file_.link = Link::socket;
            file_.socket = static_cast<int>(handle);
            // Synchronet hands a door its own loopback relay, not the caller's
            // connection: it speaks telnet with the caller itself.
            file_.telnet = !line(4).starts_with("Synchronet");
        }
        static constexpr Emulation kEmulations[] = {Emulation::ascii, Emulation::ansi, Emulation::avatar,
                                                    Emulation::rip, Emulation::maxgfx};
        file_.emulation = kEmulations[emulation];
        file_.minutes_left = static_cast<int>(minutes);
        return done(error);
    }

    ParseResult door_sys() {
        file_.format = Format::door_sys;
        std::string error;
        long long node = 0, minutes = 0, rows = 0;
        // Reached with a bad port when looks_like_port() chose the layout: "COM300:" is refused
        // here.
        if (!com_port(line(1), false)) {
            return fail_at(1, "the port \"" + quoted(trimmed(line(1))) + "\" is not one of COM0: to COM255:");
        }
        if (!has_lines(31, error) || !number(4, "the node", 0, 1000000, node, error) ||
            !number(19, "the minutes left", 0, 1000000, minutes, error) ||
            !number(21, "the page length", 0, 1000, rows, error)) {
            return done(error);
        }
        const std::string_view mode = trimmed(line(20));
        if (equal_ignoring_case(mode, "GR")) {
            file_.emulation = Emulation::ansi;
        } else if (equal_ignoring_case(mode, "RIP")) {
            file_.emulation = Emulation::rip;
        } else if (equal_ignoring_case(mode, "NG") || equal_ignoring_case(mode, "7E")) {
            file_.emulation = Emulation::ascii;
        } else {
            return fail_at(20, "the graphics mode \"" + quoted(mode) + "\" is none of GR, NG, 7E, RIP");
        }
        file_.minutes_left = static_cast<int>(minutes);
        file_.rows = static_cast<int>(rows);
        return done(error);
    }

    ParseResult dorinfo() {
        file_.format = Format::dorinfo;
        std::string error;
        long long graphics = 0, minutes = 0;
        // -1 is accepted as well as 0, and both end up as ASCII below.
        if (!has_lines(13, error) || !number(10, "the graphics", -1, 100, graphics, error) ||
            !number(12, "the minutes left", 0, 1000000, minutes, error)) {
            return done(error);
        }
        file_.emulation = graphics >= 1 ? Emulation::ansi : Emulation::ascii;
        file_.minutes_left = static_cast<int>(minutes);
        return done(error);
    }

    bool yes_no(std::size_t n, const char* what, bool& out, std::string& error) {
        // Not trimmed and not folded: "y" or "Y " is refused.
        const std::string_view v = line(n);
        if (v == "Y" || v == "N") {
            out = v == "Y";
            return true;
        }
        error = "line " + std::to_string(n) + ": " + what + " \"" + quoted(v) + "\" is neither Y nor N";
        return false;
    }

    ParseResult bbsdev() {
        file_.format = Format::bbsdev_drp;
        std::string error;
        const std::string_view version = line(1);
        const std::size_t dot = version.find('.');
        // Splits at the dot, so "1.0" gives "1" and "0". An empty minor part fails in integer(),
        // which stops the chain before version[dot + 1] could be read past the end.
        if (!integer(version.substr(0, dot), 0, 1000) || !integer(version.substr(dot + 1), 0, 1000000) ||
            version.front() == '-' || version[dot + 1] == '-') {
            return fail_at(1, "the version \"" + quoted(version) + "\" is not MAJOR.MINOR");
        }
        // Checked ahead of the line count, so a file of another major version is told about its
        // version and not about its length.
        if (*integer(version.substr(0, dot), 0, 1000) != 1) {
            return fail_at(1, "version " + quoted(version) + " is not a 1.x file, the only kind this door reads");
        }
        if (!has_lines(19, error)) return done(error);
        // Covers every line, including those past 19 and those no field is read from.
        for (std::size_t n = 1; n <= lines_.size(); ++n) {
            if (!utf8::valid(line(n))) return fail_at(n, "is not UTF-8");
            // The constructor took one CR off each line's end, so a CR found now stood elsewhere,
            // or was doubled before the LF.
            if (line(n).find('\r') != std::string_view::npos) return fail_at(n, "holds a CR that ends no line");
        }

        const std::string_view type = line(2), parameter = line(3);
        if (type == "local" || type == "stdio") {
            if (!parameter.empty()) {
                return fail_at(3, "communications type " + std::string(type) + " takes no parameter, and has \"" +
                                      quoted(parameter) + "\"");
            }
        } else if (type == "socket") {
            long long fd = 0;
            // Unlike DOOR32.SYS, a negative descriptor is an error here and does not mean standard
            // input and output.
            if (!number(3, "the socket descriptor", 0, (1LL << 31) - 1, fd, error)) return done(error);
            file_.link = Link::socket;
            file_.socket = static_cast<int>(fd);
        } else if (type == "serial" || type == "winserial" || type == "uart" || type == "fossil") {
            return fail_at(2, "communications type " + std::string(type) +
                                  " is a serial line, which this door cannot drive: run it on stdio");
        } else {
            return fail_at(2, "the communications type \"" + quoted(type) + "\" is none of local, stdio, socket");
        }

        long long columns = 0, rows = 0, node = 0;
        bool ansi = false, rip = false;
        if (!number(6, "the width", 1, 65535, columns, error) || !number(7, "the height", 1, 65535, rows, error) ||
            !yes_no(8, "ANSI", ansi, error) || !yes_no(9, "RIP", rip, error) ||
            !number(18, "the node", 0, 1000000, node, error)) {
            return done(error);
        }
        file_.columns = static_cast<int>(columns);
        file_.rows = static_cast<int>(rows);
        // RIP wins when both lines say Y.
        file_.emulation = rip ? Emulation::rip : ansi ? Emulation::ansi : Emulation::ascii;

        // An empty line leaves logoff_at unset, meaning that the file does not say.
        if (!line(11).empty()) {
            const auto at = utc_time(line(11));
            if (!at) return fail_at(11, "the time of logoff \"" + quoted(line(11)) + "\" is not YYYY-MM-DDTHH:MM:SSZ");
            file_.logoff_at = *at;
        }

        const std::string_view charset = trimmed(line(12));
        if (charset.empty()) return fail_at(12, "names no character set");
        // UTF-8, or code page 437 for any other: IBM437, ASCII (in both),
        // or a set the door does not write, to which code page 437 is nearest.
        file_.charset = equal_ignoring_case(charset, "UTF-8") ? terminal::Charset::utf8 : terminal::Charset::cp437;
        return done(error);
    }

    std::string_view path_;
    std::vector<std::string_view> lines_;
    // Filled in while checks are still running; done() copies it out on success alone, so a
    // refused file yields a default DropFile.
    DropFile file_;
};

}  // namespace

const char* format_name(Format format) {
    // With no default case, compilers that check switches over enums can warn when a new Format is
    // not handled. The return after it serves values outside the enum.
    switch (format) {
        case Format::door32_sys: return "DOOR32.SYS";
        case Format::door_sys: return "DOOR.SYS";
        case Format::dorinfo: return "DORINFO1.DEF";
        case Format::bbsdev_drp: return "BBSDEV.DRP";
    }
    return "drop file";
}

ParseResult parse_drop_file(std::string_view bytes, std::string_view path) {
    // The result owns its strings and holds no view of `bytes`, so the caller may free them
    // afterwards.
    return Parser(bytes, path).run(bytes);
}

ReadResult read_drop_file(const char* path) {
    ReadResult r;
    const std::string name = plain_text::of(path, kQuotedPathBytes);
    const std::string most = std::to_string(kMaxDropFileBytes);
    const regular_file::Result read = regular_file::read(path, kMaxDropFileBytes, r.bytes);
    switch (read.fault) {
        case regular_file::Fault::none: r.ok = true; break;
        case regular_file::Fault::system: r.error = name + ": " + std::strerror(read.error); break;
        case regular_file::Fault::not_regular: r.error = name + ": not a regular file"; break;
        // This fault comes with a size to quote; `grew` below has none, so its message gives the
        // limit alone.
        case regular_file::Fault::too_large:
            r.error = name + ": " + std::to_string(read.size) + " bytes, more than a drop file's " + most;
            break;
        case regular_file::Fault::grew: r.error = name + ": more than a drop file's " + most + " bytes"; break;
    }
    return r;
}

ParseResult load_drop_file(const char* path) {
    // Must stay a named local: the parser works on views of read.bytes until it returns.
    const ReadResult read = read_drop_file(path);
    if (!read.ok) {
        ParseResult r;
        // Copied as it is, since read_drop_file has already put the file's name in front.
        r.error = read.error;
        return r;
    }
    return parse_drop_file(read.bytes, path);
}

}  // namespace door
