"""The CD image, as a CD and as a stick, and the network boot, on a bare
PC in qemu, driven as tests/pc_test.py drives the USB image, with its
machinery: keys through QMP, the BIOS screen from video memory, the UEFI
screen from the serial console, qemu in a process group that a keeper
ends.

Each way is one short session: the first prompt, DIR answered as the
native program answers it through a pipe, and, where the PC boots from a
CD or a stick, EXIT: the farewell, then the hand-over to the next boot
device, the test's own: under SeaBIOS, pc_test's test system on a hard
disk after the CD (below), or its boot sector after the stick; under OVMF
and AAVMF, its EFI application on a disk after it. Each but the test
system ends qemu with a status of its own; under UEFI with no line of
the firmware's saying that a boot failed, and under OVMF the application
booted as the disk's option, BootNext gone, as pc_test checks them. What
the PC does at EXIT after a network boot is not tried here. Each way's
disk and CD images must hold, once its session is over, the bytes they
held before qemu started, as in pc_test.

- the CD by SeaBIOS, as an IDE CD drive: the BIOS program by floppy
  emulation. Behind it, pc_test's test system on a hard disk, which EXIT
  starts, and what the PC gave it must be what a plain boot of that disk
  gives it in the same PC (pc_test's report): drive 00h no longer the
  CD's image. With no system behind it, EXIT hands the PC to SeaBIOS's
  next boot devices, the floppy drive among them, none of which boots:
  "No bootable device." below the farewell, and never the joke again;
- the CD by OVMF: the FAT image's BOOTX64.EFI;
- the CD by AAVMF, on ARM64 (pc_test's uefi-arm64 machine), as a
  virtio-scsi CD drive: the FAT image's BOOTAA64.EFI, handing over to
  pc_test's ARM64 application on a virtio disk;
- the CD image as a USB stick written from it, by SeaBIOS: the BIOS
  program from the image's first sectors, as from the stick's image;
- the same stick by OVMF, from the image's partition of type EFh over the
  FAT image: OVMF reads El Torito from a disk too, and would boot the
  stick as it boots the CD, so the stick is a copy of the image with its
  El Torito boot record blanked, as a firmware that reads El Torito from
  CDs alone sees it;
- the network by OVMF's own PXE (the NIC has no option ROM; a random
  number generator beside it, which a newer OVMF needs), from qemu's
  user-mode network with its DHCP and TFTP, handing out BOOTX64.EFI as
  it is;
- the room: the README's dnsmasq configuration, as the README gives it
  but for the network and the TFTP folder, in proxy-DHCP mode, serving at
  once four machines, each its own file of those the README names: a
  SeaBIOS PC by its NIC's iPXE ROM, and by their firmware's own PXE an
  OVMF PC, an OVMF IA32 PC (pc_test's uefi-ia32) and an AAVMF ARM64
  machine (pc_test's uefi-arm64). The addresses come from a second
  dnsmasq, the room's own DHCP server, which gives no boot file. Each
  machine has a session that ends with EXIT and the hand-over to its
  disk, then is booted again, its firmware's variables kept, to the first
  prompt: the network's boot is still the first. The proxy and the
  machines' taps are on a bridge in a network namespace of the test's
  own, the room's server behind a veth pair in another; all of it goes
  with the namespaces when their processes end. It needs root and
  /dev/net/tun, and is skipped, saying why, without them.

Usage: media_test.py NATIVE-PRANKSHELL CD.iso IMAGE-TREES [-- TEST...]
IMAGE-TREES is the image tree's folder of the bios and UEFI trees, whose
network boot files the room's TFTP server gives.
"""
import concurrent.futures
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pc_test  # noqa: E402
from pc_test import P, FAREWELL, dosbox_run, harness, usb_image  # noqa: E402

