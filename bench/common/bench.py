"""What the benchmark cases share: the content server, published trees, the interleaved round
runner and the one table of results.

Every case appends its rows to the file named by BENCH_RESULTS (one JSON object a line);
`bench.py table FILE` prints them as one table. A row holds the min, median and max over rounds
of one ratio; "met" is judged on the median.
"""

import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("BENCH_BUILD", os.path.join(REPO, "build", "benchmarks"))


def program(name):
    """A program of the bench build: bench_launcher, bench_floor, publish, vellmarch-launcher."""
    for path in (os.path.join(BUILD, "bench", name), os.path.join(BUILD, "tools", "publish", name),
                 os.path.join(BUILD, name)):
        if os.path.exists(path):
            return path
    sys.exit(f"{name} is not built in {BUILD}")


def rounds(name, default):
    """Rounds of a case: <NAME>_ROUNDS, else BENCH_ROUNDS, else the case's default."""
    return int(os.environ.get(f"{name.upper()}_ROUNDS", os.environ.get("BENCH_ROUNDS", default)))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def work_folder(name):
    """A fresh folder for one case, removed when the case ends (see `cleanup`)."""
    folder = tempfile.mkdtemp(prefix=f"bench-{name}-")
    os.chmod(folder, 0o755)
    return folder


def run(args, **kw):
    """Runs a program that prints "key value" lines; answers them as numbers where they are."""
    done = subprocess.run(args, check=True, stdout=subprocess.PIPE, text=True, **kw)
    values = {}
    for line in done.stdout.splitlines():
        key, _, value = line.partition(" ")
        try:
            values[key] = float(value)
        except ValueError:
            values[key] = value
    return values


def timed(args, **kw):
    """Seconds a whole command takes (for outside programs such as curl)."""
    start = time.monotonic()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, **kw)
    return time.monotonic() - start


def publish(origin, files, size, name="PC"):
    """A published tree of `files` sample files of `size` bytes made by tools/publish under
    origin/name; answers the path of its manifest. The sample game adds one small Game.exe."""
    game = origin + ".game"
    subprocess.run([program("publish"), "sample-game", "--out", game, "--files", str(files),
                    "--size", str(size)], check=True, stdout=subprocess.DEVNULL)
    return publish_game(game, origin, name)


def publish_game(game, origin, name="PC"):
    out = os.path.join(origin, name)
    subprocess.run([program("publish"), "--game", game, "--version", "2", "--path-offset", "v2",
                    "--out", out], check=True, stdout=subprocess.DEVNULL)
    shutil.rmtree(game)
    return os.path.join(out, "manifest.json")


class Nginx:
    """nginx serving `root`, with every file of its own in `state`; in network namespace
    `netns` when given. Keep-alive for as long as a case runs, as a CDN edge keeps it."""

    def __init__(self, state, root, port, address="127.0.0.1", netns=None, access_log=False):
        os.makedirs(os.path.join(state, "tmp"), exist_ok=True)
        self.address, self.port = address, port
        user = "user root root;" if os.geteuid() == 0 else ""
        log = f"access_log {state}/access.log;" if access_log else "access_log off;"
        config = os.path.join(state, "nginx.conf")
        with open(config, "w") as f:
            f.write(f"""daemon off;
{user}
worker_processes 1;
pid {state}/nginx.pid;
error_log {state}/error.log warn;
events {{ worker_connections 256; }}
http {{
  {log}
  client_body_temp_path {state}/tmp/body;
  proxy_temp_path {state}/tmp/proxy;
  fastcgi_temp_path {state}/tmp/fastcgi;
  uwsgi_temp_path {state}/tmp/uwsgi;
  scgi_temp_path {state}/tmp/scgi;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_timeout 3600s;
  keepalive_requests 1000000;
  server {{
    listen {address}:{port};
    root {root};
  }}
}}
""")
        prefix = ["ip", "netns", "exec", netns] if netns else []
        self.process = subprocess.Popen(prefix + ["nginx", "-e", f"{state}/error.log", "-p", state,
                                                  "-c", config], stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection((address, port), timeout=1).close()
                return
            except OSError:
                time.sleep(0.05)
        self.stop()
        sys.exit(f"nginx did not start on {address}:{port}")

    def base(self, name="PC"):
        return f"http://{self.address}:{self.port}/{name}/"

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=20)


