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
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) }
}
/* The deepest call chain needs well under 2 KiB of stack: the block DOS
   gives must hold the image, .bss and 4 KiB, in paragraphs of 16 bytes,
   and so must the segment, with some to spare. */
__paragraphs_needed = (__bss_end + 0x1000 + 15) / 16;
ASSERT(__bss_end <= 0x10000 - 0x2000, "code, data and .bss leave less than 8 KiB for the stack")
ASSERT(_start == 0x100, "the start-up code is not at 100h, where DOS starts a .COM")
ASSERT(SIZEOF(.init_array) == 0, "a static constructor, which nothing would run")
