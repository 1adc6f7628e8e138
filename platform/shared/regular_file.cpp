/*
 * Loads a whole file into the caller's string, or says in a Result why it could not. read() opens
 * the path, then checks type and size on the open descriptor, so the file judged is the file read
 * even if the path is replaced meanwhile.
 */
#include "platform/shared/regular_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

namespace regular_file {
namespace {

// Opens `path` (UTF-8) to read it, without waiting; -1 and errno on failure.
int open_to_read(const std::string& path) {
#ifdef _WIN32
    // Windows names files in UTF-16; a pipe or a device opens without waiting.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                                      nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n <= 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                                      wide.data(), n) != n) {
        // The conversion reports its failure through GetLastError(), so errno is set here for
        // read() to pass on; an empty path ends here too.
        errno = ENOENT;
        return -1;
    }
    return ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
#endif
}

}  // namespace

Result read(const std::string& path, std::size_t most, std::string& bytes) {
    bytes.clear();
    Result r;
    const auto failed = [&](Fault fault) {
        r.fault = fault;
        // errno is copied first, before freeing the buffer or closing the descriptor can change
        // it.
        if (fault == Fault::system) r.error = errno;
        bytes.clear();
        bytes.shrink_to_fit();
        return r;
    };
    const int fd = open_to_read(path);
    if (fd < 0) return failed(Fault::system);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(Fault::system);
    if (!S_ISREG(st.st_mode)) {
        r.mode = static_cast<unsigned>(st.st_mode);
        return failed(Fault::not_regular);
    }
    if (static_cast<unsigned long long>(st.st_size) > most) {
        r.size = static_cast<long long>(st.st_size);
        return failed(Fault::too_large);
    }
    // Sized by the limit, not by st_size, which may be out of date. With `most` 100 the buffer
    // holds 101 bytes: a 100-byte file ends with size 100, and a 101st byte means it grew.
    bytes.resize(most + 1);
    std::size_t size = 0;
    while (size < bytes.size()) {
        const auto n = ::read(fd, bytes.data() + size, static_cast<unsigned>(bytes.size() - size));
        // A signal came before any byte was read: the same read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(Fault::system);
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (size > most) return failed(Fault::grew);
    bytes.resize(size);
    return r;
}

const char* kind_of(unsigned mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
#ifdef S_ISSOCK
    if (S_ISSOCK(mode)) return "a socket";
#endif
    // Mode 0, which a Result holds unless its fault is not_regular, ends here too.
    return "not a regular file";
}

}  // namespace regular_file
