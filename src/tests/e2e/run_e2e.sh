#!/usr/bin/env bash
# End-to-end: the real program in a real window under Xvfb. The page checks the bridge from its side
# (bridge_check.js); this script checks the single-instance hand-over of deep links.
#   run_e2e.sh <brenvik-pos> [screenshot.png]
# Exit 77 (skipped) when no X server can start here.
set -uo pipefail
program=$1
shot=${2:-${E2E_SCREENSHOT:-}}
here=$(cd "$(dirname "$0")" && pwd)

tmp=$(mktemp -d /tmp/brenvik-e2e.XXXXXX)
xvfb_pid=""; app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
# A time-out's SIGTERM, Ctrl-C or a hang-up ends the script through the EXIT trap, children included.
trap 'exit 143' TERM INT HUP
fail() { echo "FAIL: $*"; echo "--- program output"; cat "$tmp/out.txt" 2>/dev/null | tail -50; exit 1; }

command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "SKIP: no X server could start"; exit 77; }
display=":$(head -1 "$tmp/display")"

mkdir -p "$tmp/data" "$tmp/cache" "$tmp/run" "$tmp/xdg"
chmod 700 "$tmp/run"
# Folders as an older version left them, readable by every local account.
mkdir -p "$tmp/data/users" "$tmp/cache/brenvik_media/images"
: >"$tmp/data/users/old.db"; : >"$tmp/cache/brenvik_media/images/a.webp"
chmod 755 "$tmp/data" "$tmp/cache" "$tmp/data/users" "$tmp/cache/brenvik_media" "$tmp/cache/brenvik_media/images"
chmod 644 "$tmp/data/users/old.db" "$tmp/cache/brenvik_media/images/a.webp"
export BRENVIK_DATA_DIR="$tmp/data" BRENVIK_CACHE_DIR="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run"
export XDG_DATA_HOME="$tmp/xdg/data" XDG_CACHE_HOME="$tmp/xdg/cache" XDG_CONFIG_HOME="$tmp/xdg/config"
export BRENVIK_API_BASE="http://127.0.0.1:18787"

DISPLAY=$display BRENVIK_TEST_HOOKS=1 BRENVIK_E2E_SCRIPT="$here/bridge_check.js" \
  "$program" >"$tmp/out.txt" 2>&1 &
app_pid=$!

reports() { grep '^E2E-REPORT ' "$tmp/out.txt" | sed 's/^E2E-REPORT //'; }
wait_for() {  # wait_for <grep pattern> <seconds>
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    reports | grep -q -- "$1" && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

wait_for '"what":"\(ready\|error\)"' 90 || fail "the page did not report"
ready=$(reports | grep '"what":"ready"') || fail "the page failed: $(reports | grep '"what":"error"')"
grep -q '"failures":\[\]' <<<"$ready" || fail "page checks failed: $ready"
grep -q '"apiBase":"http://127.0.0.1:18787"' <<<"$ready" || fail "API base not handed to the page: $ready"
echo "ok: page checks"

# Only this account may read the shop's data, the web view's storage and the caches.
mode() { stat -c %a "$1" 2>/dev/null || echo missing; }
for f in data cache data/webview cache/webview data/users cache/brenvik_media/images; do
  [ "$(mode "$tmp/$f")" = 700 ] || fail "$f is $(mode "$tmp/$f"), not 700"
done
for f in data/guest.db data/guest.db-wal data/guest.db-shm data/media_cache.db data/users/old.db \
         cache/brenvik_media/images/a.webp; do
  [ "$(mode "$tmp/$f")" = 600 ] || fail "$f is $(mode "$tmp/$f"), not 600"
done
echo "ok: the data and cache folders are the owner's alone"

end=$((SECONDS + 30))
until grep -q 'E2E-FOREIGN' "$tmp/out.txt" || [ $SECONDS -ge $end ]; do sleep 0.1; done
grep -q "E2E-FOREIGN bridge=undefined refused: commands are only available to the application's pages" "$tmp/out.txt" ||
  fail "a page of another origin: $(grep 'E2E-FOREIGN' "$tmp/out.txt" || echo 'no report')"
echo "ok: a page of another origin has no bridge and is refused"

# The refusal is a Warn record: it reaches the log file in the cache directory, in the record layout.
log_file="$tmp/cache/logs/Brenvik POS.log"
grep -qE '^\[[0-9]{4}-[0-9]{2}-[0-9]{2}\]\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]\[brenvik_shell\]\[WARN\] refused a bridge message from brenvik-test://localhost/foreign.html$' "$log_file" ||
  fail "no refusal record in the log file: $(cat "$log_file" 2>&1)"
echo "ok: log file records"

# The till window as the window system sees it.
if command -v xwininfo >/dev/null; then
  till=$(xwininfo -display "$display" -root -tree | grep '"Brenvik"' | head -1)
  grep -q ' 800x600+' <<<"$till" || fail "till window titled Brenvik at 800x600 not found: $(xwininfo -display "$display" -root -tree)"
  echo "ok: till window \"Brenvik\" 800x600"
fi

if [ -n "$shot" ]; then import -display "$display" -window root "$shot" && echo "screenshot: $shot"; fi

# Later starts hand their arguments over and end at once, without a display: they open no window.
second() { env -u DISPLAY timeout 20 "$program" "$@" >>"$tmp/second.txt" 2>&1; }
second "com.brenvik.pos://pair?code=1" || fail "second start with a link did not end cleanly ($?)"
second || fail "second start without arguments ($?)"
second "com.brenvik.pos://a" "com.brenvik.pos://b" || fail "second start with two arguments ($?)"
second "https://example.com/" || fail "second start with another scheme ($?)"
second "com.brenvik.pos://sentinel" || fail "second start with the sentinel link ($?)"
wait_for 'sentinel' 20 || fail "the sentinel link never arrived"

links=$(reports | grep '"what":"deep-link"')
[ "$(wc -l <<<"$links")" -eq 2 ] || fail "expected two deep-link events, got: $links"
head -1 <<<"$links" | grep -qF '"data":["com.brenvik.pos://pair?code=1"]' || fail "first link: $links"
kill -0 "$app_pid" 2>/dev/null || fail "the first instance ended"
echo "ok: deep links handed over"

# Closing the till window ends the program normally.
second "com.brenvik.pos://quit" || fail "second start with the quit link ($?)"
for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && fail "the program outlived its till window"
wait "$app_pid"; status=$?; app_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
echo "ok: closing the till window ends the program"
