// tools/capture/files.h - output files that appear whole or not at all.
#pragma once

#include <cstdio>
#include <string>

namespace capture {

// The name of file n of count for `path` (which ends in a four-character
// extension): name-0001.png, ..., the number padded to four digits or to the
// width of `count`, so that the names sort in frame order.
std::string numbered_path(const std::string& path, std::size_t n, std::size_t count);

// A file written under a temporary name beside `path` and renamed to `path`
// by commit(); dropped (removed) unless committed, or by withdraw() after. A `path` that is a link
// writes the link's target; one that exists and is not a regular file (a
// device, a folder, a pipe) is refused by open(), never replaced.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() { discard(); }

    // Opens the temporary file; on failure `error` says why.
    bool open(const std::string& path, std::string& error);
    std::FILE* stream() const { return stream_; }
    // The temporary name, for a writer that opens the file itself.
    const std::string& temp_path() const { return temp_; }
    // Closes the temporary file, reporting write errors, but keeps it pending.
    bool close(std::string& error);
    bool commit(std::string& error);
    void discard();
    // Discards the file, or removes it from its place once committed (the
    // file it replaced is gone as well).
    void withdraw();

private:
    std::string path_;
    std::string temp_;
    std::FILE* stream_ = nullptr;
    bool committed_ = false;
};

}  // namespace capture
