#!/usr/bin/env python3
"""The Windows launcher end to end under wine.

The real launcher (.exe, browser shell) runs from a folder of its own and is driven over its
bridge as the page drives it: a check finds the game missing, the download fetches it from nginx
on loopback (progress events seen), a second check finds nothing to fetch, the game starts (the
launcher hides while the stand-in game runs, shows again once it has ended) and the launcher
quits. Then every downloaded file must equal the published one byte for byte, the game must have
received the command line the launcher forms, and the launcher must have ended with exit code 0.

  launcher_under_wine.py --launcher EXE --game GAME_EXE --publish TOOL --wine WINE --prefix DIR

GAME_EXE is tests/support/windows/game_exe.c built for Windows, TOOL the build machine's publish
tool, DIR the wine prefix to run in.
"""

import argparse
import difflib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from launcher_process import Failure, Launcher, free_port, run_script  # noqa: E402

DEMO_NGINX = os.path.join(REPO, "scripts", "demo-nginx")
VERSION = "1.0.0"
GAME_FOLDER = ("Game", "Binaries", "Win64")
PROGRESS = "game-update-progress"
RUN = "wine"  # names the launcher's log, launcher-wine.log in its folder
# Arguments the launcher is started with. The ones it must drop never reach the game; the rest
# follow the fixed ones unchanged and in order, through two command lines (the launcher's and
# the game's). The exit code is the stand-in's: the launcher must log it.
DROPPED = ["-channelid=dropped", "-FeatreLevelES31"]
LAUNCHER_ARGS = ["two words", '-x="q"', DROPPED[0], 'a\\"b', "back\\slash\\", DROPPED[1], "",
                 "tab\there", "-exit=3"]
GAME_EXTRA_ARGS = [a for a in LAUNCHER_ARGS if a not in DROPPED]
SPEED_LIMIT_KIB = 2048  # about half a second for the whole game
GCLID = "e2e-click.7"  # the gclid file's content; the game gets it without its last dot part


