#!/usr/bin/env python3
"""demo_test.py CASE | --list: runs scripts/demo the way the README does (answering by itself,
without setup or build) and checks what a person would see: the exit status, the status
line, the demo installer's record and the screenshots."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from wine_program import Failure, check, run_cases  # noqa: E402

# The checkout the script lies in; ctest's environment names the same one.
ROOT = Path(os.environ.get("QLN_SOURCE_DIR_UNIX", Path(__file__).resolve().parents[2]))
DEMO = ROOT / "build" / "demo"
RECORD = DEMO / "run" / "installer.txt"
SHOTS = DEMO / "screenshots"


def run_demo(*args):
    # Nothing of an earlier run may pass for this one's.
    shutil.rmtree(DEMO / "run", ignore_errors=True)
    shutil.rmtree(SHOTS, ignore_errors=True)
    done = subprocess.run([str(ROOT / "scripts/demo"), "--no-setup", "--time-limit", "300", *args],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=400)
    output = done.stdout.decode("utf-8", "replace")
    print(output)
    return done.returncode, output


def colours(path):
    done = subprocess.run(["identify", "-format", "%k", str(path)], stdout=subprocess.PIPE, check=True)
    return int(done.stdout)


def AnswerYesReachesTheInstaller():
    rc, output = run_demo("--auto")
    check(rc == 0, f"expected exit status 0, got {rc}")
    check("Status 20 (UtilityDone); asked for 20." in output, "expected the closing line with status 20")
    check(RECORD.exists(), f"expected the demo installer's record {RECORD}, got none")
    check(RECORD.read_text("utf-8").startswith("Quillon demo installer ran: "),
          f"expected the installer's line, got {RECORD.read_text('utf-8')!r}")
    for name in ("01-popup.png", "02-popup-yes-hovered.png", "03-terms.png", "04-terms-accepted.png",
                 "05-installer.png"):
        path = SHOTS / name
        check(path.exists(), f"expected the screenshot {path}, got none")
        # A blank capture is one flat colour; every one of these windows has text on it.
        n = colours(path)
        check(n >= 8, f"{name}: expected a picture of a window, got {n} colour(s)")
    check((SHOTS / "01-popup.png").read_bytes() != (SHOTS / "02-popup-yes-hovered.png").read_bytes(),
          "expected the hovered Yes button to differ from the normal one")


def AnswerNoEndsDeclined():
    rc, output = run_demo("--answer", "no")
    check(rc == 0, f"expected exit status 0, got {rc}")
    check("Status 5 (UserDeclined); asked for 5." in output, "expected the closing line with status 5")
    check(not RECORD.exists(), "expected no installer run after No")
    check(not (SHOTS / "03-terms.png").exists(), "expected no terms window after No")


CASES = (AnswerYesReachesTheInstaller, AnswerNoEndsDeclined)


def main():
    return run_cases(sys.argv, CASES)


if __name__ == "__main__":
    sys.exit(main())
