#!/usr/bin/env python3
"""check-efi-image.py IMAGE [--map MAPFILE] [--delete-on-failure]

Checks that IMAGE is a UEFI boot service driver the firmware will load as it is: PE32+
for x64, subsystem 11, relocatable (base relocations present and well formed, relocations
not stripped), no import descriptors (mingw ld always leaves an import directory, so the
descriptors are inspected, not the directory size), no section both writable and
executable, and a zero time stamp. With --map, the linker map must show no static
constructor input (.ctors, .init_array, .CRT$XC*): the firmware never runs them.
Exit status 0 when every check passes; each failure is printed on its own line."""
import argparse
import os
import re
import struct
import sys

IMAGE_FILE_MACHINE_AMD64 = 0x8664
IMAGE_FILE_RELOCS_STRIPPED = 0x0001
PE32_PLUS = 0x20B
SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER = 11
SCN_MEM_EXECUTE = 0x20000000
SCN_MEM_WRITE = 0x80000000
DIR_IMPORT = 1
DIR_BASERELOC = 5
REL_BASED_ABSOLUTE = 0
REL_BASED_DIR64 = 10


class Image:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        (self.machine, nsections, self.timestamp, _, _, opt_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        opt = pe + 24
        self.magic = struct.unpack_from("<H", data, opt)[0]
        if self.magic != PE32_PLUS:
            raise ValueError(f"optional header magic 0x{self.magic:X}, expected 0x20B (PE32+)")
        self.entry = struct.unpack_from("<I", data, opt + 16)[0]
        self.image_base = struct.unpack_from("<Q", data, opt + 24)[0]
        self.subsystem = struct.unpack_from("<H", data, opt + 68)[0]
        ndirs = struct.unpack_from("<I", data, opt + 108)[0]
        self.dirs = [struct.unpack_from("<II", data, opt + 112 + 8 * i) for i in range(ndirs)]
        self.sections = []
        for i in range(nsections):
            s = opt + opt_size + 40 * i
            name = data[s:s + 8].rstrip(b"\0").decode("ascii", "replace")
            vsize, va, rsize, raw = struct.unpack_from("<IIII", data, s + 8)
            flags = struct.unpack_from("<I", data, s + 36)[0]
            self.sections.append((name, va, vsize, raw, rsize, flags))

    def directory(self, index):
        return self.dirs[index] if index < len(self.dirs) else (0, 0)

    def offset(self, rva, length=1):
        for _, va, vsize, raw, rsize, _ in self.sections:
            extent = min(vsize, rsize) if vsize else rsize
            if va <= rva and rva + length <= va + extent:
                return raw + rva - va
        raise ValueError(f"RVA 0x{rva:X} is outside the file data of every section")


def check_relocations(img, problems):
    rva, size = img.directory(DIR_BASERELOC)
    if img.characteristics & IMAGE_FILE_RELOCS_STRIPPED:
        problems.append("relocations are stripped (IMAGE_FILE_RELOCS_STRIPPED set)")
    if rva == 0 or size == 0:
        problems.append("no base relocation directory")
        return
    start = img.offset(rva, size)
    pos, fixups = start, 0
    while pos < start + size:
        page, block = struct.unpack_from("<II", img.data, pos)
        if block < 8 or pos + block > start + size:
            problems.append(f"malformed base relocation block at 0x{pos - start:X}")
            return
        for i in range((block - 8) // 2):
            entry = struct.unpack_from("<H", img.data, pos + 8 + 2 * i)[0]
            kind = entry >> 12
            if kind == REL_BASED_DIR64:
                fixups += 1
            elif kind != REL_BASED_ABSOLUTE:
                problems.append(f"base relocation of type {kind} at page 0x{page:X}: x64 images use DIR64 only")
        pos += block
    if fixups == 0:
        problems.append("the base relocation directory holds no fixup")


def check_imports(img, problems):
    rva, size = img.directory(DIR_IMPORT)
    if rva == 0:
        return
    descriptor = struct.unpack_from("<IIIII", img.data, img.offset(rva, 20))
    if any(descriptor):
        name = img.offset(descriptor[3])
        dll = img.data[name:img.data.index(b"\0", name)].decode("ascii", "replace")
        problems.append(f"imports from {dll}: a firmware driver can import nothing")


def check_map(path, problems):
    # GNU ld wraps long input section names onto their own line; join them back first.
    lines = open(path, encoding="utf-8", errors="replace").read().splitlines()
    joined, pending = [], None
    for line in lines:
        if pending is not None:
            joined.append(pending + " " + line.strip())
            pending = None
        elif re.fullmatch(r"\s*\S+", line) and line.startswith(" ."):
            pending = line.strip()
        else:
            joined.append(line)
    pattern = re.compile(r"^\s*(\.ctors\S*|\.ctor|\.init_array\S*|\.CRT\$XC\S*)\s+0x[0-9a-fA-F]+\s+0x([0-9a-fA-F]+)\s+(\S+)")
    for line in joined:
        m = pattern.match(line)
        if m and int(m.group(2), 16) > 0:
            problems.append(f"static constructor input {m.group(1)} from {m.group(3)}: use constinit data")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("image")
    parser.add_argument("--map")
    parser.add_argument("--delete-on-failure", action="store_true")
    args = parser.parse_args()

    problems = []
    try:
        img = Image(open(args.image, "rb").read())
        if img.machine != IMAGE_FILE_MACHINE_AMD64:
            problems.append(f"machine 0x{img.machine:X}, expected 0x8664 (x64)")
        if img.subsystem != SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER:
            problems.append(f"subsystem {img.subsystem}, expected 11 (EFI boot service driver)")
        if img.image_base != 0:
            problems.append(f"image base 0x{img.image_base:X}, expected 0")
        if img.timestamp != 0:
            problems.append(f"time stamp 0x{img.timestamp:X}: two builds would differ")
        if img.entry == 0:
            problems.append("no entry point")
        for name, _, _, _, _, flags in img.sections:
            if flags & SCN_MEM_WRITE and flags & SCN_MEM_EXECUTE:
                problems.append(f"section {name} is both writable and executable")
        check_relocations(img, problems)
        check_imports(img, problems)
    except (ValueError, struct.error, OSError) as e:
        problems.append(str(e))
    if args.map:
        check_map(args.map, problems)

    for p in problems:
        print(f"{args.image}: {p}", file=sys.stderr)
    if problems:
        if args.delete_on_failure and os.path.exists(args.image):
            os.remove(args.image)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
