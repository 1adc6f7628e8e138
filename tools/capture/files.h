// tools/capture/files.h - output files that appear whole or not at all.
#pragma once

#include <cstdio>
#include <string>

namespace capture {

// A file written under a temporary name beside `path` and renamed to `path`
// by commit(); dropped (removed) unless committed.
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

private:
    std::string path_;
    std::string temp_;
    std::FILE* stream_ = nullptr;
};

}  // namespace capture
