#!/usr/bin/env python3
"""Game updates killed with SIGKILL at random moments leave nothing corrupt behind.

A game of a few hundred files of mixed sizes is published and served by nginx on loopback. The
real launcher (browser shell, driven over its bridge) checks and updates under a speed limit and
is killed at a random moment, again and again; then it runs once more without the limit and
completes the update. Every published file must then be in the game folder with its size and
CRC-32, and the launcher's own manifest must name them all with the published version.

  kill_during_update.py --launcher EXE --publish EXE --work FOLDER [--kills N] [--seed S]

The seed (printed) fixes the game's files and the kill moments, for replaying a failure.
"""

import argparse
import json
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.request
import zlib

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEMO_NGINX = os.path.join(REPO, "scripts", "demo-nginx")
VERSION = "1.0.0"
SPEED_LIMIT_KIB = 512  # the whole game takes several seconds at this rate, so kills land mid-way


class Failure(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_game(folder, rng, count):
    """Files of mixed sizes (some empty, most small, a few of several hundred KiB) in nested
    folders; deterministic for one seed."""
    sizes = []
    for i in range(count):
        r = rng.random()
        if i % 50 == 0:
            sizes.append(0)
        elif r < 0.40:
            sizes.append(rng.randint(1, 600))
        elif r < 0.85:
            sizes.append(rng.randint(600, 24 * 1024))
        elif r < 0.97:
            sizes.append(rng.randint(24 * 1024, 96 * 1024))
        else:
            sizes.append(rng.randint(256 * 1024, 640 * 1024))
    for i, size in enumerate(sizes):
        parts = ["Game", "Content", f"part{i % 7}"]
        if i % 3 == 0:
            parts.append(f"sub{i % 5}")
        path = os.path.join(folder, *parts, f"file{i:03d}.bin")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(rng.randbytes(size))
    return sum(sizes)


class Launcher:
    """One run of the launcher from its folder, in the browser shell."""

    def __init__(self, folder, run):
        self.folder = folder
        self.url_file = os.path.join(folder, "browser-url")
        self.log_path = os.path.join(folder, f"launcher-{run}.log")
        runtime = os.path.join(folder, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        if os.path.exists(self.url_file):
            os.remove(self.url_file)
        env = dict(os.environ)
        env.update(
            VELLMARCH_SHELL="browser",
            VELLMARCH_BROWSER_URL_FILE=self.url_file,
            XDG_RUNTIME_DIR=runtime,
            VELLMARCH_WAKE_PORT=str(free_port()),
        )
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                [os.path.join(folder, "vellmarch-launcher")],
                cwd=folder,
                env=env,
                stdin=subprocess.DEVNULL,
                stdout=log,
                stderr=log,
            )
        self.opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        self.call_id = 0
        self.base = self.token = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise Failure(f"the launcher ended at start with {self.process.returncode}")
            try:
                with open(self.url_file) as f:
                    line = f.readline().strip()
            except FileNotFoundError:
                line = ""
            if "/#token=" in line:
                self.base, self.token = line.split("/#token=", 1)
                return
            time.sleep(0.02)
        raise Failure("the launcher did not write its address")

    def call(self, method, args=None, timeout=120):
        self.call_id += 1
        body = json.dumps({"id": self.call_id, "method": method, "args": args or []}).encode()
        request = urllib.request.Request(
            self.base + "/_bridge/call",
            data=body,
            headers={"X-Bridge-Token": self.token, "Content-Type": "application/json"},
        )
        with self.opener.open(request, timeout=timeout) as answer:
            record = json.loads(answer.read())
        if "error" in record:
            raise Failure(f"{method}: {record['error']}")
        return record["result"]

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def quit(self):
        try:
            self.call("Shell.Quit", timeout=10)
        except OSError:
            pass  # the answer may be cut short by the end of the process
        try:
            return self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure("the launcher did not end after Shell.Quit")

    def log_tail(self, lines=30):
        with open(self.log_path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])


def write_preference(folder, limited):
    with open(os.path.join(folder, "preference.json"), "w") as f:
        json.dump({"enableSpeedLimit": limited, "maxDownloadSpeed": SPEED_LIMIT_KIB}, f)


def bytes_on_disk(folder):
    total = 0
    for root, _, files in os.walk(folder):
        for name in files:
            try:
                total += os.lstat(os.path.join(root, name)).st_size
            except FileNotFoundError:
                pass
    return total


def killed_update(folder, run, delay):
    """Starts a check and an update and kills the launcher `delay` seconds after the check
    began. Answers where the kill landed."""
    launcher = Launcher(folder, run)
    answers = {}

    def update():
        try:
            answers["check"] = launcher.call("CheckGameUpdate", [False])
            answers["update"] = launcher.call("UpdateGame")
        except (OSError, Failure, ValueError):
            pass  # cut off by the kill

    worker = threading.Thread(target=update)
    worker.start()
    time.sleep(delay)
    launcher.kill()
    worker.join(timeout=30)
    if "update" in answers:
        return "after the update had ended"
    if "check" in answers:
        return "during the update"
    return "during start-up or the check"


