"""The BIOS program's boot code on PCs before the 386, in an emulator
(unicorn, Debian's python3-unicorn), with FLAGS made to answer as an
8086's or 8088's, a 286's in real mode and a 386's, as dos_cpu_test.py
does. Each of the two ways in is run: sector 0 of the BIOS program (the USB
image's sector 0 but for the disk signature and partition table, which the
code does not read) and the network boot file, loaded whole as a PXE ROM
loads it; each at 0000:7C00h and at 07C0:0000h, the two ways BIOSes jump
there. The BIOS's int 10h, 13h and 18h are served here. Before a 386 the
refusal must be written by int 10h's teletype and int 18h taken, with no
disk asked, and every instruction run must be one the 8086 has: the first
of a later CPU fails the case, with its address and bytes. On a 386 the
boot code must go on: from the disk, to ask the drive's geometry (int 13h
AH=08h); from the network, to the program at 07C0:0200h. A run that
reaches none of these within a bound of instructions fails too, with where
it was.

Usage: bios_cpu_test.py prankshell-bios.bin prankshell-bios-pxe.bin [-- TEST...]
"""
import os
import sys
import unittest

import unicorn
from unicorn import x86_const as x86

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "helpers"))
import harness  # noqa: E402
from early_cpus import PUSHF, later_opcode, pushed_as  # noqa: E402

DISK = NETWORK = None
LOAD = 0x7C00
PROGRAM = LOAD + 0x200
ENTRIES = ((0x0000, 0x7C00), (0x07C0, 0x0000))
REFUSAL = b"prankshell: start error: Needs a 386 or later\r\n"
MAX_INSTRUCTIONS = 100_000


class Machine:
    """The bytes at 0000:7C00h, started at cs:ip with DL the boot drive and
    the BIOS's stack below them; a run ends at int 18h, at int 13h, or at
    the program's first byte, as `end` says."""

    def __init__(self, cpu, code, cs, ip):
        self.cpu = cpu
        self.screen = b""
        self.end = None
        self.fault = None
        self.last = None
        self.previous = None
        uc = self.uc = unicorn.Uc(unicorn.UC_ARCH_X86, unicorn.UC_MODE_16)
        uc.mem_map(0, 0x100000)
        uc.mem_write(LOAD, code)
        for reg, value in ((x86.UC_X86_REG_CS, cs), (x86.UC_X86_REG_DS, 0),
                           (x86.UC_X86_REG_ES, 0), (x86.UC_X86_REG_SS, 0),
                           (x86.UC_X86_REG_SP, LOAD), (x86.UC_X86_REG_DX, 0x0080)):
            uc.reg_write(reg, value)
        self.start = cs * 16 + ip
        uc.hook_add(unicorn.UC_HOOK_CODE, self.step)
        uc.hook_add(unicorn.UC_HOOK_INTR, self.interrupt)

    def stop(self, end=None, fault=None):
        self.end, self.fault = end, fault
        self.uc.emu_stop()

    def step(self, uc, address, size, _):
        # What the PUSHF just run has put on the stack, as this CPU has it.
        if self.previous == PUSHF:
            at = uc.reg_read(x86.UC_X86_REG_SS) * 16 + uc.reg_read(x86.UC_X86_REG_SP)
            pushed = int.from_bytes(uc.mem_read(at, 2), "little")
            uc.mem_write(at, pushed_as(self.cpu, pushed).to_bytes(2, "little"))
        code = bytes(uc.mem_read(address, size))
        self.previous = code[0]
        # unicorn's IP reads as the linear address: the offset is worked out.
        cs = uc.reg_read(x86.UC_X86_REG_CS)
        self.last = f"{cs:04X}:{address - cs * 16:04X}h: {code.hex(' ')}"
        if address == PROGRAM:
            self.stop("the program")
        elif self.cpu != "386" and later_opcode(code) is not None:
            self.stop(fault=f"an opcode of a CPU after the 8086 at {self.last}")

    def interrupt(self, uc, number, _):
        ah, al = divmod(uc.reg_read(x86.UC_X86_REG_AX), 0x100)
        if number == 0x10 and ah == 0x0E:
            self.screen += bytes([al])
        elif number in (0x13, 0x18):
            self.stop(f"int {number:X}h" + (f" AH={ah:02X}h" if number == 0x13 else ""))
        else:
            self.stop(fault=f"int {number:X}h AH={ah:02X}h at {self.last}")

    def run(self):
        try:
            self.uc.emu_start(self.start, 0x100000, count=MAX_INSTRUCTIONS)
        except unicorn.UcError as e:
            self.fault = f"{e} after {self.last}"
        if self.fault is None and self.end is None:
            self.fault = f"no end within {MAX_INSTRUCTIONS} instructions; last at {self.last}"
        return self


class Start(unittest.TestCase):
    def test_each_way_in_refuses_before_a_386_and_goes_on_on_one(self):
        for way, code, goes_on in (("disk", DISK, "int 13h AH=08h"),
                                   ("network", NETWORK, "the program")):
            for cs, ip in ENTRIES:
                for cpu, expected in (("8086", (REFUSAL, "int 18h")), ("286", (REFUSAL, "int 18h")),
                                      ("386", (b"", goes_on))):
                    case = f"{cpu}, {way}, entered at {cs:04X}:{ip:04X}h"
                    with self.subTest(case):
                        run = Machine(cpu, code, cs, ip).run()
                        self.assertIsNone(run.fault, f"{case}; the screen: {run.screen!r}")
                        self.assertEqual((run.screen, run.end), expected, case)


def read(path):
    with open(path, "rb") as f:
        return f.read()


if __name__ == "__main__":
    disk, network = harness.command_line("prankshell-bios.bin prankshell-bios-pxe.bin", 2)
    DISK, NETWORK = read(disk)[:512], read(network)
    unittest.main(verbosity=2)