NATIVE = CD = EFI = TREES = None
# SeaBIOS's last line when no boot device boots.
NO_SYSTEM = "No bootable device."
README = os.path.join(os.path.dirname(HERE), "README.md")
COMMAND = "dir"
# OVMF's PXE asks for an address, then for the file, before the prompt.
NETWORK_SECONDS = 180
# The same in the room, whose four machines boot at once, AAVMF's slowly.
ROOM_SECONDS = 300
# The test's own networks, in its own namespaces: the proxy and the room's
# DHCP server, and the addresses the room's server gives.
NETWORK, PROXY, ROOM_SERVER = "10.0.5.0", "10.0.5.2", "10.0.5.1"
ROOM_RANGE = "10.0.5.100,10.0.5.150,12h"


class Machine(pc_test.Pc):
    """A pc_test PC, booted by a command of this test's own: qemu with
    SeaBIOS, or with OVMF (uefi, its screen then the serial console), or,
    for a way that is one of pc_test's machines, as that machine with its
    serial console; and the further arguments, started through wrap (a
    command that runs it, e.g. in a namespace). The firmware's variables
    are kept in nvram, a folder, from one boot to the next, if given. Its
    fields are Pc's; the trace holds the keyboard's, which typing waits on,
    and no bells, which these sessions do not count."""

    def __init__(self, way, uefi, arguments, wrap=(), nvram=None):
        self.take_fields(way, "prankshell-media-")
        self.qmp = None
        self.nvram = nvram
        machine = self.machine
        qemu = machine.qemu if machine else "qemu-system-x86_64"
        command = [*wrap, shutil.which(qemu) or qemu,
                   "-nodefaults", "-display", "none",
                   *(machine.display if machine else ("-vga", "std")), "-m", "256",
                   "-qmp", f"unix:{self.qmp_path},server=on,wait=off",
                   "-trace", "ps2_put_keycode", "-trace", "ps2_read_data"]
        if uefi:
            with open(self.serial, "wb"):
                pass
        if machine:
            command += [*machine.options(self), "-trace", "usb_xhci_xfer_success",
                        "-serial", f"file:{self.serial}"]
        elif uefi:
            command += ["-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                        "-machine", "q35,accel=tcg",
                        "-drive", "if=pflash,format=raw,readonly=on,file="
                        + pc_test.firmware("OVMF_CODE_4M.fd"),
                        "-drive", f"if=pflash,format=raw,file={self.copy_of('OVMF_VARS_4M.fd')}",
                        "-serial", f"file:{self.serial}", *pc_test.report_port(self)]
        else:
            command += ["-device", "isa-debug-exit,iobase=0xf4,iosize=0x04",
                        "-machine", "pc,accel=tcg"]
        self.take_disks(command + arguments)
        with open(self.trace, "w") as trace:
            self.qemu = subprocess.Popen(command + arguments, stdin=subprocess.DEVNULL,
                                         stdout=subprocess.DEVNULL, stderr=trace,
                                         start_new_session=True)
        self.keep(self.folder, self.qemu.pid)
        try:
            if uefi:
                self.term = harness.Terminal(["tail", "-c", "+1", "-f", self.serial])
                self.keep(self.term.folder.name,
                          int(self.term.tmux("display", "-p", "-t", "t", "#{pid}")))
            self.connect()
        except BaseException:
            self.close()
            raise

    def copy_of(self, name):
        if not self.nvram:
            return super().copy_of(name)
        self.variables = os.path.join(self.nvram, name)
        if not os.path.exists(self.variables):
            shutil.copyfile(pc_test.firmware(name), self.variables)
        return self.variables


def next_disk(folder):
    """pc_test's next boot device: a disk with its boot sector and EFI
    application, as arguments, on the second IDE bus: q35's SATA port 1,
    where pc_test's report of the hand-over finds it."""
    path = os.path.join(folder, "next.img")
    with open(path, "wb") as f:
        f.write(usb_image.usb_image(pc_test.HANDOVER_SECTOR, pc_test.handover_efi(), 0))
    return ["-drive", f"if=none,id=next,format=raw,file={path}",
            "-device", "ide-hd,drive=next,bootindex=1,bus=ide.1"]


