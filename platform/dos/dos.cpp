// The platform functions of BBSINTRO.COM: the video BIOS (interrupt 10h), the
// VGA colour table (ports 3C8h, 3C9h), mode-13h memory at A0000h, the keyboard
// BIOS (interrupt 16h) and DOS (interrupt 21h); the DOS calls of dos.h.
//
// Pointers are 32-bit offsets from DS (platform/dos/dos.h). Every BIOS call
// keeps all 32-bit registers around it, since some BIOSes change BP or the
// upper halves (the font query returns values, so it keeps them by clobbers
// instead).
#include <cstdint>

#include "platform/dos/dos.h"
#include "platform/platform.h"

using dos::real_mode_pointer;

namespace dos {

std::uint32_t ds_base() {
    std::uint16_t ds;
    asm("mov %%ds, %0" : "=r"(ds));
    return static_cast<std::uint32_t>(ds) << 4;
}

bool write(std::uint16_t handle, const void* bytes, std::uint16_t n) {
    std::uint16_t ax = 0x4000;
    bool failed;
    asm volatile("pushl %%ebp\n\tint $0x21\n\tpopl %%ebp"
                 : "+a"(ax), "=@ccc"(failed)
                 : "b"(handle), "c"(n), "d"(static_cast<std::uint16_t>(reinterpret_cast<std::uint32_t>(bytes)))
                 : "memory");
    return !failed && ax == n;
}

int create(const char* name) {
    std::uint16_t ax = 0x3C00;
    bool failed;
    asm volatile("pushl %%ebp\n\tint $0x21\n\tpopl %%ebp"
                 : "+a"(ax), "=@ccc"(failed)
                 : "c"(0), "d"(static_cast<std::uint16_t>(reinterpret_cast<std::uint32_t>(name)))
                 : "memory");
    return failed ? -1 : ax;
}

void close(std::uint16_t handle) {
    std::uint16_t ax = 0x3E00;
    asm volatile("pushl %%ebp\n\tint $0x21\n\tpopl %%ebp" : "+a"(ax) : "b"(handle) : "memory", "cc");
}

}  // namespace dos

namespace {

void out_byte(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "d"(port));
}

}  // namespace

namespace platform {

void set_video_mode(std::uint8_t mode) {
    asm volatile("pushal\n\tint $0x10\n\tpopal" : : "a"(static_cast<std::uint16_t>(mode)) : "memory", "cc");
}

void set_dac_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    out_byte(0x3C8, index);
    out_byte(0x3C9, red);
    out_byte(0x3C9, green);
    out_byte(0x3C9, blue);
}

const std::uint8_t* get_rom_font() {
    // Function 11h, subfunction 30h, selector 01h: the 8 x 8 font at ES:BP.
    std::uint16_t segment = 0x1130;
    std::uint16_t offset = 0x0100;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushl %%es\n\t"
        "int $0x10\n\t"
        "movw %%es, %%ax\n\t"
        "movw %%bp, %%bx\n\t"
        "popl %%es\n\t"
        "popl %%ebp"
        : "+a"(segment), "+b"(offset)
        :
        : "ecx", "edx", "esi", "edi", "memory", "cc");
    return real_mode_pointer<const std::uint8_t>((static_cast<std::uint32_t>(segment) << 4) + offset);
}

std::uint8_t* display_memory() { return real_mode_pointer<std::uint8_t>(0xA0000); }

bool key_waiting() {
    bool waiting;
    asm volatile("pushal\n\tint $0x16\n\tpopal" : "=@ccnz"(waiting) : "a"(0x0100) : "memory");
    return waiting;
}

void read_key() { asm volatile("pushal\n\tint $0x16\n\tpopal" : : "a"(0x0000) : "memory", "cc"); }

void exit_to_dos(std::uint8_t code) {
    asm volatile("int $0x21" : : "a"(static_cast<std::uint16_t>(0x4C00 | code)) : "memory");
    __builtin_unreachable();
}

}  // namespace platform
