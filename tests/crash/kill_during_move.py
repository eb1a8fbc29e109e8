#!/usr/bin/env python3
"""Data folder moves killed with SIGKILL at random moments leave no copied file behind.

An installation of a few hundred files (tens of MB) lies in the launcher's data folder; the
chosen folder already holds a file the copy overwrites and files of its own. The real launcher
(browser shell, driven over its bridge, its folder picker answered over the bridge) moves the
installation and is killed at a random moment of the move, again and again; after each kill it
starts once more and ends. Then the folder preference.json names must hold the whole
installation, and the other one only what was there before the move: in the old folder what
the copy leaves out (a hidden file, a file of the player's own), in the chosen folder its own
files. The kill moments spread over the shorter of two moves that ran to their end first (and
were checked so too), measured in the run.

  kill_during_move.py --launcher EXE --work FOLDER [--kills N] [--seed S]

The seed (printed) fixes the installation and the kill moments, for replaying a failure.
"""

import argparse
import json
import os
import shutil
import sys
import threading
import time

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from launcher_process import Failure, Launcher, run_script, seeded_run, write_game  # noqa: E402

MANIFEST = '{"version":"1.0","pathOffset":"1.0","paks":[]}'
OVERWRITTEN = os.path.join("Game", "Content", "part0", "sub0", "file000.bin")


def files_below(root):
    """Every file below `root`, relative, with its bytes."""
    out = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, root)] = f.read()
    return out


def folders_below(root):
    return {os.path.relpath(folder, root) for folder, _, _ in os.walk(root)} - {"."}