def arm_devices(folder):
    """The CD on virtio-scsi, tried first, and after it a virtio disk with
    pc_test's ARM64 application, for pc_test's uefi-arm64 machine."""
    machine = pc_test.MACHINES["uefi-arm64"]
    path = pc_test.efi_disk(os.path.join(folder, "next.img"), machine.file,
                            pc_test.handover_efi(machine.arch))
    return ["-device", "virtio-scsi-pci,id=scsi",
            "-drive", f"if=none,id=cd,media=cdrom,readonly=on,format=raw,file={CD}",
            "-device", "scsi-cd,drive=cd,bus=scsi.0,bootindex=0",
            *pc_test.disk("next", path, 1, **machine.disk_options)]


def cd_drive(bus=None):
    return ["-drive", f"if=none,id=cd,media=cdrom,readonly=on,format=raw,file={CD}",
            "-device", "ide-cd,drive=cd,bootindex=0" + (f",bus={bus}" if bus else "")]


def stick(image):
    """A USB stick written from image with dd, tried first, read-only, so
    that the build's image stays as it is."""
    return ["-device", "qemu-xhci,id=xhci",
            "-drive", f"if=none,id=stick,readonly=on,format=raw,file={image}",
            "-device", "usb-storage,drive=stick,bus=xhci.0,bootindex=0"]


def nic(netdev, mac="52:54:00:12:34:56", arch="x64"):
    """The PC's network card, tried first, with no option ROM: the
    firmware's own PXE boots from it; and the random number generator it
    needs for that, on ARM64 the processor's."""
    return [*netdev, "-device", f"virtio-net-pci,netdev=n,mac={mac},romfile=,bootindex=0",
            *pc_test.RNG, *(pc_test.ARM_RNG if arch == "aa64" else [])]


def expected_answer():
    """The rows of the screen after the first prompt and COMMAND, up to the
    next prompt, as the native program answers through a pipe."""
    answer = harness.answers([NATIVE], COMMAND)[0]
    return ["", P + COMMAND, *answer.split("\n"), "", P]


def session(pc, ends, seconds=pc_test.WAIT_SECONDS, system=None, nothing=False):
    """The prompt, COMMAND and its answer; with ends, EXIT, the farewell and
    the hand-over: to the test's system, its report held to a plain boot of
    the devices system gives; with nothing, to no system at all; else to the
    next boot device's sector. Fails with the screen last seen."""
    pc.wait_rows(lambda r: r[1] == P, "first prompt", seconds)
    answered = expected_answer()
    pc.type(pc_test.line(COMMAND))
    rows = pc.wait_rows(lambda r: r[:len(answered)] == answered, f"the answer to {COMMAND}",
                        pc_test.SCREEN_SECONDS) and pc.screen()
    if any(rows[len(answered):]):
        raise AssertionError("rows below the prompt:\n" + harness.show(rows))
    if not ends:
        return
    farewell = answered[:-1] + [P + "exit", "", FAREWELL]
    pc.type(pc_test.line("exit"))
    # The firmware's own lines follow below it as it boots the next device,
    # which then ends qemu: SeaBIOS waits a second first, time enough to
    # read the BIOS screen, which goes with qemu.
    pc.wait_rows(lambda r: r[:len(farewell)] == farewell, "the farewell", pc_test.SCREEN_SECONDS)
    if system:
        pc.wait_rows(lambda r: pc_test.SYSTEM_SHOWS in r, f"line {pc_test.SYSTEM_SHOWS!r}",
                     pc_test.SCREEN_SECONDS)
        error = pc_test.reports_differ(pc_test.waited_report(pc), pc_test.plain_report(system), ())
        if error:
            raise AssertionError(error)
        return
    if nothing:
        # The joke again would clear the screen; the BIOS writes below.
        pc.wait_rows(lambda r: r[:len(farewell)] == farewell and NO_SYSTEM in r[len(farewell):],
                     f"{NO_SYSTEM!r} below the farewell", pc_test.SCREEN_SECONDS)
        return
    status = pc.ended()
    if status != (pc.machine.status if pc.machine else pc_test.HANDED_OVER * 2 + 1):
        said = (f"qemu ended with status {status}" if status is not None else
                f"qemu still running after {pc_test.HANDOVER_SECONDS} s")
        raise AssertionError(f"no hand-over to the next boot device ({said}); screen:\n"
                             + harness.show(pc.seen()))
    failed = pc.term and pc_test.said_a_boot_failed(pc)
    if failed:
        raise AssertionError(f"the firmware said a boot failed: {failed}")
    error = pc.term and not pc.machine and pc_test.handed_over_report(pc)
    if error:
        raise AssertionError(f"the hand-over: {error}")


