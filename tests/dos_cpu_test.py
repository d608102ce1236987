"""The DOS program's start on PCs before the 386, in an emulator (unicorn,
Debian's python3-unicorn), with the FLAGS register made to answer as an
8086's or 8088's (bits 12 to 15 always set), a 286's in real mode (always
clear) and a 386's (the emulator's own). Before a 386 the program must write
its refusal on handle 2 and end with status 1, and every instruction it runs
must be one the 8086 has: the first of a later CPU fails the case, with its
address and bytes. On a 386 it must run to its farewell and status 0. A
program that neither ends nor refuses within a bound of instructions fails
too, with where it was.

Usage: dos_cpu_test.py PRANKSHL.COM [-- TEST...]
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

PROGRAM = None
SEGMENT = 0x1000
BASE = SEGMENT * 16
REFUSAL = b"prankshell: start error: Needs a 386 or later\r\n"
FAREWELL = b"\r\nSo long, SUCKER!!!\r\n"
MAX_INSTRUCTIONS = 2_000_000

class Machine:
    """A .COM in 64 KiB of its own, DOS's int 21h served here: IOCTL says
    the output is a file, a read finds the end of the input, writes are kept
    by handle, 4Ch ends the run."""

    def __init__(self, cpu):
        self.cpu = cpu
        self.written = {}
        self.status = None
        self.fault = None
        self.last = None
        self.previous = None
        uc = self.uc = unicorn.Uc(unicorn.UC_ARCH_X86, unicorn.UC_MODE_16)
        uc.mem_map(0, 0x100000)
        with open(PROGRAM, "rb") as f:
            uc.mem_write(BASE + 0x100, f.read())
        # The PSP: int 20h at 0, the segment past a block of 64 KiB at 2.
        uc.mem_write(BASE, b"\xcd\x20" + (SEGMENT + 0x1000).to_bytes(2, "little"))
        for reg in (x86.UC_X86_REG_CS, x86.UC_X86_REG_DS, x86.UC_X86_REG_ES,
                    x86.UC_X86_REG_SS):
            uc.reg_write(reg, SEGMENT)
        uc.reg_write(x86.UC_X86_REG_SP, 0xFFFE)
        uc.hook_add(unicorn.UC_HOOK_CODE, self.step)
        uc.hook_add(unicorn.UC_HOOK_INTR, self.interrupt)

    def step(self, uc, address, size, _):
        # What the PUSHF just run has put on the stack, as this CPU has it.
        if self.previous == PUSHF:
            at = BASE + uc.reg_read(x86.UC_X86_REG_SP)
            pushed = int.from_bytes(uc.mem_read(at, 2), "little")
            uc.mem_write(at, pushed_as(self.cpu, pushed).to_bytes(2, "little"))
        code = bytes(uc.mem_read(address, size))
        self.previous = code[0]
        self.last = f"{address - BASE:04X}h: {code.hex(' ')}"
        if self.cpu != "386" and later_opcode(code) is not None:
            self.fault = f"an opcode of a CPU after the 8086 at {self.last}"
            uc.emu_stop()

    def interrupt(self, uc, number, _):
        ax = uc.reg_read(x86.UC_X86_REG_AX)
        function = ax >> 8
        flags = uc.reg_read(x86.UC_X86_REG_EFLAGS) & ~1
        if number != 0x21:
            self.fault = f"int {number:X}h at {self.last}"
            uc.emu_stop()
        elif function == 0x4C:
            self.status = ax & 0xFF
            uc.emu_stop()
        elif function == 0x44:
            uc.reg_write(x86.UC_X86_REG_DX, 0)
        elif function == 0x3F:
            uc.reg_write(x86.UC_X86_REG_AX, 0)
        elif function == 0x40:
            handle = uc.reg_read(x86.UC_X86_REG_BX)
            count = uc.reg_read(x86.UC_X86_REG_CX)
            at = BASE + uc.reg_read(x86.UC_X86_REG_DX)
            self.written[handle] = self.written.get(handle, b"") + bytes(uc.mem_read(at, count))
            uc.reg_write(x86.UC_X86_REG_AX, count)
        else:
            self.fault = f"int 21h AH={function:02X}h at {self.last}"
            uc.emu_stop()
        uc.reg_write(x86.UC_X86_REG_EFLAGS, flags)

    def run(self):
        try:
            self.uc.emu_start(BASE + 0x100, 0x100000, count=MAX_INSTRUCTIONS)
        except unicorn.UcError as e:
            self.fault = f"{e} after {self.last}"
        if self.fault is None and self.status is None:
            self.fault = f"no end within {MAX_INSTRUCTIONS} instructions; last at {self.last}"
        return self


class Start(unittest.TestCase):
    def test_before_a_386_it_refuses_in_8086_code(self):
        for cpu in ("8086", "286"):
            with self.subTest(cpu=cpu):
                run = Machine(cpu).run()
                self.assertIsNone(run.fault, cpu)
                self.assertEqual((run.status, run.written), (1, {2: REFUSAL}), cpu)

    def test_on_a_386_it_runs(self):
        run = Machine("386").run()
        self.assertIsNone(run.fault)
        self.assertEqual(run.status, 0, run.written)
        self.assertNotIn(2, run.written)
        self.assertTrue(run.written.get(1, b"").endswith(FAREWELL), run.written)


if __name__ == "__main__":
    PROGRAM, = harness.command_line("PRANKSHL.COM", 1)
    unittest.main(verbosity=2)
