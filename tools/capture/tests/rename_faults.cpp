/* A stand-in for rename(2), loaded with LD_PRELOAD by files_test.py, that
 * makes the Nth rename of a run come with an interrupt or fail:
 *
 *   BBS_TEST_RENAME_INTERRUPT=N  SIGINT is raised just before rename N is done
 *   BBS_TEST_RENAME_FAIL=N       rename N fails with EIO and does nothing
 *
 * Every other rename is the system's. */
#include <dlfcn.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

int g_count;

int at(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : 0;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    ++g_count;
    if (g_count == at("BBS_TEST_RENAME_FAIL")) {
        errno = EIO;
        return -1;
    }
    if (g_count == at("BBS_TEST_RENAME_INTERRUPT")) std::raise(SIGINT);
    return real(from, to);
}
