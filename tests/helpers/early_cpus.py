"""What the CPU tests share (dos_cpu_test.py, bios_cpu_test.py) to make
unicorn's 386 answer as an older CPU: the opcodes an 8086 lacks, and FLAGS
as an 8086 or 8088 pushes it (bits 12 to 15 always set) and as a 286 in
real mode does (always clear)."""

# Opcodes of the 186 and later (prefixes included), and the 8086's own
# prefixes, which may stand before an opcode.
LATER = set(range(0x60, 0x70)) | {0x0F, 0xC0, 0xC1, 0xC8, 0xC9, 0xD6, 0xF1}
PREFIXES = {0x26, 0x2E, 0x36, 0x3E, 0xF0, 0xF2, 0xF3}
PUSHF = 0x9C


def later_opcode(code):
    """The first byte of code, past the 8086's prefixes, if it belongs to a
    later CPU."""
    for byte in code:
        if byte in PREFIXES:
            continue
        return byte if byte in LATER else None
    return None


def pushed_as(cpu, flags):
    """The FLAGS word that cpu's PUSHF would have put where the 386's
    pushed flags."""
    if cpu == "8086":
        return flags | 0xF000
    if cpu == "286":
        return flags & 0x0FFF
    return flags
