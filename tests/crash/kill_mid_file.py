#!/usr/bin/env python3
"""A large file interrupted mid-way goes on from its bytes on disk.

One file is published and served by nginx on loopback. The real launcher (browser shell, driven
over its bridge) updates under a speed limit; it is killed with SIGKILL about a third of the
way in, started again and ended with Shell.Quit about two thirds in, then started once more
without the limit to complete the update. nginx's access log counts the body bytes it sent for
the file: the whole file once, plus at most a bounded margin for each interruption (what was
in flight to the launcher or in its write buffers when it ended).

  kill_mid_file.py --launcher EXE --publish EXE --work FOLDER [--mib N] [--limit-kib K]
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "support"))
from launcher_process import (  # noqa: E402
    Failure, completed_update, free_port, interrupted_update, publish_version, run_script,
    sent_bytes, verify, write_game, write_preference)

DEMO_NGINX = os.path.join(REPO, "scripts", "demo-nginx")
VERSION = "1.0.0"
MARGIN = 16 << 20  # bytes an interruption may cost again


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--publish", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--mib", type=int, default=96)
    parser.add_argument("--limit-kib", type=int, default=24576)
    options = parser.parse_args()
    work = os.path.abspath(options.work)
    shutil.rmtree(work, ignore_errors=True)
    size = options.mib << 20
    game, origin, state, folder = (os.path.join(work, n) for n in ("game", "origin", "nginx", "run"))
    write_game(game, random.Random(7), [size])
    content = os.path.join(origin, "ob202307", "PC")
    published = publish_version(options.publish, game, VERSION, content)
    name = published["paks"][0]["name"].replace("\\", "/")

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

        write_preference(folder, True, options.limit_kib)
        at_kill = interrupted_update(folder, "kill", game_folder, size // 3, "kill")
        print(f"killed with {at_kill} bytes on disk")
        at_quit = interrupted_update(folder, "quit", game_folder, 2 * size // 3, "quit")
        print(f"quit with {at_quit} bytes on disk")

        write_preference(folder, False, options.limit_kib)
        completed_update(folder, "final", VERSION, "after the interruptions")
    finally:
        subprocess.run([DEMO_NGINX, "stop", state], check=False)

    problems = verify(game_folder, published)
    sent = sent_bytes(os.path.join(state, "access.log"), name)
    again = sent - size
    print(f"nginx sent {sent} bytes for a file of {size}: {again} fetched again over 2 "
          "interruptions")
    if again > 2 * MARGIN:
        problems.append(f"{again} bytes were fetched again, more than {2 * MARGIN}")
    if problems:
        raise Failure("\n".join(problems))


if __name__ == "__main__":
    run_script(main)
