#!/usr/bin/env python3
"""catalog_check_test.py CASE | --list: runs QLNCatalogCheck.exe under Wine on a table of
catalogs and packs (files, and models served by the local support server on a free port)
and compares its verdict per OS with the one expected. ctest finds the cases with --list
(see CMakeLists.txt); the helpers serve catalog_check_engine_test.py too."""
import json
import os
import shutil
import subprocess
import sys
import uuid
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "engine"))
from wine_program import Failure, check, expect_equal, poll, run_cases  # noqa: E402

ENV = os.environ
DIGEST_OF_NOTHING = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def scratch():
    folder = Path(ENV["QLN_CHECK_SCRATCH"]) / uuid.uuid4().hex[:12]
    folder.mkdir(parents=True)
    return folder


def server_folder(which="free"):
    return Path(ENV["QLN_SUPPORT_FREE_DIR_UNIX" if which == "free" else "QLN_SUPPORT_FIXED_DIR_UNIX"])


def server_port(which="free"):
    return int((server_folder(which) / "port").read_text())


def wine_temp():
    """The temporary directory of the prefix's user, where the tool and the engine work."""
    users = Path(ENV["WINEPREFIX"]) / "drive_c" / "users"
    for user in sorted(users.iterdir()):
        for temp in (user / "Temp", user / "AppData" / "Local" / "Temp"):
            if user.name != "Public" and temp.is_dir():
                return temp
    raise Failure(f"no temporary directory below {users}")


# Catalog builders: the vendor's format, one group of utilities.
def catalog(*items, base="https://dl.example/packs/", download=None):
    if download is None:
        download = f'<Download URL="Main"><Main>{base}</Main></Download>'
    return f"<?xml version=\"1.0\"?>\n<Tidewire>{download}<Utility>{''.join(items)}</Utility></Tidewire>\n"


def item(*files, title="Quillon", execute="Setup Files\\QLNSetup.exe", parameter="/s", digest=DIGEST_OF_NOTHING,
         version="3.2"):
    parts = [f'<Item Title="{title}" Version="{version}">']
    if digest is not None:
        parts.append(f"<HASH>{digest}</HASH>")
    if execute is not None:
        parts.append(f"<FileExecute>{execute}</FileExecute>")
    if parameter is not None:
        parts.append(f"<FileParameter>{parameter}</FileParameter>")
    for os_name, path, *rest in files:
        enable = f' Enable="{rest[0]}"' if rest else ""
        parts.append(f'<File OS="{os_name}" Version="1" Size="10"{enable}>{path}</File>')
    parts.append("</Item>")
    return "".join(parts)


