#!/usr/bin/env python3
"""report.py BUILD_DIR: the size of each deliverable of a release build against its
target; for QLNEngineUI.exe the code and the pictures apart; for the two programs what
each linked library contributes, from the linker map beside the program.

Sizes are in KB of 1024 bytes. "Pictures" are the RCDATA resources (the popup's JPEGs in
all their languages); "code" is everything else in the file. A library's contribution is
the size of its input sections in the loaded sections of the image (before the file
alignment of each section, so the column sums a little below the file size)."""
import collections
import os
import re
import struct
import sys

KB = 1024
# name, path in the build tree, target in KB, and for the engine the split targets
DELIVERABLES = [
    ("QLNEngineUI.exe", "engine/QLNEngineUI.exe", 470),
    ("QuillonTC.exe", "terms/QuillonTC.exe", 200),
    ("SleepWakeSmm.efi", "firmware/SleepWakeSmm.efi", 8),
]
ENGINE_CODE_TARGET, ENGINE_PICTURES_TARGET = 330, 140
RT_RCDATA = 10
LOADED = re.compile(r"^\.(text|data|rdata|pdata|xdata|tls|CRT|idata|rsrc|reloc)\b")


def kb(n):
    return f"{n / KB:7.1f}"


def verdict(size, target_kb):
    return "ok" if size <= target_kb * KB else f"MISSED by {(size - target_kb * KB) / KB:.1f} KB"


class PeImage:
    def __init__(self, path):
        self.data = open(path, "rb").read()
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        sections, optional_size = struct.unpack_from("<H12xH", self.data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", self.data, optional)[0]
        directories = optional + (112 if magic == 0x20B else 96)
        self.resource_rva = struct.unpack_from("<I", self.data, directories + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, rva, raw_size, raw_at = struct.unpack_from("<8sIIII", self.data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode(), vsize, rva, raw_size, raw_at))

    def offset(self, rva):
        for _, vsize, start, raw_size, raw_at in self.sections:
            if start <= rva < start + max(vsize, raw_size):
                return raw_at + rva - start
        raise ValueError(f"RVA {rva:#x} outside every section")

    def resource_sizes(self):
        """{resource type: total bytes of its data}, over every name and language."""
        totals = collections.Counter()
        if not self.resource_rva:
            return totals
        base = self.offset(self.resource_rva)

        def walk(at, depth, rtype):
            named, ids = struct.unpack_from("<12xHH", self.data, base + at)
            for i in range(named + ids):
                ident, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
                kind = rtype if depth else ident
                if target & 0x80000000:
                    walk(target & 0x7FFFFFFF, depth + 1, kind)
                else:
                    totals[kind] += struct.unpack_from("<4xI", self.data, base + target)[0]

        walk(0, 0, None)
        return totals


def library_of(source):
    source = source.strip()
    archive = re.match(r"(.*?\.a)\(", source)
    if archive:
        return os.path.basename(archive.group(1))
    if source.endswith(".res"):
        return "resources (" + os.path.basename(source)[:-4] + ")"
    if "/CMakeFiles/" in source:
        return "program objects (" + source.split("/CMakeFiles/")[1].split(".dir/")[0] + ")"
    return os.path.basename(source)


def contributions(map_path):
    """{library: bytes} over the input sections of loaded output sections."""
    totals = collections.Counter()
    in_memory_map = False
    counting = False
    pending = None
    for line in open(map_path, encoding="utf-8", errors="replace"):
        if line.startswith("Linker script and memory map"):
            in_memory_map = True
            continue
        if not in_memory_map:
            continue
        if line and not line[0].isspace():
            counting = bool(LOADED.match(line))  # an output section begins
            pending = None
            continue
        if not counting:
            continue
        m = re.match(r"^ (\S+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m:
            totals[library_of(m.group(3))] += int(m.group(2), 16)
            pending = None
            continue
        m = re.match(r"^ (\.\S+)\s*$", line)  # a long input section name; its figures follow
        if m:
            pending = m.group(1)
            continue
        m = re.match(r"^\s+0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m and pending:
            totals[library_of(m.group(2))] += int(m.group(1), 16)
        pending = None
    return totals


def main(build_dir):
    missing = 0
    print(f"{'deliverable':<34}{'KB':>7}  {'target':>7}  result")
    details = []
    for name, relative, target in DELIVERABLES:
        path = os.path.join(build_dir, relative)
        if not os.path.exists(path):
            print(f"{name:<34}{'-':>7}  {target:7.0f}  not built ({relative} missing)")
            missing += 1
            continue
        size = os.path.getsize(path)
        print(f"{name:<34}{kb(size)}  {target:7.0f}  {verdict(size, target)}")
        if name == "QLNEngineUI.exe":
            pictures = PeImage(path).resource_sizes()[RT_RCDATA]
            code = size - pictures
            print(f"{'  code (all but the pictures)':<34}{kb(code)}  {ENGINE_CODE_TARGET:7.0f}  "
                  f"{verdict(code, ENGINE_CODE_TARGET)}")
            print(f"{'  pictures (RCDATA, 9 languages)':<34}{kb(pictures)}  {ENGINE_PICTURES_TARGET:7.0f}  "
                  f"{verdict(pictures, ENGINE_PICTURES_TARGET)}")
        if os.path.exists(path + ".map"):
            details.append((name, path))
    for name, path in details:
        print(f"\n{name}: sections")
        for section, vsize, _, raw_size, _ in PeImage(path).sections:
            print(f"  {section:<10} {kb(raw_size)} KB in the file ({vsize} bytes used)")
        print(f"{name}: what each library contributes (from {os.path.basename(path)}.map)")
        totals = contributions(path + ".map")
        for library, size in totals.most_common():
            if size >= 256:
                print(f"  {library:<44}{kb(size)} KB")
        small = sum(s for s in totals.values() if s < 256)
        print(f"  {'(others, each under 0.25 KB)':<44}{kb(small)} KB")
        print(f"  {'sum':<44}{kb(sum(totals.values()))} KB")
    return 1 if missing else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
