#!/usr/bin/env python3
"""The Windows launcher end to end under wine.

The real launcher (.exe) runs from a folder of its own in its WebView2 shell, with the stand-in
WebView2 runtime as its web view, and is driven over its bridge as the page drives it (the
page's messages and the shell's answers and events go through the stand-in's port): a check finds the game missing, the download fetches it from nginx
on loopback (progress events seen), a second check finds nothing to fetch, the game starts (the
launcher hides while the stand-in game runs, shows again once it has ended) and the launcher
quits. Then every downloaded file must equal the published one byte for byte, the game must have
received the command line the launcher forms, and the launcher must have ended with exit code 0.

  launcher_under_wine.py --launcher EXE --loader DLL --game GAME_EXE --publish TOOL --wine WINE
                         --prefix DIR

DLL is the stand-in WebView2Loader.dll, GAME_EXE tests/support/windows/game_exe.c built for
Windows, TOOL the build machine's publish tool, DIR the wine prefix to run in. The window needs
a display (scripts/test-windows runs one).
"""

import argparse
import difflib
import json
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from launcher_process import Failure, free_port, run_script  # noqa: E402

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
RUNTIME_VERSION = "120.0.2210.91"  # what the stand-in runtime answers: a usable one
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


class StandInLauncher:
    """The launcher under wine in its WebView2 shell, with the stand-in runtime
    (tests/support/windows/webview2/) as its web view, in a working folder of its own. The
    test plays the page over the stand-in's port: it posts the page's call records as the page's
    document would, and keeps every record the shell posts back (answers and events) as it
    comes."""

    def __init__(self, wine, folder, workdir, args, loader):
        self.folder = folder
        self.control = os.path.join(folder, "standin")
        os.makedirs(self.control)
        with open(os.path.join(self.control, "version.txt"), "w") as f:
            f.write(RUNTIME_VERSION + "\n")
        shutil.copy2(loader, os.path.join(folder, "WebView2Loader.dll"))
        env = dict(os.environ, VELLMARCH_SHELL="desktop",
                   VELLMARCH_WV2_STANDIN=windows_path(self.control),
                   VELLMARCH_WAKE_PORT=str(free_port()))
        with open(os.path.join(folder, f"launcher-{RUN}.log"), "wb") as log:
            self.process = subprocess.Popen(
                [wine, os.path.join(folder, "vellmarch-launcher.exe"), *args], cwd=workdir,
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        self.lines = []  # every record of the stand-in, parsed
        self.taken = set()
        self.changed = threading.Condition()
        self.call_id = 0
        self.socket = None
        self.reader = None
        try:
            self._connect(120)  # wine's own start comes first
            self._next("the page's first load", "navigation", lambda n: n["success"], 60)
        except (Failure, OSError):
            self.kill()
            raise

    def _connect(self, seconds):
        port_file = os.path.join(self.control, "port.txt")
        deadline = time.monotonic() + seconds
        while not os.path.exists(port_file):
            if self.process.poll() is not None:
                raise Failure(f"the launcher ended at start with {self.process.returncode}")
            if time.monotonic() > deadline:
                raise Failure("the stand-in runtime did not open its port")
            time.sleep(0.05)
        with open(port_file) as f:
            port = int(f.read())
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.socket.settimeout(None)
        self.reader = threading.Thread(target=self._read)
        self.reader.start()

    def _read(self):
        with self.socket.makefile("rb") as stream:
            try:
                for line in stream:
                    with self.changed:
                        self.lines.append(json.loads(line))
                        self.changed.notify_all()
            except (OSError, ValueError):
                pass  # the port closes with the launcher

    def _next(self, what, kind, match=lambda _: True, seconds=30):
        """The first record of `kind` not taken yet that `match` accepts; its value."""
        deadline = time.monotonic() + seconds
        with self.changed:
            while True:
                for i, line in enumerate(self.lines):
                    if i not in self.taken and kind in line and match(line[kind]):
                        self.taken.add(i)
                        return line[kind]
                left = deadline - time.monotonic()
                if left <= 0:
                    raise Failure(f"timed out waiting for {what}")
                self.changed.wait(min(left, 0.5))

    def _send(self, command):
        self.socket.sendall(json.dumps(command).encode() + b"\n")

    def post(self, method, args=None):
        """The page posts a call record; its id."""
        self.call_id += 1
        record = {"id": self.call_id, "method": method, "args": args or []}
        self._send({"post": json.dumps(record)})
        return self.call_id

    def call(self, method, args=None, timeout=120):
        call_id = self.post(method, args)
        answer = self._next(f"the answer to {method}", "posted",
                            lambda p: p.get("id") == call_id, timeout)
        if "error" in answer:
            raise Failure(f"{method}: {answer['error']}")
        return answer.get("result")

    def events_named(self, name):
        with self.changed:
            return [line["posted"]["data"] for line in self.lines
                    if line.get("posted", {}).get("event") == name]

    def window(self):
        """The launcher's window as the system shows it, seen from the web view's side."""
        self._send({"state": True})
        return self._next("the stand-in's state", "state", seconds=10)["window"]

    def quit(self):
        self.post("Shell.Quit")
        try:
            return self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure("the launcher did not end after Shell.Quit")

    def kill(self):
        self.process.kill()
        self.process.wait()

    def stop(self):
        """Ends the launcher if it still runs, and the reader with it."""
        if self.process.poll() is None:
            self.kill()
        self.process.wait()
        if self.reader:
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
    for option in ("--launcher", "--loader", "--game", "--publish", "--wine", "--prefix"):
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
        launcher = StandInLauncher(options.wine, folder, workdir, LAUNCHER_ARGS, options.loader)
        print(f"the launcher's page loaded after {time.monotonic() - started:.1f} s")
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
