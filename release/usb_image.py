"""Makes the USB stick's image, which boots by BIOS and by UEFI, and the
1.44 MB floppy image of the BIOS part alone; both the same bytes on every
run from the same inputs.

The stick, 8 MiB (a FAT16 partition needs 4.1 MB at least; the rest is
room to spare, and small enough to write in a second):
  sector 0       the BIOS program's boot code (bytes 0-439), a fixed disk
                 signature, one partition entry and 55h AAh
  sectors 1-N    the rest of the BIOS program, which its boot code loads
  sector 2048-   the partition, type EFh (EFI system), marked bootable:
                 FAT16 holding each UEFI program in \\EFI\\BOOT, by the
                 name its kind of firmware boots from removable media
The first MiB is written here: the boot code is the BIOS program's, which
a partitioning tool would not keep, and the table is one entry. The
partition is made by mkfs.fat and mtools (fat.py says how its bytes stay
the same); its dates are SOURCE_DATE_EPOCH's (UTC), or 1980-01-01 without
it. mkfs.fat ends the volume at the last whole track of 63 sectors, 35
sectors before the partition's end.

The floppy is the BIOS program as it is, padded to 1,474,560 bytes.

images.py makes both, in the image target and in a dist.
"""
import os
import struct
import sys

sys.dont_write_bytecode = True
import fat  # noqa: E402

SECTOR = fat.SECTOR
IMAGE_SECTORS = 8 * 1024 * 1024 // SECTOR
PARTITION_START = 2048  # 1 MiB, where partitioning tools align the first
PARTITION_SECTORS = IMAGE_SECTORS - PARTITION_START
DISK_SIGNATURE = 0x50524B53
FLOPPY_BYTES = 1_474_560
# The geometry the BIOS usually gives a stick, for the CHS fields of the
# table and the volume, which nothing here reads.
HEADS, TRACK_SECTORS = 255, 63
# FAT16 as a 7 MiB volume is usually laid out: 2 sectors a cluster, a
# root of 512 entries; the BIOS's first hard disk, 80h.
VOLUME_OPTIONS = ("-s", "2", "-r", "512", "-M", "0xF8", "-D", "0x80", "-h", str(PARTITION_START),
                  "-g", f"{HEADS}/{TRACK_SECTORS}")


def refuse(why):
    sys.exit(f"usb_image: {why}")


def boot_folder(efis):
    """The UEFI programs, {name: bytes}, where a firmware looks for them on
    removable media: \\EFI\\BOOT\\BOOTX64.EFI and the like. bytes alone are
    BOOTX64.EFI."""
    if isinstance(efis, bytes):
        efis = {"BOOTX64.EFI": efis}
    for name in efis:
        if not (name.startswith("BOOT") and name.endswith(".EFI")):
            refuse(f"{name}: not a name a firmware boots from removable media")
    return {f"EFI/BOOT/{name}": data for name, data in efis.items()}


def read_efis(paths):
    """The UEFI programs of files named as a firmware boots them."""
    found = {}
    for path in paths:
        with open(path, "rb") as f:
            found[os.path.basename(path)] = f.read()
    return found


def chs(lba):
    cylinder, rest = divmod(lba, HEADS * TRACK_SECTORS)
    head, sector = divmod(rest, TRACK_SECTORS)
    if cylinder > 1023:
        return b"\xfe\xff\xff"
    return bytes([head, (sector + 1) | (cylinder >> 8) << 6, cylinder & 0xFF])


def check_bios(bios):
    if len(bios) % SECTOR or not bios:
        refuse(f"the BIOS program is {len(bios)} bytes, not whole sectors")
    if bios[510:512] != b"\x55\xaa":
        refuse("the BIOS program's first sector does not end in 55h AAh")
    if any(bios[440:510]):
        refuse("the BIOS program's first sector uses bytes 440-509, the partition table's")


def boot_sectors(bios, start, sectors):
    """The BIOS program as a disk's first sectors: its boot code in sector
    0 with the disk signature and one entry, a bootable partition of type
    EFh from sector start, sectors long; the rest of the program from
    sector 1 on, where the boot code reads it."""
    check_bios(bios)
    mbr = bytearray(bios[:SECTOR])
    struct.pack_into("<IH", mbr, 440, DISK_SIGNATURE, 0)
    mbr[446:462] = (b"\x80" + chs(start) + b"\xef" + chs(start + sectors - 1)
                    + struct.pack("<II", start, sectors))
    return bytes(mbr) + bios[SECTOR:]


def usb_image(bios, efis, epoch):
    """The stick's bytes: the BIOS program, then the partition with the
    UEFI programs (boot_folder's efis)."""
    head = boot_sectors(bios, PARTITION_START, PARTITION_SECTORS)
    if len(head) > PARTITION_START * SECTOR:
        refuse(f"the BIOS program, {len(bios)} bytes, reaches into the partition")
    volume = fat.fat_volume(PARTITION_SECTORS, boot_folder(efis), epoch, 16, VOLUME_OPTIONS)
    return head.ljust(PARTITION_START * SECTOR, b"\0") + volume


def floppy_image(bios):
    return bios.ljust(FLOPPY_BYTES, b"\0")


def write(path, data):
    # Written whole, then moved into place: a build broken off leaves no
    # half an image under the name.
    part = path + ".part"
    with open(part, "wb") as f:
        f.write(data)
    os.chmod(part, 0o644)
    os.replace(part, path)
