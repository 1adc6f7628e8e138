// platform/shared/regular_file.h - the one reader of a whole file from
// outside (a board file, a drop file, a terminfo entry, a template program):
// a regular file of at most a given size, read without ever waiting.
#pragma once

#include <cstddef>
#include <string>

namespace regular_file {

enum class Fault {
    none,
    system,       // it could not be opened, looked at or read: `error` says why
    not_regular,  // a folder, a FIFO, a device...: `mode` says which
    too_large,    // `size` bytes, more than the most
    grew,         // it grew past the most while it was read
};

struct Result {
    Fault fault = Fault::none;
    int error = 0;          // the errno, for Fault::system
    unsigned mode = 0;      // the file's st_mode, for Fault::not_regular
    long long size = 0;     // the file's size, for Fault::too_large
    bool ok() const { return fault == Fault::none; }
};

// Reads the whole of the file at `path` (UTF-8, on Windows too) into
// `bytes` if it is a regular file of at most `most` bytes; else `bytes` is
// empty. It opens without waiting, so that a FIFO (which would wait for a
// writer) or a device is refused by what it is before a byte is read; and
// it asks for one byte more than the most, so that a file that grew since
// it was looked at is refused too.
Result read(const std::string& path, std::size_t most, std::string& bytes);

// What a file that is not a regular one is, as a refusal names it: "a
// folder", "a FIFO", "a character device", "a block device", "a socket";
// "not a regular file" for anything else.
const char* kind_of(unsigned mode);

}  // namespace regular_file
