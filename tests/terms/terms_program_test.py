#!/usr/bin/env python3
"""terms_program_test.py CASE | --list: runs QuillonTC.exe under Wine in the shared Xvfb
and drives it as a person would, with xdotool clicks and keys. The window system's view
of the window (geometry, captions, enabled and checked states) and the registry are read
by TermsProbe.exe in the same prefix. Every wait polls for the state it expects. ctest
finds the cases with --list and runs each as its own test (see CMakeLists.txt)."""
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from wine_program import (  # noqa: E402
    Failure, check, expect_equal, rect, run_cases, run_probe, stop_process, wine_env)

# Set by ctest for a run of a case (see main); listing the cases needs none of them.
WINE_RUN = TERMS_EXE = PROBE = SCRATCH = WINEPREFIX = None
WINE = "/usr/lib/wine/wine64"

CAPTIONS = {
    # locale: (title, cancel, continue, accept)
    "de_DE": ("Allgemeine Geschäftsbedingungen für den Quillon", "Abbrechen", "Fortfahren",
              "Ich habe die Allgemeinen Geschäftsbedingungen gelesen und akzeptiert."),
    "ru_RU": ("Условия использования  Quillon", "Отмена", "Продолжить",
              "Я прочитал(а) и принимаю условия использования"),
    "ja_JP": ("Quillon 利用規約", "キャンセル", "継続", "利用規約を読んで同意"),
    "zh_TW": ("Quillon 使用條款", "取消", "下一步", "我已閱讀並接受條款細則"),
    "es_ES": ("Quillon Terminos y  Condiciones", "Cancelar", "Continuar",
              "He leído y acepto los términos y condiciones"),
    "pt_BR": ("Termos & Condições do Quillon", "Cancelar", "Continuar", "Eu li e aceito os termos e condições"),
    "bg_BG": ("Quillon Terms & Conditions", "Cancel", "Continue", "I have read and accepted the terms and conditions"),
    "en_US": ("Quillon Terms & Conditions", "Cancel", "Continue", "I have read and accepted the terms and conditions"),
}

ID_TC_CANCEL, ID_TC_CONTINUE, ID_TC_ACCEPT = 10000, 10001, 10002
WS_CAPTION, WS_SYSMENU, WS_THICKFRAME = 0x00C00000, 0x00080000, 0x00040000
WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_TABSTOP = 0x00020000, 0x00010000, 0x00010000


CASES = []


def case(function):
    """Makes the function a case of its own, in the order of the file."""
    CASES.append(function)
    return function


def wait_for_equal(read, expected, what, timeout=10):
    """Polls read() until it gives expected; the last answer goes into the failure."""
    deadline = time.monotonic() + timeout
    while True:
        got = read()
        if got == expected:
            return got
        if time.monotonic() >= deadline:
            raise Failure(f"{what}: expected {expected!r} within {timeout} s, got {got!r}")
        time.sleep(0.05)


def probe(*args):
    """Runs TermsProbe and returns its name=value lines as a dict."""
    return run_probe(WINE_RUN, PROBE, *args)


class TermsProgram:
    """One run of QuillonTC.exe. It runs straight under wine64 with its output going to a
    file (never a pipe) that fills while it runs: wine-run would hand the output over only
    at the end."""

    def __init__(self, locale="en_US", exe=None, extra_env=None):
        SCRATCH.mkdir(parents=True, exist_ok=True)
        self.output = SCRATCH / "QuillonTC.out"
        self.log = open(self.output, "wb")
        env = wine_env(locale, {"WINEPREFIX": WINEPREFIX, "WINEDEBUG": "-all", **(extra_env or {})})
        self.process = subprocess.Popen([WINE, str(exe or TERMS_EXE)], stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, env=env)

    def wait_for_window(self, ready=lambda window: True, what="the terms window", timeout=30):
        """Polls until the window is shown and ready(window) holds; returns the window."""
        deadline = time.monotonic() + timeout
        seen = None
        while True:
            state = probe("window")
            if state.get("found") == "1" and state.get("visible") == "1":
                seen = Window(state)
                if ready(seen):
                    return seen
            check(self.process.poll() is None, f"QuillonTC ended with {self.process.returncode} before {what} came")
            if time.monotonic() >= deadline:
                raise Failure(f"expected {what} within {timeout} s, got " + (repr(seen.state) if seen else "no window"))

    def wait_for_output(self, text, timeout=30):
        """Polls the program's output until it holds text; returns the output."""
        deadline = time.monotonic() + timeout
        while True:
            output = self.output.read_text("utf-8", errors="replace")
            if text in output:
                return output
            check(self.process.poll() is None, f"QuillonTC ended with {self.process.returncode} before printing {text}")
            if time.monotonic() >= deadline:
                return output
            time.sleep(0.1)

    def wait_exit(self, timeout=30):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"expected QuillonTC to end within {timeout} s, it is still running")

    def running(self):
        return self.process.poll() is None

    def stop(self):
        stop_process(self.process, lambda: probe("close"))
        self.log.close()


