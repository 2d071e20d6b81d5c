#!/usr/bin/env python3
"""terms_program_test.py CASE: runs QuillonTC.exe under Wine in the shared Xvfb and
drives it as a person would, with xdotool clicks and keys. The window system's view of
the window (geometry, captions, enabled and checked states) and the registry are read
by TermsProbe.exe in the same prefix. Run by ctest (see CMakeLists.txt)."""
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

WINE_RUN = os.environ["QLN_WINE_RUN"]
TERMS_EXE = Path(os.environ["QLN_TERMS_EXE"])
PROBE = os.environ["QLN_TERMS_PROBE"]
SCRATCH = Path(os.environ["QLN_TERMS_SCRATCH"])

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


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def expect_equal(got, expected, what):
    check(got == expected, f"{what}: expected {expected!r}, got {got!r}")


def wine_env(locale="en_US", extra=None):
    env = dict(os.environ)
    for name in ("LC_ALL", "LC_MESSAGES", "LANGUAGE"):
        env.pop(name, None)
    env["LANG"] = f"{locale}.UTF-8"
    env.update(extra or {})
    return env


def probe(*args):
    """Runs TermsProbe and returns its name=value lines as a dict."""
    done = subprocess.run([WINE_RUN, PROBE, *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          stdin=subprocess.DEVNULL, timeout=60)
    check(done.returncode == 0, f"TermsProbe {' '.join(args)} ended with {done.returncode}")
    values = {}
    for line in done.stdout.decode("utf-8").splitlines():
        name, _, value = line.partition("=")
        values[name] = value
    return values


def rect(text):
    return tuple(int(v) for v in text.split(","))


class TermsProgram:
    """One run of QuillonTC.exe; its output goes to files, never to pipes."""

    def __init__(self, locale="en_US", exe=TERMS_EXE, extra_env=None):
        SCRATCH.mkdir(parents=True, exist_ok=True)
        self.log = open(SCRATCH / "QuillonTC.out", "wb")
        self.process = subprocess.Popen([WINE_RUN, str(exe)], stdout=self.log, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, env=wine_env(locale, extra_env))

    def wait_for_window(self, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            state = probe("window")
            if state.get("found") == "1" and state.get("visible") == "1":
                return Window(state)
            check(self.process.poll() is None, f"QuillonTC ended with {self.process.returncode} before its window came")
            time.sleep(0.2)
        raise Failure("expected the terms window within %d s, got none" % timeout)

    def wait_exit(self, timeout=30):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"expected QuillonTC to end within {timeout} s, it is still running")

    def running(self):
        return self.process.poll() is None

    def stop(self):
        if self.process.poll() is None:
            probe("close")
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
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


def click(window, control_id):
    """Moves the pointer to the middle of the control and clicks it, as a person would."""
    left, top, right, bottom = rect(window.control(control_id)["screen"])
    x, y = (left + right) // 2, (top + bottom) // 2
    if control_id == ID_TC_ACCEPT:
        x = left + 6  # on the box itself
    # --sync hangs when the pointer is already there; a short wait does the same.
    subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
    time.sleep(0.15)
    subprocess.run(["xdotool", "click", "1"], check=True)
    time.sleep(0.4)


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


# ---- cases -----------------------------------------------------------------------------

def WindowIsCentredWithItsControls():
    program = TermsProgram("en_US")
    try:
        w = program.wait_for_window()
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
        found = subprocess.run(["xdotool", "search", "--name", "^Quillon Terms & Conditions$"],
                               stdout=subprocess.PIPE, check=True).stdout.split()
        expect_equal(len(found), 1, "X windows with the terms title")
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]], stdout=subprocess.PIPE,
                                  check=True).stdout.decode()
        g = dict(line.split("=") for line in geometry.split())
        expect_equal((int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])), (x, y, 670, 510),
                     "X window geometry")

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


def CaptionsFollowTheUserLanguage():
    for locale, (title, cancel, cont, accept) in CAPTIONS.items():
        program = TermsProgram(locale)
        try:
            w = program.wait_for_window()
            got = (w.state["title"], w.control(ID_TC_CANCEL)["text"], w.control(ID_TC_CONTINUE)["text"],
                   w.control(ID_TC_ACCEPT)["text"])
            expect_equal(got, (title, cancel, cont, accept), f"{locale}: (title, cancel, continue, accept)")
            name = subprocess.run(["xdotool", "search", "--name", "Quillon", "getwindowname"],
                                  stdout=subprocess.PIPE, check=True).stdout.decode("utf-8").strip()
            expect_equal(name, title, f"{locale}: X window title")
        finally:
            program.stop()


