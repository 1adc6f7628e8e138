// platform/door/drop_file.h - what a board's drop file says about its caller.
//
// A board that starts a door writes a small text file about the call and
// names it on the door's command line. Four layouts are read, told apart by
// their content (never by the file's name):
//
//   DOOR32.SYS    11 lines. 1 comm type (0 local, 1 serial, 2 telnet), 2 the
//                 comm or socket handle, 4 the board's software, 9 minutes
//                 left, 10 emulation (0 ASCII, 1 ANSI, 2 Avatar, 3 RIP,
//                 4 MaxGfx), 11 node (checked, not kept). Synchronet's
//                 ("Synchronet BBS for Linux  Version 3.22a") socket is a
//                 relay of its own that carries plain bytes: the board speaks
//                 telnet with the caller.
//   DOOR.SYS      31 or 52 lines. 1 COMn: (COM0: local, n up to 255), 4 node
//                 (checked), 19 minutes left, 20 GR / NG / 7E (graphics, none,
//                 a 7-bit caller), 21 page length (rows).
//   DORINFO1.DEF  13 lines (DORINFOn.DEF alike). 4 COMn (COM0 or 0: local),
//                 10 graphics (0 none, 1 and up ANSI), 12 minutes left.
//   BBSDEV.DRP    19 lines or more, UTF-8. 1 version 1.x, 2 communications
//                 type (local, stdio, socket, or a serial kind), 3 its
//                 parameter (the socket's descriptor), 6 columns, 7 rows,
//                 8 ANSI Y/N, 9 RIP Y/N, 11 time of logoff
//                 (YYYY-MM-DDTHH:MM:SSZ or empty), 12 encoding (an IANA
//                 character set name), 18 node (checked).
//
// Lines end in CR LF or LF alone; the legacy layouts are CP437 text. Only the
// fields above are read, and each one that is read is checked: anything
// else in the file is the board's business. DOOR.SYS and DORINFO1.DEF name no
// handle, so a door given one of them talks on standard input and output;
// in DOOR32.SYS comm type 0 or a handle below 0 means the same (boards write
// both forms).
//
// parse_drop_file works on bytes alone; read_drop_file is the one function
// here that touches the file system. A file that cannot be used gives one
// line naming the file, the line and what is wrong, control characters
// escaped, fit for standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/printer.h"

namespace door {

enum class Format { door32_sys, door_sys, dorinfo, bbsdev_drp };

// Where the caller is: the door's standard input and output (a PTY the board
// holds), or a telnet socket the board has handed down as an open descriptor.
enum class Link { stdio, socket };

enum class Emulation { ascii, ansi, avatar, rip, maxgfx };

struct DropFile {
    Format format = Format::door32_sys;
    Link link = Link::stdio;
    int socket = -1;             // the descriptor when link is socket
    bool telnet = true;          // the socket speaks telnet; false: plain bytes (the board's relay)
    int columns = 0, rows = 0;   // 0: the file does not say
    Emulation emulation = Emulation::ansi;
    // What BBSDEV.DRP's encoding says: UTF-8, else code page 437 (IBM437,
    // ASCII, or a set the door does not write); none: the file does not say.
    std::optional<terminal::Charset> charset;
    int minutes_left = -1;       // -1: the file does not say
    std::optional<std::int64_t> logoff_at;  // Unix time the board hangs up, whenever; none: not said
};

// "DOOR32.SYS", "DOOR.SYS", "DORINFO1.DEF" or "BBSDEV.DRP".
const char* format_name(Format format);

// The most a drop file may hold; the largest real one is under 2 KB.
inline constexpr std::size_t kMaxDropFileBytes = 64 * 1024;

struct ParseResult {
    bool ok = false;
    DropFile file;
    std::string error;  // when !ok: one line, "FILE: line N: what is wrong"
};

// Reads `bytes`, the whole file; `path` only names it in the error.
ParseResult parse_drop_file(std::string_view bytes, std::string_view path);

struct ReadResult {
    bool ok = false;
    std::string bytes;
    std::string error;  // when !ok: one line naming the file
};

// Reads at most kMaxDropFileBytes of a regular file. It opens without
// blocking and refuses anything else (a FIFO, a device, a folder) before
// reading a byte, so it never waits.
ReadResult read_drop_file(const char* path);

// read_drop_file, then parse_drop_file.
ParseResult load_drop_file(const char* path);

// How much of a line a refusal quotes (plain_text.h), and of the file's path.
inline constexpr std::size_t kQuotedBytes = 60;
inline constexpr std::size_t kQuotedPathBytes = 200;

}  // namespace door
