#!/usr/bin/env python3
"""Download and hash of one pack from the local support server, three ways, one run."""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.path.join(ROOT, "build", "windows")
WINE_RUN = os.path.join(BUILD, "wine-run")
WORK = os.path.join(ROOT, "build", "bench", "update")
PKI = os.path.join(ROOT, "build", "pki")
ROUNDS = 3
PEAK_BOUND_MB = 48


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\") + "\\"


def make_pack(path, size):
    if os.path.exists(path) and os.path.getsize(path) == size:
        return
    with open(path, "wb") as f:
        left = size
        while left:
            piece = os.urandom(min(left, 1 << 24))
            f.write(piece)
            left -= len(piece)


def run_wine(args, out_path):
    # Wine's output goes through files (its background processes keep pipes open).
    with open(out_path, "w") as out:
        rc = subprocess.call([WINE_RUN] + args, stdout=out, stderr=subprocess.STDOUT)
    with open(out_path) as f:
        text = f.read()
    m = re.search(r"ok=(\d) wall_s=([\d.]+) bytes=(\d+) peak_ws=(\d+)", text)
    if rc != 0 or not m or m.group(1) != "1":
        sys.exit("bench run failed (rc %d):\n%s" % (rc, text))
    return float(m.group(2)), int(m.group(3)), int(m.group(4))


def run_native(argv):
    """Wall time and peak resident set of one native command, measured by GNU time (a small
    parent, so the peak is the command's own and not inherited from this script)."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "maxrss_kb=%M"] + argv, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    m = re.search(r"maxrss_kb=(\d+)", done.stderr)
    if done.returncode != 0 or not m:
        sys.exit("%s failed: %s" % (argv[0], done.stderr))
    return wall, int(m.group(1)) * 1024


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for piece in iter(lambda: f.read(1 << 20), b""):
            h.update(piece)
    return h.hexdigest()


def median(values):
    return sorted(values)[len(values) // 2]


def main():
    size_mb = int(sys.argv[1]) if len(sys.argv) > 1 else 256
    size = size_mb << 20
    scenario = os.path.join(WORK, "scenario")
    os.makedirs(os.path.join(scenario, "packs"), exist_ok=True)
    pack = os.path.join(scenario, "packs", "QLN.zip")
    make_pack(pack, size)
    digest = sha256_of(pack)

    subprocess.check_call([WINE_RUN, os.path.join(BUILD, "tools", "TrustTestCa.exe"),
                           windows_path(PKI).rstrip("\\") + "\\ca.der"], stdout=subprocess.DEVNULL)
    pid_file = os.path.join(WORK, "server.pid")
    port = subprocess.check_output(
        [os.path.join(ROOT, "tools", "support-server"), "--background", "--port", "0", "--scenario", scenario,
         "--pid-file", pid_file, "--log", os.path.join(WORK, "server.log"), "--lifetime", "900",
         "--cert", os.path.join(PKI, "server.pem"), "--key", os.path.join(PKI, "server.key")], text=True).strip()
    url = "https://localhost:%s/packs/QLN.zip" % port
    rows = []
    try:
        ours_dir = os.path.join(WORK, "ours")
        floor_dir = os.path.join(WORK, "floor")
        native_dir = os.path.join(WORK, "native")
        for d in (ours_dir, floor_dir, native_dir):
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
        bench = os.path.join(BUILD, "bench", "update", "UpdateBench.exe")
        target = os.path.join(native_dir, "QLN.zip")
        # Rounds alternate the commands so that neither gains from the other's caches;
        # each row is the median round (wall time) and the largest peak.
        samples = {"ours": [], "floor": [], "native": []}
        for _ in range(ROUNDS):
            samples["ours"].append(run_wine([bench, "ours", url, digest, windows_path(ours_dir)],
                                            os.path.join(WORK, "ours.out")))
            samples["floor"].append(run_wine([bench, "floor", url, windows_path(floor_dir)],
                                             os.path.join(WORK, "floor.out")))
            w1, p1 = run_native(["curl", "-s", "--cacert", os.path.join(PKI, "ca.pem"), "-o", target, url])
            w2, p2 = run_native(["sha256sum", target])
            samples["native"].append((w1 + w2, os.path.getsize(target), max(p1, p2)))
        parts_out = os.path.join(WORK, "parts.out")
        with open(parts_out, "w") as out:
            subprocess.call([WINE_RUN, bench, "parts", url, windows_path(floor_dir)], stdout=out,
                            stderr=subprocess.STDOUT)
        with open(parts_out) as f:
            parts = f.read().strip()
        names = {"ours": "DownloadPack (ours, Wine)", "floor": "InternetReadFile 1 KB + CryptoAPI (floor, Wine)",
                 "native": "curl -o + sha256sum (native)"}
        for key in ("ours", "floor", "native"):
            runs = samples[key]
            rows.append((names[key], median([r[0] for r in runs]), min(r[1] for r in runs), max(r[2] for r in runs)))
    finally:
        subprocess.call([os.path.join(ROOT, "tools", "support-server"), "--stop", pid_file])

    floor_wall = rows[1][1]
    print("pack: %d MB, sha256 %s, median of %d rounds" % (size_mb, digest, ROUNDS))
    print("%-48s %9s %9s %12s %10s" % ("command", "wall s", "MB/s", "peak WS MB", "vs floor"))
    for name, wall, got, peak in rows:
        if got != size:
            sys.exit("%s: got %d bytes, expected %d" % (name, got, size))
        print("%-48s %9.2f %9.1f %12.1f %9.2fx" % (name, wall, size_mb / wall, peak / 2**20, wall / floor_wall))
    print("ours, step by step: " + parts)
    ours_wall, ours_peak = rows[0][1], rows[0][3]
    # The hash reads the pack in fixed pieces: the peak must not follow the pack's size.
    print("target: ours <= 1.15x floor wall time: %s (%.2fx); peak WS <= %d MB: %s (%.1f MB)" % (
        "met" if ours_wall <= 1.15 * floor_wall else "MISSED", ours_wall / floor_wall, PEAK_BOUND_MB,
        "met" if ours_peak <= PEAK_BOUND_MB << 20 else "MISSED", ours_peak / 2**20))


if __name__ == "__main__":
    main()
