#!/usr/bin/env python3
"""The Windows setup program under wine, used as a player's machine uses it.

Made signed by the release tool (tools/sign), the uninstaller inside too; installed silently into a folder with
spaces under Program Files: the program's files, the shortcuts and the entry in the installed
programs must be there; the installed launcher starts (browser shell) and answers GetConfig;
installing again over it keeps the player's preference.json and data/; a silent uninstall
removes the program and keeps the game data, and one with /PURGE removes that too.

  installer_under_wine.py --installer SETUP_EXE --sign TOOL --wine WINE --prefix DIR --version V

TOOL verifies the signatures against the test publisher's root.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from launcher_process import Failure, Launcher, run_script  # noqa: E402

SIGNING = os.path.join(REPO, "tests", "fixtures", "signing")
SUBJECT = "CN=Vellmarch Launcher Test Signing,O=Vellmarch Test Publisher (TEST ONLY),C=XX"
KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vellmarch"
FOLDER = r"C:\Program Files\Vellmarch Installer Test"
PROGRAM = ["vellmarch-launcher.exe", "WebView2Loader.dll", "WebView2Loader.LICENSE.txt",
           "uninstall.exe"]
# All users' Start menu and desktop, as wine lays them out below drive C:.
SHORTCUTS = [os.path.join("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs",
                          "Vellmarch.lnk"),
             os.path.join("users", "Public", "Desktop", "Vellmarch.lnk")]


class Wine:
    def __init__(self, wine, prefix):
        self.wine = wine
        self.drive_c = os.path.join(prefix, "drive_c")

    def path(self, drive_path):
        """Where a C: path is on this machine."""
        assert drive_path.startswith("C:\\")
        return os.path.join(self.drive_c, *drive_path[3:].split("\\"))

    def run(self, *args, timeout=120):
        done = subprocess.run([self.wine, *args], stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout)
        return done.returncode, done.stdout.decode(errors="replace").replace("\r", "")

    def registry(self):
        """The uninstall entry's values by name; empty when there is none."""
        code, out = self.run("reg", "query", KEY)
        if code != 0:
            return {}
        values = {}
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2] if len(parts) == 3 else ""
        return values


