// The platform functions of BBSINTRO.COM: the video BIOS (interrupt 10h), the
// VGA colour table (ports 3C8h, 3C9h), mode-13h memory at A0000h, the keyboard
// BIOS (interrupt 16h) and DOS (interrupt 21h).
//
// Pointers are 32-bit offsets from DS, whose base is the PSP segment times 16
// and whose limit the start-up raised to 4 GB, so a real-mode address seg:off
// is reached at seg * 16 + off - DS * 16. Every BIOS call keeps all 32-bit
// registers around it, since some BIOSes change BP or the upper halves
// (the font query returns values, so it keeps them by clobbers instead).
#include <cstdint>

#include "driver/intro.h"
#include "platform/platform.h"

namespace {

std::uint32_t ds_base() {
    std::uint16_t ds;
    asm("mov %%ds, %0" : "=r"(ds));
    return static_cast<std::uint32_t>(ds) << 4;
}

template <typename T>
T* real_mode_pointer(std::uint32_t linear) {
    return reinterpret_cast<T*>(linear - ds_base());
}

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

// Called by the start-up once the machine is checked, the limits are raised
// and the BSS is clear.
extern "C" [[noreturn]] void dos_main() { intro::run_intro(); }
