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
    done = subprocess.run([wine_run, str(program), *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, timeout=60)
    check(done.returncode == 0, f"{Path(program).name} {' '.join(args)} ended with {done.returncode}; "
          f"its error output: {done.stderr.decode('utf-8', errors='replace').strip() or '(none)'}")
    values = {}
    for line in done.stdout.decode("utf-8").splitlines():
        name, _, value = line.partition("=")
        values[name] = value
    return values


def rect(text):
    """"left,top,right,bottom" as a tuple of numbers."""
    return tuple(int(v) for v in text.split(","))


def stop_process(process, ask_to_close, timeout=10):
    """Asks a running program to close (ask_to_close()), and kills it when it does not
    end in time."""
    if process.poll() is None:
        try:
            ask_to_close()
            process.wait(timeout)
        except (Failure, subprocess.TimeoutExpired):
            # Never leave it running: its window would answer the next case's probes.
            process.kill()
            process.wait()


def run_cases(argv, cases, prepare=None, clean_up=None):
    """The command line of a whole-program test script: `--list` prints the case names
    (ctest discovers them that way), `CASE` runs one. cases: functions named like their
    case, or a mapping of names to functions. prepare() runs before the case, clean_up()
    after it, whatever the outcome. Returns the exit code."""
    table = cases if isinstance(cases, dict) else {c.__name__: c for c in cases}
    name = argv[1] if len(argv) == 2 else ""
    if name == "--list":
        print("\n".join(table))
        return 0
    run = table.get(name)
    if run is None:
        print(f"usage: {argv[0]} CASE | --list; cases: {', '.join(table)}")
        return 2
    if prepare:
        prepare()
    try:
        run()
    except Failure as failure:
        print(f"{name}: FAILED: {failure}")
        return 1
    finally:
        if clean_up:
            clean_up()
    print(f"{name}: passed")
    return 0
