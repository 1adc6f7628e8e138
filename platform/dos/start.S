// platform/dos/start.S - start-up of BBSINTRO.COM.
//
// DOS loads the image at offset 100h of one segment (CS = DS = ES = SS = the
// PSP's) and jumps here. The start-up checks what the intro takes for granted
// and, where something is missing, prints one line in text mode (at most 79
// characters, so that it does not wrap on an 80-column screen) and ends with
// return code 2:
//   - a 386 or later processor (tested with 8086 instructions only);
//   - real mode, not virtual-8086 mode (a memory manager rules out the switch
//     below; tested as soon as the processor is known to be a 286 or later);
//   - a 387 maths coprocessor (fsin and fcos are 387 instructions);
//   - enough of the memory block DOS gave the program for the image, the
//     stack and the zeroed tables (__kb_needed, worked out by com.ld).
// Then it moves the stack to its own area, raises the limits of DS, ES, FS
// and GS to 4 GB (a brief switch to protected mode and back: flat real mode),
// so that the compiled code's 32-bit offsets reach past the first 64 KB and
// up to the display memory at A0000h, clears the BSS and calls dos_main.
// No interrupt handler is installed and nothing is restored at exit: DOS
// reloads every segment register, and the raised limits are harmless to it.

#undef i386  // predefined by the compiler; here it names the instruction set

        .code16
        .section .text.start, "ax"
        .globl  _start
_start:
        .arch   i8086
        // 8086, 8088, 80186: FLAGS bits 12-15 always read as 1.
        pushf
        pop     %dx                     // the flags as DOS left them
        mov     %dx, %ax
        and     $0x0fff, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xf000, %ax
        cmp     $0xf000, %ax
        je      .Lno_386
        // Protection enabled while DOS runs means virtual-8086 mode (smsw is
        // a 286 instruction). Tested before the 286 test below, since a
        // memory manager may keep FLAGS bits 12-14 from changing.
        .arch   i286
        smsw    %ax
        test    $1, %al
        jnz     .Lv86
        // 80286 in real mode: bits 12-14 (IOPL, NT) always read as 0.
        .arch   i8086
        mov     %dx, %ax
        or      $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        push    %dx
        popf
        test    $0x7000, %ax
        jz      .Lno_386

        .arch   i386
        .arch   .387
        // A maths unit answers fninit with a clear status and its default
        // control word; a 387 (unlike a 287) tells +infinity from -infinity.
        fninit
        movw    $0x5a5a, fpu_word
        fnstsw  fpu_word
        cmpb    $0, fpu_word
        jne     .Lno_fpu
        fnstcw  fpu_word
        mov     fpu_word, %ax
        and     $0x103f, %ax
        cmp     $0x003f, %ax
        jne     .Lno_fpu
        fldl    plus_infinity
        fld     %st(0)
        fchs
        fcompp
        fnstsw  %ax
        sahf
        je      .Lno_fpu
        fninit

        // Memory: PSP word 2 is the segment just past our block.
        mov     %cs, %ax
        mov     2, %bx
        sub     %ax, %bx
        cmp     $__paragraphs_needed, %bx
        jb      .Lno_memory

        movl    $__stack_top, %esp
        xorl    %ebp, %ebp

        // Flat real mode: load 4 GB data descriptors in protected mode, then
        // go back and reload the real-mode segment values; the limits stay.
        cli
        xorl    %eax, %eax
        mov     %cs, %ax
        shll    $4, %eax
        addl    $gdt, %eax
        movl    %eax, gdt_pointer + 2
        lgdtl   gdt_pointer
        movl    %cr0, %eax
        orb     $1, %al
        movl    %eax, %cr0
        jmp     1f
1:      mov     $8, %bx
        mov     %bx, %ds
        mov     %bx, %es
        mov     %bx, %fs
        mov     %bx, %gs
        andb    $0xfe, %al
        movl    %eax, %cr0
        jmp     2f
2:      mov     %cs, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     %ax, %fs
        mov     %ax, %gs
        sti

        // The BSS lies partly past 64 KB: clear it with 32-bit offsets.
        cld
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        xorl    %eax, %eax
        addr32 rep stosb

        calll   dos_main
        mov     $0x4c01, %ax            // dos_main does not return
        int     $0x21

        .arch   i8086
.Lno_386:
        mov     $msg_no_386, %dx
        jmp     .Lrefuse
.Lv86:
        mov     $msg_v86, %dx
        jmp     .Lrefuse
.Lno_fpu:
        mov     $msg_no_fpu, %dx
        jmp     .Lrefuse
.Lno_memory:
        mov     $msg_no_memory, %dx
        mov     $9, %ah
        int     $0x21
        // KB needed, rounded up, in decimal.
        mov     $__kb_needed, %ax
        mov     $10, %bx
        xor     %cx, %cx
3:      xor     %dx, %dx
        div     %bx
        push    %dx
        inc     %cx
        test    %ax, %ax
        jnz     3b
4:      pop     %dx
        add     $'0', %dl
        mov     $2, %ah
        int     $0x21
        loop    4b
        mov     $msg_no_memory_end, %dx
.Lrefuse:
        mov     $9, %ah
        int     $0x21
        mov     $0x4c02, %ax
        int     $0x21

        .section .rodata.start, "a"
msg_no_386:
        .ascii  "BBSINTRO needs an 80386 or later processor; this one is older.\r\n$"
msg_v86:
        .ascii  "BBSINTRO cannot run in virtual-8086 mode: start DOS without a memory manager.\r\n$"
msg_no_fpu:
        .ascii  "BBSINTRO needs a 387 maths coprocessor, or a processor with one; none found.\r\n$"
msg_no_memory:
        .ascii  "BBSINTRO needs $"
msg_no_memory_end:
        .ascii  " KB of free conventional memory: unload resident programs.\r\n$"
        .balign 8
plus_infinity:
        .quad   0x7ff0000000000000
gdt:
        .quad   0
        // Data, base 0, limit 4 GB (4 KB granularity), writable, present.
        .word   0xffff, 0
        .byte   0, 0x92, 0x8f, 0

        .section .data.start, "aw"
        .balign 4
gdt_pointer:
        .word   2 * 8 - 1
        .long   0
fpu_word:
        .word   0

        .section .note.GNU-stack, "", @progbits
