/* A .COM: one image loaded at offset 100h of its segment, code first (the
   start-up code at 100h), then the constants and data; .bss after it,
   zeroed at start-up, and the stack above it, from the end of the block
   DOS gave the program down. */
SECTIONS
{
    . = 0x100;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Nothing runs static constructors: there must be none. */
    .init_array : { *(.init_array*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    /* The linker's own table of names, which a flat binary leaves out. */
    .shstrtab 0 : { *(.shstrtab) }
    /* .got.plt: lld 19 makes the header of a table of addresses for
       position-independent code, which this is not, even when nothing
       uses it. */
    /DISCARD/ : { *(.got.plt) *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) }
}
/* What the block DOS gives must hold: the PSP, the image, .bss and the
   stack, which has the rest. A round figure, the README's, so that a
   user's free memory is measured against the same number the program
   checks; raise both when code, data and .bss leave the stack less than
   4 KiB (the deepest call chain needs well under 2 KiB). The tests' own
   programs give a figure of their own. */
PROVIDE(__bytes_needed = 20 * 1024);
__paragraphs_needed = __bytes_needed / 16;
ASSERT(__bss_end + 0x1000 <= __bytes_needed, "less than 4 KiB left for the stack: raise __bytes_needed, and the README's figure")
ASSERT(__bytes_needed <= 0x10000, "more than the segment")
ASSERT(_start == 0x100, "the start-up code is not at 100h, where DOS starts a .COM")
ASSERT(SIZEOF(.init_array) == 0, "a static constructor, which nothing would run")
