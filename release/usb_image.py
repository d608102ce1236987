"""Makes the USB stick's image, which boots by BIOS and by UEFI, and the
1.44 MB floppy image of the BIOS part alone; both the same bytes on every
run from the same inputs.

The stick, 8 MiB (a FAT16 partition needs 4.1 MB at least; the rest is
room to spare, and small enough to write in a second):
  sector 0       the BIOS program's boot code (bytes 0-439), a fixed disk
                 signature, one partition entry and 55h AAh
  sectors 1-N    the rest of the BIOS program, which its boot code loads
  sector 2048-   the partition, type EFh (EFI system), marked bootable:
                 FAT16 holding \\EFI\\BOOT\\BOOTX64.EFI
The file system is written here byte by byte, not by mkfs.fat and mtools,
which take a volume ID and dates from the clock and whose layouts change
between releases: the volume ID is fixed, and every date is
SOURCE_DATE_EPOCH's (UTC), or 1980-01-01 without it.

The floppy is the BIOS program as it is, padded to 1,474,560 bytes.

Usage: usb_image.py prankshell-bios.bin BOOTX64.EFI USB.img [FLOPPY.img]
"""
import os
import struct
import sys
import time

SECTOR = 512
IMAGE_SECTORS = 8 * 1024 * 1024 // SECTOR
PARTITION_START = 2048  # 1 MiB, where partitioning tools align the first
PARTITION_SECTORS = IMAGE_SECTORS - PARTITION_START
DISK_SIGNATURE = 0x50524B53
VOLUME_ID = 0x1996_0C3A
VOLUME_LABEL = b"PRANKSHELL "
FLOPPY_BYTES = 1_474_560
# FAT16 as a 7 MiB volume is usually laid out: 2 sectors a cluster, one
# reserved sector, two FATs, a root of 512 entries.
CLUSTER_SECTORS = 2
RESERVED = 1
ROOT_ENTRIES = 512
# The geometry the BIOS usually gives a stick: for the CHS fields only,
# which nothing here reads.
HEADS, TRACK_SECTORS = 255, 63
FAT_EPOCH_START = 315532800  # 1980-01-01, the first day FAT can date


def refuse(why):
    sys.exit(f"usb_image: {why}")


def fat_stamp(epoch):
    """(date, time, tenths) of a FAT entry for epoch, in UTC, within the
    years FAT can hold."""
    epoch = min(max(epoch, FAT_EPOCH_START), 4354819198)  # 2107-12-31 23:59:58
    t = time.gmtime(epoch)
    date = (t.tm_year - 1980) << 9 | t.tm_mon << 5 | t.tm_mday
    clock = t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec // 2
    return date, clock, (t.tm_sec % 2) * 100


def entry(name, attributes, cluster, size, stamp):
    date, clock, tenths = stamp
    return struct.pack("<11sBBBHHHHHHHI", name, attributes, 0, tenths, clock, date, date,
                       0, clock, date, cluster, size)


def chs(lba):
    cylinder, rest = divmod(lba, HEADS * TRACK_SECTORS)
    head, sector = divmod(rest, TRACK_SECTORS)
    if cylinder > 1023:
        return b"\xfe\xff\xff"
    return bytes([head, (sector + 1) | (cylinder >> 8) << 6, cylinder & 0xFF])


def fat_sectors():
    """Sectors in each FAT: the fewest that map every cluster they leave."""
    size = 1
    while True:
        data = PARTITION_SECTORS - RESERVED - ROOT_ENTRIES * 32 // SECTOR - 2 * size
        clusters = data // CLUSTER_SECTORS
        if (clusters + 2) * 2 <= size * SECTOR:
            return size, clusters
        size += 1


