/* The whole disk's start as one file, and the memory it runs in: one 64 KiB
   segment, 07C0h, where the BIOS loads sector 0 at offset 0. Sector 0 is
   the boot code, then zeros where a disk keeps its signature and partition
   table, then the boot signature; the program follows from offset 200h in
   whole sectors, which the boot code reads in after itself (their count is
   __program_sectors). .bss follows the program, zeroed at start-up, and the
   stack comes down from the segment's top.
   Linked with --defsym=__network_boot=1, it is the network boot file
   instead: the same bytes but for the boot code's far jump, which goes
   past the reading of sectors, since a PXE ROM loads the file whole. */
ENTRY(_boot)
SECTIONS
{
    . = 0;
    .boot : { KEEP(*(.boot)) }
    __boot_end = .;
    .signature 0x1FE : { SHORT(0xAA55) }
    .text 0x200 : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    /* Nothing runs static constructors: there must be none. */
    .init_array : { *(.init_array*) }
    .data : {
        *(.data .data.*)
        /* The last sector filled out, so that the file is whole sectors. */
        . = ALIGN(512);
    }
    __load_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    /* The linker's own tables, named so that no section is left for it to
       place: none of them reaches the flat file. */
    .symtab 0 : { *(.symtab) }
    .strtab 0 : { *(.strtab) }
    .shstrtab 0 : { *(.shstrtab) }
    /* .got.plt: lld 19 makes the header of a table of addresses for
       position-independent code, which this is not, even when nothing
       uses it. */
    /DISCARD/ : { *(.got.plt) *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.llvm_addrsig) }
}
__program_sectors = (__load_end - 0x200) / 512;
__boot_path = DEFINED(__network_boot) ? network_boot : disk_boot;
/* A disk's partition table starts at byte 440 (the disk signature), and
   the first partition of a disk laid out today at sector 2048. */
ASSERT(__boot_end <= 440, "the boot code is over 440 bytes, into the disk signature and partition table")
ASSERT(_start == 0x200, "the start-up code is not at 200h, where the boot code jumps")
ASSERT(SIZEOF(.init_array) == 0, "a static constructor, which nothing would run")
ASSERT(__load_end % 512 == 0, "the program does not end on a sector's end, and its last bytes would not be read")
ASSERT(__load_end - 0x200 <= 16384, "the program is over its 16 KiB")
ASSERT(!DEFINED(__network_boot) || __load_end <= 16384, "the network boot file is over its 16 KiB")
ASSERT(__load_end <= 2048 * 512, "the boot code and program reach sector 2048, where the first partition starts")
/* The deepest call chain needs well under 2 KiB of stack. */
ASSERT(__bss_end <= 0x10000 - 0x2000, "code, data and .bss leave less than 8 KiB for the stack")
