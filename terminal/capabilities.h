// terminal/capabilities.h - the colours and the character
// set a terminal takes, from its environment, its terminfo entry and its
// answers.
//
// Colour depth (colour_depth), the first that applies:
//   - 24-bit where the terminal is a CTerm one (it has SGR 38;2) or
//     COLORTERM is "truecolor" or "24bit";
//   - from the `colors` number of TERM's terminfo entry: 2^24 and more
//     (a -direct entry) 24-bit, 256 and more the 256-colour palette, anything
//     less (8, 16, 88, or none at all: vt100) the 16 ANSI colours;
//   - the 256-colour palette where TERM has no entry.
//
// Character set (charset_for): code page 437 where the terminal or the
// locale says it is not UTF-8, UTF-8 otherwise:
//   - the terminal: a CTerm one; a terminfo entry whose line drawing (acsc)
//     draws the horizontal line with byte C4h, code page 437's (ansi, pcansi,
//     pc3, ibmpc3, ansi.sys, cons25, interix); or, where TERM has no entry,
//     a name that begins with syncterm, pcansi or ansi;
//   - the locale: the first of LC_ALL, LC_CTYPE and LANG that is set and not
//     empty names a character set other than UTF-8 ("de_DE.ISO-8859-1",
//     "ru_RU.KOI8-R", or "en_US", which means ISO 8859-1). "C", "POSIX" or no
//     locale at all says nothing: terminals today are UTF-8.
//
// The terminfo entry is read as ncurses would find it, from the compiled
// file (term(5)) in $TERMINFO, ~/.terminfo, $TERMINFO_DIRS and the system's
// directories, without the library. Everything here comes from outside: a
// TERM that could leave its directory is not looked up, a file that is not a
// regular one or is larger than an entry can be is not read, and every count
// and offset of an entry is checked against its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <optional>

#include "terminal/printer.h"

namespace terminal {

// What --charset asks for: "utf8" or "cp437", or "auto" (none: the terminal's
// own, as charset_for and the door find it); false for anything else.
bool parse_charset(const char* text, std::optional<Charset>& choice);

// What a terminfo entry says; colours -1 where it gives no number.
struct Terminfo {
    bool found = false;
    int colours = -1;
    bool cp437_lines = false;  // acsc draws the horizontal line as byte C4h
};

// Reads a compiled entry of `size` bytes; false where it is not one.
bool parse_terminfo(const std::uint8_t* data, std::size_t size, Terminfo& info);

// The places where the entry of `term` is looked for, in order, as ncurses
// does: `terminfo` ($TERMINFO), `home`/.terminfo, each directory of
// `terminfo_dirs` ($TERMINFO_DIRS, an empty one standing for the system's),
// else the system's (/etc/terminfo, /lib/terminfo, /usr/share/terminfo).
// Any argument may be null.
struct TerminfoPlaces {
    const char* terminfo = nullptr;
    const char* home = nullptr;
    const char* terminfo_dirs = nullptr;
};

// The entry of `term`; not found where there is none, where `term` is empty,
// longer than kMaxTermName or holds '/', or where the entry does not parse.
inline constexpr std::size_t kMaxTermName = 128;
Terminfo read_terminfo(const char* term, const TerminfoPlaces& places);

Colours colour_depth(const char* colorterm, const Terminfo& info, bool cterm);

// A terminal of code page 437 by its name: a terminfo entry whose line
// drawing (acsc) is code page 437's, or where `term` has no entry, a name
// that begins with syncterm, pcansi or ansi.
bool pc_terminal(const char* term, const Terminfo& info);

// The locale's variables as the environment has them (each may be null).
struct Locale {
    const char* lc_all = nullptr;
    const char* lc_ctype = nullptr;
    const char* lang = nullptr;
};

// False where the locale names a character set other than UTF-8.
bool locale_is_utf8(const Locale& locale);

Charset charset_for(std::optional<Charset> choice, const Locale& locale, const char* term, const Terminfo& info,
                    bool cterm);

}  // namespace terminal
