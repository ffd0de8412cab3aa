#!/usr/bin/env bash
# End-to-end: the shop database, the sync engine's configuration and the media cache in the real
# program under Xvfb, against the backend double and a loopback picture server.
#   run_data_e2e.sh <brenvik-pos> <repository root>
# Exit 77 (skipped) when no X server, node or the built backend double is available.
set -uo pipefail
program=$1
root=$2
here=$(cd "$(dirname "$0")" && pwd)

tmp=$(mktemp -d /tmp/brenvik-data-e2e.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
# A time-out's SIGTERM, Ctrl-C or a hang-up ends the script through the EXIT trap, children included.
trap 'exit 143' TERM INT HUP
fail() { echo "FAIL: $*"; echo "--- program output"; tail -40 "$tmp/out.txt" 2>/dev/null; exit 1; }

command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
command -v node >/dev/null || { echo "SKIP: node is not installed"; exit 77; }
command -v python3 >/dev/null || { echo "SKIP: python3 is not installed"; exit 77; }
[ -f "$root/devserver/dist/main.js" ] || { echo "SKIP: the backend double is not built"; exit 77; }

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "SKIP: no X server could start"; exit 77; }
display=":$(head -1 "$tmp/display")"

node "$root/devserver/dist/main.js" --port 0 --ping-interval-ms 0 >"$tmp/devserver.txt" 2>&1 &
pids+=($!)
for _ in $(seq 200); do grep -q 'listening on' "$tmp/devserver.txt" && break; sleep 0.1; done
api=$(grep -o 'http://127.0.0.1:[0-9]*' "$tmp/devserver.txt" | head -1)
[ -n "$api" ] || fail "the backend double did not start: $(cat "$tmp/devserver.txt")"

# A token for the seeded shop's owner, as a signed-in page would hold it.
command -v curl >/dev/null || { echo "SKIP: curl is not installed"; exit 77; }
signin=$(curl -sf -X POST -H 'content-type: application/json' -d '{}' "$api/__control/dev-sign-in") ||
  fail "development sign-in failed"
sync_js=$(node -e '
  const s = JSON.parse(process.argv[1]);
  const shop = s.shops[0] && (s.shops[0].id || s.shops[0]);
  console.log(`window.__E2E_SYNC__ = ${JSON.stringify({ shopId: shop, token: s.access_token, expiresAt: s.expires_at })};`);
' "$signin") || fail "unreadable sign-in answer: $signin"

# A 48x48 picture behind a loopback HTTP server.
mkdir -p "$tmp/www"
python3 - "$tmp/www/logo.png" <<'PY'
import struct, sys, zlib
w = h = 48
raw = b"".join(b"\x00" + b"".join(bytes((40 + 4 * x, 160, 200 - 3 * y)) for x in range(w)) for y in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
python3 -m http.server 0 --bind 127.0.0.1 --directory "$tmp/www" >"$tmp/www.txt" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q 'port' "$tmp/www.txt" && break; sleep 0.1; done
www_port=$(grep -o 'port [0-9]*' "$tmp/www.txt" | head -1 | cut -d' ' -f2)
[ -n "$www_port" ] || fail "the picture server did not start"

{ echo "window.__E2E_CLOSE__ = true;"; echo "window.__E2E_PICTURE__ = \"http://127.0.0.1:$www_port/logo.png\";"; echo "$sync_js"; cat "$here/data_check.js"; } >"$tmp/check.js"

mkdir -p "$tmp/data" "$tmp/cache" "$tmp/run" "$tmp/xdg"
chmod 700 "$tmp/run"
export BRENVIK_DATA_DIR="$tmp/data" BRENVIK_CACHE_DIR="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run"
export XDG_DATA_HOME="$tmp/xdg/data" XDG_CACHE_HOME="$tmp/xdg/cache" XDG_CONFIG_HOME="$tmp/xdg/config"
export BRENVIK_API_BASE="$api"
DISPLAY=$display BRENVIK_TEST_HOOKS=1 BRENVIK_E2E_SCRIPT="$tmp/check.js" "$program" >"$tmp/out.txt" 2>&1 &
app_pid=$!
pids+=($app_pid)

end=$((SECONDS + 200))
changed_on_server=""
until grep -q '^E2E-REPORT .*"what":"data"' "$tmp/out.txt" || [ $SECONDS -ge $end ]; do
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
  if [ -z "$changed_on_server" ] && grep -q '"what":"await-server-change"' "$tmp/out.txt"; then
    shop=$(node -e 'console.log(JSON.parse(process.argv[1]).shops[0].id || JSON.parse(process.argv[1]).shops[0])' "$signin")
    curl -sf -X POST -H 'content-type: application/json' \
      -d "{\"shop_id\":\"$shop\",\"changes\":[{\"table\":\"customers\",\"row\":{\"id\":\"e2e-c2\",\"shop_id\":\"$shop\",\"name\":\"Server customer\"}}]}" \
      "$api/__control/changes" >/dev/null || fail "the server-side change was refused"
    changed_on_server=1
  fi
  sleep 0.2
done
data=$(grep '^E2E-REPORT .*"what":"data"' "$tmp/out.txt" | sed 's/^E2E-REPORT //')
[ -n "$data" ] || fail "the page did not report"
echo "$data"

expect() {  # expect <description> <grep -E pattern>
  grep -qE -- "$2" <<<"$data" || fail "$1"
  echo "ok: $1"
}
expect "no step failed" '"failures":\[\]'
expect "the catalog is seeded" '"catalogProducts":[0-9]{4,}'
# The report travels as a JSON value: its object keys arrive in ascending order.
expect "the transaction's rows read back with their types" '"rows":\[\{"body":"first","id":"n1","qty":2.5\},\{"body":"second","id":"n2","qty":1(\.0)?\}\]'
expect "a failing second statement leaves nothing behind" '"failedTransactionLeavesNothing":\{"outcome":"rejected","n":2\}'
expect "a prefix search answers" '"search":\{"prefix":"[a-z]+","hits":[1-9][0-9]*,"first":"[^"]+"'
expect "sync_configure answers null" '"syncConfigure":null'
expect "the sync tables exist" '"syncTables":\["sync_meta","sync_outbox","sync_rejects","sync_turns"\]'
expect "the engine asks the page for a token" '"authNeeded":true'
expect "the outbox row is pushed once the token is set" '"pushed":\{"settled":true,"status":"synced"\}'
expect "an ingested change is applied and its table announced" '"changed":\{"event":\{[^}]*"tables":\[[^]]*"e2e_notes"[^}]*\},"body":"from the server"'
expect "all four sync events reached the page" '"syncEvents":\["sync:auth-needed","sync:changed","sync:realtime","sync:status"\]'
expect "a miss, then media-cached, then a hit" '"media":\{"first":"miss","event":\{"key":"products/e2e/logo.png:thumb","localUrl":"brenvik-media://localhost/[^"]*"\},"again":"hit"'
expect "the picture loads from the media scheme" '"naturalWidth":48'

# The page closes the till window after its report; the program then ends normally although the sync
# engine, its realtime socket and the media cache are still running.
for _ in $(seq 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program outlived its till window"
wait "$app_pid"; status=$?
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "ok: closing the till window ends the program cleanly"
echo "PASSED"
