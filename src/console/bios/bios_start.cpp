// The boot code, and what the program needs before and after main.

int main();

// The BIOS loads sector 0 at 0000:7C00h, with the drive it booted from in
// DL, and nothing else promised: some jump there as 07C0:0000h, the stack
// is the BIOS's own. The boot code names segment 07C0h in CS (by a far
// jump), DS, ES and SS, puts the stack at the segment's top, and reads the
// program's sectors one at a time to offset 200h on: by CHS, counted on
// through the drive's own geometry (int 13h AH=08h), so that the same
// sectors load from a hard disk, a USB stick and a floppy, one sector
// never crossing a track or a 64 KiB boundary. A read is tried three
// times, with a reset between. If the drive cannot tell its geometry or a
// sector cannot be read, it says so and hands the PC to its next boot
// device (int 18h). ES:DI is 0000:0000 for AH=08h, against BIOSes that
// read it.
//
// Each entry tests the CPU first, once its segments are the program's, in
// the 8086's code, as the DOS program tests it (dos_runtime.cpp): FLAGS
// loaded with bits 12 to 14 set, an 8086 or 8088 gives them back with bit
// 15 set too, a 286 in real mode with all four clear, and only a 386 or
// later keeps one of the three with bit 15 clear. Before a 386 the PC is
// told so and handed to its next boot device, as for a read fault; the
// flags loaded leave interrupts off and the direction up, as the boot code
// wants them until its sti.
//
// Booted by network, a PXE ROM has loaded the whole file at 0000:7C00h,
// the same memory, and jumps there with DL meaning nothing: the far jump
// goes to network_boot instead. The ROM's stack holds the !PXE
// structure's address, and ES:BX is PXENV+'s, which EXIT needs to unload
// the PXE stack: so the far jump comes first, before the stack and ES are
// the program's, and network_boot keeps them, then takes the disk's way
// to the program's segments and the CPU test, but reads nothing and
// leaves boot_drive 0, no hard disk, so that EXIT may start any of them.
// Which of the two the jump takes is the link's choice (__boot_path);
// network_boot, which only a file loaded whole runs, stands past the boot
// sector.
asm(R"(
    .section .boot, "ax"
    .globl _boot, disk_boot
_boot:
    ljmp $0x07c0, $__boot_path
disk_boot:
    cli
    movw $0x07c0, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    xorw %sp, %sp
    callw cpu_test
    sti
    cld
    cmpb $0, network_booted
    jne _start
    movb %dl, boot_drive
    xorw %di, %di
    movw %di, %es
    movb $0x08, %ah
    int $0x13
    pushw %ds
    popw %es
    jc load_failed
    andb $0x3f, %cl
    jz load_failed
    movb %cl, last_sector
    movb %dh, last_head
    movb boot_drive, %dl
    movw $0x0001, %cx
    xorb %dh, %dh
    movw $0x200, %bx
    movw $__program_sectors, %si
next_sector:
    incb %cl
    cmpb last_sector, %cl
    jbe 2f
    movb $1, %cl
    incb %dh
    cmpb last_head, %dh
    jbe 2f
    xorb %dh, %dh
    incb %ch
2:
    movw $3, %di
3:
    movw $0x0201, %ax
    pushaw
    int $0x13
    popaw
    jnc 4f
    xorb %ah, %ah
    pushaw
    int $0x13
    popaw
    decw %di
    jnz 3b
    jmp load_failed
4:
    addw $0x200, %bx
    decw %si
    jnz next_sector
    jmp _start

# Returns on a 386 or later only.
cpu_test:
    movw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andb $0xf0, %ah
    jz cpu_refused
    js cpu_refused
    retw
cpu_refused:
    sti
    movw $cpu_error, %si
    jmp 5f
load_failed:
    movw $load_error, %si
5:
    lodsb
    testb %al, %al
    jz 6f
    movb $0x0e, %ah
    movw $0x0007, %bx
    int $0x10
    jmp 5b
6:
    int $0x18
7:
    hlt
    jmp 7b

load_error:
    .asciz "prankshell: start error: Read fault\r\n"
cpu_error:
    .asciz "prankshell: start error: Needs a 386 or later\r\n"
boot_drive:
    .byte 0
# Set by network_boot alone: a disk's sector 0 has it clear.
network_booted:
    .byte 0
last_sector:
    .byte 0
last_head:
    .byte 0
)");

