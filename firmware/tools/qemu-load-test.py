#!/usr/bin/env python3
"""qemu-load-test.py --image SleepWakeSmm.efi --work DIR [--timeout SECONDS]

Boots QEMU (q35 with SMM, TCG) on Debian's SMM-enabled OVMF, lets the UEFI shell load the
image from a FAT directory drive and power the machine off. On a real firmware like this
the SMM Base2 protocol is present and InSmm is false, so the driver must load with
Success and do nothing. Passes only when the shell reports Success for the image; fails
with a reason and the tail of the console when QEMU or OVMF is missing, the load reports
anything else, the shell never gets there, or the machine does not power off. QEMU is
killed when the time limit runs out, so the test always ends by itself."""
import argparse
import os
import re
import select
import shutil
import subprocess
import sys
import time

OVMF_DIR = "/usr/share/OVMF"
OVMF_CODE = "OVMF_CODE_4M.secboot.fd"  # built with SMM support
OVMF_VARS = "OVMF_VARS_4M.fd"          # no keys enrolled: secure boot stays off
ANSI = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b[()][A-Z0-9]|\x1b[=>c]")
# Matched only on complete lines: the console arrives in chunks that can split a line.
LOAD_RESULT = re.compile(r"Image '([^']*)' loaded at [0-9A-Fa-f]+ - ([^\r\n]+)\r?\n")
LOAD_FAILED = re.compile(r"Image '([^']*)' error in (\w+): ([^\r\n]*)\r?\n")
LOAD_ERROR = re.compile(r"load: [^\r\n]*")
COUNTDOWN = "any other key to continue"
BEGIN_MARK = "SLEEPWAKE-LOAD-BEGIN"
END_MARK = "SLEEPWAKE-LOAD-END"


def fail(message, console=""):
    print(f"FAIL: {message}", file=sys.stderr)
    if console:
        tail = console[-3000:]
        print("---- last console output ----", file=sys.stderr)
        print(tail, file=sys.stderr)
    return 1


def prepare(work, image):
    if os.path.isdir(work):
        shutil.rmtree(work)
    esp = os.path.join(work, "esp")
    os.makedirs(esp)
    shutil.copyfile(image, os.path.join(esp, "SleepWakeSmm.efi"))
    # The shell wants CRLF; -off keeps the commands out of the output.
    script = ["@echo -off", "fs0:", f"echo {BEGIN_MARK}", "load SleepWakeSmm.efi",
              f"echo {END_MARK}", "reset -s"]
    with open(os.path.join(esp, "startup.nsh"), "wb") as f:
        f.write(("\r\n".join(script) + "\r\n").encode("ascii"))
    vars_copy = os.path.join(work, OVMF_VARS)
    shutil.copyfile(os.path.join(OVMF_DIR, OVMF_VARS), vars_copy)
    return esp, vars_copy


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--image", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--timeout", type=float, default=150)
    args = parser.parse_args()

    qemu = shutil.which("qemu-system-x86_64")
    if not qemu:
        return fail("qemu-system-x86_64 not found (Debian package qemu-system-x86)")
    for name in (OVMF_CODE, OVMF_VARS):
        if not os.path.isfile(os.path.join(OVMF_DIR, name)):
            return fail(f"{OVMF_DIR}/{name} not found (Debian package ovmf)")
    if not os.path.isfile(args.image):
        return fail(f"image {args.image} not found")

    esp, vars_copy = prepare(args.work, args.image)
    command = [
        qemu, "-machine", "q35,smm=on,accel=tcg", "-m", "256", "-smp", "1",
        "-global", "driver=cfi.pflash01,property=secure,value=on",
        "-drive", f"if=pflash,format=raw,unit=0,readonly=on,file={OVMF_DIR}/{OVMF_CODE}",
        "-drive", f"if=pflash,format=raw,unit=1,file={vars_copy}",
        "-drive", f"format=raw,file=fat:rw:{esp}",
        "-nic", "none", "-display", "none", "-monitor", "none", "-serial", "stdio",
        "-no-reboot",
    ]
    log_path = os.path.join(args.work, "console.log")
    started = time.monotonic()
    deadline = started + args.timeout
    console = ""
    raw = b""
    key_sent = False
    result = None
    end_seen = False
    with open(log_path, "wb") as log:
        proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        try:
            while True:
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    proc.kill()
                    proc.wait()
                    if result is None:
                        return fail(f"no load result within {args.timeout:.0f} s (log: {log_path})", console)
                    return fail(f"the machine did not power off within {args.timeout:.0f} s", console)
                ready, _, _ = select.select([proc.stdout], [], [], min(remaining, 0.5))
                if ready:
                    chunk = os.read(proc.stdout.fileno(), 65536)
                    if not chunk:
                        break
                    log.write(chunk)
                    log.flush()
                    raw += chunk
                    console = ANSI.sub(b"", raw).decode("utf-8", "replace")
                    if not key_sent and COUNTDOWN in console:
                        # Skips the shell's five-second countdown before startup.nsh.
                        proc.stdin.write(b"\r")
                        proc.stdin.flush()
                        key_sent = True
                    if result is None:
                        after = console.split(BEGIN_MARK, 1)[1] if BEGIN_MARK in console else ""
                        m = LOAD_RESULT.search(after)
                        failed = LOAD_FAILED.search(after)
                        if m:
                            result = (m.group(1), m.group(2).strip())
                        elif failed and END_MARK in after:
                            result = (failed.group(1), f"{failed.group(3).strip()} (from {failed.group(2)})")
                        elif END_MARK in after:
                            e = LOAD_ERROR.search(after)
                            result = ("", e.group(0).strip() if e else "no load line before the end mark")
                    end_seen = end_seen or END_MARK in console.split(BEGIN_MARK, 1)[-1]
                elif proc.poll() is not None:
                    break
            proc.wait(timeout=max(1.0, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return fail("QEMU did not exit after its console closed", console)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()

    elapsed = time.monotonic() - started
    if BEGIN_MARK not in console:
        return fail(f"QEMU exited with status {proc.returncode} before the shell ran startup.nsh", console)
    if result is None:
        return fail(f"QEMU exited with status {proc.returncode} without a load result", console)
    name, status = result
    if status != "Success":
        return fail(f"the shell reported '{status}' for the load of {name or 'the image'}", console)
    if not end_seen:
        return fail("the script did not run to its end after the load", console)
    if proc.returncode != 0:
        return fail(f"QEMU exited with status {proc.returncode}", console)
    print(f"Image '{name}' loaded - Success; machine powered off after {elapsed:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
