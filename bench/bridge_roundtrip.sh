#!/usr/bin/env bash
# Round trip of a trivial command from the page through the bridge and back, beside a bare WebKit
# script-message echo measured in the same page and run. Needs a built program and Xvfb.
#   bench/bridge_roundtrip.sh [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build}/src/brenvik-pos
tmp=$(mktemp -d /tmp/brenvik-bench.XXXXXX)
xvfb_pid=""; server_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$tmp"' EXIT

# A picture on loopback for the media cache to download once, so that the page can time hits.
node -e '
  const srv = require("http").createServer((q, r) => { r.writeHead(200, {"Content-Type": "image/webp"}); r.end(Buffer.alloc(4096, 7)); });
  srv.listen(0, "127.0.0.1", () => console.log(srv.address().port));' >"$tmp/port" &
server_pid=$!
for _ in $(seq 100); do [ -s "$tmp/port" ] && break; sleep 0.05; done
{ echo "window.__BENCH_MEDIA_URL = \"http://127.0.0.1:$(head -1 "$tmp/port")/p.webp\";"
  cat "$root/bench/bridge_roundtrip.js"; } >"$tmp/page.js"
trap 'exit 143' TERM INT HUP

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
mkdir -p "$tmp/run" && chmod 700 "$tmp/run"
DISPLAY=":$(head -1 "$tmp/display")" BRENVIK_DATA_DIR="$tmp/data" BRENVIK_CACHE_DIR="$tmp/cache" \
  XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/xdg" XDG_CACHE_HOME="$tmp/xdg-cache" \
  BRENVIK_TEST_HOOKS=1 BRENVIK_E2E_SCRIPT="$tmp/page.js" \
  timeout 300 "$program" >"$tmp/out.txt" 2>&1 || true
line=$(grep '^E2E-REPORT ' "$tmp/out.txt" | grep '"what":"bench"' || true)
[ -n "$line" ] || { echo "no result"; cat "$tmp/out.txt"; exit 1; }
mkdir -p "$root/bench/results"
echo "${line#E2E-REPORT }" >"$root/bench/results/bridge_roundtrip.json"
echo "per call over 40 batches of 100 sequential round trips: median and p95 (ratio to the bare echo):"
echo "${line#E2E-REPORT }" | grep -o '"[a-z_]*":{"median_us":[0-9]*,"p95_us":[0-9]*,"ratio":[0-9.]*}' |
  sed -E 's/"([a-z_]*)":\{"median_us":([0-9]*),"p95_us":([0-9]*),"ratio":([0-9.]*)\}/  \1: \2 us, p95 \3 us (x\4)/'
echo "${line#E2E-REPORT }" | grep -o '"media_hit_to_task":{[^}]*}' |
  sed -E 's/.*"median":([0-9.]*),"p95":([0-9.]*).*/  cached media hit to a task command: median x\1, p95 x\2/'
