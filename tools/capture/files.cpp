#include "tools/capture/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace capture {

std::string numbered_path(const std::string& path, std::size_t n, std::size_t count) {
    std::string digits = std::to_string(n);
    const std::size_t width = std::max<std::size_t>(4, std::to_string(count).size());
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return path.substr(0, path.size() - 4) + "-" + digits + path.substr(path.size() - 4);
}

bool PendingFile::open(const std::string& path, std::string& error) {
    // A link names the file to write: its target is replaced, the link stays.
    std::string target = path;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) {
            error = "cannot write " + path + ": it is a link to nothing that exists (" + std::strerror(errno) +
                    "); give the name of a file";
            return false;
        }
        target = resolved;
    }
    // Only a regular file is replaced: a device, a folder or a pipe stays what it is.
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = "cannot write " + path + ": it is " + (S_ISDIR(st.st_mode) ? "a folder" : "not a regular file") +
                "; give the name of a file";
        return false;
    }
    path_ = target;
    temp_ = target + ".partial-" + std::to_string(::getpid());
    stream_ = std::fopen(temp_.c_str(), "wb");
    if (stream_ == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        temp_.clear();
        return false;
    }
    return true;
}

bool PendingFile::close(std::string& error) {
    if (stream_ == nullptr) return true;
    const bool failed = std::ferror(stream_) != 0;
    const int saved = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (failed || !closed) {
        error = "cannot write " + path_ + ": " + std::strerror(failed ? saved : errno);
        return false;
    }
    return true;
}

bool PendingFile::commit(std::string& error) {
    if (!close(error)) return false;
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    temp_.clear();
    committed_ = true;
    return true;
}

void PendingFile::withdraw() {
    discard();
    if (committed_) std::remove(path_.c_str());
    committed_ = false;
}

void PendingFile::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temp_.empty()) {
        std::remove(temp_.c_str());
        temp_.clear();
    }
}

}  // namespace capture
