// platform/shared/options.h - command-line options that take a value.
//
// Every option with a value is given either as "--name=value" or as "--name"
// followed by the value in the next argument, in bbs-intro, bbs-intro-capture
// and bbs-intro-board alike. A program asks, for each option it knows,
// whether argv[i] is that option:
//
//     const char* value;
//     if (options::take("--board", argc, argv, i, value)) {
//         if (value == nullptr) ... "--board needs a board file"
//
// take() is true when argv[i] is `name` in either form; `value` is then the
// text after '=' (possibly empty) or the next argument, and i has stepped
// over that argument; nullptr when `name` stands last with no value. An
// argument that only begins with the name ("--boards") is not that option.
// whole_number() reads a count given as a value.
// Header only: each program includes it, nothing to link.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace options {

// The first line of every program's --version after its name and version.
inline constexpr char kCopyright[] = "Copyright 2026 The bbs-intro developers\n";

// A count: plain decimal digits, from 1 to `max` (no sign, blank or
// anything after them). False, and `out` unchanged, for anything else.
inline bool whole_number(const char* text, unsigned long max, unsigned long& out) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (*end != 0 || errno != 0 || v < 1 || v > max) return false;
    out = static_cast<unsigned long>(v);
    return true;
}

inline bool take(const char* name, int argc, char* const* argv, int& i, const char*& value) {
    const char* arg = argv[i];
    const std::size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0) return false;
    if (arg[n] == '=') {
        value = arg + n + 1;
        return true;
    }
    if (arg[n] != 0) return false;
    value = i + 1 < argc ? argv[++i] : nullptr;
    return true;
}

}  // namespace options
