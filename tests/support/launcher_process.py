"""The real launcher run from a folder of its own in the browser shell and driven over its
bridge, killed and started again: what the crash test and the kill bench share."""

import json
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.request
import zlib


class Failure(Exception):
    pass


DEMO_NGINX = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                          "demo-nginx")


def publish_version(tool, game, version, content):
    """Publishes `game` as `version` into `content` with the publish tool; answers the manifest."""
    subprocess.run([tool, "--game", game, "--version", version, "--path-offset", version,
                    "--out", content], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(content, "manifest.json")) as f:
        return json.load(f)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def write_game(folder, rng, sizes):
    """Files of the given sizes, random bytes from `rng`, in nested folders; deterministic for
    one seed. Answers the bytes written."""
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
    """One run of the launcher from its folder, in the browser shell.

    `command` starts it (the executable in `folder` without one) in `cwd` (`folder` without
    one); `launcher_path` turns a path into the form the launcher reads (a drive path under a
    compatibility runner); `start_seconds` bounds the wait for its address."""

    def __init__(self, folder, run, command=None, cwd=None, launcher_path=str, start_seconds=20):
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
            VELLMARCH_BROWSER_URL_FILE=launcher_path(self.url_file),
            XDG_RUNTIME_DIR=runtime,
            VELLMARCH_WAKE_PORT=str(free_port()),
        )
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                command or [os.path.join(folder, "vellmarch-launcher")],
                cwd=cwd or folder,
                env=env,
                stdin=subprocess.DEVNULL,
                stdout=log,
                stderr=log,
            )
        self.opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        self.call_id = 0
        self.base = self.token = None
        deadline = time.monotonic() + start_seconds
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
        self.kill()  # no one else holds it yet
        raise Failure("the launcher did not write its address")

    def post(self, path, body, timeout=30):
        """Posts a JSON body to a bridge address with the token; answers the decoded answer."""
        request = urllib.request.Request(
            self.base + path,
            data=json.dumps(body).encode(),
            headers={"X-Bridge-Token": self.token, "Content-Type": "application/json"},
        )
        with self.opener.open(request, timeout=timeout) as answer:
            return json.loads(answer.read())

    def call(self, method, args=None, timeout=120):
        self.call_id += 1
        record = self.post("/_bridge/call",
                           {"id": self.call_id, "method": method, "args": args or []}, timeout)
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


def seeded_run(parser, kills):
    """Parses a kill script's arguments with the ones they share (--work, --kills, --files,
    --seed); prints the seed, empties the work folder. Answers the options, the seeded random
    source and the work folder."""
    parser.add_argument("--work", required=True)
    parser.add_argument("--kills", type=int, default=kills)
    parser.add_argument("--files", type=int, default=300)
    parser.add_argument("--seed", type=int, default=random.randrange(1 << 32))
    options = parser.parse_args()
    print(f"seed {options.seed}")
    work = os.path.abspath(options.work)
    shutil.rmtree(work, ignore_errors=True)
    return options, random.Random(options.seed), work