def tool(*args):
    done = subprocess.run(list(args), stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if done.returncode != 0:
        raise Failure(f"{os.path.basename(args[0])} {args[1]}: {done.stderr.strip()}")
    return done.stdout


def windows_path(path):
    """The drive path wine gives a system path: the whole system is drive Z:."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def check_signed(sign, path):
    subject = tool(sign, "verify", "--root", os.path.join(SIGNING, "root.pem"), path).strip()
    if subject != SUBJECT:
        raise Failure(f"{os.path.basename(path)} is signed by {subject}")


def install(wine, setup):
    # /D comes last and unquoted, spaces and all: through cmd, which passes the line as it is,
    # where wine would quote an argument with spaces.
    code, out = wine.run("cmd", "/c", f"{windows_path(setup)} /S /D={FOLDER}")
    if code != 0:
        raise Failure(f"the silent install ended with {code}: {out}")


def uninstall(wine, done, *options):
    """The uninstaller runs from a copy of itself in the temporary folder and returns at once:
    answers once `done` holds, or fails after a minute."""
    code, out = wine.run(wine.path(FOLDER + r"\uninstall.exe"), "/S", *options)
    if code != 0:
        raise Failure(f"the silent uninstall ended with {code}: {out}")
    deadline = time.monotonic() + 60
    while not done():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


def check_installed(wine, version):
    folder = wine.path(FOLDER)
    missing = [n for n in PROGRAM if not os.path.isfile(os.path.join(folder, n))]
    missing += [s for s in SHORTCUTS if not os.path.isfile(os.path.join(wine.drive_c, s))]
    if missing:
        raise Failure(f"not installed: {missing}")
    values = wine.registry()
    expected = {
        "DisplayName": "Vellmarch",
        "DisplayVersion": version,
        "Publisher": "Vellmarch",
        "DisplayIcon": f'"{FOLDER}\\vellmarch-launcher.exe",0',
        "InstallLocation": FOLDER,
        "UninstallString": f'"{FOLDER}\\uninstall.exe"',
        "QuietUninstallString": f'"{FOLDER}\\uninstall.exe" /S',
    }
    wrong = {k: values.get(k) for k, v in expected.items() if values.get(k) != v}
    if wrong:
        raise Failure(f"the uninstall entry differs: {wrong} (all: {values})")
    size_kib = int(values.get("EstimatedSize", "0"), 16)
    program_kib = sum(os.path.getsize(os.path.join(folder, n)) for n in PROGRAM[:3]) // 1024
    if not program_kib * 0.9 <= size_kib <= program_kib * 1.1 + 64:
        raise Failure(f"EstimatedSize {size_kib} KiB for {program_kib} KiB of program")


def main():
    parser = argparse.ArgumentParser()
    for option in ("--installer", "--sign", "--wine", "--prefix", "--version"):
        parser.add_argument(option, required=True)
    options = parser.parse_args()
    os.environ["WINEPREFIX"] = os.path.abspath(options.prefix)
    os.environ.setdefault("WINEDEBUG", "-all")
    os.environ.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    wine = Wine(options.wine, os.environ["WINEPREFIX"])
    work = tempfile.mkdtemp(prefix="vellmarch-installer-")
    folder = wine.path(FOLDER)
    try:
        shutil.rmtree(folder, ignore_errors=True)
        setup = os.path.join(work, os.path.basename(options.installer))
        shutil.copy2(options.installer, setup)
        check_signed(options.sign, setup)

        install(wine, setup)
        check_installed(wine, options.version)
        check_signed(options.sign, os.path.join(folder, "uninstall.exe"))
        print("ok: the setup program and the uninstaller it installs are signed")
        print("ok: a silent install puts the program, its shortcuts and its entry in place")

        # Started from its folder, as the shortcut starts it; it writes its address there.
        launcher = Launcher(folder, "installed", command=[wine.wine, "vellmarch-launcher.exe"],
                            launcher_path=windows_path,
                            start_seconds=120)
        try:
            config = launcher.call("GetConfig")
            if config.get("appVersion") != options.version:
                raise Failure(f"GetConfig answered {config}")
        finally:
            code = launcher.quit()
        if code != 0:
            raise Failure(f"the installed launcher ended with {code}: {launcher.log_tail()}")
        preference = os.path.join(folder, "preference.json")
        if not os.path.isfile(preference):
            raise Failure("the installed launcher wrote no preference.json beside itself")
        # The test's own files there (address, log, XDG_RUNTIME_DIR) are not the player's.
        for name in ("browser-url", "launcher-installed.log"):
            os.remove(os.path.join(folder, name))
        shutil.rmtree(os.path.join(folder, "runtime"))
        print("ok: the installed launcher starts and answers GetConfig")

        game_file = os.path.join(folder, "data", "game", "kept.bin")
        os.makedirs(os.path.dirname(game_file))
        with open(game_file, "wb") as f:
            f.write(b"game data")
        with open(preference, "rb") as f:
            before = f.read()
        install(wine, setup)
        check_installed(wine, options.version)
        with open(preference, "rb") as f:
            if f.read() != before or not os.path.isfile(game_file):
                raise Failure("installing again changed the player's files")
        print("ok: installing over an installation keeps preference.json and data/")

        def program_left():
            left = [n for n in PROGRAM if os.path.exists(os.path.join(folder, n))]
            left += [s for s in SHORTCUTS if os.path.exists(os.path.join(wine.drive_c, s))]
            return left + list(wine.registry())

        if not uninstall(wine, lambda: not program_left()):
            raise Failure(f"the uninstall left the program: {program_left()}")
        left = sorted(os.listdir(folder))
        if not os.path.isfile(preference) or not os.path.isfile(game_file):
            raise Failure(f"a silent uninstall removed the game data: {left}")
        print("ok: a silent uninstall removes the program and keeps the game data")

        install(wine, setup)
        if not uninstall(wine, lambda: not os.path.exists(folder) and not program_left(),
                         "/PURGE"):
            left = os.listdir(folder) if os.path.isdir(folder) else program_left()
            raise Failure(f"uninstall /PURGE left {left}")
        print("ok: a silent uninstall with /PURGE removes the game data too")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    run_script(main)
