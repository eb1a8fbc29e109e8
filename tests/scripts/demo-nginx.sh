#!/usr/bin/env bash
# scripts/demo-nginx: a port another program holds is a clear error before anything starts;
# free ports serve the origin until stop.
set -uo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; bash "$repo/scripts/demo-nginx" stop "$scratch/state"; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
mkdir -p "$scratch/origin"
echo ours >"$scratch/origin/file.txt"
free=$(free_port)

# Another program answering on the second port, as a second demo's nginx would.
taken=$(free_port)
python3 -c '
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(8)
while True:
    c, _ = s.accept(); c.recv(4096)
    c.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\ntheirs"); c.close()
' "$taken" &
holder=$!
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$taken") 2>/dev/null && break; sleep 0.05; done

out=$(bash "$repo/scripts/demo-nginx" start "$scratch/state" "$scratch/origin" "$free" "$taken" 2>&1)
code=$?
[ "$code" = 1 ] || fail "a taken port: exit $code ($out)"
grep -q "port $taken is taken" <<<"$out" || fail "no word of the taken port: $out"
[ ! -e "$scratch/state/nginx.pid" ] || fail "nginx was started all the same"
! curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$free/" || fail "the free port answers"
echo "ok: a taken port is refused before nginx starts"

kill "$holder"; wait "$holder" 2>/dev/null; holder=""
out=$(bash "$repo/scripts/demo-nginx" start "$scratch/state" "$scratch/origin" "$free" "$taken" 2>&1) ||
  fail "free ports: $out"
for p in "$free" "$taken"; do
  [ "$(curl -s --max-time 2 "http://127.0.0.1:$p/file.txt")" = ours ] || fail "port $p does not serve the origin"
done
bash "$repo/scripts/demo-nginx" stop "$scratch/state"
! curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$free/" || fail "nginx still answers after stop"
echo "ok: free ports serve the origin until stop"