class Run:
    """One run of the tool; output through files (Wine), read back as text and JSON."""

    def __init__(self, *args, env=None):
        exe = ENV["QLN_CATALOG_CHECK_EXE"]
        done = subprocess.run([ENV["QLN_WINE_RUN"], exe, *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=120, env=env)
        self.args = args
        self.code = done.returncode
        self.out = done.stdout.decode("utf-8")
        self.err = done.stderr.decode("utf-8", errors="replace")

    def json(self):
        try:
            return json.loads(self.out)
        except ValueError as e:
            raise Failure(f"standard output is not one JSON document ({e}):\n{self.describe()}")

    def describe(self):
        return f"QLNCatalogCheck {' '.join(self.args)} -> {self.code}\nstdout:\n{self.out}\nstderr:\n{self.err}"


def verdicts(document):
    """Per OS: (downloaderStatus, engineStatus, target url, [(position, reason)], [warning codes])."""
    return {
        v["os"]: (v["downloaderStatus"], v["engineStatus"], v["target"]["url"] if v["target"] else None,
                  [(p["position"], p["reason"]) for p in v["passedOver"]], [w["code"] for w in v["warnings"]])
        for v in document
    }


BASE = "https://dl.example/packs/"
GOOD = item(("Win10", "win10/qln.zip"), ("Win11", "win11/qln.zip"))

# name: (catalog text, OS names, {os: expected verdict}, exit code). The expected verdict is
# (downloaderStatus, engineStatus, target url, passed-over reasons, warning codes).
CATALOG_TABLE = {
    "Good": (catalog(GOOD), ["Win11", "Win10"],
             {"Win11": (20, None, BASE + "win11/qln.zip", [], []),
              "Win10": (20, None, BASE + "win10/qln.zip", [], [])}, 0),
    "AnotherOsOnly": (catalog(item(("Win10", "win10/qln.zip"))), ["Win11"],
                      {"Win11": (15, 9, None, [(0, "no-file-for-os")], [])}, 1),
    "OsInAnotherCase": (catalog(GOOD), ["win11"], {"win11": (15, 9, None, [(0, "no-file-for-os")], [])}, 1),
    "DisabledFirstFileThenAGoodItem": (
        catalog(item(("Win11", "old.zip", "false")), item(("Win11", "new.zip"))), ["Win11"],
        {"Win11": (16, 9, None, [(0, "file-disabled"), (1, "not-consulted")], [])}, 1),
    "DisabledOnlyForOneOs": (
        catalog(item(("Win10", "old.zip", "false"), ("Win11", "new.zip"))), ["Win10", "Win11"],
        {"Win10": (16, 9, None, [(0, "file-disabled")], []), "Win11": (20, None, BASE + "new.zip", [], [])}, 1),
    "TitleInAnotherCase": (catalog(item(("Win11", "a.zip"), title="quillon")), ["Win11"],
                           {"Win11": (15, 9, None, [], ["title-case", "no-product-item"])}, 1),
    "TitleInAnotherCaseBesideAGoodItem": (
        catalog(item(("Win11", "a.zip"), title="QUILLON"), item(("Win11", "b.zip"))), ["Win11"],
        {"Win11": (20, None, BASE + "b.zip", [], ["title-case"])}, 0),
    "MissingFileExecute": (catalog(item(("Win11", "a.zip"), execute=None)), ["Win11"],
                           {"Win11": (15, 9, None, [(0, "missing-file-execute")], [])}, 1),
    "EmptyFileParameterThenAGoodItem": (
        catalog(item(("Win11", "a.zip"), parameter=""), item(("Win11", "b.zip"))), ["Win11"],
        {"Win11": (20, None, BASE + "b.zip", [(0, "missing-file-parameter")], [])}, 0),
    "FileWithoutOs": (catalog(item(("Win11", "a.zip"), ("", "b.zip"))), ["Win11"],
                      {"Win11": (15, 9, None, [(0, "file-without-os")], [])}, 1),
    "NoDownloadUrl": (catalog(GOOD, download='<Download><Main>https://dl.example/</Main></Download>'), ["Win11"],
                      {"Win11": (15, 9, None, [], ["catalog-unusable"])}, 1),
    "NotXml": ("<html><body>Internal Server Error</body>", ["Win11"],
               {"Win11": (15, 9, None, [], ["catalog-unusable"])}, 1),
    "EmptyFile": ("", ["Win11"], {"Win11": (15, 9, None, [], ["catalog-unusable"])}, 1),
    "HashWithTrailingLineBreak": (catalog(item(("Win11", "a.zip"), digest=DIGEST_OF_NOTHING + "\n")), ["Win11"],
                                  {"Win11": (20, None, BASE + "a.zip", [], ["hash-format"])}, 0),
    "NoHash": (catalog(item(("Win11", "a.zip"), digest=None)), ["Win11"],
               {"Win11": (20, None, BASE + "a.zip", [], ["hash-missing"])}, 0),
}


def write_catalog(text, name="catalog.xml"):
    path = scratch() / name
    path.write_bytes(text.encode("utf-8"))
    return path


def check_table_case(name):
    text, os_names, expected, code = CATALOG_TABLE[name]
    path = write_catalog(text)
    args = [windows_path(path), "--json"]
    for os_name in os_names:
        args += ["--os", os_name]
    run = Run(*args)
    expect_equal(run.code, code, f"exit code\n{run.describe()}")
    expect_equal(verdicts(run.json()), expected, f"verdicts\n{run.describe()}")
    expect_equal([v["os"] for v in run.json()], os_names, "one object per OS, in the order asked")


def case_without_os_every_product_os_in_catalog_order():
    path = write_catalog(catalog(item(("Win7", "x.zip"), title="quillon"), item(("Win11", "a.zip"), ("Win10", "b.zip")),
                                 item(("Win10", "c.zip"), ("Win8", "d.zip"), execute=None)))
    run = Run(windows_path(path), "--json")
    expect_equal(list(verdicts(run.json())), ["Win11", "Win10", "Win8"], f"OS names\n{run.describe()}")
    expect_equal(verdicts(run.json())["Win8"][3], [(1, "no-file-for-os"), (2, "missing-file-execute")], "Win8 reasons")
    expect_equal(run.code, 1, "Win8 gets no target")


def case_no_os_at_all_is_exit_1():
    for text in ["<html/>", catalog(item(title="Quillon"))]:
        run = Run(windows_path(write_catalog(text)), "--json")
        expect_equal(run.code, 1, run.describe())
        expect_equal(run.json(), [], run.describe())
        check("no OS name occurs" in run.err, run.describe())


def case_plain_output_says_the_choice_and_the_reasons():
    path = write_catalog(catalog(item(("Win11", "a.zip"), execute=""), item(("Win11", "b.zip"))))
    run = Run(windows_path(path), "--os", "Win11", "--os", "Win12")
    expect_equal(run.code, 1, run.describe())
    for line in ["OS Win11: the engine offers the utility (downloader status 20)",
                 f"  url:        {BASE}b.zip",
                 "  installer:  Setup Files\\QLNSetup.exe /s",
                 "  passed over: item 0 \"Quillon\" [missing-file-execute] FileExecute",
                 "OS Win12: no usable entry for this OS; the engine stops before the popup "
                 "(downloader status 15, engine status 9)",
                 "  passed over: item 1 \"Quillon\" [no-file-for-os] no File for OS \"Win12\""]:
        check(line in run.out, f"missing line {line!r}\n{run.describe()}")


def case_usage_and_unreadable_file_are_exit_2():
    for args, message in [((), "name a catalog file or --model NAME"),
                          (("a.xml", "--bogus"), "unknown option --bogus"),
                          ((windows_path(scratch() / "missing.xml"),), "cannot read the catalog"),
                          ((windows_path(scratch()),), "cannot read the catalog")]:
        run = Run(*args, "--json")
        expect_equal(run.code, 2, run.describe())
        check(message in run.err and run.out == "", run.describe())
        expect_equal(len(run.err.strip().splitlines()), 1, f"one line\n{run.describe()}")


def case_text_that_is_not_utf8_comes_out_as_replacement_characters():
    text = catalog(item(("Win11", "a\xff.zip"), version="v\xfe")).encode("latin-1")
    path = scratch() / "latin.xml"
    path.write_bytes(text)
    run = Run(windows_path(path), "--os", "Win11", "--json")
    target = run.json()[0]["target"]
    expect_equal(target["version"], "v\ufffd", run.describe())
    expect_equal(target["url"], BASE + "a\ufffd.zip", run.describe())


def put_catalog(model, text, which="free", faults=None):
    folder = server_folder(which) / "scenario" / "catalog"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / f"{model}.xml").write_bytes(text.encode("utf-8"))
    if faults:
        (folder / f"{model}.xml.faults").write_text(faults)