class Window:
    """The terms window as the probe saw it."""

    def __init__(self, state):
        self.state = state
        self.controls = {}
        for i in range(int(state["children"])):
            p = f"child.{i}."
            control = {k[len(p):]: v for k, v in state.items() if k.startswith(p)}
            self.controls[int(control["id"]) if control["class"] == "Button" else "area"] = control

    def control(self, key):
        check(key in self.controls, f"expected control {key}, got {sorted(map(str, self.controls))}")
        return self.controls[key]


def refresh():
    state = probe("window")
    check(state.get("found") == "1", "expected the terms window, got none")
    return Window(state)


def click_at(x, y):
    """Moves the pointer and clicks, as a person would. One xdotool command does both, so
    the X server takes the move before the press (--sync would hang when the pointer is
    already there). The caller then polls for what the click must change."""
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def click(window, control_id):
    """Clicks the middle of the control (the box itself for the check box)."""
    left, top, right, bottom = rect(window.control(control_id)["screen"])
    x, y = (left + right) // 2, (top + bottom) // 2
    if control_id == ID_TC_ACCEPT:
        x = left + 6
    click_at(x, y)


def read_value():
    return probe("reg-read")


def expect_value(expected, what):
    got = read_value()
    if expected is None:
        check(got.get("key") == "missing" or got.get("value") == "missing",
              f"{what}: expected no AcceptTC, got {got}")
        return
    expect_equal((got.get("type"), got.get("size"), got.get("value")), ("4", "4", str(expected)), what + " (type, size, value)")


def state_of(window, control_id):
    c = window.control(control_id)
    return c["enabled"] == "1", c["checked"] == "1"


def wait_for_controls(expected, what):
    """Polls until the controls have the (enabled, checked) states of expected, a dict by
    identifier, all in one reading; returns the window of that reading."""
    seen = {}

    def read():
        seen["window"] = refresh()
        return {cid: state_of(seen["window"], cid) for cid in expected}

    wait_for_equal(read, expected, what)
    return seen["window"]


# (enabled, checked) of Continue and the box, before and after the box is checked.
UNCHECKED = {ID_TC_CONTINUE: (False, False), ID_TC_ACCEPT: (True, False)}
CHECKED = {ID_TC_CONTINUE: (True, False), ID_TC_ACCEPT: (True, True)}


def x_window_title():
    done = subprocess.run(["xdotool", "search", "--name", "Quillon", "getwindowname"], stdout=subprocess.PIPE)
    return done.stdout.decode("utf-8").strip()


# ---- cases -----------------------------------------------------------------------------

def browser_placed(window):
    area = window.controls.get("area")
    return area is not None and area["haschild"] == "1" and rect(area["childrect"]) == (0, 0, 654, 400)