def run_script(main):
    """Runs a script's `main`: a Failure ends it with its text and exit code 1, and so does a
    SIGTERM (a test's timeout), through main's finally blocks, so that its servers stop."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        main()
    except Failure as e:
        print(f"FAILED: {e}", file=sys.stderr)
        sys.exit(1)


def start_origin(state, origin):
    """nginx (scripts/demo-nginx) serving `origin` on a free loopback port; answers the port.
    stop_origin(state) ends it."""
    port = free_port()
    env = dict(os.environ, PATH=os.environ.get("PATH", "") + ":/usr/sbin:/sbin")
    subprocess.run([DEMO_NGINX, "start", state, origin, str(port)], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    return port


def stop_origin(state):
    subprocess.run([DEMO_NGINX, "stop", state], check=False)


def install_launcher(folder, launcher, port):
    """The launcher copied into a new `folder` with a debug.json that names the content origin
    on `port` (ob202307/PC/); answers the game folder it will fill."""
    os.makedirs(folder)
    shutil.copy2(launcher, os.path.join(folder, "vellmarch-launcher"))
    with open(os.path.join(folder, "debug.json"), "w") as f:
        json.dump({"gameUpdateCDN": [f"http://127.0.0.1:{port}/ob202307/PC/"]}, f)
    return os.path.join(folder, "data", "game")


def write_preference(folder, limited, kib):
    with open(os.path.join(folder, "preference.json"), "w") as f:
        json.dump({"enableSpeedLimit": limited, "maxDownloadSpeed": kib}, f)


def bytes_on_disk(folder):
    total = 0
    for root, _, files in os.walk(folder):
        for name in files:
            try:
                total += os.lstat(os.path.join(root, name)).st_size
            except FileNotFoundError:
                pass
    return total


def background_update(launcher):
    """Starts a check and an update on a thread; answers the thread and the answers so far,
    which a kill or a quit may cut off."""
    answers = {}

    def update():
        try:
            answers["check"] = launcher.call("CheckGameUpdate", [False])
            answers["update"] = launcher.call("UpdateGame")
        except (OSError, Failure, ValueError):
            pass  # cut off by the end of the process

    worker = threading.Thread(target=update)
    worker.start()
    return worker, answers


def completed_update(folder, run, version, after, full_check=False):
    """A check and an update to `version` in a fresh launcher, then a quit with exit code 0;
    `after` names what came before in the messages. With `full_check`, a full check after the
    update must find nothing to do. Answers the ended launcher and the check's answer; a Failure
    carries the launcher's last log lines."""
    launcher = Launcher(folder, run)
    try:
        check = launcher.call("CheckGameUpdate", [False])
        if check["error"]:
            raise Failure(f"the check {after} failed: {check}")
        update = launcher.call("UpdateGame")
        if update["isFailed"] or update["data"] != version:
            raise Failure(f"the update {after} failed: {update}")
        if full_check:
            full = launcher.call("CheckGameUpdate", [True])
            if full["error"] or full["totalUpdateSize"] != 0 or full["currentVersion"] != version:
                raise Failure(f"the full check after the update found work: {full}")
        code = launcher.quit()
        if code != 0:
            raise Failure(f"the launcher ended with exit code {code}")
    except Failure as e:
        if launcher.process.poll() is None:
            launcher.kill()
        raise Failure(f"{e}\n--- launcher log (last lines)\n{launcher.log_tail()}")
    return launcher, check


def killed_update(folder, run, delay):
    """Starts a check and an update and kills the launcher `delay` seconds after the check
    began. Answers where the kill landed."""
    launcher = Launcher(folder, run)
    worker, answers = background_update(launcher)
    time.sleep(delay)
    launcher.kill()
    worker.join(timeout=30)
    if "update" in answers:
        return "after the update had ended"
    if "check" in answers:
        return "during the update"
    return "during start-up or the check"


def interrupted_update(folder, run, game_folder, stop_at, how):
    """Starts a check and an update and ends the launcher (`how`: "kill" or "quit") once the
    file on disk has `stop_at` bytes. Answers the bytes on disk then."""
    launcher = Launcher(folder, run)
    worker, answers = background_update(launcher)
    deadline = time.monotonic() + 60
    size = 0
    while time.monotonic() < deadline and "update" not in answers:
        size = sum(os.path.getsize(os.path.join(r, n))
                   for r, _, names in os.walk(game_folder) for n in names)
        if size >= stop_at:
            break
        time.sleep(0.02)
    if "update" in answers:
        raise Failure(f"run {run}: the update ended before the {how}: {answers['update']}")
    if how == "kill":
        launcher.kill()
    else:
        code = launcher.quit()
        if code != 0:
            raise Failure(f"run {run}: the launcher ended with exit code {code} on the quit")
    worker.join(timeout=30)
    return size


def sent_bytes(access_log, name):
    """Body bytes nginx sent for requests of `name`, from its combined log format."""
    total = 0
    pattern = re.compile(r'"GET [^ ]*' + re.escape(name) + r' [^"]*" (\d{3}) (\d+)')
    with open(access_log) as f:
        for line in f:
            m = pattern.search(line)
            if m:
                total += int(m.group(2))
    return total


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