def interleave(count, sides, warmup=1):
    """Runs the sides in turn, `count` measured rounds after `warmup` unmeasured ones; each
    side is a function answering seconds (or any figure). Answers name -> figures. The order
    turns round every round (A B, B A, ...): on a busy machine whichever runs first can be a
    quarter faster, which a fixed order would hand to one side."""
    figures = {name: [] for name in sides}
    order = list(sides.items())
    for r in range(warmup + count):
        for name, side in (order if r % 2 == 0 else order[::-1]):
            value = side()
            if r >= warmup:
                figures[name].append(value)
    return figures


def ratios(figures, top, bottom):
    """Per-round ratio: `top` and `bottom` are names of sides, or functions of one round's
    figures."""
    def pick(side, i):
        return side(i) if callable(side) else figures[side][i]
    n = len(next(iter(figures.values())))
    return [pick(top, i) / pick(bottom, i) for i in range(n)]


def record(case, baseline, values, target=None):
    """One row of the table. target: (">=", x), (">", x), ("<=", x), ("within", x) for |v - 1| <= x, or
    None for a figure without a target."""
    row = {
        "case": case,
        "baseline": baseline,
        "min": min(values),
        "median": statistics.median(values),
        "max": max(values),
        "target": target,
    }
    print(f"{case} vs {baseline}: " + " / ".join(f"{row[k]:.4g}" for k in ("min", "median", "max")),
          flush=True)
    path = os.environ.get("BENCH_RESULTS")
    if path:
        with open(path, "a") as f:
            f.write(json.dumps(row) + "\n")
    return row


def skipped(case, reason):
    print(f"{case}: skipped, {reason}", flush=True)
    path = os.environ.get("BENCH_RESULTS")
    if path:
        with open(path, "a") as f:
            f.write(json.dumps({"case": case, "skipped": reason}) + "\n")


def target_text(target):
    if not target:
        return "-"
    op, x = target
    return f"{1 - x:.2f}..{1 + x:.2f}" if op == "within" else f"{op} {x:g}"


def met(row):
    if not row.get("target"):
        return "-"
    op, x = row["target"]
    v = row["median"]
    ok = {">=": v >= x, ">": v > x, "<=": v <= x}.get(op, abs(v - 1) <= x)
    return "yes" if ok else "no"


def table(path):
    try:
        with open(path) as f:
            rows = [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        rows = []
    cells = [("case", "baseline", "min", "median", "max", "target", "met")]
    for row in rows:
        if "skipped" in row:
            cells.append((row["case"], "skipped: " + row["skipped"], "", "", "", "", ""))
            continue
        cells.append((row["case"], row["baseline"], *(f"{row[k]:.3f}" for k in ("min", "median", "max")),
                      target_text(row["target"]), met(row)))
    widths = [max(len(c[i]) for c in cells) for i in range(len(cells[0]))]
    for i, c in enumerate(cells):
        print("  ".join(v.ljust(w) if j < 2 else v.rjust(w) for j, (v, w) in enumerate(zip(c, widths))).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "table":
        table(sys.argv[2])
    elif len(sys.argv) >= 5 and sys.argv[1] == "record":
        # bench.py record CASE BASELINE "v1 v2 ..." [OP X]: for the shell-script cases.
        target = (sys.argv[5], float(sys.argv[6])) if len(sys.argv) == 7 else None
        record(sys.argv[2], sys.argv[3], [float(v) for v in sys.argv[4].split()], target)
    elif len(sys.argv) == 4 and sys.argv[1] == "skip":
        skipped(sys.argv[2], sys.argv[3])
    else:
        sys.exit("usage: bench.py table FILE | record CASE BASELINE VALUES [OP X] | skip CASE WHY")
