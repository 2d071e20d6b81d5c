#!/usr/bin/env python3
"""Writes zip archives for the tests, including kinds no ordinary zip tool makes.

  zip-fixtures.py fixtures OUTDIR
      every fixed archive, each named after what it shows
  zip-fixtures.py pack OUT.zip [--corrupt NAME] [--stored] NAME=SOURCE...
      a pack from files on disk; --corrupt damages that entry's deflate data
  zip-fixtures.py bench OUT.zip --files N --total BYTES [--per-folder K]
      benchmark archive: N deflated entries of compressible data in folders of at most K
"""
import os
import random
import struct
import sys
import zlib

DOS_HOST, UNIX_HOST, NTFS_HOST = 0, 3, 11

# 2024-03-05 09:07:02 as DOS date and time.
DOS_DATE = ((2024 - 1980) << 9) | (3 << 5) | 5
DOS_TIME = (9 << 11) | (7 << 5) | (2 // 2)


def crc_table():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    return table


CRC_TABLE = crc_table()


class PkwareCipher:
    """Traditional PKWARE encryption of the zip application note."""

    def __init__(self, password=b""):
        self.keys = [0x12345678, 0x23456789, 0x34567890]
        for b in password:
            self.update(b)

    def _crc(self, crc, b):
        return CRC_TABLE[(crc ^ b) & 0xFF] ^ (crc >> 8)

    def update(self, b):
        k = self.keys
        k[0] = self._crc(k[0], b)
        k[1] = ((k[1] + (k[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k[2] = self._crc(k[2], (k[1] >> 24) & 0xFF)

    def encrypt(self, data):
        out = bytearray()
        for p in data:
            t = (self.keys[2] | 2) & 0xFFFF
            out.append(p ^ (((t * (t ^ 1)) >> 8) & 0xFF))
            self.update(p)
        return bytes(out)


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def ut_block(flags, *times):
    body = bytes([flags]) + b"".join(struct.pack("<i", t) for t in times)
    return struct.pack("<HH", 0x5455, len(body)) + body


def extra_block(block_id, body):
    return struct.pack("<HH", block_id, len(body)) + body


class Entry:
    def __init__(self, name, data=b"", method=8, host=DOS_HOST, external=0x20, date=DOS_DATE, time=DOS_TIME,
                 local_extra=b"", flags=0, encrypt=None, local_crc=None, local_extra_length=None, corrupt=False,
                 crc=None, zip64_size=None):
        self.name = name.encode("utf-8") if isinstance(name, str) else name
        self.data = data
        self.method = method
        self.host = host
        self.external = external
        self.date = date
        self.time = time
        self.local_extra = local_extra
        self.flags = flags | (0x01 if encrypt else 0) | (0x800 if any(b > 0x7F for b in self.name) else 0)
        self.encrypt = encrypt  # None, "good" or "bad" check byte
        self.local_crc = local_crc  # a local header that disagrees with the central record
        self.local_extra_length = local_extra_length  # claims more extra field than there is
        self.corrupt = corrupt
        self.crc = crc  # a recorded CRC-32 other than the data's
        self.zip64_size = zip64_size  # both sizes claimed in a ZIP64 extra field instead of the real ones


def build(entries, prefix=b""):
    body = bytearray()
    central = bytearray()
    for e in entries:
        crc = e.crc if e.crc is not None else zlib.crc32(e.data) & 0xFFFFFFFF
        payload = deflate(e.data) if e.method == 8 else e.data
        if e.corrupt:
            # Keep the first block's header, damage what follows: inflation fails midway.
            payload = payload[:8] + bytes(b ^ 0x5A for b in payload[8:40]) + payload[40:]
        if e.encrypt:
            check = (crc >> 24) & 0xFF
            if e.flags & 0x08:
                check = (e.time >> 8) & 0xFF
            if e.encrypt == "bad":
                check ^= 0xFF
            header = bytes(random.Random(len(e.name)).randrange(256) for _ in range(11)) + bytes([check])
            payload = PkwareCipher().encrypt(header + payload)
        offset = len(body)
        local_extra = e.local_extra
        central_extra = b""
        sizes = (len(payload), len(e.data))
        if e.zip64_size is not None:
            zip64 = extra_block(0x0001, struct.pack("<QQ", e.zip64_size, e.zip64_size))
            local_extra += zip64
            central_extra = zip64
            sizes = (0xFFFFFFFF, 0xFFFFFFFF)
        local_extra_len = e.local_extra_length if e.local_extra_length is not None else len(local_extra)
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45 if central_extra else 20, e.flags, e.method, e.time,
                            e.date, e.local_crc if e.local_crc is not None else crc, sizes[0], sizes[1],
                            len(e.name), local_extra_len)
        body += e.name + local_extra + payload
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (e.host << 8) | 20, 45 if central_extra else 20,
                               e.flags, e.method, e.time, e.date, crc, sizes[0], sizes[1], len(e.name),
                               len(central_extra), 0, 0, 0, e.external, offset)
        central += e.name + central_extra
    eocd = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(body), 0)
    return prefix + bytes(body) + bytes(central) + eocd


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def text(name):
    return ("content of " + name + "\n").encode()


def fixtures(out):
    os.makedirs(out, exist_ok=True)
    big = bytes(random.Random(7).randrange(256) for _ in range(70000)) + b"tail" * 10000

    write(os.path.join(out, "deflated.bin"), big)  # what basic.zip's deflated entry must yield
    write(os.path.join(out, "empty.zip"), build([]))
    write(os.path.join(out, "not-a-zip.zip"), b"PK this is not an archive\n" * 10)
    write(os.path.join(out, "basic.zip"), build([
        Entry("stored.txt", text("stored.txt"), method=0),
        Entry("deflated.bin", big),
        Entry("zero.txt", b"", local_extra=ut_block(0x07, 1600000000, 1600000100, 1600000200)),
    ]))
    write(os.path.join(out, "tree.zip"), build([
        Entry("a/b/c.txt", text("a/b/c.txt")),
        Entry("sub/", b"", method=0, external=0x10),
        Entry("deep\\x\\y\\", b"", method=0, external=0x10),
    ]))
    write(os.path.join(out, "attributes.zip"), build([
        Entry("unix-0444.txt", b"r", host=UNIX_HOST, external=0o100444 << 16),
        Entry("unix-0644.txt", b"w", host=UNIX_HOST, external=0o100644 << 16),
        Entry("unix-0755/", b"", method=0, host=UNIX_HOST, external=0o040755 << 16),
        Entry("dos-readonly.txt", b"r", host=DOS_HOST, external=0x01),
        Entry("dos-hidden-system.txt", b"h", host=DOS_HOST, external=0x06 | 0x20),
        Entry("dos-dir/", b"", method=0, host=DOS_HOST, external=0x10),
        Entry("dos-plain.txt", b"p", host=DOS_HOST, external=0x00),
        Entry("ntfs-archive.txt", b"n", host=NTFS_HOST, external=0x21),
    ]))
    foreign = bytearray(300)
    # A scanner that skipped only the low byte of the size (44 bytes) would land on this.
    foreign[40:49] = ut_block(0x01, 1000000000)
    write(os.path.join(out, "times.zip"), build([
        Entry("dos-only.txt", b"d"),
        Entry("ut-mod-access.txt", b"u", local_extra=ut_block(0x03, 1700000000, 1700000500)),
        Entry("foreign-then-ut.txt", b"f", local_extra=extra_block(0xCAFE, bytes(foreign)) +
              ut_block(0x01, 1650000000)),
        # Flags promise two times, the block holds one: the access time stays the DOS time.
        Entry("ut-short.txt", b"s", local_extra=struct.pack("<HH", 0x5455, 5) + bytes([0x03]) +
              struct.pack("<i", 1710000000)),
        Entry("invalid-date.txt", b"i", date=0, time=0),
    ]))
    write(os.path.join(out, "prefixed.zip"), build([
        Entry("inner.txt", text("inner.txt")),
        Entry("second.txt", text("second.txt"), method=0),
    ], prefix=b"MZ" + bytes(4094)))
    write(os.path.join(out, "local-header-mismatch.zip"), build([Entry("x.txt", b"x" * 100, local_crc=0x12345678)]))
    write(os.path.join(out, "unsupported-method.zip"), build([Entry("lzma.bin", b"l" * 100, method=14)]))
    write(os.path.join(out, "extra-beyond-end.zip"), build([Entry("x.txt", b"x", local_extra_length=0xFFFF)]))
    write(os.path.join(out, "corrupt-deflate.zip"), build([Entry("broken.bin", big, corrupt=True)]))
    write(os.path.join(out, "crc-mismatch.zip"), build([Entry("crc.txt", b"right data", crc=0xDEADBEEF)]))
    write(os.path.join(out, "encrypted.zip"), build([
        Entry("good-check.txt", text("good-check.txt"), encrypt="good"),
        Entry("bad-check.txt", text("bad-check.txt"), encrypt="bad"),
        Entry("good-check-stored.txt", text("good-check-stored.txt"), method=0, encrypt="good"),
        Entry("good-check-descriptor.txt", text("good-check-descriptor.txt"), encrypt="good", flags=0x08),
    ]))
    write(os.path.join(out, "separator-without-directory.zip"), build([Entry("notadir/", b"", method=0,
                                                                             external=0x20)]))
    write(os.path.join(out, "damaged-among-good.zip"), build([
        Entry("first.txt", text("first.txt")),
        Entry("mismatch.txt", b"m" * 50, local_crc=1),
        Entry("method.bin", b"q" * 50, method=14),
        Entry("broken.bin", big, corrupt=True),
        Entry("bad-check.txt", b"b" * 50, encrypt="bad"),
        Entry("last.txt", text("last.txt")),
    ]))
    # The ZIP64 field claims 2^32 + 5 bytes over five bytes of data; cut to 32 bits that is 5.
    write(os.path.join(out, "zip64-over-4gb.zip"), build([Entry("huge.bin", b"hello", method=0,
                                                                zip64_size=(1 << 32) + 5)]))
    devices = ["NUL", "sub/nul.txt", "COM1.log", "aux", "con.", "Prn .txt", "CONOUT$", "conin$.x", "lpt9",
               "com0.tar.gz", "LPT\u00b9", "com\u00b3.txt", "prn/inside.txt", "nullish.txt", "com10", "lpt.txt"]
    write(os.path.join(out, "device-names.zip"), build([Entry(n, text(n)) for n in devices]))
    write(os.path.join(out, "many.zip"), build([Entry("f%04d.txt" % i, b"%d" % i, method=0) for i in range(300)]))
    hostile = ["../x1", "..\\x2", "a/..\\..\\x3", "a/../../x4", "C:\\x5", "C:x6", "/etc/x7",
               "\\\\server\\share\\x8", "\\\\?\\C:\\x9", "....//x10", "///x11", "\\\\\\x12", "x13:stream",
               "c:/../x14", "..", "../..", "a/../..", "../", "sub/../../../x15", "..\\..\\..\\x16",
               "./../x17", "D:/../../x18"]
    write(os.path.join(out, "hostile-names.zip"), build([Entry(n, text(n)) for n in hostile]))


def pack(args):
    out = args[0]
    corrupt = set()
    damaged = set()
    method = 8
    entries = []
    rest = args[1:]
    i = 0
    while i < len(rest):
        if rest[i] == "--corrupt":
            corrupt.add(rest[i + 1])
            i += 2
            continue
        if rest[i] == "--damage-record":
            damaged.add(rest[i + 1])
            i += 2
            continue
        if rest[i] == "--stored":
            method = 0
            i += 1
            continue
        name, source = rest[i].split("=", 1)
        with open(source, "rb") as f:
            entries.append(Entry(name, f.read(), method=method, corrupt=name in corrupt,
                                 local_crc=1 if name in damaged else None))
        i += 1
    write(out, build(entries))


def bench(args):
    out = args[0]
    opts = dict(zip(args[1::2], args[2::2]))
    files = int(opts["--files"])
    total = int(opts["--total"])
    per_folder = int(opts.get("--per-folder", "500"))
    size = total // files
    rng = random.Random(11)
    # Compressible but not trivial: words drawn from a small vocabulary, about 3:1.
    words = [bytes(rng.randrange(97, 123) for _ in range(rng.randrange(2, 9))) for _ in range(4096)]
    text = b" ".join(rng.choice(words) for _ in range(400000))
    block = 1 << 20
    text = (text * (2 * block // len(text) + 2))[: 2 * block]

    def pieces(i):
        # The data of entry i, in pieces of at most one block, different for each entry.
        left, at = size, (i * 7919) % block
        while left:
            n = min(left, block)
            yield text[at:at + n]
            left -= n

    with open(out, "wb") as f:
        central = bytearray()
        for i in range(files):
            name = ("d%03d/f%05d.dat" % (i // per_folder, i)).encode()
            crc = 0
            for piece in pieces(i):
                crc = zlib.crc32(piece, crc)
            offset = f.tell()
            f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, DOS_TIME, DOS_DATE, crc, 0, size,
                                len(name), 0) + name)
            compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
            compressed = 0
            for piece in pieces(i):
                data = compressor.compress(piece)
                compressed += len(data)
                f.write(data)
            data = compressor.flush()
            compressed += len(data)
            f.write(data)
            end = f.tell()
            f.seek(offset + 18)
            f.write(struct.pack("<I", compressed))
            f.seek(end)
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, DOS_TIME, DOS_DATE, crc,
                                   compressed, size, len(name), 0, 0, 0, 0, 0x20, offset) + name
        cd_offset = f.tell()
        f.write(central)
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, files, files, len(central), cd_offset, 0))


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    command, args = sys.argv[1], sys.argv[2:]
    if command == "fixtures":
        fixtures(args[0])
    elif command == "pack":
        pack(args)
    elif command == "bench":
        bench(args)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
