#!/usr/bin/env python3
"""catalog_check_engine_test.py CASE | --list: for each class of verdict, QLNCatalogCheck and one
whole-program run of QLNEngineUI on the same input (a board model on the local support
server at the build's host, the same catalog, pack and faults) must agree. The engine is
driven with the engine's own whole-program harness (tests/engine). Also the tool's cases
that share the build's support port and the engine's temporary folder. ctest finds the
cases with --list (see CMakeLists.txt)."""
import sys

import catalog_check_test as tool_harness
from catalog_check_test import Run, check, expect_equal, case_model_from_the_build_host, \
    case_tool_leaves_no_folder_and_never_touches_the_engines


engine = None  # the engine's own harness (tests/engine), imported once its programs are named


OS_NAME = "Win11"


def tool(board, *extra):
    """The tool on the board's model at the build's support host, as the engine asks it."""
    run = Run("--model", board.model, "--os", OS_NAME, "--json", *extra)
    document = run.json()
    expect_equal(len(document), 1, f"one OS\n{run.describe()}")
    return run, document[0]


def engine_ends(board, code, what, exe=None):
    engine.fresh_run()
    run = engine.Engine(board.model, OS_NAME, **({"exe": exe} if exe else {}))
    try:
        engine.ends_with(run, code, what)
    finally:
        run.stop()


def disabled_catalog(board):
    """The board's catalog with its file for the OS switched off, and a later good item."""
    text = (engine.SUPPORT / "scenario" / "catalog" / f"{board.model}.xml").read_text("utf-8")
    first = text.replace(f'<File OS="{OS_NAME}">', f'<File OS="{OS_NAME}" Enable="false">')
    later = first.replace("</Utility>", text[text.index("<QLN "):text.index("</QLN>") + 6] + "\n  </Utility>")
    engine.put(f"catalog/{board.model}.xml", later)


def OfferedBeforeThePopup():
    board = engine.Board()
    run, verdict = tool(board)
    expect_equal((verdict["downloaderStatus"], verdict["engineStatus"], run.code), (20, None, 0), run.describe())
    popup_engine, popup = engine.popup_run(board)
    try:
        engine.click_button(popup, engine.ID_NO_BUTTON)
        engine.ends_with(popup_engine, 5, "the popup came, No")
    finally:
        popup_engine.stop()


def NoEntryForTheOsIsStatusNine():
    board = engine.Board(os_name="Win7")
    run, verdict = tool(board)
    expect_equal((verdict["downloaderStatus"], verdict["engineStatus"], run.code), (15, 9, 1), run.describe())
    expect_equal([p["reason"] for p in verdict["passedOver"]], ["no-file-for-os"], run.describe())
    engine_ends(board, 9, "no entry for the OS")
    engine.expect_lines_in_order([engine.info("No valid QLN info found in Tidewire")], "no entry")


def DisabledFileIsStatusNine():
    board = engine.Board()
    disabled_catalog(board)
    run, verdict = tool(board)
    expect_equal((verdict["downloaderStatus"], verdict["engineStatus"], run.code), (16, 9, 1), run.describe())
    expect_equal([p["reason"] for p in verdict["passedOver"]], ["file-disabled", "not-consulted"], run.describe())
    engine_ends(board, 9, "disabled file")
    engine.expect_lines_in_order([engine.info(f"QLN OS requirement met: {OS_NAME}"),
                                  " [WARN]  : BIOS Wpbt will be turned off"], "disabled file")


def CatalogDownloadFailureIsStatusNine():
    # The server probe passes, then every catalog request fails: the tool's one attempt and
    # the engine's four (its waits recorded by the test build) meet the same server.
    faults = "ok" + " 503" * 8
    board, engine_board = engine.Board(faults=faults), engine.Board(faults=faults)
    run, verdict = tool(board)
    expect_equal((verdict["downloaderStatus"], verdict["engineStatus"], run.code), (14, 9, 2), run.describe())
    engine_ends(engine_board, 9, "catalog download failing", exe=engine.ENGINE_CLOCK)
    engine.expect_lines_in_order([engine.info("Driver server available"), engine.error("Download failed")],
                                 "catalog download failing")


def ServerThatNeverAnswersIsStatusThree():
    faults = " ".join(["503"] * 6)
    board, engine_board = engine.Board(faults=faults), engine.Board(faults=faults)
    run, verdict = tool(board)
    expect_equal((verdict["engineStatus"], run.code), (3, 1 if verdict["target"] else 2), run.describe())
    check(verdict["warnings"][0]["code"] == "server-probe", run.describe())
    engine_ends(engine_board, 3, "server answering 503", exe=engine.ENGINE_CLOCK)


def pack_agreement(board, downloader_status, engine_status):
    run, verdict = tool(board, "--pack")
    pack = verdict["pack"]
    expect_equal((pack["downloaderStatus"], pack["engineStatus"]),
                 (downloader_status, None if downloader_status == 20 else 10), run.describe())
    accepted = engine.accept_terms(board)
    try:
        engine.ends_with(accepted, engine_status, f"pack {downloader_status}")
    finally:
        accepted.stop()
    return pack


def WrongDigestIsStatusTen():
    pack = pack_agreement(engine.Board(digest="00" * 32), 17, 10)
    expect_equal(pack["steps"][-1]["step"], "digest", "the refusing step")


def ForeignSignerIsStatusTen():
    pack = pack_agreement(engine.Board(pack="pack-other.zip"), 18, 10)
    expect_equal(pack["steps"][-1]["step"], "signer", "the refusing step")


def GoodPackIsInstalled():
    pack_agreement(engine.Board(), 20, 20)
    check((engine.work_folder() / "Setup Files" / "QLNSetup.exe.run.txt").exists(), "the engine ran the installer")


AGREEMENT = [OfferedBeforeThePopup, NoEntryForTheOsIsStatusNine, DisabledFileIsStatusNine,
             CatalogDownloadFailureIsStatusNine, ServerThatNeverAnswersIsStatusThree, WrongDigestIsStatusTen,
             ForeignSignerIsStatusTen, GoodPackIsInstalled]
CASES = {"ModelFromTheBuildHost": case_model_from_the_build_host,
         "LeavesNoFolderAndNeverTouchesTheEngines": case_tool_leaves_no_folder_and_never_touches_the_engines}
CASES.update({f"Engine_{case.__name__}": case for case in AGREEMENT})


def use_engine_harness():
    global engine
    import engine_program_test  # on the path through catalog_check_test
    engine = engine_program_test
    engine.configure()  # the programs' paths, from the environment ctest gives the case


def leave_no_engine_state():
    if engine:
        engine.probe("reg-clear")
        engine.shutil.rmtree(engine.terms_folder(), ignore_errors=True)


if __name__ == "__main__":
    sys.exit(tool_harness.main(sys.argv, CASES, use_engine_harness, leave_no_engine_state))
