#include "platform/shared/signals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace signals {
namespace {

enum class Kind : unsigned char {
    request,  // asks the program to end
    ending,   // its default action ends the process
    crash,    // ending, and sent by the processor or abort()
    stop,     // SIGTSTP
    resume,   // SIGCONT
    resize,   // SIGWINCH
};

struct Entry {
    int number;
    Kind kind;
};

// Every signal handled. The real-time signals, numbered at run time, are
// ending ones too.
constexpr Entry kTable[] = {
    {SIGHUP, Kind::request},   {SIGINT, Kind::request},   {SIGTERM, Kind::request},
    {SIGQUIT, Kind::ending},   {SIGTRAP, Kind::ending},   {SIGUSR1, Kind::ending},
    {SIGUSR2, Kind::ending},   {SIGPIPE, Kind::ending},   {SIGALRM, Kind::ending},
    {SIGXCPU, Kind::ending},   {SIGXFSZ, Kind::ending},   {SIGVTALRM, Kind::ending},
    {SIGPROF, Kind::ending},   {SIGIO, Kind::ending},
#ifdef SIGSTKFLT
    {SIGSTKFLT, Kind::ending},
#endif
#ifdef SIGPWR
    {SIGPWR, Kind::ending},
#endif
    {SIGILL, Kind::crash},     {SIGABRT, Kind::crash},    {SIGBUS, Kind::crash},
    {SIGFPE, Kind::crash},     {SIGSEGV, Kind::crash},    {SIGSYS, Kind::crash},
    {SIGTSTP, Kind::stop},     {SIGCONT, Kind::resume},   {SIGWINCH, Kind::resize},
};

// The alternate stack: a static buffer, so that a handler runs even when the
// process has no stack left. 64 KB is many times what a handler needs, on any
// processor's largest signal frame.
alignas(16) unsigned char g_stack[64 * 1024];
stack_t g_previous_stack;
bool g_stack_set = false;

struct sigaction g_previous[NSIG];
bool g_installed[NSIG];

Setup g_setup;
volatile std::sig_atomic_t g_requested = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_continued = 0;

void give_back() {
    if (g_setup.restore != nullptr) g_setup.restore();
}

// Lets `sig` take its default action at once, from a handler of it too.
void raise_with_default_action(int sig) {
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
}

void on_request(int sig) { g_requested = sig; }

void on_exit_request(int) { ::_exit(g_setup.exit_on_request); }

void on_ending(int sig) {
    const int saved_errno = errno;
    give_back();
    // SA_RESETHAND made the action the default one again; the signal, blocked
    // while this runs, ends the process once the handler returns (a fault
    // repeats its instruction and faults again under the default action).
    ::raise(sig);
    errno = saved_errno;
}

void on_stop(int);

void set_handler(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    action.sa_flags = flags;
    if (::sigaction(sig, &action, g_installed[sig] ? nullptr : &g_previous[sig]) == 0) g_installed[sig] = true;
}

void on_stop(int) {
    const int saved_errno = errno;
    give_back();
    // Stop as SIGTSTP would have; the handler goes on from here on SIGCONT,
    // with SIGTSTP blocked again until this handler is set once more.
    raise_with_default_action(SIGTSTP);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_BLOCK, &tstp, nullptr);
    set_handler(SIGTSTP, on_stop, SA_RESTART);
    // Continued: the device is taken again before the rest of an interrupted
    // frame goes out.
    if (g_setup.take_back != nullptr) g_setup.take_back();
    errno = saved_errno;
}

void on_resume(int) { g_continued = 1; }
void on_resize(int) { g_resized = 1; }

void set_ending(int sig) { set_handler(sig, on_ending, SA_RESETHAND | SA_ONSTACK); }

}  // namespace

void install(const Setup& setup) {
    g_setup = setup;
    const bool restoring = setup.restore != nullptr;
    if (restoring && !g_stack_set) {
        stack_t stack{};
        stack.ss_sp = g_stack;
        stack.ss_size = sizeof g_stack;
        g_stack_set = ::sigaltstack(&stack, &g_previous_stack) == 0;
    }
    for (const Entry& e : kTable) {
        switch (e.kind) {
            case Kind::request:
                if (setup.exit_on_request >= 0) {
                    set_handler(e.number, on_exit_request, 0);
                } else if (setup.note_requests) {
                    set_handler(e.number, on_request, SA_RESTART);
                } else if (restoring) {
                    set_ending(e.number);
                }
                break;
            case Kind::ending:
            case Kind::crash:
                if ((e.number == SIGPIPE && setup.pipe_errors) || (e.number == SIGXFSZ && setup.size_limit_errors)) {
                    set_handler(e.number, SIG_IGN, 0);
                } else if (restoring) {
                    set_ending(e.number);
                }
                break;
            case Kind::stop:
                if (setup.job_control) set_handler(e.number, on_stop, SA_RESTART);
                break;
            case Kind::resume:
                if (setup.job_control) set_handler(e.number, on_resume, SA_RESTART);
                break;
            case Kind::resize:
                if (setup.job_control) set_handler(e.number, on_resize, SA_RESTART);
                break;
        }
    }
    if (restoring) {
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) set_ending(sig);
    }
}

void uninstall() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (!g_installed[sig]) continue;
        ::sigaction(sig, &g_previous[sig], nullptr);
        g_installed[sig] = false;
    }
    if (g_stack_set) ::sigaltstack(&g_previous_stack, nullptr);
    g_stack_set = false;
    g_setup = Setup{};
}

int requested() { return g_requested; }

bool take_resized() {
    if (g_resized == 0) return false;
    g_resized = 0;
    return true;
}

bool take_continued() {
    if (g_continued == 0) return false;
    g_continued = 0;
    return true;
}

void end_by(int sig) {
    give_back();
    raise_with_default_action(sig);
    std::_Exit(128 + sig);
}

}  // namespace signals
