/* A .COM: one image loaded at offset 100h of its segment, code first, then
   the constants and data; .bss after it, zeroed at start-up, and the stack
   at the segment's top, from SP = FFFEh down. */
SECTIONS
{
    . = 0x100;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Nothing runs static constructors: there must be none. */
    .init_array : { *(.init_array*) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        __bss_end = .;
    }
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) }
}
/* Room for the stack between .bss and the segment's top, with some to
   spare: the deepest call chain needs well under 2 KiB. */
ASSERT(__bss_end <= 0x10000 - 0x2000, "code, data and .bss leave less than 8 KiB for the stack")
ASSERT(SIZEOF(.init_array) == 0, "a static constructor, which nothing would run")
