// platform/dos/dos.h - what the DOS programs share beyond the platform
// functions: real-mode addresses, the BIOS clock and DOS's output calls.
//
// Pointers are 32-bit offsets from DS (the PSP segment), whose limit the
// start-up raised to 4 GB: a real-mode address seg:off is reached at
// seg * 16 + off - DS * 16. DOS calls take DS:DX, so what they write must lie
// in the first 64 KB (the stack does).
#pragma once

#include <cstdint>

namespace dos {

std::uint32_t ds_base();

template <typename T>
T* real_mode_pointer(std::uint32_t linear) {
    return reinterpret_cast<T*>(linear - ds_base());
}

// The BIOS tick count at 0040:006Ch (18.2 Hz).
inline std::uint32_t bios_ticks() { return *real_mode_pointer<volatile std::uint32_t>(0x46C); }

// Writes `n` bytes to a DOS handle (1: standard output); false if DOS
// refuses or writes fewer.
bool write(std::uint16_t handle, const void* bytes, std::uint16_t n);

// Creates (or truncates) the file `name` (a zero-terminated 8.3 name) and
// returns its handle, or -1.
int create(const char* name);
void close(std::uint16_t handle);

}  // namespace dos
