#!/usr/bin/env bash
# The till window of the real program under Xvfb: boots, installs the schema, configures the sync
# engine against the backend double, shows the start screen. Prints the page's report line.
#   run_till_boot.sh <brenvik-pos> [data-dir]
# With a data dir that already holds a database the boot is a warm one. Exit 77 without an X server.
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d /tmp/brenvik-till.XXXXXX)
data=${2:-$tmp/data}
xvfb_pid=""; app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp" 2>/dev/null || true
}
trap cleanup EXIT
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "SKIP: no X server could start"; exit 77; }
mkdir -p "$data" "$tmp/cache" "$tmp/run" "$tmp/xdg"; chmod 700 "$tmp/run"
export BRENVIK_DATA_DIR="$data" BRENVIK_CACHE_DIR="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run"
export XDG_DATA_HOME="$tmp/xdg/data" XDG_CACHE_HOME="$tmp/xdg/cache" XDG_CONFIG_HOME="$tmp/xdg/config"
export BRENVIK_API_BASE=${BRENVIK_API_BASE:-http://127.0.0.1:8787}
launched=$(date +%s%3N)
DISPLAY=":$(head -1 "$tmp/display")" BRENVIK_TEST_HOOKS=1 BRENVIK_E2E_SCRIPT="$here/till_boot.js" \
  "$program" >"$tmp/out.txt" 2>&1 &
app_pid=$!
end=$((SECONDS + 90))
while [ $SECONDS -lt $end ]; do
  line=$(grep -m1 '^E2E-REPORT ' "$tmp/out.txt" 2>/dev/null) && { echo "launchedEpochMs=$launched ${line#E2E-REPORT }"; exit 0; }
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
echo "FAIL: no report"; tail -30 "$tmp/out.txt"; exit 1