@case
def WindowIsCentredWithItsControls():
    program = TermsProgram("en_US")
    try:
        # The window is shown before the browser area and its control are made.
        w = program.wait_for_window(browser_placed, "the terms window with its browser control in place")
        s = w.state
        work = rect(s["workarea"])
        x, y = work[2] // 2 - 335, work[3] // 2 - 255
        expect_equal(rect(s["window"]), (x, y, x + 670, y + 510), "outer window rectangle")
        style = int(s["style"])
        check(style & WS_CAPTION == WS_CAPTION, f"expected WS_CAPTION, got style {style:#x}")
        for name, bit in (("WS_SYSMENU", WS_SYSMENU), ("WS_THICKFRAME", WS_THICKFRAME),
                          ("WS_MINIMIZEBOX", WS_MINIMIZEBOX), ("WS_MAXIMIZEBOX", WS_MAXIMIZEBOX)):
            check(style & bit == 0, f"expected no {name}, got style {style:#x}")
        expect_equal((s["menu"], s["owner"]), ("0", "0"), "menu and owner")
        expect_equal(int(s["classstyle"]), 0x3, "class style (CS_HREDRAW | CS_VREDRAW)")
        expect_equal(s["children"], "4", "number of child windows")

        layout = {
            ID_TC_CANCEL: ((435, 440, 535, 465), "Cancel", (True, False)),
            ID_TC_CONTINUE: ((545, 440, 645, 465), "Continue", (False, False)),
            ID_TC_ACCEPT: ((20, 400, 620, 440), "I have read and accepted the terms and conditions", (True, False)),
        }
        for cid, (r, text, enabled_checked) in layout.items():
            c = w.control(cid)
            expect_equal(rect(c["rect"]), r, f"control {cid} rectangle")
            expect_equal(c["text"], text, f"control {cid} caption")
            expect_equal(state_of(w, cid), enabled_checked, f"control {cid} (enabled, checked)")
            check(int(c["style"]) & WS_TABSTOP == 0, f"control {cid}: expected no WS_TABSTOP, got {int(c['style']):#x}")
            expect_equal((c["exstyle"], c["font"]), ("0", "0"), f"control {cid} (extended style, font)")
        area = w.control("area")
        expect_equal(rect(area["rect"]), (0, 0, 654, 400), "browser area rectangle")
        expect_equal(area["haschild"], "1", "browser control window inside the browser area")
        expect_equal(rect(area["childrect"]), (0, 0, 654, 400), "browser control placement")

        # The X side agrees: one top-level window with the title, at the same place.
        def x_geometries():
            found = subprocess.run(["xdotool", "search", "--name", "^Quillon Terms & Conditions$"],
                                   stdout=subprocess.PIPE).stdout.split()
            geometries = []
            for window in found:
                shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                       stdout=subprocess.PIPE).stdout.decode()
                g = dict(line.split("=") for line in shell.split())
                geometries.append((int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])))
            return geometries

        wait_for_equal(x_geometries, [(x, y, 670, 510)], "X windows with the terms title (x, y, width, height)")

        res = probe("resources", str(TERMS_EXE))
        expect_equal((res["icon.107"], res["icon.108"]), ("1", "1"), "icons 107 and 108")
        expect_equal(res["fixedversion"], "1.0.0.1/1.0.0.1", "file/product version")
        expect_equal(res["version.FileDescription"], "Motherboard Quillon Terms and Conditions", "FileDescription")
        expect_equal(res["version.ProductName"], "Motherboard QLN Terms and Conditions", "ProductName")
        expect_equal((res["version.FileVersion"], res["version.ProductVersion"]), ("1.0.0.1", "1.0.0.1"),
                     "FileVersion and ProductVersion strings")
        manifest = res["manifest"]
        check('level="asInvoker"' in manifest and 'uiAccess="false"' in manifest,
              f"expected asInvoker without uiAccess, got {manifest}")
        for absent in ("dpiAware", "dpiAwareness", "Microsoft.Windows.Common-Controls"):
            check(absent not in manifest, f"expected no {absent} in the manifest, got {manifest}")
    finally:
        program.stop()


@case
def CaptionsFollowTheUserLanguage():
    for locale, (title, cancel, cont, accept) in CAPTIONS.items():
        program = TermsProgram(locale)
        try:
            w = program.wait_for_window()
            got = (w.state["title"], w.control(ID_TC_CANCEL)["text"], w.control(ID_TC_CONTINUE)["text"],
                   w.control(ID_TC_ACCEPT)["text"])
            expect_equal(got, (title, cancel, cont, accept), f"{locale}: (title, cancel, continue, accept)")
            wait_for_equal(x_window_title, title, f"{locale}: X window title")
        finally:
            program.stop()