def windows_path(path):
    """The drive path wine gives a system path: the whole system is drive Z:."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def make_game(folder, game_exe):
    """The stand-in game and a few content files: one of several blocks, a small one, an empty
    one, in nested folders."""
    rng = random.Random(20261221)
    files = {
        os.path.join(*GAME_FOLDER, "Game.exe"): None,
        os.path.join("Game", "Content", "Paks", "pakchunk0-Windows.pak"): 700_001,
        os.path.join("Game", "Content", "Movies", "intro.bin"): 4097,
        os.path.join("Game", "Content", "Config", "empty.ini"): 0,
    }
    for name, size in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if size is None:
            shutil.copyfile(game_exe, path)
        else:
            with open(path, "wb") as f:
                f.write(rng.randbytes(size))


class WineLauncher(Launcher):
    """The launcher under wine, in a working folder of its own, its events kept as they come."""

    def __init__(self, wine, folder, workdir, args):
        # wine's own start comes first.
        super().__init__(folder, RUN,
                         command=[wine, os.path.join(folder, "vellmarch-launcher.exe"), *args],
                         cwd=workdir, launcher_path=windows_path, start_seconds=120)
        self.events = []
        self.events_lock = threading.Lock()
        # The page's subscription: every event record until the launcher ends the stream.
        try:
            stream = self.opener.open(f"{self.base}/_bridge/events?token={self.token}",
                                      timeout=120)
        except OSError:
            self.kill()
            raise
        self.reader = threading.Thread(target=self._read_events, args=(stream,))
        self.reader.start()

    def _read_events(self, stream):
        with stream:
            try:
                for line in stream:
                    if line.startswith(b"data:"):
                        with self.events_lock:
                            self.events.append(json.loads(line[5:]))
            except (OSError, ValueError):
                pass  # the stream ends with the launcher

    def events_named(self, name):
        with self.events_lock:
            return [e["data"] for e in self.events if e.get("event") == name]

    def window(self):
        with self.opener.open(f"{self.base}/_bridge/window?token={self.token}", timeout=10) as a:
            return json.loads(a.read())

    def stop(self):
        """Ends the launcher if it still runs, and the event reader with it."""
        if self.process.poll() is None:
            self.kill()
        self.process.wait()
        self.reader.join(timeout=30)


def read_log(folder):
    try:
        with open(os.path.join(folder, f"launcher-{RUN}.log"), errors="replace") as f:
            return f.read()
    except OSError as e:
        return f"(no log: {e.strerror})"


def wait_until(what, condition, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise Failure(f"timed out waiting for {what}")


def expect(ok, message):
    if not ok:
        raise Failure(message)


def drive(launcher, folder, published):
    """The page's road, from its first calls to the quit."""
    total = sum(entry["sizeInBytes"] for entry in published["paks"])
    expect(launcher.call("GetPreference")["dataPath"] == windows_path(folder) + "\\data",
           "the data folder is not the one beside the launcher")
    launcher.call("GetConfig")
    launcher.call("Shell.DomReady")
    launcher.call("TryAppUpdate")  # its server is not there: the answer alone counts

    check = launcher.call("CheckGameUpdate", [False])
    expect(check["error"] == "" and check["isFirstFetch"] and check["totalUpdateSize"] == total,
           f"the first check should find the whole game ({total} bytes) missing: {check}")
    # Under a limit the download lasts long enough for several progress events.
    launcher.call("SetMaxDownloadSpeed", [SPEED_LIMIT_KIB])
    launcher.call("SetEnableSpeedLimit", [True])
    update = launcher.call("UpdateGame")
    expect(not update["isFailed"] and update["data"] == VERSION, f"the update failed: {update}")
    # Events travel on their own stream: the last may come in after the call's answer.
    try:
        wait_until("progress events", lambda: len(launcher.events_named(PROGRESS)) >= 2, 10)
    except Failure:
        pass  # too few, shown below
    progress = launcher.events_named(PROGRESS)
    expect(len(progress) >= 2, f"too few {PROGRESS} events: {progress}")
    received = [p["downloaded"] for p in progress]
    expect(all(p["total"] == total for p in progress) and received == sorted(received)
           and received[-1] <= total, f"progress events out of order: {progress}")
    print(f"downloaded {total} bytes in {len(published['paks'])} files, "
          f"{len(progress)} progress events")

    again = launcher.call("CheckGameUpdate", [False])
    expect(again["error"] == "" and not again["isFirstFetch"] and again["totalUpdateSize"] == 0
           and again["currentVersion"] == VERSION, f"the second check found work: {again}")

    # The stand-in waits while its hold file is there, so the launcher is seen while it runs.
    installed = os.path.join(folder, "data", "game", *GAME_FOLDER)
    hold = os.path.join(installed, "game-hold")
    record = os.path.join(installed, "game-record.txt")
    open(hold, "w").close()
    answer = {}
    starter = threading.Thread(target=lambda: answer.update(start=launcher.call("StartGame")))
    starter.start()
    try:
        wait_until("the game to start",
                   lambda: os.path.exists(record) or not starter.is_alive(), 60)
        expect(os.path.exists(record), "the game did not start")
        expect(not launcher.window()["visible"], "the launcher is visible while the game runs")
        expect(launcher.call("GameRunCheck") is True, "GameRunCheck says no game runs")
    finally:
        os.remove(hold)
        starter.join(timeout=60)
    expect("start" in answer, "StartGame did not answer after the game ended")
    expect(launcher.window()["visible"], "the launcher is not shown again after the game")
    expect(launcher.call("GameRunCheck") is False, "GameRunCheck says the game still runs")

    code = launcher.quit()
    expect(code == 0, f"the launcher ended with exit code {code}")
    with open(record, encoding="utf-8") as f:
        return f.read().split("\n")


def verify_files(folder, game_tree, published):
    problems = []
    for entry in published["paks"]:
        with open(os.path.join(game_tree, entry["name"]), "rb") as f:
            want = f.read()
        try:
            with open(os.path.join(folder, "data", "game", entry["name"]), "rb") as f:
                got = f.read()
        except OSError as e:
            problems.append(f"missing {entry['name']}: {e.strerror}")
            continue
        if got != want:
            problems.append(f"different bytes in {entry['name']}")
    return problems


