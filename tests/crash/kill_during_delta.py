#!/usr/bin/env python3
"""Delta updates killed with SIGKILL at random moments leave each file old or new, never a mix.

Version 1 of a game of a few large files is published, served by nginx on loopback and installed
whole by the real launcher. Version 2 changes bytes scattered over every file and inserts a run in
the middle; published beside version 1, it is fetched as a rebuild from each file's old blocks,
under a speed limit slow enough for the kills to land inside rebuilds. After each kill every
file must hold exactly version 1's or version 2's bytes. A last run without the limit must
finish the update from the blocks still on disk and leave no temporary file behind.

  kill_during_delta.py --launcher EXE --publish EXE --work FOLDER [--kills N] [--seed S]
"""

import argparse
import os
import sys
import zlib

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from launcher_process import (  # noqa: E402
    Failure, completed_update, install_launcher, killed_update, publish_version, run_script,
    seeded_run, start_origin, stop_origin, verify, write_preference)

FILES = 4
SIZE = 6 << 20
SPEED_LIMIT_KIB = 96  # each file's changed blocks take a second or two at this rate


def write_versions(work, rng):
    """Version 1 and version 2 of every file; answers both folders and each file's two CRCs."""
    first, second = os.path.join(work, "game1"), os.path.join(work, "game2")
    crcs = {}
    for i in range(FILES):
        name = f"Paks/pak{i}.pak"
        old = bytearray(rng.randbytes(SIZE))
        new = bytearray(old)
        for _ in range(40):
            new[rng.randrange(len(new))] ^= 0x5A
        middle = len(new) // 2
        new[middle:middle] = rng.randbytes(20000)
        for folder, content in ((first, old), (second, new)):
            path = os.path.join(folder, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
        crcs[name] = (zlib.crc32(old), zlib.crc32(new))
    return first, second, crcs


def check_old_or_new(game_folder, crcs):
    problems = []
    for name, (old, new) in crcs.items():
        with open(os.path.join(game_folder, name), "rb") as f:
            crc = zlib.crc32(f.read())
        if crc not in (old, new):
            problems.append(f"{name} is neither version 1 nor version 2")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--publish", required=True)
    options, rng, work = seeded_run(parser, kills=8)
    first, second, crcs = write_versions(work, rng)
    origin, state, folder = (os.path.join(work, n) for n in ("origin", "nginx", "run"))
    content = os.path.join(origin, "ob202307", "PC")
    publish_version(options.publish, first, "1", content)

    port = start_origin(state, origin)
    try:
        game_folder = install_launcher(folder, options.launcher, port)
        write_preference(folder, False, SPEED_LIMIT_KIB)
        completed_update(folder, "install", "1", "of the install")

        published = publish_version(options.publish, second, "2", content)
        write_preference(folder, True, SPEED_LIMIT_KIB)
        problems = []
        for run in range(1, options.kills + 1):
            delay = rng.uniform(0.3, 2.5)
            where = killed_update(folder, run, delay)
            found = check_old_or_new(game_folder, crcs)
            print(f"kill {run}/{options.kills} after {delay:.2f} s {where}: "
                  f"{'a mix found' if found else 'every file old or new'}")
            problems += found

        write_preference(folder, False, SPEED_LIMIT_KIB)
        final, _ = completed_update(folder, "final", "2", "after the kills")
        with open(final.log_path, errors="replace") as f:
            rebuilt = sum(1 for line in f if " delta " in line and " reuses " in line)
        print(f"the last run rebuilt {rebuilt} files from their blocks")
    finally:
        stop_origin(state)

    problems += verify(game_folder, published)
    for root, _, files in os.walk(game_folder):
        for name in files:
            if ".tmp-" in name:
                problems.append(f"a temporary file is left: {name}")
    if problems:
        raise Failure("\n".join(problems))
    print(f"all {FILES} files are version 2")


if __name__ == "__main__":
    run_script(main)
