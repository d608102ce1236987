"""Makes the CD image, for a virtual machine's CD drive or a CD, which
boots by BIOS and by UEFI; written to a USB stick as it is, it boots the
same ways as a disk. An ISO 9660 volume whose El Torito catalogue holds two
entries:

- BIOS: the 1.44 MB floppy image, by floppy emulation. The BIOS program's
  boot code then reads its sectors from drive 0 by CHS, as from the floppy
  itself; without emulation a BIOS would load it from a drive of 2 KiB
  sectors that only LBA reads reach, which the boot code does not do.
- UEFI: a FAT12 image holding each UEFI program in \\EFI\\BOOT, made as the
  stick's partition is (fat.py), with no emulation, as firmwares expect.

In the volume both images stand in BOOT, beside the catalogue BOOT.CAT.

As a disk, the volume's first 32 KiB, its system area, which a CD's
firmware does not read, are the stick's first sectors (usb_image.py):
  sector 0       the BIOS program's boot code, the disk signature, and one
                 partition entry, type EFh, marked bootable: the FAT12
                 image where it stands in the volume, so that a UEFI that
                 reads no El Torito from a disk boots it as a partition
  sectors 1-N    the rest of the BIOS program, which its boot code loads
                 by CHS from the disk it booted from, as from the stick
so the stick costs no byte more than the CD.

xorriso makes the volume, the same bytes on every run from the same inputs
and version of xorriso: it takes every date of the volume from
SOURCE_DATE_EPOCH (xorriso 1.5 and later), and each file's other times
from its modification time, set here; -r records owners as root and modes
as readable by all, whatever the umask; it reads no startup file
(-no_rc) and runs in UTC and the C locale. Without SOURCE_DATE_EPOCH,
1980-01-01, as on the stick. The system area is written here, after it.

images.py makes it, in the image target and in a dist.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
import fat  # noqa: E402
import usb_image  # noqa: E402

VOLUME = "PRANKSHELL"
# The FAT image's clusters are single sectors; beyond the programs', it
# holds the FAT's own sectors and the two folders, with room to spare.
EFI_IMAGE_SPARE = 64
EFI_IMAGE_ROUND = 64
# ISO 9660's first 16 blocks of 2 KiB, before its first volume descriptor.
SYSTEM_AREA = 16 * 2048
BLOCK = 2048


def refuse(why):
    sys.exit(f"cd_image: {why}")


def efi_image(efis, epoch):
    files = usb_image.boot_folder(efis)
    used = sum(-(-len(data) // fat.SECTOR) for data in files.values())
    sectors = -(-(used + EFI_IMAGE_SPARE) // EFI_IMAGE_ROUND) * EFI_IMAGE_ROUND
    return fat.fat_volume(sectors, files, epoch, 12, ("-s", "1", "-r", "16"))


def cd_image(bios, efis, epoch):
    """The CD's bytes, from the BIOS program and the UEFI programs
    (usb_image.boot_folder's efis)."""
    floppy = usb_image.floppy_image(bios)
    if len(floppy) != usb_image.FLOPPY_BYTES:
        refuse(f"the BIOS program is {len(bios)} bytes, more than a floppy holds")
    xorriso = shutil.which("xorriso")
    if not xorriso:
        refuse("xorriso not found: install xorriso")
    efi = efi_image(efis, epoch)
    with tempfile.TemporaryDirectory() as folder:
        tree = os.path.join(folder, "tree")
        boot = os.path.join(tree, "BOOT")
        os.makedirs(boot)
        for name, data in (("FLOPPY.IMG", floppy), ("EFI.IMG", efi)):
            with open(os.path.join(boot, name), "wb") as f:
                f.write(data)
        for path in (os.path.join(boot, "FLOPPY.IMG"), os.path.join(boot, "EFI.IMG"), boot, tree):
            os.utime(path, (epoch, epoch))
        iso = os.path.join(folder, "cd.iso")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder, "TZ": "UTC",
               "LC_ALL": "C", "SOURCE_DATE_EPOCH": str(epoch)}
        command = [xorriso, "-no_rc", "-as", "mkisofs", "-quiet", "-o", iso, "-V", VOLUME, "-r",
                   "-b", "BOOT/FLOPPY.IMG", "-c", "BOOT/BOOT.CAT",
                   "-eltorito-alt-boot", "-e", "BOOT/EFI.IMG", "-no-emul-boot", tree]
        done = subprocess.run(command, env=env, capture_output=True, text=True)
        if done.returncode:
            refuse(f"xorriso failed ({done.returncode}):\n{done.stdout}{done.stderr}")
        with open(iso, "rb") as f:
            volume = bytearray(f.read())
    return system_area(volume, bios, efi)


def system_area(volume, bios, efi):
    """The volume with the stick's first sectors in its system area, their
    partition over the FAT12 image: found by its bytes, whole blocks from
    a block's start, once."""
    if any(volume[:SYSTEM_AREA]):
        refuse("xorriso wrote into the system area")
    at = [n for n in range(SYSTEM_AREA, len(volume), BLOCK)
          if volume[n:n + len(efi)] == efi]
    if len(at) != 1:
        refuse(f"the FAT12 image found {len(at)} times in the volume, not once")
    head = usb_image.boot_sectors(bios, at[0] // usb_image.SECTOR, len(efi) // usb_image.SECTOR)
    if len(head) > SYSTEM_AREA:
        refuse(f"the BIOS program, {len(bios)} bytes, is more than the system area holds")
    volume[:len(head)] = head
    return bytes(volume)
