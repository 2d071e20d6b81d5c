#!/usr/bin/env python3
"""check-pe-imports.py DIR: every .exe below DIR is an x64 PE that imports no mingw
runtime DLL (libstdc++, libgcc, libwinpthread) and no zlib1.dll, so it starts on a bare
Windows (Wine has a zlib1.dll of its own, which hides the missing one in every test)."""
import os
import pathlib
import struct
import sys

FORBIDDEN = ("libstdc++", "libgcc", "libwinpthread", "libssp", "libgomp", "zlib1")


def imports(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    machine, nsections = struct.unpack_from("<HH", data, pe + 4)
    opt_size = struct.unpack_from("<H", data, pe + 20)[0]
    opt = pe + 24
    if machine != 0x8664 or struct.unpack_from("<H", data, opt)[0] != 0x20B:
        raise ValueError("not PE32+ x64")
    import_rva = struct.unpack_from("<I", data, opt + 112 + 8)[0]
    sections = []
    for i in range(nsections):
        s = opt + opt_size + 40 * i
        vsize, va, rsize, raw = struct.unpack_from("<IIII", data, s + 8)
        sections.append((va, max(vsize, rsize), raw))

    def offset(rva):
        for va, size, raw in sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError("RVA outside sections")

    names = []
    if import_rva:
        d = offset(import_rva)
        while True:
            fields = struct.unpack_from("<IIIII", data, d)
            if not any(fields):
                break
            n = offset(fields[3])
            names.append(data[n:data.index(b"\0", n)].decode("ascii").lower())
            d += 20
    return names


def main():
    bad = 0
    # Other tests create and remove folders in the build tree while this runs, so a
    # folder or file that vanishes during the walk is skipped, not an error.
    exes = sorted(pathlib.Path(root, name)
                  for root, dirs, files in os.walk(sys.argv[1])
                  if "CMakeFiles" not in pathlib.Path(root).parts
                  for name in files if name.endswith(".exe"))
    checked = 0
    for exe in exes:
        try:
            data = exe.read_bytes()
        except FileNotFoundError:
            continue
        checked += 1
        try:
            dlls = imports(data)
        except ValueError as e:
            print(f"{exe}: {e}")
            bad += 1
            continue
        runtime = [d for d in dlls if d.startswith(FORBIDDEN)]
        if runtime:
            print(f"{exe}: imports {', '.join(runtime)}")
            bad += 1
    print(f"{checked} executables checked, {bad} with problems")
    return 1 if bad or not checked else 0


if __name__ == "__main__":
    sys.exit(main())
