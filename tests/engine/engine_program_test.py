#!/usr/bin/env python3
"""engine_program_test.py CASE: runs QLNEngineUI.exe under Wine in the shared Xvfb against
the local support server on the configured port, and uses it as a person would: the popup
is clicked with xdotool, the terms program (the real QuillonTC, signed at test time) is
answered the same way. The popup's window-system view and the registry are read by
EngineProbe.exe in the same prefix, its pictures by screenshot pixels. Run by ctest (see
CMakeLists.txt)."""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time
import uuid
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from wine_program import (  # noqa: E402
    Failure, check, expect_equal, poll, rect, run_cases, run_probe, stop_process, wine_env)

# Set by configure() from the environment that ctest gives each case (not for --list).
WINE_RUN = ENGINE = ENGINE_CLOCK = PROBE = TERMS_PROBE = TERMS_DIR = SIGNED_TERMS = None
FIXTURES = SUPPORT = PORT = PICTURES = SCRATCH = PREFIX = None


def configure():
    global WINE_RUN, ENGINE, ENGINE_CLOCK, PROBE, TERMS_PROBE, TERMS_DIR, SIGNED_TERMS
    global FIXTURES, SUPPORT, PORT, PICTURES, SCRATCH, PREFIX
    WINE_RUN = os.environ["QLN_WINE_RUN"]
    ENGINE = os.environ["QLN_ENGINE_EXE"]
    ENGINE_CLOCK = Path(os.environ["QLN_ENGINE_CLOCK_EXE"])
    PROBE = os.environ["QLN_ENGINE_PROBE"]
    TERMS_PROBE = os.environ["QLN_TERMS_PROBE"]
    TERMS_DIR = Path(os.environ["QLN_TERMS_DIR"])
    SIGNED_TERMS = Path(os.environ["QLN_SIGNED_TERMS_DIR"])
    FIXTURES = Path(os.environ["QLN_FIXTURE_DIR"])
    SUPPORT = Path(os.environ["QLN_SUPPORT_DIR"])
    PORT = os.environ["QLN_SUPPORT_PORT"]
    PICTURES = Path(os.environ["QLN_PICTURES"])
    SCRATCH = Path(os.environ["QLN_ENGINE_SCRATCH"])
    PREFIX = Path(os.environ["WINEPREFIX"])


ID_YES_BUTTON, ID_NO_BUTTON = 10000, 10001
ID_TC_CANCEL, ID_TC_CONTINUE, ID_TC_ACCEPT = 10000, 10001, 10002
PICTURE_NAMES = {121: "NoHovered", 122: "YesHovered", 123: "NoNormal", 124: "YesNormal", 125: "Background"}
LANGUAGES = ["zh-Hans", "zh-Hant", "de", "en", "es", "ja", "ko", "pt", "ru"]
INSTALLER = "Setup Files\\QLNSetup.exe"
PARAMETERS = '/S /log="C:\\x y.log"'


def probe(*args):
    return run_probe(WINE_RUN, PROBE, *args)


def terms_probe(*args):
    return run_probe(WINE_RUN, TERMS_PROBE, *args)


def unix_path(windows_path):
    """C:\\... in the prefix as a Unix path."""
    check(windows_path[:3].upper() == "C:\\", f"expected a path on C:, got {windows_path}")
    return PREFIX / "drive_c" / windows_path[3:].replace("\\", "/")


PATHS = None


def paths():
    global PATHS
    if PATHS is None:
        PATHS = probe("paths")
    return PATHS


def log_file():
    return unix_path(paths()["localappdata"]) / "Motherboard Utility" / "UI.log"


def work_folder():
    return unix_path(paths()["temp"]) / "Quillon"


def terms_folder():
    return unix_path(paths()["system"]) / "QLNNetDrivers"


def log_lines():
    text = log_file().read_text("utf-8")
    lines = []
    for line in text.splitlines():
        # The downloader's configuration block has lines without a timestamp.
        m = re.match(r"^\[\d{4}-\d\d-\d\d-\d\d:\d\d:\d\d\](.*)$", line)
        lines.append(m.group(1) if m else line)
    return lines


def info(text):
    return " [INFO]  : " + text


def error(text):
    return " [ERROR] : " + text


def expect_lines_in_order(expected, what):
    lines = log_lines()
    at = 0
    for line in expected:
        try:
            at = lines.index(line, at) + 1
        except ValueError:
            raise Failure(f"{what}: expected the line {line!r} (in this order), log was:\n" + "\n".join(lines))