def ContinueIsEnabledOnlyWhileTheBoxIsChecked():
    probe("reg-clear")
    program = TermsProgram()
    try:
        w = program.wait_for_window()
        expect_equal(state_of(w, ID_TC_CONTINUE), (False, False), "Continue at start (enabled, checked)")
        click(w, ID_TC_CONTINUE)
        check(program.running(), "expected a click on the disabled Continue to do nothing, the program ended")
        expect_value(None, "after a click on the disabled Continue")
        click(w, ID_TC_ACCEPT)
        w = refresh()
        expect_equal(w.control(ID_TC_ACCEPT)["checked"], "1", "box after one click")
        expect_equal(state_of(w, ID_TC_CONTINUE)[0], True, "Continue enabled after one click")
        click(w, ID_TC_ACCEPT)
        w = refresh()
        expect_equal(w.control(ID_TC_ACCEPT)["checked"], "0", "box after two clicks")
        expect_equal(state_of(w, ID_TC_CONTINUE)[0], False, "Continue enabled after two clicks")
        expect_value(None, "before any button")
    finally:
        program.stop()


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


def ContinueStoresOneInANewVolatileKey():
    probe("reg-clear")
    program = TermsProgram()
    try:
        w = program.wait_for_window()
        click(w, ID_TC_ACCEPT)
        click(refresh(), ID_TC_CONTINUE)
        expect_equal(program.wait_exit(), 0, "exit code after Continue")
        expect_value(1, "after Continue")
        expect_equal(probe("reg-volatile")["volatile"], "yes", "key created by the program is volatile")
        expect_equal(probe("window")["found"], "0", "terms window after Continue")
    finally:
        program.stop()


def CancelStoresZeroEvenWhenTheBoxIsChecked():
    probe("reg-clear")
    probe("reg-preset", "1")
    program = TermsProgram("de_DE")
    try:
        w = program.wait_for_window()
        click(w, ID_TC_ACCEPT)
        expect_equal(state_of(refresh(), ID_TC_CONTINUE)[0], True, "Continue enabled once checked")
        click(w, ID_TC_CANCEL)
        expect_equal(program.wait_exit(), 0, "exit code after Cancel")
        expect_value(0, "after Cancel with the box checked")
    finally:
        program.stop()


def SystemCloseEndsWithoutWriting():
    probe("reg-clear")
    probe("reg-preset", "7")
    program = TermsProgram()
    try:
        w = program.wait_for_window()
        click(w, ID_TC_ACCEPT)  # also gives the window the keyboard focus
        subprocess.run(["xdotool", "key", "alt+F4"], check=True)
        try:
            code = program.process.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure("expected Alt+F4 (the system's close command) to end the program, it is still running")
        expect_equal(code, 0, "exit code after the system's close command")
        expect_value(7, "after the system's close command")
    finally:
        program.stop()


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
    # wine-run hands the output over only at the end, so each try closes the window after a
    # while and reads the trace; a slow machine gets a longer while.
    trace = ""
    for wait in (1, 3, 8):
        program = TermsProgram("ru_RU", exe=exe, extra_env={"WINEDEBUG": "trace+ieframe"})
        try:
            w = program.wait_for_window()
            time.sleep(wait)
            click(w, ID_TC_CANCEL)
            expect_equal(program.wait_exit(), 0, "exit code after Cancel")
        finally:
            program.stop()
        trace = (SCRATCH / "QuillonTC.out").read_text("utf-8", errors="replace")
        if expected in trace:
            break
    check(expected in trace, f"expected the control to navigate: {expected}, got "
          + repr([line for line in trace.splitlines() if "navigating to" in line]))
    shutil.rmtree(folder, ignore_errors=True)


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


def BrowserFailureShowsTheBoxAndTheWindowStillWorks():
    probe("reg-clear")
    # Without the browser control's library the control cannot be created.
    program = TermsProgram(extra_env={"WINEDLLOVERRIDES": "ieframe=d"})
    try:
        deadline = time.monotonic() + 30
        box = {}
        while time.monotonic() < deadline:
            box = probe("errorbox")
            if box.get("found") == "1":
                break
            time.sleep(0.2)
        expect_equal(box.get("text"), "Create Browser failed!", "error box text")
        left, top, right, bottom = rect(box["ok"])
        subprocess.run(["xdotool", "mousemove", str((left + right) // 2), str((top + bottom) // 2)], check=True)
        time.sleep(0.15)
        subprocess.run(["xdotool", "click", "1"], check=True)
        w = program.wait_for_window()
        expect_equal(probe("errorbox")["found"], "0", "error box after OK")
        expect_equal(w.control("area")["haschild"], "0", "browser area without a control")
        click(w, ID_TC_ACCEPT)
        click(refresh(), ID_TC_CONTINUE)
        expect_equal(program.wait_exit(), 0, "exit code after Continue")
        expect_value(1, "after Continue without a browser")
    finally:
        program.stop()


def main():
    name = sys.argv[1]
    case = globals().get(name)
    if not callable(case):
        print(f"unknown case {name}")
        return 2
    try:
        case()
    except Failure as failure:
        print(f"{name}: FAILED: {failure}")
        return 1
    finally:
        probe("reg-clear")
    print(f"{name}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