// Booted by network: the ROM's far return address on its stack, then the
// !PXE structure's; PXENV+'s in ES:BX. Kept for EXIT before the program's
// own segments and stack replace them.
asm(R"(
    .section .text.network_boot, "ax"
    .globl network_boot
network_boot:
    movw %sp, %bp
    movw 4(%bp), %ax
    movw %ax, %cs:bang_pxe
    movw 6(%bp), %ax
    movw %ax, %cs:bang_pxe + 2
    movw %bx, %cs:pxenv_plus
    movw %es, %cs:pxenv_plus + 2
    movb $1, %cs:network_booted
    jmp disk_boot

    .section .data.network_boot, "aw"
bang_pxe:
    .long 0
pxenv_plus:
    .long 0
)");

// Before the hand-over, what the boot left in the PC goes, so that the
// next system finds the PC as a boot from its disk leaves it.
//
// After a network boot, the PXE stack is unloaded through its own API, as
// a boot loader that does not keep it unloads it: UNDI shutdown (the NIC
// closed), stop UNDI (its int 1Ah and 15h hooks taken back), stop base,
// unload stack, each with a zeroed parameter block. It is called at
// !PXE's 16-bit entry where the ROM gave the structure, else at PXENV+'s
// (from ES:BX at entry, else from int 1Ah AX=5650h), whose version 2.1 on
// names !PXE too. Where none is found, or a call fails, the hand-over goes
// on all the same, a best effort: the PC is then no worse off than before.
// The program's registers are its own again after each call, which only
// promises AX.
//
// Booted from a CD by floppy emulation, as drive 00h, the emulation is
// ended (int 13h AX=4B00h, a 13h-byte packet at DS:SI for the BIOS to
// fill in), so that the next system, or the BIOS's next boot device, no
// longer finds the CD's image as drive 00h. A floppy, a BIOS without
// emulation, or a network boot (boot_drive 0 too) has none to end, and
// nothing changes.
asm(R"(
    .section .text.leave_as_found, "ax"
    .globl leave_as_found
leave_as_found:
    cmpb $0, network_booted
    je end_emulation
    lesw bang_pxe, %di
    callw is_bang_pxe
    je 2f
    lesw pxenv_plus, %di
    callw is_pxenv_plus
    je 1f
    movw $0x5650, %ax
    pushw %ds
    int $0x1a
    popw %ds
    jc end_emulation
    cmpw $0x564e, %ax
    jne end_emulation
    movw %bx, %di
    callw is_pxenv_plus
    jne end_emulation
# PXENV+: from version 2.1 on, !PXE's address at 28h; else its own entry
# at 0Ah, with the block in ES:DI and the call in BX, CF set if it failed
# (with AX 1, but not every ROM says it twice). Its memory: five
# segments and their sizes in bytes, from 14h on.
1:
    movl %es:0x0a(%di), %eax
    movl %eax, pxe_entry
    leaw 0x14(%di), %ax
    movw %ax, pxe_memory
    movw %es, pxe_memory + 2
    movw $2, pxe_size_at
    movw $4, pxe_stride
    movw $5, pxe_segments
    cmpw $0x0201, %es:6(%di)
    jb 3f
    lesw %es:0x28(%di), %di
    callw is_bang_pxe
    jne 3f
# !PXE: its 16-bit entry at 10h, the block's address and the call pushed,
# AX 0 if it succeeded.
# Its memory: seven descriptors from 20h on, each a segment, its physical
# address and its size.
2:
    movl %es:0x10(%di), %eax
    movl %eax, pxe_entry
    movb $1, pxe_by_stack
    leaw 0x20(%di), %ax
    movw %ax, pxe_memory
    movw %es, pxe_memory + 2
    movw $6, pxe_size_at
    movw $8, pxe_stride
    movw $7, pxe_segments
3:
    movw $pxe_calls, %si
4:
    lodsw
    testw %ax, %ax
    jz free_pxe_memory
    pushw %ds
    popw %es
    movw $pxe_block, %di
    movw $pxe_block_size / 2, %cx
    movw %ax, %bx
    xorw %ax, %ax
    rep stosw
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw $pxe_block, %di
    cmpb $0, pxe_by_stack
    je 5f
    pushw %ds
    pushw %di
    pushw %bx
    lcallw *pxe_entry
    addw $6, %sp
    jmp 6f
5:
    lcallw *pxe_entry
    jnc 6f
    movb $1, %al
6:
    orb %al, %cs:pxe_failed
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    cld
    jmp 4b

# The stack's base memory, taken off the top as the BIOS data area counts
# it, is the API's caller's to give back: if every call succeeded and
# nothing has been taken below the stack's lowest segment since, the count
# at 40:13h rises to the KiB past its highest byte, but never past the
# BIOS's own extended data area or 640 KiB. The lowest segment's start and
# the highest end are counted in paragraphs, in DI and DX.
free_pxe_memory:
    cmpb $0, pxe_failed
    jne end_emulation
    lesw pxe_memory, %bx
    movw pxe_segments, %cx
    movw $0xffff, %di
    xorw %dx, %dx
9:
    movw pxe_size_at, %si
    movw %es:(%bx,%si), %si
    testw %si, %si
    jz 10f
    movw %es:(%bx), %ax
    cmpw %di, %ax
    jae 11f
    movw %ax, %di
11:
    addw $15, %si
    rcrw $1, %si
    shrw $3, %si
    addw %ax, %si
    cmpw %dx, %si
    jbe 10f
    movw %si, %dx
10:
    addw pxe_stride, %bx
    loop 9b
    pushw %ds
    movw $0x40, %ax
    movw %ax, %ds
    movw %di, %bx
    shrw $6, %bx
    cmpw 0x13, %bx
    jne 12f
    addw $63, %dx
    rcrw $1, %dx
    shrw $5, %dx
    cmpw $640, %dx
    ja 12f
    movw 0x0e, %ax
    shrw $6, %ax
    cmpw %bx, %ax
    jb 13f
    cmpw %ax, %dx
    ja 12f
13:
    movw %dx, 0x13
12:
    popw %ds

end_emulation:
    cmpb $0x80, boot_drive
    jae 7f
    pushaw
    subw $0x14, %sp
    movw %sp, %si
    movw $0x4b00, %ax
    movb boot_drive, %dl
    int $0x13
    addw $0x14, %sp
    popaw
7:
    retl

# ZF set if ES:DI holds the structure's signature.
is_bang_pxe:
    cmpl $0x45585021, %es:(%di)
    retw
is_pxenv_plus:
    cmpl $0x4e455850, %es:(%di)
    jne 8f
    cmpw $0x2b56, %es:4(%di)
8:
    retw

    .section .rodata.leave_as_found, "a"
# UNDI shutdown, stop UNDI, stop base, unload stack.
pxe_calls:
    .word 0x0005, 0x0015, 0x0076, 0x0070, 0

    .section .data.leave_as_found, "aw"
pxe_entry:
    .long 0
pxe_by_stack:
    .byte 0
pxe_failed:
    .byte 0
# Where the stack's memory is listed: the first segment's address, the
# offset of its size from it, the offset of the next, and how many.
pxe_memory:
    .long 0
pxe_size_at:
    .word 0
pxe_stride:
    .word 0
pxe_segments:
    .word 0
# The largest block, unload stack's: its status, then 10 bytes kept zero.
pxe_block:
    .space 12
    .set pxe_block_size, . - pxe_block
)");