def expect_no_line(text, what):
    lines = log_lines()
    check(not any(text in line for line in lines), f"{what}: expected no line with {text!r}, log was:\n"
          + "\n".join(lines))


def status():
    return probe("reg-read")


def expect_status(code, what):
    values = status()
    expect_equal(values.get("Status"), str(code), what + ": Status")


# ---- the support server -----------------------------------------------------------------

def requests():
    record = SUPPORT / "record.log"
    return record.read_text("utf-8").splitlines() if record.exists() else []


def put(relative, data):
    path = SUPPORT / "scenario" / relative
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))


def catalog(pack_base, digest, os_name="Win11"):
    return f"""<?xml version="1.0"?>
<Tidewire>
  <Download URL="Local"><Local>{pack_base}</Local></Download>
  <Utility>
    <QLN Title="Quillon" Version="1.0"><HASH>{digest}</HASH><FileExecute>{INSTALLER}</FileExecute>
      <FileParameter>{PARAMETERS.replace('"', "&quot;")}</FileParameter><File OS="{os_name}">QLN.zip</File></QLN>
  </Utility>
</Tidewire>
"""


class Board:
    """A model of its own on the server, with a catalog and a pack behind it."""

    def __init__(self, pack="pack-vendor.zip", digest=None, os_name="Win11", faults=None):
        self.model = "E2E-" + uuid.uuid4().hex[:10]
        base = f"https://localhost:{PORT}/{self.model}/"
        data = (FIXTURES / "packs" / pack).read_bytes()
        put(f"{self.model}/QLN.zip", data)
        put(f"catalog/{self.model}.xml",
            catalog(base, digest if digest is not None else hashlib.sha256(data).hexdigest(), os_name))
        if faults:
            put(f"catalog/{self.model}.xml.faults", faults)

    def requests(self):
        return [r for r in requests() if self.model in r]

    def expect_no_pack_request(self, what):
        pack = [r for r in self.requests() if "QLN.zip" in r]
        expect_equal(pack, [], what + ": pack requests")


# ---- the programs -----------------------------------------------------------------------

def pointer_away():
    move_to(5, 5)


class Engine:
    """One run of QLNEngineUI.exe; its output goes to files, never to pipes."""

    def __init__(self, *args, locale="en_US", exe=None):
        SCRATCH.mkdir(parents=True, exist_ok=True)
        self.out = open(SCRATCH / "QLNEngineUI.out", "wb")
        self.process = subprocess.Popen([WINE_RUN, str(exe or ENGINE), *args], stdout=self.out, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, env=wine_env(locale))

    def wait_exit(self, timeout=60):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"expected QLNEngineUI to end within {timeout} s, it is still running")

    def wait_popup(self, timeout=60):
        def shown():
            state = probe("popup")
            if state.get("found") == "1" and state.get("visible") == "1":
                return Popup(state)
            check(self.process.poll() is None,
                  f"QLNEngineUI ended with {self.process.returncode} before its popup came; output:\n"
                  + (SCRATCH / "QLNEngineUI.out").read_text("utf-8", errors="replace") + "\nlog:\n"
                  + (log_file().read_text("utf-8") if log_file().exists() else "(none)"))
            return None
        return poll(shown, timeout, "the popup")

    def stop(self):
        stop_process(self.process, lambda: probe("close"))
        self.out.close()


class Popup:
    def __init__(self, state):
        self.state = state
        self.buttons = {}
        for i in range(int(state["children"])):
            p = f"child.{i}."
            child = {k[len(p):]: v for k, v in state.items() if k.startswith(p)}
            self.buttons[int(child["id"])] = child
        self.client = (int(state["client.x"]), int(state["client.y"]))

    def button(self, control_id):
        check(control_id in self.buttons, f"expected button {control_id}, got {sorted(self.buttons)}")
        return self.buttons[control_id]


def move_to(x, y):
    # No --sync (it hangs when the pointer is already there) and no wait: every caller
    # polls for the state the move must bring.
    subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)


def click_at(x, y):
    # One call, so the press lands where the pointer was just put.
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)