@case
def ContinueIsEnabledOnlyWhileTheBoxIsChecked():
    probe("reg-clear")
    program = TermsProgram()
    try:
        w = program.wait_for_window()
        expect_equal({cid: state_of(w, cid) for cid in UNCHECKED}, UNCHECKED, "Continue and the box at start")
        click(w, ID_TC_CONTINUE)
        click(w, ID_TC_ACCEPT)
        w = wait_for_controls(CHECKED, "after a click on the disabled Continue and one on the box")
        # The program serves the clicks in order: the one on Continue has been served too.
        check(program.running(), "expected a click on the disabled Continue to do nothing, the program ended")
        expect_value(None, "after a click on the disabled Continue")
        click(w, ID_TC_ACCEPT)
        wait_for_controls(UNCHECKED, "after two clicks on the box")
        expect_value(None, "before any button")
    finally:
        program.stop()


@case
def CommandFromTheBoxTogglesWhateverItsCode():
    # The window follows the commands, not the box: a command with another notification
    # code (here BN_DOUBLECLICKED, 5) toggles Continue although the box stays unchecked.
    probe("reg-clear")
    program = TermsProgram()
    try:
        w = program.wait_for_window()
        probe("command", str(ID_TC_ACCEPT), "5")
        w = refresh()
        expect_equal(state_of(w, ID_TC_CONTINUE)[0], True, "Continue enabled after one command")
        expect_equal(w.control(ID_TC_ACCEPT)["checked"], "0", "box after a command that did not click it")
        probe("command", str(ID_TC_ACCEPT), "0")
        expect_equal(state_of(refresh(), ID_TC_CONTINUE)[0], False, "Continue enabled after two commands")
        probe("command", "12345", "0")
        check(program.running(), "expected a command with an unknown identifier to do nothing, the program ended")
        expect_value(None, "after commands from the box")
    finally:
        program.stop()


@case
def ContinueStoresOneInANewVolatileKey():
    probe("reg-clear")
    program = TermsProgram()
    try:
        w = program.wait_for_window()
        click(w, ID_TC_ACCEPT)
        click(wait_for_controls(CHECKED, "after a click on the box"), ID_TC_CONTINUE)
        expect_equal(program.wait_exit(), 0, "exit code after Continue")
        expect_value(1, "after Continue")
        expect_equal(probe("reg-volatile")["volatile"], "yes", "key created by the program is volatile")
        expect_equal(probe("window")["found"], "0", "terms window after Continue")
    finally:
        program.stop()


@case
def CancelStoresZeroEvenWhenTheBoxIsChecked():
    probe("reg-clear")
    probe("reg-preset", "1")
    program = TermsProgram("de_DE")
    try:
        w = program.wait_for_window()
        click(w, ID_TC_ACCEPT)
        wait_for_controls(CHECKED, "after a click on the box")
        click(w, ID_TC_CANCEL)
        expect_equal(program.wait_exit(), 0, "exit code after Cancel")
        expect_value(0, "after Cancel with the box checked")
    finally:
        program.stop()


@case
def SystemCloseEndsWithoutWriting():
    probe("reg-clear")
    probe("reg-preset", "7")
    program = TermsProgram()
    try:
        w = program.wait_for_window()
        click(w, ID_TC_ACCEPT)  # also gives the window the keyboard focus
        wait_for_controls(CHECKED, "after a click on the box")
        subprocess.run(["xdotool", "key", "alt+F4"], check=True)
        try:
            code = program.process.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure("expected Alt+F4 (the system's close command) to end the program, it is still running")
        expect_equal(code, 0, "exit code after the system's close command")
        expect_value(7, "after the system's close command")
    finally:
        program.stop()