def requests_for(model, which="free"):
    """The request lines the server recorded for a model of unique_model."""
    tag = model.rsplit("-", 1)[1]
    record = server_folder(which) / "record.log"
    lines = record.read_text(errors="replace").splitlines() if record.exists() else []
    return [line for line in lines if tag in line]


def unique_model(stem):
    return f"{stem}-{uuid.uuid4().hex[:8]}"


def case_model_from_the_server_with_host():
    model = unique_model("CC+Model")
    put_catalog(model, catalog(GOOD))
    run = Run("--model", model, "--host", f"localhost:{server_port()}", "--os", "Win11", "--json")
    expect_equal(run.code, 0, run.describe())
    expect_equal(verdicts(run.json())["Win11"][2], BASE + "win11/qln.zip", run.describe())
    escaped = model.replace("+", "%2B")
    expect_equal(requests_for(model), [f"GET /support/Tidewire.asp?Model={model}&Platform=App HTTP/1.1"] +
                 [f"GET /support/Tidewire.asp?Model={escaped}&Platform=App HTTP/1.1"] * 2,
                 "the engine's server probe (model as it is), then the catalog's probe and download (escaped)")


def case_model_from_the_build_host():
    model = unique_model("CC Board+2")
    put_catalog(model, catalog(GOOD), which="fixed")
    run = Run("--model", model, "--json")
    expect_equal(run.code, 0, run.describe())
    # Our escaping turns "+" into %2B; WinINet sends the blank as %20.
    escaped = model.replace("+", "%2B").replace(" ", "%20")
    expect_equal(requests_for(model, "fixed"),
                 [f"GET /support/Tidewire.asp?Model={model.replace(' ', '%20')}&Platform=App HTTP/1.1"] +
                 [f"GET /support/Tidewire.asp?Model={escaped}&Platform=App HTTP/1.1"] * 2,
                 "the server probe, the catalog's probe and download at the build's support host")