def click_button(popup, control_id):
    left, top, right, bottom = rect(popup.button(control_id)["screen"])
    click_at((left + right) // 2, (top + bottom) // 2)


def place_terms(variant):
    """The terms program in system32\\QLNNetDrivers: a signed variant with its documents,
    or nothing (None)."""
    folder = terms_folder()
    shutil.rmtree(folder, ignore_errors=True)
    if variant is None:
        return
    folder.mkdir(parents=True)
    shutil.copy2(SIGNED_TERMS / variant, folder / "QuillonTC.exe")
    for document in TERMS_DIR.glob("*.htm"):
        shutil.copy2(document, folder / document.name)


def terms_window(timeout=60):
    def shown():
        state = terms_probe("window")
        return state if state.get("found") == "1" and state.get("visible") == "1" else None
    return poll(shown, timeout, "the terms window")


def click_terms(state, control_id):
    for i in range(int(state["children"])):
        p = f"child.{i}."
        if state.get(p + "class") == "Button" and int(state[p + "id"]) == control_id:
            left, top, right, bottom = rect(state[p + "screen"])
            x = left + 6 if control_id == ID_TC_ACCEPT else (left + right) // 2
            click_at(x, (top + bottom) // 2)
            if control_id == ID_TC_ACCEPT:
                poll(lambda: accepted_and_continue_enabled(terms_probe("window")), 10,
                     "the box ticked and Continue enabled")
            return
    raise Failure(f"expected terms control {control_id}")


def accepted_and_continue_enabled(state):
    """The box ticked and Continue enabled, both in the same reading of the window."""
    seen = {}
    for i in range(int(state.get("children", "0"))):
        p = f"child.{i}."
        if state.get(p + "class") == "Button":
            seen[int(state[p + "id"])] = (state.get(p + "enabled"), state.get(p + "checked"))
    return seen.get(ID_TC_ACCEPT, ("", ""))[1] == "1" and seen.get(ID_TC_CONTINUE, ("", ""))[0] == "1"


# ---- pixels -----------------------------------------------------------------------------

def raw_pixels(args):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    return done.stdout


def screen_area(x, y, w, h):
    return raw_pixels(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "-depth", "8", "rgb:-"])


def picture_area(language, number, w, h):
    path = PICTURES / language / f"{PICTURE_NAMES[number]}.jpg"
    return raw_pixels(["convert", str(path), "-crop", f"{w}x{h}+0+0", "-depth", "8", "rgb:-"])


def difference(a, b):
    check(len(a) == len(b) and len(a) > 0, f"pixel areas of different sizes: {len(a)} and {len(b)}")
    return sum(abs(p - q) for p, q in zip(a, b)) / len(a)


def expect_picture(x, y, w, h, expected, candidates, what, timeout=5):
    """Polls until the screen area shows the expected picture: close to it (mean
    difference per sample), and closer to it than to every candidate that looks different
    (pictures with the same words in two languages count as one)."""
    wanted = picture_area(*expected, w, h)
    others = [(c, picture_area(*c, w, h)) for c in candidates if c != expected]
    others = [(c, data) for c, data in others if difference(wanted, data) > 3]
    last = [None]

    def shows():
        shot = screen_area(x, y, w, h)
        own = difference(shot, wanted)
        rivals = sorted((difference(shot, data), c) for c, data in others)
        last[0] = (own, rivals[:2])
        return own < 6 and all(own < score for score, _ in rivals)
    try:
        poll(shows, timeout, what)
    except Failure:
        raise Failure(f"{what}: expected picture {expected}, got differences (to it, closest others) {last[0]}")


def background_area(popup):
    # The thin border takes one pixel on each side; the client area shows the picture's
    # top-left 498 x 298 pixels.
    x, y = popup.client
    return x, y, 498, 298


def button_area(popup, control_id):
    left, top, right, bottom = rect(popup.button(control_id)["screen"])
    return left, top, right - left, bottom - top


# ---- setup shared by the cases ----------------------------------------------------------

def fresh_run():
    probe("reg-clear")
    pointer_away()
    shutil.rmtree(work_folder(), ignore_errors=True)
    if log_file().exists():
        log_file().unlink()


def popup_run(board, locale="en_US", terms=None):
    fresh_run()
    place_terms(terms)
    engine = Engine(board.model, "Win11", locale=locale)
    return engine, engine.wait_popup()


def ends_with(engine, code, what):
    expect_equal(engine.wait_exit(), 0, what + ": exit code")
    expect_status(code, what)
    lines = log_lines()
    expect_equal(lines[-1], info("<<< Logging ended"), what + ": last log line")


# ---- cases ------------------------------------------------------------------------------

def NoArgumentsEndWithStatusOneWithoutANetworkRequest():
    for args in ([], ["X570"]):
        fresh_run()
        before = len(requests())
        engine = Engine(*args)
        ends_with(engine, 1, f"arguments {args}")
        engine.stop()
        lines = log_lines()
        expect_equal(lines[5:8], [info("Model name: "), info("OS name: "), error("UICore config is not valid")],
                     f"arguments {args}: lines after the images")
        expect_equal(len(requests()), before, f"arguments {args}: requests to the server")


def ServerThatNeverAnswersEndsWithStatusThree():
    # The test build of the same program, whose waits are recorded instead of slept.
    board = Board(faults="503 503 503 503 503")
    fresh_run()
    sleeps = Path(str(ENGINE_CLOCK) + ".sleeps.txt")
    if sleeps.exists():
        sleeps.unlink()
    engine = Engine(board.model, "Win11", exe=ENGINE_CLOCK)
    ends_with(engine, 3, "server answering 503")
    engine.stop()
    failed = error("Driver server not ok: res(503)")
    lines = log_lines()
    at = lines.index(info("Waiting for network connection..."))
    expect_equal(lines[at + 1:at + 7], [failed] * 5 + [info("Driver server unavailable")], "lines of the wait")
    expect_equal(sleeps.read_text().split(), ["60000", "300000", "300000", "1000"], "recorded waits")
    expect_equal(len(board.requests()), 5, "probes")


def BrevlinInstalledEndsWithStatusFourAfterOneProbe():
    board = Board()
    fresh_run()
    probe("reg-set", "BrevlinStatus", "1")
    engine = Engine(board.model, "Win11")
    ends_with(engine, 4, "Brevlin installed")
    engine.stop()
    expect_lines_in_order([info("Driver server available"), info("Brevlin already installed, process end"),
                           info("Brevlin installed, UI ended")], "Brevlin installed")
    expect_equal(len(board.requests()), 1, "requests (the probe only, no catalog)")
    check(not (work_folder() / "Tidewire.xml").exists(), "expected no catalog in the work folder")


def CatalogWithoutTheUtilityEndsWithStatusNine():
    board = Board(os_name="Win7")  # nothing for Win11
    fresh_run()
    probe("reg-set-string", "BrevlinStatus", "1")  # a string does not count
    engine = Engine(board.model, "Win11")
    ends_with(engine, 9, "catalog without an entry for the OS")
    engine.stop()
    expect_lines_in_order([info("Brevlin is not installed, continue"), info("UI config checked"),
                           info("Tidewire downloader created"), info("Prepare Tidewire info started"),
                           error("Prepare Tidewire info failed")], "catalog phase")
    expect_no_line("Popup showed", "no popup")


def PopupSitsInTheCornerWithItsButtons():
    board = Board()
    engine, popup = popup_run(board)
    try:
        s = popup.state
        work = rect(s["workarea"])
        expect_equal(work, (0, 0, 1920, 1080), "work area under Xvfb")
        expect_equal(rect(s["window"]), (1418, 780, 1918, 1080), "popup rectangle")
        # The system adds WS_CLIPSIBLINGS to every top-level window.
        expect_equal(int(s["style"]) & ~0x04000000, 0x80880000 | 0x10000000, "style (WS_POPUPWINDOW, visible)")
        expect_equal(int(s["exstyle"]) & 0x88, 0x88, "extended style (tool window, topmost)")
        expect_equal(int(s["classstyle"]), 0x3, "class style (CS_HREDRAW | CS_VREDRAW)")
        expect_equal(len(popup.buttons), 2, "buttons")
        for cid, r in ((ID_YES_BUTTON, (64, 190, 437, 223)), (ID_NO_BUTTON, (64, 227, 437, 260))):
            b = popup.button(cid)
            expect_equal(b["class"].lower(), "button", f"button {cid} class")
            expect_equal(rect(b["rect"]), r, f"button {cid} rectangle in the popup")
            expect_equal(int(b["style"]) & 0xFFFF000F, 0x5000000B, f"button {cid} style")
        expect_equal(status().get("Status"), "2", "Status while the popup is open")
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "qlnengineui"],
                               stdout=subprocess.PIPE).stdout.split()
        check(len(found) >= 1, "expected the popup as an X window")
        expected_start = [">>> Logging started", None, "UI started", "GDI+ initialized", "UI images loaded",
                          f"Model name: {board.model}", "OS name: Win11", "UICore created",
                          "Waiting for network connection..."]
        lines = log_lines()
        for i, text in enumerate(expected_start):
            if text is None:
                check(lines[i].startswith(info("Log path: ")) and lines[i].endswith("UI.log"),
                      f"line {i + 1}: expected the log path, got {lines[i]!r}")
            else:
                expect_equal(lines[i], info(text), f"log line {i + 1}")
        expect_lines_in_order([info("Driver server available"), info("Brevlin is not installed, continue"),
                               info("Prepare Tidewire info ended"), info("Popup showed")], "before the popup")
    finally:
        engine.stop()


