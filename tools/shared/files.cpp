/*
 * Writes each output under a temporary name in its target's folder, then swaps a whole run's files
 * into place as a group. PendingFile::open checks the target and makes the temporary file, the
 * caller writes to it, and close syncs it, leaving it under that name. Placement::put then links
 * the old files aside, renames the new ones over their targets and syncs the folders. Until keep
 * runs, undo can reverse this, because placed_ remembers each target with the link to its old
 * file.
 */
#include "tools/shared/files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/shared/plain_text.h"

namespace files {
namespace {

constexpr char kTempPrefix[] = ".bbs-intro-";

// "a.png" gives ".", "/a.png" gives "/" and "/tmp/a.png" gives "/tmp".
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string in_folder(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string cannot(const std::string& shown, const std::string& why) {
    return "cannot write " + plain_text::of(shown) + ": " + why;
}

// A temporary name in `folder` that nobody can have guessed.
std::string random_name(const std::string& folder) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
    }
    std::string name = kTempPrefix;
    // sizeof counts the terminating zero, so the divisor is 62: byte 65 picks index 3, "D".
    for (unsigned char b : bytes) name += kLetters[b % (sizeof kLetters - 1)];
    return in_folder(folder, name);
}

// The umask can only be read by setting it, so it is zeroed and put straight back. A mask of 022
// gives 0644.
mode_t creation_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

// For "out.png" and n = 7, a count of 12 gives "out-0007.png" and a count of 12000 gives
// "out-00007.png".
std::string numbered_path(const std::string& path, std::size_t n, std::size_t count) {
    std::string digits = std::to_string(n);
    const std::size_t width = std::max<std::size_t>(4, std::to_string(count).size());
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return path.substr(0, path.size() - 4) + "-" + digits + path.substr(path.size() - 4);
}

bool PendingFile::open(const std::string& path, std::string& error) {
    discard();
    shown_ = path;
    target_ = path;
    struct stat st {};
    // A link names the file to write only where it is the invoker's own: one
    // that another user put where the output goes is not followed.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (st.st_uid != ::geteuid()) {
            error = cannot(path, "it is a link that another user made; give the name of a file of your own");
            return false;
        }
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) {
            error = cannot(path, std::string("it is a link to nothing that exists (") + std::strerror(errno) +
                                     "); give the name of a file");
            return false;
        }
        target_ = resolved;
    }
    mode_t mode = creation_mode();
    if (::stat(target_.c_str(), &st) == 0) {
        // Only a regular file the invoker may write is replaced.
        if (!S_ISREG(st.st_mode)) {
            error = cannot(path, std::string("it is ") + (S_ISDIR(st.st_mode) ? "a folder" : "not a regular file") +
                                     "; give the name of a file");
            return false;
        }
        // A rename needs write permission on the folder, not on the file it replaces, so a
        // read-only target must be refused here. AT_EACCESS asks for the effective user, as the
        // ownership test above does.
        if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
            error = cannot(path, std::string(std::strerror(errno)) +
                                     " (you may not write it); remove it or give another name");
            return false;
        }
        mode = st.st_mode & 07777;
    }
    // Taken from the resolved target, not the given path: a link may lead to another file system,
    // and rename cannot cross one.
    folder_ = folder_of(target_);
    std::string temp = in_folder(folder_, std::string(kTempPrefix) + "XXXXXX");
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = cannot(path, std::strerror(errno));
        return false;
    }
    // Set only once the file exists, since discard unlinks whatever name is here.
    temp_ = temp;
    // mkostemp makes the file with mode 0600, so the wanted mode is set explicitly. Until fdopen
    // succeeds the stream does not own the descriptor, so the failure path closes it by hand
    // before discard removes the name.
    if (::fchmod(fd, mode) != 0 || (stream_ = ::fdopen(fd, "wb")) == nullptr) {
        error = cannot(path, std::strerror(errno));
        ::close(fd);
        discard();
        return false;
    }
    return true;
}

