#!/usr/bin/env bash
# End-to-end: the shop database in the real program under Xvfb. The page (db_check.js) seeds the
# catalog, runs a transaction and queries, and searches the catalog by prefix; this script checks its
# report and the database file it left behind. Then the program starts again on a full disk (the
# stand-in file layer preloaded) and must tell the person so in a window and end with a status; and
# once more after a run that was killed.
#   run_db_e2e.sh <brenvik-pos> <the full-disk stand-in, libbrenvik_full_disk_preload.so>
# Exit 77 (skipped) when no X server can start here.
set -uo pipefail
program=$1
full_disk=$2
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
command -v xdotool >/dev/null || { echo "SKIP: xdotool is not installed"; exit 77; }
[ -f "$full_disk" ] || fail "the full-disk stand-in is not built: $full_disk"
# -noreset: the program is started again after it ends (or is killed), and a server that starts over
# once its last client has gone closes the connection of a program that connects meanwhile.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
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

# A start on a full disk must tell the person in a window (the till window is not shown); closing it
# ends the program with status 1, and the same words are on standard error. Never an abort.
#   expect_full_disk_window <the failure's own text> <screenshot name>
# The program ends within $1 seconds with status $2; else fails with $3 (still running) or with what
# $4 (the step that ended it) ended it with.
expect_end() {
  local end=$((SECONDS + $1)) status
  while kill -0 "$app_pid" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.1; done
  kill -0 "$app_pid" 2>/dev/null && fail "$3"
  wait "$app_pid"
  status=$?
  app_pid=""
  [ "$status" -eq "$2" ] || fail "$4 ended the program with status $status, not $2"
}

expect_full_disk_window() {
  DISPLAY=$display LD_PRELOAD="$full_disk" BRENVIK_FULL_DISK_UNDER="$tmp/data" "$program" >"$tmp/out.txt" 2>&1 &
  app_pid=$!
  local dialog="" shown said status end
  end=$((SECONDS + 60))
  until [ -n "$dialog" ] || [ $SECONDS -ge $end ]; do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended without telling the person"
    dialog=$(DISPLAY=$display xdotool search --onlyvisible --name '^Brenvik$' 2>/dev/null | head -1)
    [ -n "$dialog" ] || sleep 0.2
  done
  [ -n "$dialog" ] || fail "no window told the person about the full disk"
  shown=$(DISPLAY=$display xdotool search --onlyvisible --name '.' 2>/dev/null | wc -l)
  [ "$shown" -eq 1 ] || fail "$shown windows are shown, not the message alone"
  if [ -n "${BRENVIK_TEST_OUTPUT:-}" ]; then
    mkdir -p "$BRENVIK_TEST_OUTPUT"
    DISPLAY=$display import -window root "$BRENVIK_TEST_OUTPUT/$2.png" 2>/dev/null
  fi
  said="Failed to open app DB: the disk is full: free some space on the disk that holds $tmp/data and start the program again ($1)"
  grep -qF "$said" "$tmp/out.txt" || fail "standard error does not say the disk is full"
  DISPLAY=$display xdotool windowfocus --sync "$dialog" key Return
  expect_end 30 1 "the program did not end when the message was closed" "closing the message"
}

# The page closed the till window: the program ends and closes the database, its log and shared
# memory gone with it. The next start meets a full disk, with the shop database already there (the
# usual case).
expect_end 60 0 "the program outlived its till window" "closing the till window"
[ -e "$tmp/data/guest.db-wal" ] || [ -e "$tmp/data/guest.db-shm" ] && fail "a clean end left the log or shared memory"
expect_full_disk_window "database error 4874: disk I/O error" db-full-disk-start
echo "ok: a full disk at start is told in a window and ends the program with status 1"

# A run that is killed leaves its log and shared memory behind. On a full disk the next start still
# opens the database (its shared memory grows back into the room it had); copying the log's changes
# in is where it meets the disk, and the person hears it as at any other start.
cat >"$tmp/write.js" <<'EOF'
(async () => {
  const B = window.__BRENVIK__;
  if (location.protocol !== "brenvik:") return;
  let failure = null;
  try {
    await B.invoke("execute_local", { sql: "CREATE TABLE IF NOT EXISTS e2e_marks (x); INSERT INTO e2e_marks VALUES (1)", params: {} });
  } catch (e) {
    failure = String(e);
  }
  await B.invoke("__test_report", { what: "written", data: { failure } });
})();
EOF
DISPLAY=$display BRENVIK_TEST_HOOKS=1 BRENVIK_E2E_SCRIPT="$tmp/write.js" "$program" >"$tmp/out.txt" 2>&1 &
app_pid=$!
end=$((SECONDS + 120))
until grep -q '^E2E-REPORT .*"what":"written"' "$tmp/out.txt" || [ $SECONDS -ge $end ]; do
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
  sleep 0.1
done
grep -q '^E2E-REPORT .*"what":"written".*"failure":null' "$tmp/out.txt" || fail "the page did not write: $(grep E2E-REPORT "$tmp/out.txt")"
kill -KILL "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
app_pid=""
[ -s "$tmp/data/guest.db-wal" ] && [ -s "$tmp/data/guest.db-shm" ] || fail "the killed run left no log and shared memory"
expect_full_disk_window "database error 13: database or disk is full" db-full-disk-after-kill
echo "ok: a full disk after a killed run is told in the same window with the same status"