class MoveRun:
    """One start of the launcher that moves the data folder to `chosen` and answers the
    picker over its bridge; the move's answer comes in `answer` when it completes."""

    def __init__(self, folder, run, chosen):
        self.launcher = Launcher(folder, run)
        # The picker is asked of the pages that listen for events: one stream stands for a page.
        self.stream = self.launcher.opener.open(
            f"{self.launcher.base}/_bridge/events?token={self.launcher.token}", timeout=60)
        self.chosen = chosen
        self.answered = threading.Event()
        self.answer = None
        self.reader = threading.Thread(target=self._answer_picker)
        self.reader.start()
        self.mover = threading.Thread(target=self._move)
        self.mover.start()

    def _answer_picker(self):
        try:
            for line in self.stream:
                if line.startswith(b"data:") and json.loads(line[5:]).get("event") == \
                        "shell:folder-picker":
                    self.launcher.post("/_bridge/folder-picker", {"path": self.chosen})
                    self.answered.set()
        except (OSError, ValueError):
            pass  # the stream ends with the launcher

    def _move(self):
        try:
            self.answer = self.launcher.call("ChangeDataDir", ["Change path"])
        except (OSError, Failure, ValueError):
            pass  # cut off by the kill

    def end(self, kill):
        if kill:
            self.launcher.kill()
        else:
            self.mover.join(timeout=120)
            self.launcher.quit()
        self.mover.join(timeout=30)
        self.stream.close()
        self.reader.join(timeout=30)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    options, rng, work = seeded_run(parser, kills=12)
    pristine = os.path.join(work, "pristine")
    sizes = [rng.choice([0, rng.randint(1, 64 << 10), rng.randint(64 << 10, 512 << 10)])
             for _ in range(options.files)]
    total = write_game(pristine, rng, sizes)
    installed = files_below(pristine)
    print(f"an installation of {len(installed)} files, {total} bytes")

    folder = os.path.join(work, "run")
    os.makedirs(folder)
    shutil.copy2(options.launcher, os.path.join(folder, "vellmarch-launcher"))
    data, chosen = os.path.join(folder, "data"), os.path.join(work, "chosen folder")
    record = os.path.join(folder, "datadir-move.json")

    def arrange():
        """The installation in the data folder, named by preference.json, and the chosen
        folder with what it holds before the move."""
        for f in (data, chosen):
            shutil.rmtree(f, ignore_errors=True)
        shutil.copytree(pristine, os.path.join(data, "game"))
        with open(os.path.join(data, "manifest.json"), "w") as f:
            f.write(MANIFEST)
        with open(os.path.join(data, "game", ".keep"), "w") as f:
            f.write("hidden: the copy leaves it out")
        with open(os.path.join(data, "notes.txt"), "w") as f:
            f.write("the player's own")
        os.makedirs(os.path.join(chosen, "game", os.path.dirname(OVERWRITTEN)))
        os.makedirs(os.path.join(chosen, "game", "saves"))
        for name, content in ((os.path.join("game", OVERWRITTEN), "stale"),
                              (os.path.join("game", "saves", "profile.dat"), "mine"),
                              ("notes.txt", "theirs")):
            with open(os.path.join(chosen, name), "w") as f:
                f.write(content)
        with open(os.path.join(folder, "preference.json"), "w") as f:
            json.dump({"dataPath": data}, f)

    def check(label):
        """What the start after a move or a kill leaves: the folder in use, the problems, and
        what that start logged."""
        launcher = Launcher(folder, label.replace(" ", "-") + "-after")
        try:
            named = launcher.call("GetPreference")["dataPath"]
        finally:
            launcher.quit()
        with open(launcher.log_path, errors="replace") as f:
            log = f.read()
        problems = []
        if named not in (data, chosen):
            raise Failure(f"{label}: the data folder is {named}")
        have = files_below(os.path.join(named, "game"))
        for name, content in installed.items():
            if have.get(name) != content:
                problems.append(f"{label}: {named} lacks {name} or holds other bytes")
        if not os.path.exists(os.path.join(named, "manifest.json")):
            problems.append(f"{label}: {named} has no manifest.json")
        if named == data:
            other = chosen
            expected = {os.path.join("game", OVERWRITTEN),
                        os.path.join("game", "saves", "profile.dat"), "notes.txt"}
            parts = os.path.join("game", OVERWRITTEN).split(os.sep)
            kept_folders = {os.path.join("game", "saves")} | {
                os.path.join(*parts[:i]) for i in range(1, len(parts))}
        else:
            other = data
            expected = {os.path.join("game", ".keep"), "notes.txt"}
            kept_folders = {"game"}
        left = set(files_below(other))
        if left != expected:
            extra = sorted(left - expected)
            problems.append(f"{label}: {other} holds {len(extra)} files the move copied or "
                            f"left ({', '.join(extra[:5])} ...), lacks {sorted(expected - left)}")
        folders = folders_below(other) - kept_folders
        if folders:
            problems.append(f"{label}: {other} keeps {len(folders)} folders the move made, "
                            f"{sorted(folders)[:5]}")
        if os.path.exists(record):
            problems.append(f"{label}: the move's record is still there")
        return named, problems, log

    # Moves to their end: the shorter one's length spreads the kills.
    problems, lengths = [], []
    for whole in range(1, 3):
        arrange()
        run = MoveRun(folder, f"whole{whole}", chosen)
        if not run.answered.wait(timeout=60):
            run.end(kill=True)
            raise Failure("the picker was never asked")
        started = time.monotonic()
        run.mover.join(timeout=120)
        lengths.append(time.monotonic() - started)
        run.end(kill=False)
        if not run.answer or not run.answer["isChanged"]:
            raise Failure(f"the move did not complete: {run.answer}")
        named, found, _ = check(f"whole move {whole}")
        problems += found
    length = min(lengths)
    print(f"whole moves took {', '.join(f'{t:.3f}' for t in lengths)} s; {named} was in use")

    landed = {"undone": 0, "finished": 0, "nothing to do": 0}
    for kill in range(1, options.kills + 1):
        arrange()
        delay = rng.uniform(0, length * 1.1)
        run = MoveRun(folder, f"kill{kill}", chosen)
        if not run.answered.wait(timeout=60):
            run.end(kill=True)
            raise Failure("the picker was never asked")
        time.sleep(delay)
        run.end(kill=True)
        named, found, log = check(f"kill {kill}")
        problems += found
        how = ("nothing to do" if "interrupted move" not in log else
               "undone" if " undone: " in log else "finished")
        landed[how] += 1
        print(f"kill {kill}/{options.kills} after {delay:.3f} s: {named} in use, the next "
              f"start: {how}{f', {len(found)} problems' if found else ''}")
    print(f"kills: {landed}")
    if problems:
        raise Failure("\n".join(problems))
    print(f"all {options.kills} kills left one whole installation and nothing else behind")


if __name__ == "__main__":
    run_script(main)
