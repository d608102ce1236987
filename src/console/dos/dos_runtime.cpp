// What a freestanding .COM needs before and around main.

// DOS starts a .COM at offset 100h with every segment register on its one
// segment. The code here is the 8086's until the CPU is known to be a 386
// or later, so that an older PC is told so rather than hanging or ending
// in silence: the FLAGS register's bits 12 to 15 stay set on an 8086 or
// 8088, stay clear on a 286 in real mode, and only a 386 lets bits 12 to
// 14 be set. Then the block of memory DOS gave, which may be smaller than
// the segment: the word at offset 2 of the PSP names the segment past it.
// If it cannot hold what the layout asks for (the image, .bss and the
// stack), the program says so on handle 2 and ends with status 1, having
// written nothing outside its image. Otherwise the stack starts at the
// block's end (the segment's top if the block is larger), wherever DOS put
// SP. The upper halves of ESP and of the other 32-bit registers are
// whatever the parent left: the code addresses through ESP, so its top
// half is cleared. Then .bss is zeroed, main runs, and its status goes
// back to DOS, where IF ERRORLEVEL sees it. main is called from here, as
// C++ itself may not call it, by its name in a freestanding build, where
// it is mangled as any other function.
asm(R"(
    .section .text.start, "ax"
    .globl _start, start_memory_check
_start:
    pushfw
    pushfw
    popw %ax
    andw $0x0fff, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xf000, %ax
    cmpw $0xf000, %ax
    je 5f
    movw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    testw $0x7000, %ax
    jz 5f
    popfw
    cld
    movw 2, %ax
    movw %cs, %dx
    subw %dx, %ax
    cmpw $0x1000, %ax
    jb 1f
    movw $0x1000, %ax
1:
start_memory_check:
    cmpw $__paragraphs_needed, %ax
    jb 2f
    shlw $4, %ax
    movw %ax, %sp
    movzwl %sp, %esp
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xorl %eax, %eax
    rep stosb
    calll _Z4mainv
    movb $0x4c, %ah
    int $0x21
5:
    popfw
    movw $8f, %dx
    movw $9f - 8f, %cx
    jmp 6f
2:
    movw $4f, %dx
    movw $3f - 4f, %cx
6:
    movb $0x40, %ah
    movw $2, %bx
    int $0x21
    movw $0x4c01, %ax
    int $0x21
4:
    .ascii "prankshell: start error: Insufficient memory\015\012"
3:
8:
    .ascii "prankshell: start error: Needs a 386 or later\015\012"
9:
)");
