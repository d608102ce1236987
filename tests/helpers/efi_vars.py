"""The UEFI firmware's variables as OVMF and AAVMF keep them in their
variable file (the flash qemu gives them): read, and added to before a
boot, for the tests of what the program does with the boot options.

The file is a firmware volume holding a variable store: its header, then
each variable at a 4-byte boundary, a header of its own (authenticated or
not, as the store's GUID says), its UTF-16 name, its data. A variable
replaced or deleted stays, its state marked; unused space is FFh bytes."""
import struct
import uuid

GLOBAL = uuid.UUID("8be4df61-93ca-11d2-aa0d-00e098032b8c")
AUTHENTICATED = uuid.UUID("aaf32c78-947b-439a-a180-2e144ec37792")
START, ADDED = 0x55AA, 0x3F
NON_VOLATILE_BOOT_RUNTIME = 7
ACTIVE = 1


def _store(data):
    if data[40:44] != b"_FVH":
        raise AssertionError("not a firmware volume: no _FVH")
    at = struct.unpack_from("<H", data, 48)[0]
    authenticated = uuid.UUID(bytes_le=bytes(data[at:at + 16])) == AUTHENTICATED
    size = struct.unpack_from("<I", data, at + 16)[0]
    return at + 28, at + size, authenticated


def _headers(data):
    """(offset, state, name, vendor, data's offset, data's size) of each
    variable in the store, and the offset past the last."""
    at, end, authenticated = _store(data)
    found = []
    header = 60 if authenticated else 32
    while at + header <= end and struct.unpack_from("<H", data, at)[0] == START:
        state = data[at + 2]
        name_size, data_size = struct.unpack_from("<II", data, at + header - 24)
        vendor = uuid.UUID(bytes_le=bytes(data[at + header - 16:at + header]))
        name = bytes(data[at + header:at + header + name_size]).decode("utf-16-le").rstrip("\0")
        found.append((at, state, name, vendor, at + header + name_size, data_size))
        at = (at + header + name_size + data_size + 3) & ~3
    return found, at, authenticated


def variables(path):
    """{name: data} of the live variables of the global vendor's (the boot
    manager's)."""
    with open(path, "rb") as f:
        data = f.read()
    found, _, _ = _headers(data)
    return {name: data[start:start + size] for _, state, name, vendor, start, size in found
            if state == ADDED and vendor == GLOBAL}


def add(path, named):
    """Writes each of {name: data} as a live variable of the boot manager's,
    non-volatile, any of that name before marked deleted."""
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        found, at, authenticated = _headers(data)
        for offset, state, name, vendor, _, _ in found:
            if name in named and vendor == GLOBAL and state == ADDED:
                data[offset + 2] = state & 0xFD
        for name, value in named.items():
            encoded = (name + "\0").encode("utf-16-le")
            fields = struct.pack("<HBBI", START, ADDED, 0, NON_VOLATILE_BOOT_RUNTIME)
            if authenticated:
                # Monotonic count, time stamp, public key's index: none.
                fields += bytes(8 + 16 + 4)
            fields += struct.pack("<II", len(encoded), len(value)) + GLOBAL.bytes_le
            record = fields + encoded + value
            data[at:at + len(record)] = record
            at = (at + len(record) + 3) & ~3
        if at > _store(data)[1]:
            raise AssertionError(f"{path}: the variables do not fit its store")
        f.seek(0)
        f.write(data)


def boot_options(path):
    """{number: (attributes, description, device path)} of each Boot####."""
    options = {}
    for name, data in variables(path).items():
        if len(name) == 8 and name.startswith("Boot") \
                and all(c in "0123456789ABCDEF" for c in name[4:]):
            attributes, length = struct.unpack_from("<IH", data)
            end = next(n for n in range(6, len(data), 2) if data[n:n + 2] == b"\0\0")
            options[int(name[4:], 16)] = (attributes, data[6:end].decode("utf-16-le"),
                                          data[end + 2:end + 2 + length])
    return options


def option(description, path, attributes=ACTIVE, optional=b""):
    """A Boot####'s bytes."""
    return (struct.pack("<IH", attributes, len(path)) + (description + "\0").encode("utf-16-le")
            + path + optional)


def node(kind, sub, data=b""):
    return struct.pack("<BBH", kind, sub, 4 + len(data)) + data


END = node(0x7F, 0xFF)


def q35_sata(port):
    """The path of a disk on q35's AHCI controller (00:1F.2), at port."""
    return (node(2, 1, struct.pack("<II", 0x0A0341D0, 0)) + node(1, 1, bytes([2, 0x1F]))
            + node(3, 0x12, struct.pack("<HHH", port, 0xFFFF, 0)))