// The /proc name works only while the stream is open; without it the temporary name is returned.
std::string PendingFile::reopen_name() const {
    const std::string name = "/proc/self/fd/" + std::to_string(descriptor());
    return ::access(name.c_str(), F_OK) == 0 ? name : temp_;
}

// The steps run in order because fsync sees only what fflush has handed to the kernel. The first
// failure's errno is saved, as later calls may overwrite it, and fclose runs even after a failure.
// With no open stream it returns true.
bool PendingFile::close(std::string& error) {
    if (stream_ == nullptr) return true;
    bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    int saved = errno;
    if (ok && ::fsync(fileno(stream_)) != 0) {
        ok = false;
        saved = errno;
    }
    if (std::fclose(stream_) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    stream_ = nullptr;
    if (!ok) error = cannot(shown_, std::strerror(saved));
    return ok;
}

void PendingFile::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool Placement::put(std::span<PendingFile* const> files, std::string& error) {
    // Settles an earlier put for good: its old files can no longer be brought back.
    keep();
    // The old files first, each under a link of its own, so that they can be
    // put back: until every new file is in place, nothing is lost.
    for (PendingFile* file : files) {
        Placed p{file->target_, {}};
        struct stat st {};
        if (::lstat(p.target.c_str(), &st) == 0) {
            for (int tries = 0; tries < 16; ++tries) {
                const std::string name = random_name(file->folder_);
                // link never overwrites, so a name already taken gives EEXIST and another is
                // tried; other errors end the attempts.
                if (::link(p.target.c_str(), name.c_str()) == 0) {
                    p.old = name;
                    break;
                }
                if (errno != EEXIST) break;
            }
            if (p.old.empty()) {
                error = cannot(file->shown_, std::string("cannot keep the old file while the new one is put in place (") +
                                                 std::strerror(errno) + ")");
                // Nothing has been renamed yet, so dropping the extra links is enough to go back.
                for (const Placed& q : placed_) ::unlink(q.old.c_str());
                placed_.clear();
                return false;
            }
        }
        // Entry i belongs to files[i]; the rollback below relies on this.
        placed_.push_back(p);
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        PendingFile* file = files[i];
        if (::rename(file->temp_.c_str(), file->target_.c_str()) != 0) {
            error = cannot(file->shown_, std::strerror(errno));
            // Those put in place so far go back; this one and the rest stay out.
            std::vector<Placed> tried(placed_.begin(), placed_.begin() + static_cast<long>(i));
            // With three files and a failure at i = 1, the links for files 1 and 2 are just
            // removed, since their targets were never replaced, and undo handles file 0 alone.
            // Passing them to undo would leave the links behind: rename does nothing when both
            // names are the same file.
            for (std::size_t k = i; k < placed_.size(); ++k) {
                if (!placed_[k].old.empty()) ::unlink(placed_[k].old.c_str());
            }
            placed_.swap(tried);
            undo();
            return false;
        }
        // The temporary name is gone after the rename, so discard has nothing left to unlink.
        file->temp_.clear();
        if (std::find(folders_.begin(), folders_.end(), file->folder_) == folders_.end()) {
            folders_.push_back(file->folder_);
        }
    }
    // The renames made lasting.
    for (const std::string& folder : folders_) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return true;
}

void Placement::undo() {
    for (auto p = placed_.rbegin(); p != placed_.rend(); ++p) {
        if (p->old.empty()) {
            ::unlink(p->target.c_str());
        } else {
            ::rename(p->old.c_str(), p->target.c_str());
        }
    }
    placed_.clear();
    folders_.clear();
}

// The destructor also calls this, so undo must come before the Placement goes out of scope. After
// undo the list is empty and nothing is removed.
void Placement::keep() {
    for (const Placed& p : placed_) {
        if (!p.old.empty()) ::unlink(p.old.c_str());
    }
    placed_.clear();
    folders_.clear();
}

}  // namespace files