def PicturesAreDrawnAndButtonsLightUpUnderTheMouse():
    board = Board()
    engine, popup = popup_run(board)
    try:
        bg = background_area(popup)
        everything = [(lang, 125) for lang in LANGUAGES]
        expect_picture(*bg, ("en", 125), everything, "background")
        for cid, hovered, normal in ((ID_YES_BUTTON, 122, 124), (ID_NO_BUTTON, 121, 123)):
            area = button_area(popup, cid)
            choices = [("en", n) for n in (121, 122, 123, 124)]
            expect_picture(*area, ("en", normal), choices, f"button {cid} before the mouse")
            move_to(area[0] + 100, area[1] + 15)
            expect_picture(*area, ("en", hovered), choices, f"button {cid} under the mouse")
            move_to(area[0] + 100, bg[1] + 40)  # onto the background, off every button
            expect_picture(*area, ("en", normal), choices, f"button {cid} after the mouse left")
        check(engine.process.poll() is None, "expected the popup to stay while the mouse moves")
    finally:
        engine.stop()


def NoStoresFiveAndEnds():
    board = Board()
    engine, popup = popup_run(board)
    try:
        click_button(popup, ID_NO_BUTTON)
        ends_with(engine, 5, "No")
        expect_lines_in_order([info("Popup showed"), info("User declines using QLN")], "No")
        expect_no_line("Terms and Conditions", "No")
        board.expect_no_pack_request("No")
    finally:
        engine.stop()


