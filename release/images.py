"""The bare PC's images, said once for the image target and for dist.py:
the trees they are made from and each tree's file, the images' names, and
the order they are made in. From the BIOS program and the UEFI programs:

1. the USB stick's image (usb_image.py), which boots by BIOS and by UEFI;
2. the floppy of its BIOS part alone (usb_image.py), a file of the image
   target's, and in a dist only inside the CD;
3. the CD image (cd_image.py), holding that floppy and the UEFI programs,
   and, for a stick written from it, the BIOS program in its first sectors
   as the stick's image has it.

The image target runs this file: it builds the trees below TREES-DIR, each
by cmake/preset_tree.cmake with CMAKE, the BIOS one with its size tests
(the .EFI's size is checked as it is built), and writes the three images in
OUT-DIR, dated SOURCE_DATE_EPOCH, or 1980-01-01 without it.

Usage: images.py SOURCE-DIR TREES-DIR OUT-DIR VERSION CMAKE
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True
import cd_image  # noqa: E402
import fat  # noqa: E402
import usb_image  # noqa: E402

BIOS_TREE, BIOS_PROGRAM = "bios", "prankshell-bios.bin"
# The UEFI programs, each a tree's file by the name its firmware boots.
EFI_PROGRAMS = (("uefi", "BOOTX64.EFI"), ("uefi-arm64", "BOOTAA64.EFI"),
                ("uefi-ia32", "BOOTIA32.EFI"))
TREES = (BIOS_TREE, *(tree for tree, _ in EFI_PROGRAMS))


def names(version):
    """The images' file names."""
    name = f"prankshell-{version}"
    return {"usb": f"{name}-usb.img", "floppy": f"{name}-floppy.img", "cd": f"{name}.iso"}


def make(trees, out, version, epoch, floppy):
    """Writes the stick's and the CD's images into out, the floppy's too
    where floppy is true, from the programs in trees; returns the UEFI
    programs, {name: bytes}."""
    with open(os.path.join(trees, BIOS_TREE, BIOS_PROGRAM), "rb") as f:
        bios = f.read()
    efis = usb_image.read_efis([os.path.join(trees, tree, file) for tree, file in EFI_PROGRAMS])
    made = names(version)
    usb_image.write(os.path.join(out, made["usb"]), usb_image.usb_image(bios, efis, epoch))
    if floppy:
        usb_image.write(os.path.join(out, made["floppy"]), usb_image.floppy_image(bios))
    usb_image.write(os.path.join(out, made["cd"]), cd_image.cd_image(bios, efis, epoch))
    return efis


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    source, trees, out, version, cmake = sys.argv[1:]
    for tree in TREES:
        tests = ["-DRUN_TESTS=ON"] if tree == BIOS_TREE else []
        built = subprocess.run([cmake, f"-DPRESET={tree}", f"-DTREE={os.path.join(trees, tree)}",
                                *tests, f"-DSOURCE={source}", "-P",
                                os.path.join(source, "cmake", "preset_tree.cmake")])
        if built.returncode:
            sys.exit(f"images: the {tree} tree failed")
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", fat.FAT_EPOCH_START))
    make(trees, out, version, epoch, floppy=True)


if __name__ == "__main__":
    main()
