// platform/shared/signals.h - every signal that bbs-intro and bbs-intro-capture handle, in one place.
//
// One table (signals.cpp) lists the signals handled and how; install() sets
// the handlers a program asks for, keeping each signal's previous action,
// and uninstall() puts those actions back. What a signal does:
//
//   requests     SIGINT, SIGTERM and SIGHUP, with `note_requests`: noted
//                (requested()) for the program to end in its own way at its
//                next look; the handler does nothing else. With
//                `exit_on_request` (0 or more) instead, the handler ends the
//                process at once with that status (_exit), whatever the
//                program is doing: for a program that may sit in a library
//                call that no signal interrupts (Xlib waiting on a stopped
//                server). Nothing is given back; what the process holds is
//                left to the system and the servers it talks to
//   SIGPIPE      with `pipe_errors`: ignored, so that a write to a closed
//                pipe fails with EPIPE and the program can say so; else an
//                ending signal like the others
//   SIGXFSZ      with `size_limit_errors`: ignored, so that a write past
//                the file-size limit (ulimit -f) fails with EFBIG, as a full
//                disk's does, and the program can say so and clean up
//   ending       with a `restore` function, every signal whose default
//                action ends the process (the requests too, unless noted,
//                and the real-time signals): restore() gives the device
//                back, then the signal ends the process by its default
//                action, so the shell sees 128 + its number. The handlers
//                run on an alternate stack, so that a crash (SIGSEGV, SIGBUS,
//                SIGFPE, SIGILL, SIGABRT), even one that ran out of stack,
//                still gives the device back
//   job control  with `job_control`: SIGTSTP gives the device back
//                (restore) and stops the process as SIGTSTP would; once it is
//                continued, take_back() takes the device again. SIGCONT and
//                SIGWINCH are noted (take_continued(), take_resized())
//
// restore and take_back run inside signal handlers: they may only call
// async-signal-safe functions (tcsetattr, write(2), poll), and restore must
// do nothing when the device is already given back.
#pragma once

namespace signals {

struct Setup {
    void (*restore)() = nullptr;    // gives the device back; nullptr: ending signals keep their actions
    void (*take_back)() = nullptr;  // takes it again after a stop
    bool note_requests = false;
    bool job_control = false;
    int exit_on_request = -1;  // 0 to 255: requests end the process at once with it
    bool pipe_errors = false;  // SIGPIPE ignored: writes to a closed pipe fail with EPIPE
    bool size_limit_errors = false;  // SIGXFSZ ignored: writes past the size limit fail with EFBIG
};

// Sets the handlers `setup` asks for; once per program until uninstall().
void install(const Setup& setup);

// Puts back every action that install() replaced, and the alternate stack.
// What was noted stays noted.
void uninstall();

// The request signal noted last (SIGINT, SIGTERM or SIGHUP), 0 when none.
int requested();

// Whether SIGWINCH or SIGCONT came since the last call; each call clears it.
bool take_resized();
bool take_continued();

// Gives the device back and ends the process as `sig`'s default action does
// (128 + sig where that action would not end it). Async-signal-safe.
[[noreturn]] void end_by(int sig);

}  // namespace signals
