/* platform/dos/com.ld - lays out BBSINTRO.COM.
 *
 * One segment, loaded by DOS at offset 100h: the start-up first, then code,
 * constant and initialised data (the file's bytes). Behind them, not in the
 * file: the stack, which must stay in the first 64 KB since interrupts use
 * SS:SP, and the BSS (the tables and the frame buffer), which the start-up
 * clears and which may reach past 64 KB. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_SIZE = 16384;

SECTIONS
{
    . = 0x100;
    .text : { *(.text.start) *(.text .text.*) *(.iplt) }
    .rodata : { *(.rodata.start) *(.rodata .rodata.*) }
    .data : { *(.data.start) *(.data .data.*) *(.got .got.plt .igot.plt) }
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .rel.dyn : { *(.rel.*) }
    __image_end = .;

    .stack (NOLOAD) : ALIGN(16) { . += STACK_SIZE; __stack_top = .; }
    .bss (NOLOAD) : ALIGN(16) {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }
    __paragraphs_needed = __bss_end / 16;
    __kb_needed = (__bss_end + 1023) / 1024;

    /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note .note.*) }
}

ASSERT(SIZEOF(.init_array) == 0, "BBSINTRO.COM runs no static constructors: make the object constexpr")
ASSERT(SIZEOF(.rel.dyn) == 0, "BBSINTRO.COM cannot be relocated at load time: build without PIC")
ASSERT(__stack_top <= 0xFFF0, "BBSINTRO.COM: code, data and stack must fit in the first 64 KB")