def booted(test, way, uefi, arguments, ends, seconds=pc_test.WAIT_SECONDS, network=False,
           system=None, nothing=False, **how):
    pc = Machine(way, uefi, arguments, **how)
    offered = True
    try:
        session(pc, ends, seconds, system, nothing)
        failed = pc.written()
    except AssertionError as error:
        failed = error
        if network:
            with open(pc.serial, "rb") as f:
                offered = pc_test.offers_network_boot(f.read())
    finally:
        pc.close()
    if not offered:
        test.skipTest(f"{way}: this OVMF makes no network boot option for the NIC,"
                      " even with a random number generator")
    if failed:
        test.fail(f"{way}: {failed}")


def system_before_the_cd(pc):
    """The same PC booted from its disk, the CD in its drive."""
    return [*pc_test.system_alone(pc), "-drive",
            f"if=none,id=cd,media=cdrom,readonly=on,format=raw,file={CD}",
            "-device", "ide-cd,drive=cd,bootindex=1"]


class Cd(unittest.TestCase):
    def test_seabios_boots_the_bios_program_by_floppy_emulation_and_it_hands_over(self):
        with tempfile.TemporaryDirectory() as folder:
            system = os.path.join(folder, "system.img")
            with open(system, "wb") as f:
                f.write(pc_test.SYSTEM_SECTOR.ljust(usb_image.FLOPPY_BYTES, b"\0"))
            booted(self, "the CD by SeaBIOS, a system behind", False,
                   cd_drive() + pc_test.disk("system", system, 1), ends=True,
                   system=system_before_the_cd)
            booted(self, "the CD by SeaBIOS, no system behind", False, cd_drive(), ends=True,
                   nothing=True)

    def test_ovmf_boots_the_efi_image_and_it_hands_over(self):
        with tempfile.TemporaryDirectory() as folder:
            booted(self, "the CD by OVMF", True,
                   cd_drive("ide.0") + next_disk(folder), ends=True)

    def test_aavmf_boots_the_efi_image_on_arm64_and_it_hands_over(self):
        with tempfile.TemporaryDirectory() as folder:
            booted(self, "uefi-arm64", True, arm_devices(folder), ends=True)