@case
def NavigationLoadsTheDocumentOfTheLanguage():
    # Wine renders no HTML, so the control's own trace is the witness of what it was asked
    # to load: the document beside the program, as a plain "file:///" URL whose spaces and
    # backslashes stay as they are.
    folder = SCRATCH / "terms with spaces"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    exe = folder / "QuillonTC.exe"
    shutil.copy2(TERMS_EXE, exe)
    shutil.copy2(TERMS_EXE.parent / "RU.htm", folder / "RU.htm")
    windows_path = "Z:" + str(folder.resolve()).replace("/", "\\") + "\\RU.htm"
    expected = 'navigating to L"file:///' + windows_path.replace("\\", "\\\\") + '"'
    program = TermsProgram("ru_RU", exe=exe, extra_env={"WINEDEBUG": "trace+ieframe"})
    try:
        w = program.wait_for_window()
        trace = program.wait_for_output(expected)
        click(w, ID_TC_CANCEL)
        expect_equal(program.wait_exit(), 0, "exit code after Cancel")
    finally:
        program.stop()
    check(expected in trace, f"expected the control to navigate: {expected}, got "
          + repr([line for line in trace.splitlines() if "navigating to" in line]))
    shutil.rmtree(folder, ignore_errors=True)


@case
def MissingDocumentEndsAtOnceWithoutAWindow():
    # A copy of the program with only the English document beside it: a user whose
    # language has a document of its own (German; Bulgarian, which has English texts)
    # gets nothing, not the English document.
    folder = SCRATCH / "only-english"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    exe = folder / "QuillonTC.exe"
    shutil.copy2(TERMS_EXE, exe)
    shutil.copy2(TERMS_EXE.parent / "EN.htm", folder / "EN.htm")
    probe("reg-clear")
    probe("reg-preset", "7")
    for locale in ("de_DE", "bg_BG"):
        program = TermsProgram(locale, exe=exe)
        try:
            deadline = time.monotonic() + 30
            while program.running() and time.monotonic() < deadline:
                check(probe("window").get("found") != "1", f"{locale}: expected no terms window, got one")
            expect_equal(program.wait_exit(), 0, f"{locale}: exit code without its document")
            expect_value(7, f"{locale}: after the program ended without its document")
        finally:
            program.stop()
    # The same copy does show its window for an English user.
    program = TermsProgram("en_US", exe=exe)
    try:
        program.wait_for_window()
    finally:
        program.stop()
    shutil.rmtree(folder, ignore_errors=True)


@case
def BrowserFailureShowsTheBoxAndTheWindowStillWorks():
    probe("reg-clear")
    # Without the browser control's library the control cannot be created.
    program = TermsProgram(extra_env={"WINEDLLOVERRIDES": "ieframe=d"})
    try:
        box = {}

        def box_text():
            box.update(probe("errorbox"))
            return box.get("text")

        wait_for_equal(box_text, "Create Browser failed!", "error box text", timeout=30)
        left, top, right, bottom = rect(box["ok"])
        click_at((left + right) // 2, (top + bottom) // 2)
        wait_for_equal(lambda: probe("errorbox")["found"], "0", "error box after a click on OK")
        w = program.wait_for_window()
        expect_equal(w.control("area")["haschild"], "0", "browser area without a control")
        click(w, ID_TC_ACCEPT)
        click(wait_for_controls(CHECKED, "after a click on the box"), ID_TC_CONTINUE)
        expect_equal(program.wait_exit(), 0, "exit code after Continue")
        expect_value(1, "after Continue without a browser")
    finally:
        program.stop()


def configure():
    global WINE_RUN, TERMS_EXE, PROBE, SCRATCH, WINEPREFIX
    WINE_RUN = os.environ["QLN_WINE_RUN"]
    TERMS_EXE = Path(os.environ["QLN_TERMS_EXE"])
    PROBE = os.environ["QLN_TERMS_PROBE"]
    SCRATCH = Path(os.environ["QLN_TERMS_SCRATCH"])
    WINEPREFIX = os.environ["QLN_WINEPREFIX"]


def main():
    return run_cases(sys.argv, CASES, prepare=configure, clean_up=lambda: probe("reg-clear"))


if __name__ == "__main__":
    sys.exit(main())
