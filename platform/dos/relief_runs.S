// platform/dos/relief_runs.S - the per-pixel loops of the DOS relief renderer.
//
// Each routine lights one run of pixels of one row: the pixels at offsets
// end - count .. end - 1, all inside light 1's window (relief_run_high),
// light 2's (relief_run_low) or both (relief_run_both). render_relief_dos.cpp
// splits the rows into such runs and works out, per run, where each light's
// tables stand; the routine patches those addresses into its loop (as
// displacements, so the loop keeps every register for the pixel) and runs
// it. Per pixel, with the slopes read from two tables built at start-up:
//
//   ny2 = 2 * ny, nnx = -2 * nx                  (signed bytes)
//   index = row_part[ny - dy] + column_part[nx - dx]    (16-bit, wrapping)
//   level = LightMap[index]
//
// row_part[v] = (128 - |v|) << 8 and column_part[u] = 128 - |u| are word
// tables; their 16-bit sum is the rule's index, borrow and wrap included.
// dy is fixed for the row; dx = c - x runs with the pixel, so the column
// table's address carries -2c: with o = end + i (i counting up to 0), 2c is
// 2i + 2 * end - 640 * r, which is what the column displacement holds.
//
// Colour: one light alone gives level AND F0h or level >> 4 (never above
// 253); two lights give (level1 AND F0h) + (level2 >> 4) capped at 253, taken
// from a 4 KB table indexed by ((level2 << 8) | level1) >> 4.
//
// 16-bit code with 32-bit registers and addressing (flat real mode): the
// upper halves of EAX and EDX stay 0, so their low words index the light map
// modulo 65536 by themselves.

#undef i386  // predefined by the compiler; here it names the instruction set

        .code16
        .arch   i386
        .text

// The argument block (render_relief_dos.cpp: ReliefRun), its address in EAX.
        .set    RUN_COUNT, 0
        .set    RUN_END, 4
        .set    RUN_FRAME_END, 8
        .set    RUN_ROW1, 12
        .set    RUN_ROW2, 16
        .set    RUN_COLUMN1, 20
        .set    RUN_COLUMN2, 24
        .set    RUN_LIGHT_MAP, 28

.macro  ENTER
        pushl   %ebp
        pushl   %esi
        pushl   %edi
        pushl   %ebx
.endm

// ESI = end, EBP = the frame at end, EDI = -count; EAX, EDX upper halves 0.
.macro  START
        movl    RUN_END(%eax), %esi
        movl    RUN_FRAME_END(%eax), %ebp
        movl    RUN_COUNT(%eax), %edi
        negl    %edi
        xorl    %eax, %eax
        xorl    %edx, %edx
        jmp     1f                      // the patched bytes are fetched afresh
1:
.endm

.macro  LEAVE
        popl    %ebx
        popl    %edi
        popl    %esi
        popl    %ebp
        retl
.endm

// One light alone; `op` makes its level the colour.
.macro  ONE_LIGHT name, op:vararg
        .globl  \name
        .type   \name, @function
\name:
        ENTER
        movl    RUN_ROW1(%eax), %ecx
        movl    %ecx, .Lrow_\name - 4
        movl    RUN_COLUMN1(%eax), %ecx
        movl    %ecx, .Lcolumn_\name - 4
        movl    RUN_LIGHT_MAP(%eax), %ecx
        movl    %ecx, .Lmap_\name - 4
        START
2:      movsbl  g_relief_ny2(%esi,%edi), %ecx
        movsbl  g_relief_nnx(%esi,%edi), %ebx
        movw    0x12345678(%ecx), %ax
.Lrow_\name:
        addw    0x12345678(%ebx,%edi,2), %ax
.Lcolumn_\name:
        movb    0x12345678(%eax), %al
.Lmap_\name:
        \op
        movb    %al, (%ebp,%edi)
        incl    %edi
        jnz     2b
        LEAVE
        .size   \name, . - \name
.endm

        ONE_LIGHT relief_run_high, andb $0xF0, %al
        ONE_LIGHT relief_run_low, shrb $4, %al

        .globl  relief_run_both
        .type   relief_run_both, @function
relief_run_both:
        ENTER
        movl    RUN_ROW1(%eax), %ecx
        movl    %ecx, .Lrow1 - 4
        movl    RUN_ROW2(%eax), %ecx
        movl    %ecx, .Lrow2 - 4
        movl    RUN_COLUMN1(%eax), %ecx
        movl    %ecx, .Lcolumn1 - 4
        movl    RUN_COLUMN2(%eax), %ecx
        movl    %ecx, .Lcolumn2 - 4
        movl    RUN_LIGHT_MAP(%eax), %ecx
        movl    %ecx, .Lmap1 - 4
        movl    %ecx, .Lmap2 - 4
        START
2:      movsbl  g_relief_ny2(%esi,%edi), %ecx
        movsbl  g_relief_nnx(%esi,%edi), %ebx
        movw    0x12345678(%ecx), %ax
.Lrow1:
        movw    0x12345678(%ecx), %dx
.Lrow2:
        addw    0x12345678(%ebx,%edi,2), %ax
.Lcolumn1:
        addw    0x12345678(%ebx,%edi,2), %dx
.Lcolumn2:
        movb    0x12345678(%eax), %al
.Lmap1:
        movb    0x12345678(%edx), %ah
.Lmap2:
        shrw    $4, %ax
        movb    g_relief_colours(%eax), %al
        movb    %al, (%ebp,%edi)
        incl    %edi
        jnz     2b
        LEAVE
        .size   relief_run_both, . - relief_run_both

        .section .note.GNU-stack, "", @progbits