// The program, once loaded: the upper halves of the 32-bit registers are
// whatever the BIOS left, and the code addresses through ESP, so the stack
// starts afresh at the segment's top with them clear. .bss is zeroed, then
// main runs: there are no static constructors to run first (bios.ld).
//
// When main has returned, all its output shown, the PC goes on to its own
// system, as a chain loader starts it: the first hard disk other than the
// one booted from (any, booted by network; the BIOS data area counts them) whose sector 0 ends in
// 55h AAh. That sector goes to 0000:7C00h, where it starts with DL 80h. If
// it is not disk 80h itself, it finds itself there all the same: the two
// disks' numbers are swapped for it by a handler of int 13h, left resident
// in a KiB taken off the top of the base memory, as the BIOS data area
// counts it. The program's segment starts at 7C00h, so the last steps, the
// copy and the jump, run from that KiB too. Only where no disk has such a
// sector is the PC handed to its next boot device (int 18h); should a BIOS
// come back from it, the program stops there.
asm(R"(
    .section .text.start, "ax"
    .globl _start
_start:
    xorl %esp, %esp
    movl $__bss_start, %edi
    movl $__bss_end, %ecx
    subl %edi, %ecx
    xorl %eax, %eax
    rep stosb
    calll prankshell_start
    calll leave_as_found

# The resident piece to the base memory's last KiB, whose count is kept in
# BX should the piece stay.
    cld
    movw $0x40, %ax
    movw %ax, %fs
    movw %fs:0x13, %bx
    decw %bx
    movw %bx, %ax
    shlw $6, %ax
    movw %ax, %es
    xorw %di, %di
    movw $resident, %si
    movw $resident_size, %cx
    rep movsb
# Each hard disk but the boot drive, up to DH: its sector 0 read in after
# the piece, three tries with a reset between.
    movb %fs:0x75, %dh
    addb $0x80, %dh
    movb $0x80, %dl
next_disk:
    cmpb %dh, %dl
    jae no_system
    cmpb boot_drive, %dl
    je 3f
    movw $3, %si
1:
    pushaw
    movw $0x0201, %ax
    movw $0x0001, %cx
    xorb %dh, %dh
    movw $resident_size, %bx
    int $0x13
    popaw
    jnc 2f
    pushaw
    xorb %ah, %ah
    int $0x13
    popaw
    decw %si
    jnz 1b
    jmp 3f
2:
    cmpw $0xaa55, %es:resident_size + 510
    je found
3:
    incb %dl
    jmp next_disk

# Found, in DL: unless it is disk 80h, the piece stays, and hooks int 13h.
found:
    xorb $0x80, %dl
    jz 4f
    movb %dl, %es:swap - resident
    xorb $0x80, %dl
    movb %dl, %es:target - resident
    movw $0x40, %ax
    movw %ax, %fs
    movw %bx, %fs:0x13
    xorw %ax, %ax
    movw %ax, %fs
    cli
    movl %fs:0x4c, %eax
    movl %eax, %es:old_int13 - resident
    movw $int13 - resident, %fs:0x4c
    movw %es, %fs:0x4e
    sti
4:
    pushw %es
    pushw $go - resident
    lretw


no_system:
    int $0x18
5:
    hlt
    jmp 5b

# The resident piece, run at offset 0 of its segment. int 13h: disk 80h
# and the target swapped, both ways; the caller's DL back afterwards,
# but for the calls that answer in it (AH=08h, the count of disks; 15h,
# the size), and the flags as the BIOS left them.
resident:
int13:
    cmpb $0x80, %dl
    je 1f
    cmpb %cs:target - resident, %dl
    je 1f
    ljmpw *%cs:old_int13 - resident
1:
    pushw %bp
    movw %sp, %bp
    pushw %ax
    pushw %dx
    xorb %cs:swap - resident, %dl
    pushfw
    lcallw *%cs:old_int13 - resident
    pushfw
    cmpb $0x08, -1(%bp)
    je 2f
    cmpb $0x15, -1(%bp)
    je 2f
    movb -4(%bp), %dl
2:
    popfw
    movw %bp, %sp
    popw %bp
    sti
    lretw $2

# The sector read in after the piece, copied to 0000:7C00h and started.
go:
    cli
    xorw %ax, %ax
    movw %ax, %ss
    movw $0x7c00, %sp
    movw %ax, %es
    pushw %cs
    popw %ds
    movw $resident_size, %si
    movw $0x7c00, %di
    movw $0x100, %cx
    cld
    rep movsw
    movw %ax, %ds
    sti
    movb $0x80, %dl
    ljmp $0, $0x7c00

old_int13:
    .long 0
swap:
    .byte 0
target:
    .byte 0
    .set resident_size, . - resident
)");

extern "C" {

// main, by a name the start-up code can call: freestanding, main is an
// ordinary C++ function.
int prankshell_start()
{
    return main();
}

} // extern "C"