class Stick(unittest.TestCase):
    def test_seabios_boots_the_bios_program_from_the_first_sectors_and_it_hands_over(self):
        with tempfile.TemporaryDirectory() as folder:
            booted(self, "the CD image as a stick by SeaBIOS", False,
                   stick(CD) + next_disk(folder), ends=True)

    def test_ovmf_boots_the_efi_partition_and_it_hands_over(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(CD, "rb") as f:
                image = bytearray(f.read())
            # The boot record, the volume descriptor after the first.
            record = slice(17 * 2048, 18 * 2048)
            if image[record][:6] != b"\0CD001":
                self.fail(f"no boot record at 17 * 2048: {bytes(image[record][:16])}")
            image[record] = bytes(2048)
            path = os.path.join(folder, "stick.img")
            with open(path, "wb") as f:
                f.write(image)
            booted(self, "the CD image as a stick by OVMF, no El Torito", True,
                   stick(path) + next_disk(folder), ends=True)


def tftp_folder(folder):
    """A TFTP server's folder holding BOOTX64.EFI, readable by all, as
    dnsmasq reads it once it has given up root."""
    tftp = os.path.join(folder, "tftp")
    os.makedirs(tftp)
    shutil.copyfile(EFI, os.path.join(tftp, "BOOTX64.EFI"))
    for path, mode in ((folder, 0o755), (tftp, 0o755), (os.path.join(tftp, "BOOTX64.EFI"), 0o644)):
        os.chmod(path, mode)
    return tftp


def readme_dnsmasq():
    """The README's dnsmasq configuration: the block that sets dhcp-range,
    as indented in its list."""
    with open(README, encoding="utf-8") as f:
        blocks = re.findall(r"^( *)```\n(.*?)\n\1```$", f.read(), re.S | re.M)
    found = [re.sub(rf"(?m)^{indent}", "", block) for indent, block in blocks
             if re.search(r"^ *dhcp-range=", block, re.M)]
    if len(found) != 1:
        raise AssertionError(f"{len(found)} blocks of the README set dhcp-range, not 1")
    return found[0]


def for_this_network(conf, network, tftp):
    """The configuration as a person would set it for a network and a TFTP
    folder: the README's own network and folder replaced, and nothing else."""
    lines = conf.split("\n")
    ranges = [n for n, line in enumerate(lines) if line.startswith("dhcp-range=")]
    roots = [n for n, line in enumerate(lines) if line.startswith("tftp-root=")]
    if len(ranges) != 1 or len(roots) != 1:
        raise AssertionError(f"not one dhcp-range and one tftp-root:\n{conf}")
    proxy = re.fullmatch(r"dhcp-range=[0-9.]+,proxy", lines[ranges[0]])
    if not proxy:
        raise AssertionError(f"not a proxy-DHCP range: {lines[ranges[0]]}")
    lines[ranges[0]] = f"dhcp-range={network},proxy"
    lines[roots[0]] = f"tftp-root={tftp}"
    return "\n".join(lines) + "\n"


class Namespace:
    """A network namespace of the test's own, held by a process that ends
    when its input closes; with it go the devices made in it."""

    def __init__(self):
        self.holder = subprocess.Popen(["unshare", "--net", "--", "sh", "-c", "read x"],
                                       stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL, start_new_session=True)
        mine = os.readlink("/proc/self/ns/net")

        def entered():
            try:
                return os.readlink(f"/proc/{self.holder.pid}/ns/net") != mine
            except OSError:
                return False
        harness.wait_for(entered, "a network namespace", 30,
                         running=lambda: self.holder.poll() is None,
                         seen=lambda: "the namespace's holder has ended")

    def enter(self):
        return ["nsenter", f"--net=/proc/{self.holder.pid}/ns/net", "--"]

    def run(self, script):
        done = subprocess.run([*self.enter(), "sh", "-ec", script], capture_output=True,
                              text=True, timeout=60)
        if done.returncode:
            raise AssertionError(f"{script}\nfailed: {done.stderr}")

    def close(self):
        self.holder.stdin.close()
        self.holder.wait()


def text(path):
    with open(path, errors="replace") as f:
        return f.read()


def no_room():
    """Why the room's network cannot be made here, or None."""
    if os.geteuid() != 0:
        return "a tap device and network namespaces need root"
    if not os.path.exists("/dev/net/tun"):
        return "no /dev/net/tun: no tap devices here"
    for tool, package in (("unshare", "util-linux"), ("nsenter", "util-linux"),
                          ("ip", "iproute2")):
        if not shutil.which(tool):
            return f"no {tool}: install {package}"
    tried = subprocess.run(["unshare", "--net", "--", "true"], capture_output=True, text=True)
    if tried.returncode:
        return f"no network namespace here: {tried.stderr.strip()}"
    return None


class Network(unittest.TestCase):
    def test_ovmf_loads_bootx64_efi_from_qemus_own_tftp(self):
        with tempfile.TemporaryDirectory() as folder:
            tftp = tftp_folder(folder)
            booted(self, "the network by OVMF from qemu's TFTP", True,
                   nic(["-netdev", f"user,id=n,tftp={tftp},bootfile=BOOTX64.EFI"]),
                   ends=False, seconds=NETWORK_SECONDS, network=True)

    def test_the_readmes_dnsmasq_serves_a_room_of_four_firmwares_at_once(self):
        why = no_room()
        if why:
            self.skipTest(why)
        dnsmasq = shutil.which("dnsmasq") or shutil.which("dnsmasq", path="/usr/sbin:/sbin")
        self.assertTrue(dnsmasq, "no dnsmasq: install dnsmasq-base")
        folder = tempfile.mkdtemp(prefix="prankshell-room-")
        os.chmod(folder, 0o755)
        readme = readme_dnsmasq()
        tftp = room_tftp_folder(folder, readme)
        conf = os.path.join(folder, "proxy.conf")
        with open(conf, "w") as f:
            f.write(for_this_network(readme, NETWORK, tftp))
        machines = room_machines(folder)
        servers, keepers, spaces, logs = [], [], [], {}
        try:
            pc, room = Namespace(), Namespace()
            spaces += [pc, room]
            pc.run("ip link set lo up\n"
                   "ip link add br0 type bridge\n"
                   f"ip addr add {PROXY}/24 dev br0\n"
                   "ip link set br0 up\n"
                   + "".join(f"ip tuntap add dev tap{n} mode tap\n"
                             f"ip link set tap{n} master br0 up\n" for n in range(len(machines)))
                   + f"ip link add v1 type veth peer name v0 netns {room.holder.pid}\n"
                   "ip link set v1 master br0 up\n")
            room.run("ip link set lo up\n"
                     f"ip addr add {ROOM_SERVER}/24 dev v0\n"
                     "ip link set v0 up\n")
            # Both in the foreground, logging to standard error, with no pid
            # file; the proxy's leases, had it any, and the room's, in the
            # test's folder.
            common = ["--keep-in-foreground", "--log-facility=-", "--log-dhcp", "--pid-file="]
            for name, space, arguments in (
                    ("room", room, ["-C", "/dev/null", "--port=0",
                                    f"--dhcp-range={ROOM_RANGE}"]),
                    ("proxy", pc, ["-C", conf])):
                logs[name] = os.path.join(folder, f"{name}.log")
                with open(logs[name], "w") as log:
                    servers.append(subprocess.Popen(
                        [*space.enter(), dnsmasq, *arguments, *common,
                         f"--dhcp-leasefile={os.path.join(folder, name + '.leases')}"],
                        stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                        start_new_session=True))
                # Ended by a keeper, as qemu is, however the test ends.
                keeper, told = dosbox_run.start_keeper(folder)
                told.write(f"{servers[-1].pid}\n")
                told.flush()
                keepers.append((keeper, told))
            for server, (name, log) in zip(servers, logs.items()):
                harness.wait_for(lambda: "started, version" in text(log),
                                 f"dnsmasq for the {name} started", 30,
                                 running=lambda: server.poll() is None, seen=lambda: text(log))
            with concurrent.futures.ThreadPoolExecutor(len(machines)) as pool:
                runs = [pool.submit(twice, *machine, pc.enter()) for machine in machines]
                results = [run.result() for run in runs]
            said = "".join(f"\n{name}'s dnsmasq said:\n" + text(log)[-3000:]
                           for name, log in logs.items())
        finally:
            for server in servers:
                if server.poll() is None:
                    os.killpg(server.pid, signal.SIGKILL)
                server.wait()
            for keeper, told in keepers:
                told.write("done\n")
                told.close()
                keeper.wait()
            for space in spaces:
                space.close()
            shutil.rmtree(folder, ignore_errors=True)
        for (way, *_), (failed, offered, seconds) in zip(machines, results):
            print(f"{way:12} " + (f"both boots {seconds:6.1f} s" if not failed else "failed"),
                  file=sys.stderr)
        unoffered = [way for (way, *_), (failed, offered, _) in zip(machines, results)
                     if failed and not offered]
        failures = [failed for failed, offered, _ in results if failed and offered]
        if failures:
            self.fail("\n\n".join(failures) + said)
        if unoffered:
            self.skipTest(f"{', '.join(unoffered)}: this firmware makes no network boot option"
                          " for the NIC, even with a random number generator")


# The room's machines: each one's way (pc_test's machine's, or a name of
# this test's own for its SeaBIOS and OVMF PCs) and whether it boots by
# UEFI.
ROOM = (("seabios-ipxe", False), ("ovmf", True), ("uefi-ia32", True), ("uefi-arm64", True))
# Each README pxe-service's client type, and the image trees' file it
# must name.
ROOM_FILES = {"x86PC": "bios/prankshell-bios-pxe.bin", "x86-64_EFI": "uefi/BOOTX64.EFI",
              "BC_EFI": "uefi/BOOTX64.EFI", "IA32_EFI": "uefi-ia32/BOOTIA32.EFI",
              "ARM64_EFI": "uefi-arm64/BOOTAA64.EFI"}


def room_tftp_folder(folder, conf):
    """The room's TFTP folder, readable by all: each file the README's
    pxe-service lines name, by the name it gives, from the image trees."""
    tftp = os.path.join(folder, "tftp")
    os.makedirs(tftp, mode=0o755)
    services = re.findall(r'^pxe-service=([^,\n]+),"[^"\n]*",([^,\s]+)$', conf, re.M)
    types = sorted(kind for kind, _ in services)
    if types != sorted(ROOM_FILES):
        raise AssertionError(f"the README's pxe-service lines are for {types},"
                             f" not {sorted(ROOM_FILES)}")
    for kind, name in services:
        path = os.path.join(tftp, name)
        shutil.copyfile(os.path.join(TREES, ROOM_FILES[kind]), path)
        os.chmod(path, 0o644)
    os.chmod(tftp, 0o755)
    return tftp


def room_machines(folder):
    """ROOM's machines, each on a tap of its own (tap0, tap1...) with a
    MAC of its own, its next disk in a folder of its own: (way, uefi,
    qemu's arguments, that folder), where the firmware's variables are
    kept too. The SeaBIOS PC's e1000 boots by its iPXE ROM."""
    made = []
    for number, (way, uefi) in enumerate(ROOM):
        own = os.path.join(folder, way)
        os.makedirs(own)
        netdev = ["-netdev", f"tap,id=n,ifname=tap{number},script=no,downscript=no"]
        mac = f"52:54:00:12:35:{number:02x}"
        machine = pc_test.MACHINES.get(way)
        if not uefi:
            arguments = [*netdev, "-device", f"e1000,netdev=n,mac={mac},bootindex=0",
                         *next_disk(own)]
        elif machine:
            path = pc_test.efi_disk(os.path.join(own, "next.img"), machine.file,
                                    pc_test.handover_efi(machine.arch))
            arguments = [*nic(netdev, mac, machine.arch),
                         *pc_test.disk("next", path, 1, **(machine.disk_options or {}))]
        else:
            arguments = [*nic(netdev, mac), *next_disk(own)]
        made.append((way, uefi, arguments, own))
    return made


def twice(way, uefi, arguments, nvram, wrap):
    """One of the room's machines, booted from the network through wrap:
    a session that ends with EXIT and the hand-over, then, its firmware's
    variables kept in nvram, a second boot to the first prompt. Returns why
    it failed, or None; whether the firmware had a network boot option; and
    the seconds both boots took, which decide nothing."""
    started = time.monotonic()
    for boot in ("first", "second"):
        pc = Machine(way, uefi, arguments, wrap=wrap, nvram=nvram)
        try:
            if boot == "first":
                session(pc, True, ROOM_SECONDS)
            else:
                pc.wait_rows(lambda r: r[1] == P, "the first prompt", ROOM_SECONDS)
        except AssertionError as error:
            offered = True
            if uefi:
                with open(pc.serial, "rb") as f:
                    offered = pc_test.offers_network_boot(f.read())
            return f"{way}, its {boot} boot: {error}", offered, None
        finally:
            pc.close()
    return None, True, time.monotonic() - started


if __name__ == "__main__":
    NATIVE, CD, TREES = map(os.path.abspath, harness.command_line(
        "NATIVE-PRANKSHELL CD.iso IMAGE-TREES", 3))
    EFI = os.path.join(TREES, "uefi", "BOOTX64.EFI")
    unittest.main(verbosity=2)
