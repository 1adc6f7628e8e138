#!/bin/sh
# Stands in for valgrind on a processor with an instruction that valgrind
# cannot run: it stops every program at once, as valgrind 3.19 does at
# RDTSCP in a library's initialiser, and says so as valgrind does.
echo "==1== Process terminating with default action of signal 4 (SIGILL)" >&2
echo "==1==  Illegal opcode at address 0xD975522" >&2
echo "==1==    at 0xD975522: TimerResolution() (in /usr/lib/x86_64-linux-gnu/libexample.so.1)" >&2
exit 132
