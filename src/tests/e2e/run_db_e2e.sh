#!/usr/bin/env bash
# End-to-end: the shop database in the real program under Xvfb. The page (db_check.js) seeds the
# catalog, runs a transaction and queries, and searches the catalog by prefix; this script checks its
# report and the database file it left behind.
#   run_db_e2e.sh <brenvik-pos>
# Exit 77 (skipped) when no X server can start here.
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)

tmp=$(mktemp -d /tmp/brenvik-db-e2e.XXXXXX)
xvfb_pid=""; app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
# A time-out's SIGTERM, Ctrl-C or a hang-up ends the script through the EXIT trap, children included.
trap 'exit 143' TERM INT HUP
fail() { echo "FAIL: $*"; echo "--- program output"; tail -50 "$tmp/out.txt" 2>/dev/null; exit 1; }

command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "SKIP: no X server could start"; exit 77; }
display=":$(head -1 "$tmp/display")"

mkdir -p "$tmp/data" "$tmp/cache" "$tmp/run"
chmod 700 "$tmp/run"
export BRENVIK_DATA_DIR="$tmp/data" BRENVIK_CACHE_DIR="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run"
export XDG_DATA_HOME="$tmp/xdg/data" XDG_CACHE_HOME="$tmp/xdg/cache" XDG_CONFIG_HOME="$tmp/xdg/config"

DISPLAY=$display BRENVIK_TEST_HOOKS=1 BRENVIK_E2E_SCRIPT="$here/db_check.js" "$program" >"$tmp/out.txt" 2>&1 &
app_pid=$!

end=$((SECONDS + 120))
until grep -q '^E2E-REPORT .*"what":"db"' "$tmp/out.txt" || [ $SECONDS -ge $end ]; do
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
  sleep 0.1
done
report=$(grep '^E2E-REPORT .*"what":"db"' "$tmp/out.txt" | head -1) || fail "the page did not report"
grep -q '"failures":\[\]' <<<"$report" || fail "page checks failed: $report"
grep -q 'Jalapeño' <<<"$report" || fail "the prefix search found nothing: $report"
echo "ok: catalog seeded, transaction, query and prefix search from the page"

[ -s "$tmp/data/guest.db" ] || fail "no guest database in the data directory"
grep -q 'local db: opening .*/guest.db' "$tmp/out.txt" || fail "no opening record"
echo "ok: the guest database in the data directory"
