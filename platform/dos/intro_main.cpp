// BBSINTRO.COM's entry: called by the start-up once the machine is checked,
// the limits are raised and the BSS is clear.
#include "driver/intro.h"

extern "C" [[noreturn]] void dos_main() { intro::run_intro(); }
