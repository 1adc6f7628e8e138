// platform/desktop/terminal/tty.h - the terminal device's pipe: its tty.
//
// The terminal device's session (session.h) sends and reads through here
// (pipe.h). Output goes to a non-blocking description of the terminal, so
// that a link that stops reading (a stalled ssh, a paused terminal) never
// holds up the frame loop, a key or a signal; ready() sends all the
// terminal takes now. Input is standard input, a byte at a time and only
// what is waiting, so that what is not read stays for the shell.
//
// open() prefers a description of its own (the terminal's device opened
// again), so that the shell's standard output keeps its flags; where there
// is none it makes standard output non-blocking and release() (also
// async-signal-safe) puts its flags back.
#pragma once

#include "terminal/pipe.h"

namespace terminal::tty {


// Writes to `fd`, reads standard input.
void open(int fd);
void release();
void close();

extern const Pipe pipe;

}  // namespace terminal::tty