def case_empty_body_from_the_server():
    model = unique_model("CC-Empty")
    put_catalog(model, "")
    run = Run("--model", model, "--host", f"localhost:{server_port()}", "--os", "Win11", "--json")
    expect_equal(run.code, 1, run.describe())
    expect_equal(verdicts(run.json()), {"Win11": (15, 9, None, [], ["catalog-unusable"])}, run.describe())
    check("empty" in run.json()[0]["warnings"][0]["text"], run.describe())


def case_failed_download_is_one_attempt_and_exit_2():
    model = unique_model("CC-Down")
    # The engine's server probe passes; the catalog's own probe gets the 503.
    put_catalog(model, catalog(GOOD), faults="ok 503 ok ok")
    run = Run("--model", model, "--host", f"localhost:{server_port()}", "--os", "Win11", "--json")
    expect_equal(run.code, 2, run.describe())
    expect_equal(verdicts(run.json()), {"Win11": (14, 9, None, [], [])}, run.describe())
    check("the server answered 503" in run.err, run.describe())
    expect_equal(len(requests_for(model)), 2, "the server probe and one catalog probe, no retry without --retries")
    refused = Run("--model", model, "--host", "localhost:1", "--os", "Win11", "--json")
    expect_equal(refused.code, 2, refused.describe())
    expect_equal(verdicts(refused.json()), {"Win11": (14, 3, None, [], ["server-probe"])}, refused.describe())
    check("no HTTP answer (error 12029)" in refused.err, refused.describe())
    silent = Run("--model", model, "--host", "localhost:1", "--json")
    expect_equal((silent.code, silent.json()), (2, []), f"no OS asked, none known\n{silent.describe()}")


def case_retries_take_the_engines_schedule_and_need_no_wait_on_success():
    model = unique_model("CC-Retries")
    put_catalog(model, catalog(GOOD))
    run = Run("--model", model, "--host", f"localhost:{server_port()}", "--os", "Win11", "--retries", "--json")
    expect_equal((run.code, verdicts(run.json())["Win11"][0]), (0, 20), run.describe())


def case_failed_server_probe_is_engine_status_3():
    model = unique_model("CC-Probe")
    put_catalog(model, catalog(GOOD), faults="503")
    run = Run("--model", model, "--host", f"localhost:{server_port()}", "--os", "Win11", "--json")
    expect_equal(run.code, 1, run.describe())
    expect_equal(verdicts(run.json()), {"Win11": (20, 3, BASE + "win11/qln.zip", [], ["server-probe"])},
                 run.describe())


def case_tool_leaves_no_folder_and_never_touches_the_engines():
    temp = wine_temp()
    engine_work = temp / "Quillon"
    marker = None
    if engine_work.is_dir():
        marker = engine_work / f"untouched-{uuid.uuid4().hex[:6]}"
        marker.write_text("x")
    before = {p.name for p in temp.glob("QLNCatalogCheck-*")}
    run = Run(windows_path(write_catalog(catalog(GOOD))), "--json")
    expect_equal(run.code, 0, run.describe())
    # Other cases run the tool at the same time, each with a folder of its own that it
    # removes when it ends: only a folder that stays is this run's leftover.
    left = {}

    def only_earlier_folders():
        left["now"] = {p.name for p in temp.glob("QLNCatalogCheck-*")} - before
        return not left["now"]

    try:
        poll(only_earlier_folders, 30, "no temporary folder of the tool left")
    except Failure:
        raise Failure(f"the tool's temporary folder is removed: expected none left, got {left['now']}")
    if marker:
        check(marker.exists(), "the engine's work folder is left alone")
        marker.unlink()
    else:
        check(not engine_work.exists(), "no engine work folder is created")


