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
// The loops do two pixels a pass (the second one's displacements one pixel
// on); an odd count enters at the second, EDI one lower.
.macro  START second
        movl    RUN_END(%eax), %esi
        movl    RUN_FRAME_END(%eax), %ebp
        movl    RUN_COUNT(%eax), %edi
        negl    %edi
        xorl    %eax, %eax
        xorl    %edx, %edx
        testl   $1, %edi
        jz      1f
        decl    %edi
        jmp     \second                 // jumps also fetch the patched bytes afresh
1:      jmp     1f
1:
.endm

.macro  LEAVE
        popl    %ebx
        popl    %edi
        popl    %esi
        popl    %ebp
        retl
.endm

// Patches the displacement of the instruction before label `at` (and of its
// copy for the second pixel, `delta` bytes on) with field `field` of the block.
.macro  PATCH field, at, delta=0
        movl    \field(%eax), %ecx
        movl    %ecx, \at\()_0 - 4
        .if \delta
        addl    $\delta, %ecx
        .endif
        movl    %ecx, \at\()_1 - 4
.endm

// One light alone; `op` makes its level the colour.
.macro  ONE_PIXEL name, n, op:vararg
        movsbl  g_relief_ny2+\n(%esi,%edi), %ecx
        movsbl  g_relief_nnx+\n(%esi,%edi), %ebx
        movw    0x12345678(%ecx), %ax
.Lrow_\name\()_\n:
        addw    0x12345678(%ebx,%edi,2), %ax
.Lcolumn_\name\()_\n:
        movb    0x12345678(%eax), %al
.Lmap_\name\()_\n:
        \op
        movb    %al, %ds:\n(%ebp,%edi)
.endm

.macro  ONE_LIGHT name, op:vararg
        .globl  \name
        .type   \name, @function
\name:
        ENTER
        PATCH   RUN_ROW1, .Lrow_\name
        PATCH   RUN_COLUMN1, .Lcolumn_\name, 2
        PATCH   RUN_LIGHT_MAP, .Lmap_\name
        START   3f
2:      ONE_PIXEL \name, 0, \op
3:      ONE_PIXEL \name, 1, \op
        addl    $2, %edi
        jnz     2b
        LEAVE
        .size   \name, . - \name
.endm

        ONE_LIGHT relief_run_high, andb $0xF0, %al
        ONE_LIGHT relief_run_low, shrb $4, %al

.macro  BOTH_PIXEL n
        movsbl  g_relief_ny2+\n(%esi,%edi), %ecx
        movsbl  g_relief_nnx+\n(%esi,%edi), %ebx
        movw    0x12345678(%ecx), %ax
.Lrow1_\n:
        movw    0x12345678(%ecx), %dx
.Lrow2_\n:
        addw    0x12345678(%ebx,%edi,2), %ax
.Lcolumn1_\n:
        addw    0x12345678(%ebx,%edi,2), %dx
.Lcolumn2_\n:
        movb    0x12345678(%eax), %al
.Lmap1_\n:
        movb    0x12345678(%edx), %ah
.Lmap2_\n:
        shrw    $4, %ax
        movb    g_relief_colours(%eax), %al
        movb    %al, %ds:\n(%ebp,%edi)
.endm

        .globl  relief_run_both
        .type   relief_run_both, @function
relief_run_both:
        ENTER
        PATCH   RUN_ROW1, .Lrow1
        PATCH   RUN_ROW2, .Lrow2
        PATCH   RUN_COLUMN1, .Lcolumn1, 2
        PATCH   RUN_COLUMN2, .Lcolumn2, 2
        PATCH   RUN_LIGHT_MAP, .Lmap1
        PATCH   RUN_LIGHT_MAP, .Lmap2
        START   3f
2:      BOTH_PIXEL 0
3:      BOTH_PIXEL 1
        addl    $2, %edi
        jnz     2b
        LEAVE
        .size   relief_run_both, . - relief_run_both

        .section .note.GNU-stack, "", @progbits
