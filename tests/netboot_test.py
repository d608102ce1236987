"""The joke booted over the network, in qemu, by the NIC's own PXE ROM from
user-mode networking's own TFTP server, and typed a session that ends with
EXIT, against the native program in tmux, as tests/pc_test.py types it
(its machinery, imported).

BIOS (SeaBIOS, an e1000 and its iPXE ROM): the network boot file, which the
ROM loads whole at 0000:7C00h; booted strictly from the network alone, so
that only the program's own hand-over can start the test's system on the
IDE disk behind, which must show that it was started as disk 80h. What the
PC gave it must be what a plain boot of that disk gives it in the same PC
(pc_test's report): the PXE stack unloaded, its base memory given back,
int 1Ah and 15h the BIOS's own again, and DL 80h, whatever DL the ROM left.
This iPXE leaves DL 00h, so the file is also started as a ROM may start it
with DL 80h, by a floppy's sector of the test's own that loads it whole at
0000:7C00h; booted strictly from that floppy alone, EXIT must still start
the system on disk 80h, as 80h: DL is no boot drive.

UEFI (OVMF, the same NIC first, the disk holding the test's own EFI
application second, and a random number generator, without which a newer
OVMF makes no network boot option): BOOTX64.EFI, which at EXIT must start
the disk's option, not the network's again; the application ends qemu with
its own status, having been booted as the disk's option, BootNext gone, with
no line of the firmware's saying that a boot failed, as pc_test checks them.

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
from pc_test import usb_image  # noqa: E402

PXE_FILE = EFI_FILE = None


def served(pc, file):
    """The NIC, booted first, and the TFTP server that gives it file."""
    shutil.copyfile(file, pc.path(os.path.basename(file)))
    return ["-netdev", f"user,id=net,tftp={pc.folder},bootfile={os.path.basename(file)}",
            "-device", "e1000,netdev=net,bootindex=0"]


# A floppy's sector that moves itself to 0600h, reads the file from its
# sectors 2 to 33 (the two sides of track 0) to 0000:7C00h, and starts it
# there with DL 80h.
LOADER = pc_test.boot_sector(pc_test.assemble(
    0x0600,
    b"\x31\xc0\x8e\xd8\x8e\xc0\xfa\x8e\xd0\xbc\x00\x7c\xfb\xfc",  # DS, ES, SS 0; SP 7C00h
    b"\xbe\x00\x7c\xbf\x00\x06\xb9\x00\x01\xf3\xa5",  # itself to 0600h
    b"\xea", pc_test.address("moved"), b"\x00\x00",  # jmp 0:moved
    "moved", b"\xb8\x11\x02\xb9\x02\x00\xba\x00\x00\xbb\x00\x7c\xcd\x13",  # 17 to 7C00h
    b"\x72", pc_test.short("halt"),
    b"\xb8\x0f\x02\xb9\x01\x00\xba\x00\x01\xbb\x00\x9e\xcd\x13",  # 15 more to 9E00h
    b"\x72", pc_test.short("halt"),
    b"\xb2\x80\xea\x00\x7c\x00\x00",  # mov dl, 80h; jmp 0:7C00h
    "halt", b"\xf4\xeb", pc_test.short("halt")))


def loader_floppy(pc):
    with open(PXE_FILE, "rb") as f:
        file = f.read()
    assert len(file) <= 32 * 512, "the network boot file is over the loader's 16 KiB"
    return pc_test.file_of(pc, "loader.img", (LOADER + file).ljust(usb_image.FLOPPY_BYTES, b"\0"))


def system_before_the_floppy(pc):
    """The same PC booted from its disk, the loader's floppy there too."""
    return [*pc_test.floppy(loader_floppy(pc), 1), *pc_test.system_alone(pc)]


def system_before_the_nic(pc):
    """The same PC booted from its disk, the NIC and its ROM there too."""
    return ["-netdev", "user,id=net", "-device", "e1000,netdev=net,bootindex=1",
            *pc_test.system_alone(pc)]


NETBOOTS = [
    pc_test.Variant("bios-pxe, a system on the IDE disk", ["exit"],
                    lambda pc: [*served(pc, PXE_FILE), "-boot", "strict=on",
                                *pc_test.disk("system", pc_test.system_disk(pc))],
                    system=True, plain=system_before_the_nic),
    pc_test.Variant("bios-pxe started with DL=80h, a system on the IDE disk", ["exit"],
                    lambda pc: [*pc_test.floppy(loader_floppy(pc), 0), "-boot", "strict=on",
                                *pc_test.disk("system", pc_test.system_disk(pc))],
                    system=True, plain=system_before_the_floppy),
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