def fixture_pack(name):
    return Path(ENV["QLN_FIXTURE_DIR"]) / "packs" / name


def sha256(path):
    import hashlib
    return hashlib.sha256(Path(path).read_bytes()).hexdigest()


# name: (pack fixture, how the catalog's HASH is made, FileExecute, pack downloaderStatus,
# the steps in order with their outcome).
STEPS_UP_TO_INSTALLER = [("download", True), ("digest", True), ("installer-path", True), ("unpack", True),
                         ("installer", True)]
PACK_TABLE = {
    "GoodPack": ("pack-vendor.zip", "digest", "Setup Files\\QLNSetup.exe", 20,
                 STEPS_UP_TO_INSTALLER + [("signature", True), ("signer", True)]),
    "UpperCaseHashMatches": ("pack-vendor.zip", "upper", "Setup Files\\QLNSetup.exe", 20,
                             STEPS_UP_TO_INSTALLER + [("signature", True), ("signer", True)]),
    "HashMismatch": ("pack-vendor.zip", "other", "Setup Files\\QLNSetup.exe", 17,
                     [("download", True), ("digest", False)]),
    "HashWithTrailingLineBreak": ("pack-vendor.zip", "newline", "Setup Files\\QLNSetup.exe", 17,
                                  [("download", True), ("digest", False)]),
    "UnsignedInstaller": ("pack-unsigned.zip", "digest", "Setup Files\\QLNSetup.exe", 18,
                          STEPS_UP_TO_INSTALLER + [("signature", False)]),
    "ForeignSigner": ("pack-other.zip", "digest", "Setup Files\\QLNSetup.exe", 18,
                      STEPS_UP_TO_INSTALLER + [("signature", True), ("signer", False)]),
    "WithoutTheNamedInstaller": ("pack-vendor.zip", "digest", "Setup Files\\Setup.exe", 18,
                                 STEPS_UP_TO_INSTALLER[:4] + [("installer", False)]),
    "InstallerOutsideThePack": ("pack-vendor.zip", "digest", "..\\..\\QLNSetup.exe", 18,
                                [("download", True), ("digest", True), ("installer-path", False)]),
    "NotAZip": ("../signed/vendor.exe", "digest", "Setup Files\\QLNSetup.exe", 18,
                [("download", True), ("digest", True), ("installer-path", True), ("unpack", False)]),
    "NoHashIsNotChecked": ("pack-vendor.zip", "none", "Setup Files\\QLNSetup.exe", 20,
                           STEPS_UP_TO_INSTALLER + [("signature", True), ("signer", True)]),
}


def hash_text(kind, pack):
    digest = sha256(pack)
    return {"digest": digest, "upper": digest.upper(), "other": sha256(__file__), "newline": digest + "\n",
            "none": None}[kind]


def served_pack(pack_name, kind, execute):
    """A model whose catalog names the fixture pack on the free server; (model, pack path)."""
    pack = fixture_pack(pack_name)
    model = unique_model("CC-Pack")
    folder = server_folder() / "scenario" / "packs" / model
    folder.mkdir(parents=True)
    shutil.copyfile(pack, folder / "QLN.zip")
    base = f"https://localhost:{server_port()}/packs/{model}/"
    put_catalog(model, catalog(item(("Win11", "QLN.zip"), execute=execute, digest=hash_text(kind, pack)), base=base))
    return model, pack


