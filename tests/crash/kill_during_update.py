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
import subprocess
import sys

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from launcher_process import (  # noqa: E402
    Failure, bytes_on_disk, completed_update, fetched_again, install_launcher, killed_update,
    publish_version, run_script, seeded_run, start_origin, stop_origin, verify, write_game,
    write_preference)

VERSION = "1.0.0"
SPEED_LIMIT_KIB = 512  # the whole game takes several seconds at this rate, so kills land mid-way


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
    return write_game(folder, rng, sizes)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--publish", required=True)
    options, rng, work = seeded_run(parser, kills=10)
    game, origin, state, folder = (os.path.join(work, n) for n in ("game", "origin", "nginx", "run"))
    total = make_game(game, rng, options.files)
    content = os.path.join(origin, "ob202307", "PC")
    published = publish_version(options.publish, game, VERSION, content)
    print(f"published {len(published['paks'])} files, {total} bytes")

    port = start_origin(state, origin)
    try:
        game_folder = install_launcher(folder, options.launcher, port)

        write_preference(folder, True, SPEED_LIMIT_KIB)
        for run in range(1, options.kills + 1):
            delay = rng.uniform(0.05, 1.6)
            where = killed_update(folder, run, delay)
            print(f"kill {run}/{options.kills} after {delay:.2f} s {where}, "
                  f"{bytes_on_disk(game_folder)} bytes in the game folder")

        write_preference(folder, False, SPEED_LIMIT_KIB)
        _, check = completed_update(folder, "final", VERSION, "after the kills", full_check=True)
        print(f"update completed: {check['totalUpdateSize']} bytes were left after the kills")
    finally:
        stop_origin(state)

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
    run_script(main)