def SystemCloseLeavesStatusTwo():
    board = Board()
    engine, popup = popup_run(board)
    try:
        probe("close")
        ends_with(engine, 2, "system close")
        expect_no_line("User accepts using QLN", "system close")
        expect_no_line("User declines using QLN", "system close")
    finally:
        engine.stop()


def DisplayChangeMovesThePopupBack():
    board = Board()
    engine, popup = popup_run(board)
    try:
        probe("move", "100", "100")
        poll(lambda: rect(probe("popup")["window"])[:2] == (100, 100), 10, "the popup moved away")
        probe("displaychange")
        poll(lambda: rect(probe("popup")["window"]) == (1418, 780, 1918, 1080), 10,
             "the popup back in the corner after the display change")
    finally:
        engine.stop()


def PicturesFollowTheUserLanguage():
    # German has pictures of its own; French has none and gets the English ones.
    for locale, language in (("de_DE", "de"), ("fr_FR", "en")):
        board = Board()
        engine, popup = popup_run(board, locale=locale)
        try:
            expect_picture(*background_area(popup), (language, 125), [(lang, 125) for lang in LANGUAGES],
                           f"{locale}: background")
            expect_picture(*button_area(popup, ID_YES_BUTTON), (language, 124),
                           [(lang, 124) for lang in LANGUAGES], f"{locale}: Yes button")
            expect_picture(*button_area(popup, ID_NO_BUTTON), (language, 123),
                           [(lang, 123) for lang in LANGUAGES], f"{locale}: No button")
        finally:
            engine.stop()


def YesWithoutAValidTermsProgramEndsWithStatusSix():
    cases = [
        (None, [error("QLN TC not found")]),
        ("unsigned.exe", [error("QLN TC signature is not valid")]),
        ("other.exe", [info("QLN TC signature verified"), error("QLN TC signature signer is not valid")]),
    ]
    for variant, lines in cases:
        board = Board()
        engine, popup = popup_run(board, terms=variant)
        try:
            click_button(popup, ID_YES_BUTTON)
            ends_with(engine, 6, f"terms program {variant}")
            expect_lines_in_order([info("User accepts using QLN"),
                                   info("Waiting for user viewing Terms and Conditions..")] + lines,
                                  f"terms program {variant}")
            board.expect_no_pack_request(f"terms program {variant}")
        finally:
            engine.stop()


def CancelInTheTermsProgramEndsWithStatusSeven():
    board = Board()
    engine, popup = popup_run(board, terms="vendor-mixed-case.exe")
    try:
        click_button(popup, ID_YES_BUTTON)
        window = terms_window()
        click_terms(window, ID_TC_ACCEPT)
        click_terms(window, ID_TC_CANCEL)
        ends_with(engine, 7, "Cancel")
        expect_lines_in_order([info("QLN TC signature verified"), info("QLN TC signer verified"),
                               info("User cancels QLN TC")], "Cancel")
        expect_equal(status().get("AcceptTC"), "0", "AcceptTC after Cancel")
        board.expect_no_pack_request("after the terms")
    finally:
        engine.stop()