def check_pack_case(name, source):
    pack_name, kind, execute, status, steps = PACK_TABLE[name]
    model, pack = served_pack(pack_name, kind, execute)
    args = ["--model", model, "--host", f"localhost:{server_port()}", "--os", "Win11", "--json"]
    args += ["--pack"] if source == "server" else ["--pack-file", windows_path(pack)]
    run = Run(*args)
    result = run.json()[0]["pack"]
    expect_equal(result["downloaderStatus"], status, f"pack status\n{run.describe()}")
    expect_equal(result["engineStatus"], None if status == 20 else 10, f"engine status\n{run.describe()}")
    expect_equal([(step["step"], step["ok"]) for step in result["steps"]], steps, f"steps\n{run.describe()}")
    expect_equal(run.code, 0 if status == 20 else 1, f"exit code\n{run.describe()}")
    pack_requests = [line for line in requests_for(model) if "/packs/" in line]
    expect_equal(len(pack_requests), 2 if source == "server" else 0, "the probe and the download of the pack")


def case_pack_download_failure_is_a_refused_pack():
    model, _ = served_pack("pack-vendor.zip", "digest", "Setup Files\\QLNSetup.exe")
    (server_folder() / "scenario" / "packs" / model / "QLN.zip.faults").write_text("404")
    run = Run("--model", model, "--host", f"localhost:{server_port()}", "--pack", "--json")
    result = run.json()[0]["pack"]
    expect_equal((result["downloaderStatus"], result["engineStatus"]), (17, 10), run.describe())
    check("the server answered 404" in result["steps"][0]["detail"], run.describe())
    expect_equal(run.code, 1, run.describe())


def case_pack_file_that_cannot_be_read_is_exit_2():
    path = write_catalog(catalog(GOOD))
    run = Run(windows_path(path), "--pack-file", windows_path(scratch() / "missing.zip"))
    expect_equal(run.code, 2, run.describe())
    check("cannot read the pack file" in run.err, run.describe())


def case_pack_plain_output_lists_every_step():
    model, _ = served_pack("pack-other.zip", "digest", "Setup Files\\QLNSetup.exe")
    run = Run("--model", model, "--host", f"localhost:{server_port()}", "--pack")
    expect_equal(run.code, 1, run.describe())
    for line in ["  pack: refused (downloader status 18, engine status 10)",
                 "    ok     signature: valid Authenticode signature",
                 "    FAILED signer: signed by \""]:
        check(line in run.out, f"missing line {line!r}\n{run.describe()}")


CASES = {f"Catalog_{name}": (lambda n=name: check_table_case(n)) for name in CATALOG_TABLE}
CASES.update({
    "WithoutOsEveryProductOsInCatalogOrder": case_without_os_every_product_os_in_catalog_order,
    "NoOsAtAllIsExit1": case_no_os_at_all_is_exit_1,
    "PlainOutputSaysTheChoiceAndTheReasons": case_plain_output_says_the_choice_and_the_reasons,
    "UsageAndUnreadableFileAreExit2": case_usage_and_unreadable_file_are_exit_2,
    "TextThatIsNotUtf8ComesOutAsReplacementCharacters": case_text_that_is_not_utf8_comes_out_as_replacement_characters,
    "Server_ModelWithHost": case_model_from_the_server_with_host,
    "Server_EmptyBody": case_empty_body_from_the_server,
    "Server_FailedDownloadIsOneAttemptAndExit2": case_failed_download_is_one_attempt_and_exit_2,
    "Server_FailedServerProbeIsEngineStatus3": case_failed_server_probe_is_engine_status_3,
    "Server_RetriesTakeTheEnginesScheduleAndNeedNoWaitOnSuccess":
        case_retries_take_the_engines_schedule_and_need_no_wait_on_success,
    "Pack_DownloadFailureIsARefusedPack": case_pack_download_failure_is_a_refused_pack,
    "Pack_FileThatCannotBeReadIsExit2": case_pack_file_that_cannot_be_read_is_exit_2,
    "Pack_PlainOutputListsEveryStep": case_pack_plain_output_lists_every_step,
})
CASES.update({f"Pack_{name}": (lambda n=name: check_pack_case(n, "server")) for name in PACK_TABLE})
CASES.update({f"PackFile_{name}": (lambda n=name: check_pack_case(n, "file"))
              for name in ("GoodPack", "HashMismatch", "UnsignedInstaller")})


def main(argv, cases=None, prepare=None, clean_up=None):
    """CASE | --list for a table of cases (this script's own, or another's)."""
    return run_cases(argv, CASES if cases is None else cases, prepare, clean_up)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
