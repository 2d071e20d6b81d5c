"""What the whole-program test scripts share: failures that say what was expected, the
environment of a Wine program in a given interface language, and the probe programs'
name=value answers."""
import os
import subprocess
import time
from pathlib import Path


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def expect_equal(got, expected, what):
    check(got == expected, f"{what}: expected {expected!r}, got {got!r}")


def poll(condition, timeout, what):
    """Polls until condition() gives a true value and returns it."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"expected {what} within {timeout} s")
        time.sleep(0.1)


def wine_env(locale="en_US", extra=None):
    """Our environment with LANG set to the locale and nothing that would override it."""
    env = dict(os.environ)
    for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
        env.pop(name, None)
    env["LANG"] = f"{locale}.UTF-8"
    env.update(extra or {})
    return env


def run_probe(wine_run, program, *args):
    """Runs a probe program in the prefix and returns its name=value lines as a dict."""
    done = subprocess.run([wine_run, str(program), *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          stdin=subprocess.DEVNULL, timeout=60)
    check(done.returncode == 0, f"{Path(program).name} {' '.join(args)} ended with {done.returncode}")
    values = {}
    for line in done.stdout.decode("utf-8").splitlines():
        name, _, value = line.partition("=")
        values[name] = value
    return values


def rect(text):
    """"left,top,right,bottom" as a tuple of numbers."""
    return tuple(int(v) for v in text.split(","))
