/*
 * Chooses a terminal's colour depth and character set from environment values and a compiled
 * terminfo entry. read_terminfo walks the directories and passes a file's bytes to parse_terminfo;
 * the resulting Terminfo feeds colour_depth directly and charset_for through pc_terminal. Nothing
 * is kept between calls. An entry that is missing or does not parse leaves `found` false, which
 * the choosing functions treat differently from an entry that merely lacks a value.
 */
#include "terminal/capabilities.h"

#include <cstring>
#include <string>

#include "platform/shared/regular_file.h"

namespace terminal {
namespace {

// term(5): a header of six little-endian 16-bit numbers, the names, the
// booleans, (padding to an even offset), the numbers (16-bit, or 32-bit in
// the newer format), the offsets of the strings and the strings' table.
constexpr int kMagic16 = 0432;
constexpr int kMagic32 = 01036;
constexpr int kColoursIndex = 13;  // max_colors
constexpr int kAcscIndex = 146;    // acs_chars
// ncurses reads at most 4096 bytes of an entry in the old format and 32768
// in the new one; an entry's extended part follows the standard one.
constexpr std::size_t kMaxEntry = 32768;

constexpr const char* kSystemDirs[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

// The cast restores the sign: FFh FFh reads as -1, the mark of an absent value, not as 65535.
int short_at(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }

long long int_at(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                     static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

// The entry of `term` in directory `dir`: dir/x/xterm, or dir/78/xterm
// where the directories are named by the letter's code in hex.
bool entry_in(const std::string& dir, const char* term, Terminfo& info) {
    // An empty name would give a path from the root, such as /x/xterm.
    if (dir.empty()) return false;
    static constexpr char kHex[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(term[0]);
    const std::string letter(1, term[0]);
    // 'x' is 78h, so the digits are kHex[7] and kHex[8]. Going through unsigned char keeps the
    // index within 0 to 15 for bytes of 80h and more.
    const std::string hex{kHex[first >> 4], kHex[first & 15]};
    for (const std::string& sub : {letter, hex}) {
        std::string bytes;
        if (regular_file::read(dir + "/" + sub + "/" + term, kMaxEntry, bytes).ok() && !bytes.empty()) {
            // The first file with any bytes decides for this directory: if it does not parse, the
            // hex name is not tried, and the caller goes on to its next place.
            return parse_terminfo(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), info);
        }
    }
    return false;
}

bool set(const char* text) { return text != nullptr && *text != '\0'; }

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// The return value alone tells success: "auto" gives true with an empty choice, and an unknown
// name leaves `choice` as it was. `text` must not be null.
bool parse_charset(const char* text, std::optional<Charset>& choice) {
    static constexpr struct {
        const char* name;
        std::optional<Charset> choice;
    } kNames[] = {{"auto", std::nullopt}, {"utf8", Charset::utf8}, {"cp437", Charset::cp437}};
    for (const auto& n : kNames) {
        if (std::strcmp(text, n.name) == 0) {
            choice = n.choice;
            return true;
        }
    }
    return false;
}

bool parse_terminfo(const std::uint8_t* data, std::size_t size, Terminfo& info) {
    if (size < 12) return false;
    const int magic = short_at(data);
    if (magic != kMagic16 && magic != kMagic32) return false;
    const int names = short_at(data + 2), bools = short_at(data + 4), numbers = short_at(data + 6),
              strings = short_at(data + 8), table = short_at(data + 10);
    // Must precede the casts to size_t, which would turn a negative count into a huge one.
    if (names < 0 || bools < 0 || numbers < 0 || strings < 0 || table < 0) return false;
    const std::size_t width = magic == kMagic32 ? 4 : 2;
    std::size_t at = 12 + static_cast<std::size_t>(names) + static_cast<std::size_t>(bools);
    // With 20 bytes of names and 37 booleans the position is 12 + 57 = 69, and the numbers start
    // at 70.
    at += at & 1;
    const std::size_t numbers_at = at;
    const std::size_t offsets_at = numbers_at + width * static_cast<std::size_t>(numbers);
    const std::size_t table_at = offsets_at + 2 * static_cast<std::size_t>(strings);
    // The sections lie one behind another, so this single test covers the reads below. Each count
    // is at most 32767, too small for the sums to overflow. Bytes left over after the table are
    // accepted.
    if (table_at + static_cast<std::size_t>(table) > size) return false;

    Terminfo out;
    out.found = true;
    // An entry may stop before this index; the colours then stay -1.
    if (numbers > kColoursIndex) {
        const std::uint8_t* p = data + numbers_at + width * kColoursIndex;
        const long long n = width == 4 ? int_at(p) : short_at(p);
        out.colours = n >= 0 ? static_cast<int>(n) : -1;  // -1 absent, -2 cancelled
    }
    if (strings > kAcscIndex) {
        const int offset = short_at(data + offsets_at + 2 * kAcscIndex);
        // A negative offset marks a string that is absent or cancelled.
        if (offset >= 0 && offset < table) {
            const std::uint8_t* acsc = data + table_at + offset;
            const std::size_t left = static_cast<std::size_t>(table - offset);
            std::size_t length = 0;
            while (length < left && acsc[length] != 0) ++length;
            // acsc is a list of pairs, the line-drawing letter and then the byte the terminal
            // wants for it. Stepping by two keeps a 'q' in second place from matching, and an odd
            // last byte is ignored.
            for (std::size_t i = 0; i + 1 < length; i += 2) {
                if (acsc[i] == 'q' && acsc[i + 1] == 0xC4) out.cp437_lines = true;
            }
        }
    }
    // Written only here, so a failed parse leaves `info` untouched and read_terminfo can try the
    // next place with the same object.
    info = out;
    return true;
}

Terminfo read_terminfo(const char* term, const TerminfoPlaces& places) {
    Terminfo info;
    // The dot names contain no slash, so they need tests of their own: joined to a path they would
    // name a directory.
    if (!set(term) || std::strlen(term) > kMaxTermName || std::strchr(term, '/') != nullptr ||
        std::strcmp(term, "..") == 0 || std::strcmp(term, ".") == 0) {
        return info;
    }
    if (set(places.terminfo) && entry_in(places.terminfo, term, info)) return info;
    if (set(places.home) && entry_in(std::string(places.home) + "/.terminfo", term, info)) return info;
    const auto system = [&] {
        for (const char* dir : kSystemDirs) {
            if (entry_in(dir, term, info)) return true;
        }
        return false;
    };
    if (set(places.terminfo_dirs)) {
        const std::string dirs = places.terminfo_dirs;
        // The <= lets a trailing colon count as an empty last element: "a:" gives "a" and then,
        // from position 2, "", which searches the system's directories.
        for (std::size_t from = 0; from <= dirs.size();) {
            std::size_t to = dirs.find(':', from);
            if (to == std::string::npos) to = dirs.size();
            const std::string dir = dirs.substr(from, to - from);
            if (dir.empty() ? system() : entry_in(dir, term, info)) return info;
            from = to + 1;
        }
        // A list that is set replaces the system's directories, which are searched only where it
        // has an empty element.
        return info;
    }
    system();
    return info;
}

Colours colour_depth(const char* colorterm, const Terminfo& info, bool cterm) {
    if (cterm) return Colours::true_colour;
    if (colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
        return Colours::true_colour;
    }
    // Tested before the number, because colours is -1 both without an entry and in an entry that
    // gives none; the first means 256 colours, the second falls through to 16.
    if (!info.found) return Colours::palette_256;
    if (info.colours >= 1 << 24) return Colours::true_colour;
    if (info.colours >= 256) return Colours::palette_256;
    return Colours::ansi_16;
}

bool locale_is_utf8(const Locale& locale) {
    // Only the first variable with text is consulted: LC_ALL=C hides whatever LANG names.
    const char* name = set(locale.lc_all) ? locale.lc_all : set(locale.lc_ctype) ? locale.lc_ctype : locale.lang;
    if (!set(name) || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return true;
    // language[_territory][.codeset][@modifier]; the codeset compared without
    // case, '-' or '_' ("UTF-8", "utf8").
    const char* dot = std::strchr(name, '.');
    if (dot == nullptr) return false;  // the language's own 8-bit set: ISO 8859-1 for en_US
    std::string codeset;
    // "UTF-8@euro" comes to "utf8", "ISO-8859-1" to "iso88591". The limit of 16 cannot cause a
    // false match, as a name cut there is still longer than "utf8".
    for (const char* p = dot + 1; *p != '\0' && *p != '@' && codeset.size() < 16; ++p) {
        if (*p == '-' || *p == '_') continue;
        codeset += static_cast<char>(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);
    }
    return codeset == "utf8";
}

Charset charset_for(std::optional<Charset> choice, const Locale& locale, const char* term, const Terminfo& info,
                    bool cterm) {
    if (choice) return *choice;
    // An explicit choice has already won; otherwise one sign of code page 437 is enough, even
    // under a UTF-8 locale.
    return cterm || pc_terminal(term, info) || !locale_is_utf8(locale) ? Charset::cp437 : Charset::utf8;
}

bool pc_terminal(const char* term, const Terminfo& info) {
    if (info.cp437_lines) return true;
    // The name counts only without an entry; one that was found has decided by its acsc. set()
    // also keeps a null `term` from starts_with.
    if (!info.found && set(term)) {
        for (const char* name : {"syncterm", "pcansi", "ansi"}) {
            if (starts_with(term, name)) return true;
        }
    }
    return false;
}

}  // namespace terminal
