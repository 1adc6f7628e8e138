// The shared signal handling, in child processes: the device is given back
// once before a signal ends the process, by that signal (a real stack
// overflow too, which only an alternate stack can handle); requests are
// noted and end nothing, or end the process at once where asked, even in a
// blocked call; SIGPIPE can be ignored; uninstall() puts the earlier
// actions back.
#include "platform/shared/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

int g_restores = 0;

// As a device's restore: write(2) only. Says how often it ran, so that a
// second call (from a second signal) shows.
void restore() {
    ++g_restores;
    const char* text = g_restores == 1 ? "given back once\n" : "given back again\n";
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    [[maybe_unused]] const ssize_t w = ::write(STDERR_FILENO, text, n);
}

volatile int g_never = -1;

// Recursion the compiler can neither drop nor turn into a loop.
[[gnu::noinline]] int overflow(int depth) {
    volatile char frame[512];
    frame[depth % 512] = static_cast<char>(depth);
    if (depth == g_never) return 0;
    return overflow(depth + 1) + frame[depth % 512];
}

TEST(Signals, EndingSignalGivesTheDeviceBackOnceThenEndsTheProcessByItself) {
    struct Case {
        const char* name;
        int sig;
        void (*send)(int sig);
    };
    const auto kill_self = [](int sig) { ::kill(::getpid(), sig); };
    const Case cases[] = {
        {"SIGTERM (a request, not noted)", SIGTERM, kill_self},
        {"SIGUSR1", SIGUSR1, kill_self},
        {"a real-time signal", SIGRTMIN + 2, kill_self},
        {"SIGSEGV sent", SIGSEGV, kill_self},
        {"abort()", SIGABRT, [](int) { std::abort(); }},
        {"a stack overflow", SIGSEGV, [](int) { overflow(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                signals::install({.restore = restore});
                c.send(c.sig);
                std::_Exit(0);
            },
            testing::KilledBySignal(c.sig), "^given back once\n$");
    }
}

TEST(Signals, EndByGivesTheDeviceBackAndEndsAsTheSignal) {
    EXPECT_EXIT(
        {
            signals::install({.restore = restore});
            signals::end_by(SIGHUP);
        },
        testing::KilledBySignal(SIGHUP), "^given back once\n$");
}

TEST(Signals, RequestsAreNotedAndUninstallPutsTheEarlierActionsBack) {
    EXPECT_EXIT(
        {
            struct sigaction earlier {};
            earlier.sa_handler = SIG_IGN;
            ::sigaction(SIGHUP, &earlier, nullptr);
            signals::install({.note_requests = true});
            ::kill(::getpid(), SIGINT);
            ::kill(::getpid(), SIGTERM);
            const bool noted = signals::requested() == SIGTERM;
            signals::uninstall();
            ::kill(::getpid(), SIGHUP);  // ignored again
            struct sigaction now {};
            ::sigaction(SIGTERM, nullptr, &now);
            std::_Exit(noted && now.sa_handler == SIG_DFL && signals::requested() == SIGTERM ? 3 : 4);
        },
        testing::ExitedWithCode(3), "");
}

TEST(Signals, ARequestCanEndTheProcessAtOnceWithAStatus) {
    // Blocked in a call that a noted signal would only restart.
    EXPECT_EXIT(
        {
            signals::install({.restore = restore, .exit_on_request = 7});
            int ends[2];
            if (::pipe(ends) != 0) std::_Exit(4);
            const pid_t self = ::getpid();
            if (::fork() == 0) {
                ::usleep(100 * 1000);
                ::kill(self, SIGHUP);
                std::_Exit(0);
            }
            char byte;
            [[maybe_unused]] const ssize_t r = ::read(ends[0], &byte, 1);
            std::_Exit(5);
        },
        testing::ExitedWithCode(7), "^$");
}

TEST(Signals, PipeErrorsMakeAWriteToAClosedPipeFailWithEpipe) {
    EXPECT_EXIT(
        {
            signals::install({.restore = restore, .pipe_errors = true});
            int ends[2];
            if (::pipe(ends) != 0) std::_Exit(4);
            ::close(ends[0]);
            const bool failed = ::write(ends[1], "x", 1) < 0 && errno == EPIPE;
            std::_Exit(failed ? 3 : 5);
        },
        testing::ExitedWithCode(3), "^$");
}

TEST(Signals, JobControlNotesTheResizeAndTheContinueOncePerCall) {
    signals::install({.job_control = true});
    ::kill(::getpid(), SIGWINCH);
    ::kill(::getpid(), SIGCONT);
    EXPECT_TRUE(signals::take_resized());
    EXPECT_FALSE(signals::take_resized());
    EXPECT_TRUE(signals::take_continued());
    EXPECT_FALSE(signals::take_continued());
    signals::uninstall();
}

}  // namespace
