// tools/shared/files.h - the one way the tools write a file: whole or not at
// all, never through another user's link, never over a file one may not write.
//
// A PendingFile is made under a temporary name in its target's own folder
// that nobody can guess or plant (mkstemp: ".bbs-intro-" and six random
// characters, short, so that any name the folder takes is taken), written,
// synced, and only then put in place, with the other files of the same run
// (Placement):
//
//   open      the target may be a link only where the link is the invoker's
//             own (one another user planted, in /tmp or a shared folder, is
//             refused), and what it names must be a regular file that the
//             invoker may write, or nothing yet: a folder, a device, a file
//             one may not write (read-only, or another user's) is refused in
//             one line, as cp refuses it. The new file takes the old one's
//             mode, else 0666 less the umask; it is the invoker's.
//   close     flushes and syncs the file: a write error (a full disk, the
//             file-size limit, whose SIGXFSZ the tools ignore) is said then.
//   Placement puts a run's files in place together: every old file is first
//             linked under a temporary name of its own, then each new one
//             renamed over its target. A rename that fails puts every old
//             file back and removes every new one that had none; so does
//             undo() after (an interrupt that came while the files were put
//             in place); keep() lets the old ones go. A run that fails or is
//             interrupted at any moment leaves every file as it was.
//
// Only SIGKILL (or a crash) can leave a temporary file behind: a hidden
// ".bbs-intro-" file in the target's folder.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace files {

// The name of file n of count for `path` (which ends in a four-character
// extension): name-0001.png, ..., the number padded to four digits or to the
// width of `count`, so that the names sort in frame order.
std::string numbered_path(const std::string& path, std::size_t n, std::size_t count);

class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() { discard(); }

    // Makes the temporary file for `path`; on failure `error` says why.
    bool open(const std::string& path, std::string& error);
    std::FILE* stream() const { return stream_; }
    // The temporary file's descriptor, for a writer of its own.
    int descriptor() const { return stream_ != nullptr ? fileno(stream_) : -1; }
    // A name that opens this very file, whatever happens to the folder's
    // names meanwhile (/proc/self/fd/N), for a library that opens by name.
    std::string reopen_name() const;
    // Flushes, syncs and closes the temporary file, reporting write errors;
    // it stays pending.
    bool close(std::string& error);
    // Removes the temporary file.
    void discard();

    const std::string& target() const { return target_; }  // where it goes
    const std::string& shown() const { return shown_; }    // the name it was given, for messages

private:
    friend class Placement;
    std::string shown_, target_, folder_, temp_;
    std::FILE* stream_ = nullptr;
};

class Placement {
public:
    Placement() = default;
    Placement(const Placement&) = delete;
    Placement& operator=(const Placement&) = delete;
    ~Placement() { keep(); }

    // Puts every file (each closed) in place, or none: false with `error`
    // when one could not be, and then every file is as it was.
    bool put(std::span<PendingFile* const> files, std::string& error);
    // Puts the old files back and removes the new ones that had none.
    void undo();
    // Lets the old files go: the files put in place stay.
    void keep();

private:
    struct Placed {
        std::string target, old;  // old: the old file's temporary link; empty: there was none
    };
    std::vector<Placed> placed_;
    std::vector<std::string> folders_;
};

}  // namespace files
