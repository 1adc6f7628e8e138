// platform/dos/relief_runs.S - the per-pixel loops of the DOS relief renderer.
//
// Each routine lights one run of pixels of one row: the pixels at offsets
// end - count .. end - 1, all inside light 1's window (relief_run_high),
// light 2's (relief_run_low) or both (relief_run_both). render_relief_dos.cpp
// splits the rows into such runs and works out, per run, where each light's
// tables stand; the routine patches those addresses into its loop (as
// displacements, so the loop keeps every register for the pixel) and runs
// it. The frame buffer and the light map are patched once a frame
// (relief_runs_frame). Per pixel, with the slopes read from two tables built at start-up:
//
//   ny2 = 2 * ny, nnx = -2 * nx                  (signed bytes)
//   index = row_part[ny - dy] + column_part[nx - dx]    (16-bit, wrapping)
//   level = LightMap[index]
//
// row_part[v] = (128 - |v|) << 8 and column_part[u] = 128 - |u| are word
// tables; their 16-bit sum is the rule's index, borrow and wrap included.
// dy is fixed for the row; dx = c - x runs with the pixel, so the column
// table's address carries -2c: with o = end + i (i counting up from -count),
// 2c is 2i + 2 * end - 640 * r, which is what the column displacement holds.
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
        .set    RUN_ROW1, 8
        .set    RUN_ROW2, 12
        .set    RUN_COLUMN1, 16
        .set    RUN_COLUMN2, 20

.macro  ENTER
        pushl   %ebp
        pushl   %esi
        pushl   %edi
        pushl   %ebx
.endm

// ESI = end, EDI = -count; EAX, EDX upper halves 0. The loops do four pixels
// a pass and store them as one word, so a run whose count is not a multiple
// of four writes up to three pixels past its end: those belong to a later
// run of the row, the next row or the border, all written after it.
.macro  START
        movl    RUN_END(%eax), %esi
        movl    RUN_COUNT(%eax), %edi
        negl    %edi
        xorl    %eax, %eax
        xorl    %edx, %edx
        jmp     1f                      // jumps also fetch the patched bytes afresh
1:
.endm

.macro  LEAVE
        popl    %ebx
        popl    %edi
        popl    %esi
        popl    %ebp
        retl
.endm

// Writes ECX into the displacement of the instruction before label `at`_k
// for each pixel k = 0..3 of the pass, adding `step` per pixel on.
.macro  PATCH4 at, step=0
        .irp    k, 0, 1, 2, 3
        .if \k && \step
        addl    $\step, %ecx
        .endif
        movl    %ecx, \at\()_\k - 4
        .endr
.endm

// One light alone: pixel n's level into `dst`.
.macro  ONE_PIXEL name, n, dst
        movsbl  g_relief_ny2+\n(%esi,%edi), %ecx
        movsbl  g_relief_nnx+\n(%esi,%edi), %edx
        movw    0x12345678(%ecx), %ax
.Lrow_\name\()_\n:
        addw    0x12345678(%edx,%edi,2), %ax
.Lcolumn_\name\()_\n:
        movb    0x12345678(%eax), \dst
.Lmap_\name\()_\n:
.endm

// Pixels 2 and 3 go to the upper half of EBX, 0 and 1 to the lower; the
// macro `op` turns four levels into four colours at once.
.macro  ONE_LIGHT name, row, column, op
        .globl  \name
        .type   \name, @function
\name:
        ENTER
        movl    \row(%eax), %ecx
        PATCH4  .Lrow_\name
        movl    \column(%eax), %ecx
        PATCH4  .Lcolumn_\name, 2
        START
2:      ONE_PIXEL \name, 2, %bl
        ONE_PIXEL \name, 3, %bh
        shll    $16, %ebx
        ONE_PIXEL \name, 0, %bl
        ONE_PIXEL \name, 1, %bh
        \op
        movl    %ebx, 0x12345678(%esi,%edi)
.Lframe_\name:
        addl    $4, %edi
        js      2b
        LEAVE
        .size   \name, . - \name
.endm

.macro  HIGH_NIBBLES
        andl    $0xF0F0F0F0, %ebx
.endm

.macro  LOW_NIBBLES
        shrl    $4, %ebx
        andl    $0x0F0F0F0F, %ebx
.endm

        ONE_LIGHT relief_run_high, RUN_ROW1, RUN_COLUMN1, HIGH_NIBBLES
        ONE_LIGHT relief_run_low, RUN_ROW2, RUN_COLUMN2, LOW_NIBBLES

// EBP holds nnx here, so its addresses name DS (EBP would take SS).
.macro  BOTH_PIXEL n, dst
        movsbl  g_relief_ny2+\n(%esi,%edi), %ecx
        movsbl  g_relief_nnx+\n(%esi,%edi), %ebp
        movw    0x12345678(%ecx), %ax
.Lrow1_\n:
        movw    0x12345678(%ecx), %dx
.Lrow2_\n:
        addw    %ds:0x12345678(%ebp,%edi,2), %ax
.Lcolumn1_\n:
        addw    %ds:0x12345678(%ebp,%edi,2), %dx
.Lcolumn2_\n:
        movb    0x12345678(%eax), %al
.Lmap1_\n:
        movb    0x12345678(%edx), %ah
.Lmap2_\n:
        shrw    $4, %ax
        movb    g_relief_colours(%eax), \dst
.endm

        .globl  relief_run_both
        .type   relief_run_both, @function
relief_run_both:
        ENTER
        movl    RUN_ROW1(%eax), %ecx
        PATCH4  .Lrow1
        movl    RUN_ROW2(%eax), %ecx
        PATCH4  .Lrow2
        movl    RUN_COLUMN1(%eax), %ecx
        PATCH4  .Lcolumn1, 2
        movl    RUN_COLUMN2(%eax), %ecx
        PATCH4  .Lcolumn2, 2
        START
2:      BOTH_PIXEL 2, %bl
        BOTH_PIXEL 3, %bh
        shll    $16, %ebx
        BOTH_PIXEL 0, %bl
        BOTH_PIXEL 1, %bh
        movl    %ebx, 0x12345678(%esi,%edi)
.Lframe_both:
        addl    $4, %edi
        js      2b
        LEAVE
        .size   relief_run_both, . - relief_run_both

// Once a frame (render_relief_dos.cpp: ReliefFrame, its address in EAX):
// the frame buffer and the light map, the same for every run.
        .set    FRAME_PIXELS, 0
        .set    FRAME_LIGHT_MAP, 4

        .globl  relief_runs_frame
        .type   relief_runs_frame, @function
relief_runs_frame:
        movl    FRAME_PIXELS(%eax), %ecx
        movl    %ecx, .Lframe_relief_run_high - 4
        movl    %ecx, .Lframe_relief_run_low - 4
        movl    %ecx, .Lframe_both - 4
        movl    FRAME_LIGHT_MAP(%eax), %ecx
        PATCH4  .Lmap_relief_run_high
        PATCH4  .Lmap_relief_run_low
        PATCH4  .Lmap1
        PATCH4  .Lmap2
        retl
        .size   relief_runs_frame, . - relief_runs_frame

        .section .note.GNU-stack, "", @progbits