def EarlierAcceptanceDoesNotCountWhenTheTermsWindowIsClosed():
    board = Board()
    engine, popup = popup_run(board, terms="vendor.exe")
    try:
        probe("reg-set", "AcceptTC", "1")  # accepted in an earlier run of this logon
        click_button(popup, ID_YES_BUTTON)
        terms_window()
        terms_probe("close")  # the terms program's system close: it writes nothing
        ends_with(engine, 7, "terms window closed")
        expect_lines_in_order([info("QLN TC signer verified"), info("User cancels QLN TC")], "terms window closed")
        board.expect_no_pack_request("after the terms")
    finally:
        engine.stop()


def accept_terms(board):
    """Yes in the popup, then the box and Continue in the real terms program."""
    engine, popup = popup_run(board, terms="vendor.exe")
    click_button(popup, ID_YES_BUTTON)
    window = terms_window()
    click_terms(window, ID_TC_ACCEPT)
    click_terms(terms_probe("window"), ID_TC_CONTINUE)
    return engine


def ContinueWithAWrongPackDigestEndsWithStatusTen():
    board = Board(digest="00" * 32)
    engine = accept_terms(board)
    try:
        ends_with(engine, 10, "wrong digest")
        expect_lines_in_order([info("User accepts QLN TC"), info("Prepare QLN utility started"),
                               error("Prepare QLN utility failed")], "wrong digest")
        check(not (work_folder() / "Setup Files").exists(), "expected nothing unpacked")
    finally:
        engine.stop()


def InstallerThatCannotBeStartedEndsWithStatusTen():
    board = Board(pack="pack-not-a-program.zip")
    engine = accept_terms(board)
    try:
        ends_with(engine, 10, "installer that cannot be started")
        expect_lines_in_order([info("QLN signer verified"), info("Launching QLN installer..."),
                               error("Run QLN installer failed: 193"), error("Prepare QLN utility failed")],
                              "installer that cannot be started")
    finally:
        engine.stop()


def ContinueWithAGoodPackRunsTheInstaller():
    board = Board()
    engine = accept_terms(board)
    try:
        ends_with(engine, 20, "good pack")
        expect_lines_in_order([info("User accepts QLN TC"), info("Prepare QLN utility started"),
                               info("Install QLN utility ended"), info("Prepare QLN utility ended")], "good pack")
        record = (work_folder() / "Setup Files" / "QLNSetup.exe.run.txt").read_text("utf-8").splitlines()
        installer = paths()["temp"] + "Quillon\\" + INSTALLER
        expect_equal(record[0], f'"{installer}" {PARAMETERS}', "installer command line")
        expect_equal(status().get("AcceptTC"), "1", "AcceptTC after Continue")
        expect_equal([r.split()[1].split("?")[0] for r in board.requests()][-2:],
                     [f"/{board.model}/QLN.zip"] * 2, "the last requests: the pack's probe and download")
    finally:
        engine.stop()


CASES = [
    NoArgumentsEndWithStatusOneWithoutANetworkRequest,
    ServerThatNeverAnswersEndsWithStatusThree,
    BrevlinInstalledEndsWithStatusFourAfterOneProbe,
    CatalogWithoutTheUtilityEndsWithStatusNine,
    PopupSitsInTheCornerWithItsButtons,
    PicturesAreDrawnAndButtonsLightUpUnderTheMouse,
    NoStoresFiveAndEnds,
    SystemCloseLeavesStatusTwo,
    DisplayChangeMovesThePopupBack,
    PicturesFollowTheUserLanguage,
    YesWithoutAValidTermsProgramEndsWithStatusSix,
    CancelInTheTermsProgramEndsWithStatusSeven,
    EarlierAcceptanceDoesNotCountWhenTheTermsWindowIsClosed,
    ContinueWithAWrongPackDigestEndsWithStatusTen,
    InstallerThatCannotBeStartedEndsWithStatusTen,
    ContinueWithAGoodPackRunsTheInstaller,
]


def clean_up():
    probe("reg-clear")
    shutil.rmtree(terms_folder(), ignore_errors=True)


def main():
    return run_cases(sys.argv, CASES, prepare=configure, clean_up=clean_up)


if __name__ == "__main__":
    sys.exit(main())