def fat_volume(efi, stamp):
    """The partition's bytes: FAT16 with \\EFI\\BOOT\\BOOTX64.EFI."""
    fat_size, clusters = fat_sectors()
    assert 4085 <= clusters < 65525, clusters
    cluster_bytes = CLUSTER_SECTORS * SECTOR
    root_sectors = ROOT_ENTRIES * 32 // SECTOR
    # The volume's boot sector: a BPB, and code that hands the PC to the
    # next boot device (int 18h) if anything ever runs it.
    boot = bytearray(SECTOR)
    boot[0:3] = b"\xeb\x3c\x90"
    boot[3:62] = struct.pack("<8sHBHBHHBHHHII", b"PRANKSHL", SECTOR, CLUSTER_SECTORS,
                             RESERVED, 2, ROOT_ENTRIES, PARTITION_SECTORS, 0xF8, fat_size,
                             TRACK_SECTORS, HEADS, PARTITION_START, 0) + struct.pack(
        "<BBBI11s8s", 0x80, 0, 0x29, VOLUME_ID, VOLUME_LABEL, b"FAT16   ")
    boot[62:66] = b"\xcd\x18\xeb\xfe"
    boot[510:512] = b"\x55\xaa"

    # Clusters 2 and 3 are the folders EFI and EFI\BOOT, the file follows.
    file_clusters = max(1, -(-len(efi) // cluster_bytes))
    first = 4
    if first + file_clusters > clusters + 2:
        refuse(f"{len(efi)} bytes do not fit in the partition")
    fat = bytearray(fat_size * SECTOR)
    links = {0: 0xFFF8, 1: 0xFFFF, 2: 0xFFFF, 3: 0xFFFF}
    for n in range(first, first + file_clusters):
        links[n] = n + 1 if n + 1 < first + file_clusters else 0xFFFF
    for n, value in links.items():
        struct.pack_into("<H", fat, n * 2, value)

    root = bytearray(root_sectors * SECTOR)
    root[0:32] = entry(VOLUME_LABEL, 0x08, 0, 0, stamp)
    root[32:64] = entry(b"EFI        ", 0x10, 2, 0, stamp)
    efi_folder = bytearray(cluster_bytes)
    efi_folder[0:96] = (entry(b".          ", 0x10, 2, 0, stamp)
                        + entry(b"..         ", 0x10, 0, 0, stamp)
                        + entry(b"BOOT       ", 0x10, 3, 0, stamp))
    boot_folder = bytearray(cluster_bytes)
    boot_folder[0:96] = (entry(b".          ", 0x10, 3, 0, stamp)
                         + entry(b"..         ", 0x10, 2, 0, stamp)
                         + entry(b"BOOTX64 EFI", 0x20, first, len(efi), stamp))
    data = efi_folder + boot_folder + efi.ljust(file_clusters * cluster_bytes, b"\0")
    volume = boot + bytes((RESERVED - 1) * SECTOR) + fat + fat + root + data
    return volume.ljust(PARTITION_SECTORS * SECTOR, b"\0")


def check_bios(bios):
    if len(bios) % SECTOR or not bios:
        refuse(f"the BIOS program is {len(bios)} bytes, not whole sectors")
    if bios[510:512] != b"\x55\xaa":
        refuse("the BIOS program's first sector does not end in 55h AAh")
    if any(bios[440:510]):
        refuse("the BIOS program's first sector uses bytes 440-509, the partition table's")
    if len(bios) > PARTITION_START * SECTOR:
        refuse(f"the BIOS program, {len(bios)} bytes, reaches into the partition")


def usb_image(bios, efi, epoch):
    check_bios(bios)
    mbr = bytearray(bios[:SECTOR])
    struct.pack_into("<IH", mbr, 440, DISK_SIGNATURE, 0)
    last = PARTITION_START + PARTITION_SECTORS - 1
    mbr[446:462] = (b"\x80" + chs(PARTITION_START) + b"\xef" + chs(last)
                    + struct.pack("<II", PARTITION_START, PARTITION_SECTORS))
    head = bytes(mbr) + bios[SECTOR:]
    return head.ljust(PARTITION_START * SECTOR, b"\0") + fat_volume(efi, fat_stamp(epoch))


def write(path, data):
    # Written whole, then moved into place: a build broken off leaves no
    # half an image under the name.
    part = path + ".part"
    with open(part, "wb") as f:
        f.write(data)
    os.chmod(part, 0o644)
    os.replace(part, path)


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as f:
        bios = f.read()
    with open(sys.argv[2], "rb") as f:
        efi = f.read()
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", FAT_EPOCH_START))
    write(sys.argv[3], usb_image(bios, efi, epoch))
    if len(sys.argv) == 5:
        write(sys.argv[4], bios.ljust(FLOPPY_BYTES, b"\0"))


if __name__ == "__main__":
    main()
