"""The joke booted over the network, in qemu, by the NIC's own PXE ROM from
user-mode networking's own TFTP server, and typed a session that ends with
EXIT, against the native program in tmux, as tests/pc_test.py types it
(its machinery, imported).

BIOS (SeaBIOS, an e1000 and its iPXE ROM): the network boot file, which the
ROM loads whole at 0000:7C00h; booted strictly from the network alone, so
that only the program's own hand-over can start the test's system on the
IDE disk behind, which must show that it was started as disk 80h.

UEFI (OVMF, the same NIC first, the disk holding the test's own EFI
application second, and a random number generator, without which a newer
OVMF makes no network boot option): BOOTX64.EFI, which at EXIT must start
the disk's option, not the network's again; the application ends qemu with
its own status.

Usage: netboot_test.py NATIVE-PRANKSHELL prankshell-bios-pxe.bin BOOTX64.EFI
"""
import concurrent.futures
import os
import shutil
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "helpers"))
import harness  # noqa: E402
import pc_test  # noqa: E402

PXE_FILE = EFI_FILE = None


def served(pc, file):
    """The NIC, booted first, and the TFTP server that gives it file."""
    shutil.copyfile(file, pc.path(os.path.basename(file)))
    return ["-netdev", f"user,id=net,tftp={pc.folder},bootfile={os.path.basename(file)}",
            "-device", "e1000,netdev=net,bootindex=0"]


NETBOOTS = [
    pc_test.Variant("bios-pxe, a system on the IDE disk", ["exit"],
                    lambda pc: [*served(pc, PXE_FILE), "-boot", "strict=on",
                                *pc_test.disk("system", pc_test.system_disk(pc))],
                    system=True),
    pc_test.Variant("uefi-pxe, a system on the disk behind", ["exit"],
                    lambda pc: [*served(pc, EFI_FILE), *pc_test.RNG,
                                *pc_test.disk("next", pc.path("next.img"), 1, "ide.1")],
                    uefi=True),
]


class Netboot(unittest.TestCase):
    def test_a_session_then_the_pcs_own_system(self):
        for variant in NETBOOTS:
            pc_test.VARIANTS.append(variant)
            pc_test.BY_VARIANT[variant.name] = variant
        sessions = {s.name: s for s in pc_test.SESSIONS}
        pairs = [(sessions[name], v.name) for v in NETBOOTS for name in v.sessions]
        with concurrent.futures.ThreadPoolExecutor(2) as natives, \
                concurrent.futures.ThreadPoolExecutor(len(pairs)) as pool:
            native = {s.name: natives.submit(pc_test.native_screens, s) for s, _ in pairs}
            runs = [pool.submit(pc_test.run_session, s, way, native[s.name]) for s, way in pairs]
            for (s, way), run in zip(pairs, runs):
                with self.subTest(session=s.name, way=way):
                    error, prompt, seconds = run.result()[:3]
                    print(f"{s.name:10} {way:40} prompt "
                          + (f"{prompt:5.2f} s" if prompt else "  -    ")
                          + "  session " + (f"{seconds:5.2f} s" if seconds else "  -"))
                    if error and "BdsDxe: loading" in error \
                            and not pc_test.offers_network_boot(error.encode()):
                        self.skipTest(f"{way}: this OVMF makes no network boot option for the"
                                      " NIC, even with a random number generator")
                    if error:
                        self.fail(f"{s.name}, booted {way}: {error}")


if __name__ == "__main__":
    pc_test.NATIVE, PXE_FILE, EFI_FILE = map(os.path.abspath, harness.command_line(
        "NATIVE-PRANKSHELL prankshell-bios-pxe.bin BOOTX64.EFI", 3))
    unittest.main(verbosity=2)