def verify_command_line(lines, folder, workdir):
    """argv as the game's own parser split it, its working folder in both forms."""
    data = windows_path(folder) + "\\data"
    exe = os.path.join(folder, "data", "game", *GAME_FOLDER, "Game.exe")
    argv = [data + "\\game\\" + "\\".join(GAME_FOLDER) + "\\Game.exe",
            "-FeatureLevelES31", "-ChannelID=tamblin", f'-userdir="{data}\\game"',
            *GAME_EXTRA_ARGS, "-gclid=" + GCLID.rsplit(".", 1)[0]]
    want = argv + ["cwd=" + windows_path(workdir), "unix-program=" + os.path.realpath(exe),
                   "unix-cwd=" + os.path.realpath(workdir), ""]
    if lines == want:
        return []
    return ["the game's record differs (- wanted, + got):"] + [
        "  " + line for line in difflib.ndiff([repr(w) for w in want], [repr(g) for g in lines])
        if line[0] in "-+"]


def main():
    parser = argparse.ArgumentParser()
    for option in ("--launcher", "--game", "--publish", "--wine", "--prefix"):
        parser.add_argument(option, required=True)
    options = parser.parse_args()
    os.environ["WINEPREFIX"] = os.path.abspath(options.prefix)
    os.environ.setdefault("WINEDEBUG", "-all")
    os.environ.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")

    work = tempfile.mkdtemp(prefix="vellmarch-windows-e2e-")
    # Spaces in the launcher's folder and working folder: every path the game gets has one.
    game_tree, origin, state = (os.path.join(work, n) for n in ("game", "origin", "nginx"))
    folder, workdir = (os.path.join(work, n) for n in ("launcher folder", "work folder"))
    launcher = None
    nginx_started = False
    try:
        make_game(game_tree, options.game)
        content = os.path.join(origin, "ob202307", "PC")
        subprocess.run([options.publish, "--game", game_tree, "--version", VERSION,
                        "--path-offset", VERSION, "--out", content],
                       check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(content, "manifest.json")) as f:
            published = json.load(f)

        port = free_port()
        env = dict(os.environ, PATH=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
        nginx_started = True
        subprocess.run([DEMO_NGINX, "start", state, origin, str(port)], check=True, env=env,
                       stdout=subprocess.DEVNULL)

        os.makedirs(folder)
        os.makedirs(workdir)
        shutil.copy2(options.launcher, os.path.join(folder, "vellmarch-launcher.exe"))
        with open(os.path.join(folder, "debug.json"), "w") as f:
            json.dump({"gameUpdateCDN": [f"http://127.0.0.1:{port}/ob202307/PC/"]}, f)
        with open(os.path.join(folder, "gclid"), "w") as f:
            f.write(GCLID)

        started = time.monotonic()
        launcher = WineLauncher(options.wine, folder, workdir, LAUNCHER_ARGS)
        print(f"the launcher wrote its address after {time.monotonic() - started:.1f} s")
        lines = drive(launcher, folder, published)
        launcher.stop()
        problems = verify_files(folder, game_tree, published)
        problems += verify_command_line(lines, folder, workdir)
        if "StartGame exit status 3" not in read_log(folder):
            problems.append("no log line StartGame exit status 3 for the game's exit code")
        if problems:
            raise Failure("\n".join(problems))
        print(f"all {len(published['paks'])} files match, the game got its command line, "
              f"the launcher ended with 0 after {time.monotonic() - started:.1f} s")
    except (Failure, OSError, subprocess.CalledProcessError) as e:
        if launcher:
            launcher.stop()
        raise Failure(f"{e}\n--- launcher log\n{read_log(folder)}") from None
    finally:
        if launcher:
            launcher.stop()
        if nginx_started:
            subprocess.run([DEMO_NGINX, "stop", state], check=False)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    run_script(main)
