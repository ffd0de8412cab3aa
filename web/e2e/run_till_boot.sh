#!/usr/bin/env bash
# The till window of the real program under Xvfb: boots, installs the schema, configures the sync
# engine against the backend double (started here on a free loopback port), shows the start screen;
# a command outside a window's grants is refused. Prints the page's report line first, then checks it.
#   run_till_boot.sh <brenvik-pos> [data-dir]
# With a data dir that already holds a database the boot is a warm one. Exit 77 (skipped) without an
# X server, node, the built backend double or the built web application.
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tmp=$(mktemp -d /tmp/brenvik-till.XXXXXX)
data=${2:-$tmp/data}
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp" 2>/dev/null || true
}
trap cleanup EXIT
# A time-out's SIGTERM, Ctrl-C or a hang-up ends the script through the EXIT trap, children included.
trap 'exit 143' TERM INT HUP
fail() { echo "FAIL: $*"; echo "--- program output"; tail -30 "$tmp/out.txt" 2>/dev/null; exit 1; }
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
command -v node >/dev/null || { echo "SKIP: node is not installed"; exit 77; }
[ -f "$root/devserver/dist/main.js" ] || { echo "SKIP: the backend double is not built"; exit 77; }
[ -f "$root/out/app-context.json" ] || { echo "SKIP: the web application is not built"; exit 77; }
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "SKIP: no X server could start"; exit 77; }

node "$root/devserver/dist/main.js" --port 0 --ping-interval-ms 0 >"$tmp/devserver.txt" 2>&1 &
pids+=($!)
for _ in $(seq 200); do grep -q 'listening on' "$tmp/devserver.txt" && break; sleep 0.1; done
api=$(grep -o 'http://127.0.0.1:[0-9]*' "$tmp/devserver.txt" | head -1)
[ -n "$api" ] || fail "the backend double did not start: $(cat "$tmp/devserver.txt")"

mkdir -p "$data" "$tmp/cache" "$tmp/run" "$tmp/xdg"; chmod 700 "$tmp/run"
export BRENVIK_DATA_DIR="$data" BRENVIK_CACHE_DIR="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run"
export XDG_DATA_HOME="$tmp/xdg/data" XDG_CACHE_HOME="$tmp/xdg/cache" XDG_CONFIG_HOME="$tmp/xdg/config"
export BRENVIK_API_BASE="$api"
touch "$tmp/out.txt"
launched=$(date +%s%3N)
DISPLAY=":$(head -1 "$tmp/display")" BRENVIK_TEST_HOOKS=1 BRENVIK_E2E_SCRIPT="$here/till_boot.js" \
  "$program" >"$tmp/out.txt" 2>&1 &
app_pid=$!
pids+=($app_pid)
end=$((SECONDS + 90))
until [ "$(grep -c '^E2E-REPORT .*"what":"grants"' "$tmp/out.txt")" -ge 2 ] || [ $SECONDS -ge $end ]; do
  grep -q '^E2E-REPORT .*"what":"error"' "$tmp/out.txt" && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
line=$(grep -m1 '^E2E-REPORT .*"what":"till-boot"' "$tmp/out.txt") || fail "no report"
echo "launchedEpochMs=$launched ${line#E2E-REPORT }"

expect() {  # expect <description> <text> <grep -E pattern>
  grep -qE -- "$3" <<<"$2" || fail "$1"
  echo "ok: $1"
}
expect "the start screen showed" "$line" '"startScreen":true'
expect "the boot finished" "$line" '"booted":true'
expect "the schema and the sync tables are there" "$line" '"tables":\["catalog_products","sales","stock_balance_lc","sync_outbox"\]'
expect "the page's policy comes as a header, with the script hashes" "$line" "\"header\":\"default-src 'self'[^\"]*script-src 'self' 'unsafe-inline' 'sha256-"
header=$(grep -oE '"header":"[^"]*"' <<<"$line" | cut -d'"' -f4)
meta=$(grep -oE '"meta":"[^"]*"' <<<"$line" | cut -d'"' -f4)
[ -n "$meta" ] && [ "$meta" = "$header" ] || fail "the head carries the same policy (meta: $meta)"
expect "the head's policy comes before anything the page loads" "$line" '"metaBeforeLoads":true'
expect "a plugin command without a grant is refused" "$line" '"refused":"[^"]*plugin:window\|close is not allowed in window main"'
display=$(grep -m1 '^E2E-REPORT .*"label":"customer-display"' "$tmp/out.txt")
receipt=$(grep -m1 '^E2E-REPORT .*"label":"receipt-x"' "$tmp/out.txt")
expect "the customer display may not query the shop database" "$display" '"query_local":"refused: Command query_local is not allowed in window customer-display"'
expect "the customer display may not write shop rows" "$display" '"sync_ingest":"refused: Command sync_ingest is not allowed in window customer-display"'
expect "the customer display may not switch the database" "$display" '"db_use_user":"refused: Command db_use_user is not allowed in window customer-display"'
expect "the customer display may not call what its page does not use" "$display" '"get_device_info":"refused: '
expect "the customer display may resolve its pictures" "$display" '"resolve_media":"(answered|failed)"'
expect "no page may send an event native code sends" "$display" '"emit_native":"refused: Event oauth-callback is sent by the application only"'
expect "a receipt window has the till's grants" "$receipt" '"query_local":"answered"'
echo "PASSED"