def fetched_again(folder, game_folder):
    """Counts complete files that a later run downloaded once more: the launcher logs
    "download <path> OK" for every file it received whole, in every run's log."""
    marker = " download " + game_folder + "/"
    completed = {}
    for name in sorted(os.listdir(folder)):
        if not (name.startswith("launcher-") and name.endswith(".log")):
            continue
        with open(os.path.join(folder, name), errors="replace") as f:
            for line in f:
                at = line.find(marker)
                if at >= 0 and line.rstrip("\n").endswith(" OK"):
                    path = line[at + len(marker):].rstrip("\n")[: -len(" OK")]
                    completed[path] = completed.get(path, 0) + 1
    return sum(n - 1 for n in completed.values())


def verify(game_folder, manifest):
    problems = []
    for entry in manifest["paks"]:
        path = os.path.join(game_folder, entry["name"])
        try:
            with open(path, "rb") as f:
                content = f.read()
        except OSError as e:
            problems.append(f"missing {entry['name']}: {e.strerror}")
            continue
        if len(content) != entry["sizeInBytes"]:
            problems.append(f"wrong size {entry['name']}: {len(content)} != {entry['sizeInBytes']}")
        elif zlib.crc32(content) != entry["cRC"]:
            problems.append(f"corrupt {entry['name']}: CRC {zlib.crc32(content)} != {entry['cRC']}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--publish", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--kills", type=int, default=10)
    parser.add_argument("--files", type=int, default=300)
    parser.add_argument("--seed", type=int, default=random.randrange(1 << 32))
    options = parser.parse_args()
    rng = random.Random(options.seed)
    print(f"seed {options.seed}")

    work = os.path.abspath(options.work)
    shutil.rmtree(work, ignore_errors=True)
    game, origin, state, folder = (os.path.join(work, n) for n in ("game", "origin", "nginx", "run"))
    total = make_game(game, rng, options.files)
    content = os.path.join(origin, "ob202307", "PC")
    subprocess.run(
        [options.publish, "--game", game, "--version", VERSION, "--path-offset", VERSION,
         "--out", content],
        check=True, stdout=subprocess.DEVNULL,
    )
    with open(os.path.join(content, "manifest.json")) as f:
        published = json.load(f)
    print(f"published {len(published['paks'])} files, {total} bytes")

    port = free_port()
    env = dict(os.environ, PATH=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
    subprocess.run([DEMO_NGINX, "start", state, origin, str(port)], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    try:
        os.makedirs(folder)
        shutil.copy2(options.launcher, os.path.join(folder, "vellmarch-launcher"))
        with open(os.path.join(folder, "debug.json"), "w") as f:
            json.dump({"gameUpdateCDN": [f"http://127.0.0.1:{port}/ob202307/PC/"]}, f)
        game_folder = os.path.join(folder, "data", "game")

        write_preference(folder, limited=True)
        for run in range(1, options.kills + 1):
            delay = rng.uniform(0.05, 1.6)
            where = killed_update(folder, run, delay)
            print(f"kill {run}/{options.kills} after {delay:.2f} s {where}, "
                  f"{bytes_on_disk(game_folder)} bytes in the game folder")

        write_preference(folder, limited=False)
        launcher = Launcher(folder, "final")
        try:
            check = launcher.call("CheckGameUpdate", [False])
            if check["error"]:
                raise Failure(f"the check after the kills failed: {check}")
            update = launcher.call("UpdateGame")
            if update["isFailed"] or update["data"] != VERSION:
                raise Failure(f"the update after the kills failed: {update}")
            full = launcher.call("CheckGameUpdate", [True])
            if full["error"] or full["totalUpdateSize"] != 0 or full["currentVersion"] != VERSION:
                raise Failure(f"the full check after the update found work: {full}")
            code = launcher.quit()
            if code != 0:
                raise Failure(f"the launcher ended with exit code {code}")
        except Failure as e:
            if launcher.process.poll() is None:
                launcher.kill()
            raise Failure(f"{e}\n--- launcher log (last lines)\n{launcher.log_tail()}")
        print(f"update completed: {check['totalUpdateSize']} bytes were left after the kills")
    finally:
        subprocess.run([DEMO_NGINX, "stop", state], check=False)

    problems = verify(game_folder, published)
    again = fetched_again(folder, game_folder)
    print(f"{again} complete files were fetched again over {options.kills} kills")
    # A kill costs at most the file in progress: one whose last bytes came in just before it.
    if again > options.kills:
        problems.append(f"{again} complete files were fetched again over {options.kills} kills")
    with open(os.path.join(folder, "data", "manifest.json")) as f:
        local = json.load(f)
    if local.get("version") != VERSION:
        problems.append(f"the local manifest has version {local.get('version')}")
    recorded = {e["name"]: (e["cRC"], e["sizeInBytes"]) for e in local.get("paks", [])}
    expected = {e["name"]: (e["cRC"], e["sizeInBytes"]) for e in published["paks"]}
    if recorded != expected:
        problems.append("the local manifest does not list the published files as published")
    names = {os.path.normpath(e["name"]) for e in published["paks"]}
    for root, _, files in os.walk(game_folder):
        for name in files:
            relative = os.path.relpath(os.path.join(root, name), game_folder)
            if relative not in names:
                print(f"note: a file the manifest does not name is left: {relative}")
    if problems:
        raise Failure("\n".join(problems))
    print(f"all {len(published['paks'])} files match the published manifest")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # so that nginx is stopped on a timeout
    try:
        main()
    except Failure as e:
        print(f"FAILED: {e}", file=sys.stderr)
        sys.exit(1)
