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
// Both entries pass the far jump, so the CPU is tested before it, in the
// 8086's code, as the DOS program tests it (dos_runtime.cpp): FLAGS loaded
// with bits 12 to 14 set, an 8086 or 8088 gives them back with bit 15 set
// too, a 286 in real mode with all four clear, and only a 386 or later
// keeps one of the three with bit 15 clear. Before a 386 the PC is told so
// and handed to its next boot device, as for a read fault; the flags
// loaded leave interrupts off and the direction up, as the boot code wants
// them until each path's sti.
//
// Booted by network, a PXE ROM has loaded the whole file at 0000:7C00h,
// the same memory, and jumps there with DL meaning nothing: the far jump
// goes to network_boot instead, which reads nothing and leaves boot_drive
// 0, no hard disk, so that EXIT may start any of them. Which of the two
// the jump takes is the link's choice (__boot_path), so that the disk's
// boot code is not a byte longer for it.
asm(R"(
    .section .boot, "ax"
    .globl _boot, network_boot, disk_boot
_boot:
    cli
    movw $0x07c0, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ax, %ss
    xorw %sp, %sp
    movw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andb $0xf0, %ah
    jz cpu_refused
    js cpu_refused
    ljmp $0x07c0, $__boot_path
network_boot:
    sti
    cld
    jmp _start
disk_boot:
    sti
    cld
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
last_sector:
    .byte 0
last_head:
    .byte 0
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
