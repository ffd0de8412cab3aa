#!/usr/bin/env bash
# WebDriver automation of the real program under Xvfb: WebKitWebDriver starts the program with
# --automation; without that flag the program refuses the automation session, with it the driver
# reaches the till window with its own page and bridge.
#   run_automation_e2e.sh <brenvik-pos>
# Exit 77 (skipped) without Xvfb or WebKitWebDriver.
set -uo pipefail
program=$1
tmp=$(mktemp -d /tmp/brenvik-automation.XXXXXX)
groups=()
cleanup() {
  for g in "${groups[@]}"; do kill -KILL -- "-$g" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- driver and program output"; tail -30 "$tmp/driver.txt" 2>/dev/null; exit 1; }
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
command -v WebKitWebDriver >/dev/null || { echo "SKIP: WebKitWebDriver is not installed"; exit 77; }

# -noreset: the program is started again after it ends (or is killed), and a server that starts over
# once its last client has gone closes the connection of a program that connects meanwhile.
setsid Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
groups+=($!)
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || { echo "SKIP: no X server could start"; exit 77; }

mkdir -p "$tmp/data" "$tmp/cache" "$tmp/run" "$tmp/xdg"; chmod 700 "$tmp/run"
export DISPLAY=":$(head -1 "$tmp/display")"
export BRENVIK_DATA_DIR="$tmp/data" BRENVIK_CACHE_DIR="$tmp/cache" XDG_RUNTIME_DIR="$tmp/run"
export XDG_DATA_HOME="$tmp/xdg/data" XDG_CACHE_HOME="$tmp/xdg/cache" XDG_CONFIG_HOME="$tmp/xdg/config"
export BRENVIK_API_BASE="http://127.0.0.1:9"
# The test hooks open a window the way the till opens the customer display.
export BRENVIK_TEST_HOOKS=1

# The port on which process $1 listens on 127.0.0.1: its sockets, found in the kernel's table of
# listening ones (state 0A); nothing while it listens on none.
listening_port() {
  local inodes
  inodes=$(find "/proc/$1/fd" -lname 'socket:*' -printf '%l\n' 2>/dev/null | tr -dc '0-9\n')
  [ -n "$inodes" ] || return 0
  local hex
  hex=$(awk -v inodes="$inodes" 'BEGIN { n = split(inodes, a, "\n"); for (i = 1; i <= n; i++) own[a[i]] = 1 }
    NR > 1 && $4 == "0A" && $2 ~ /^0100007F:/ && ($10 in own) { print substr($2, 10); exit }' /proc/net/tcp)
  [ -z "$hex" ] || echo "$((16#$hex))"
}

# One driver per session asked for, in a process group of its own with the program it starts, so
# that ending the group also ends a program the driver could not talk to. It takes the port the
# system gives it (a guessed one may be another test's server's), read from its socket.
url=""; driver_group=""
start_driver() {
  url=""
  setsid WebKitWebDriver --port=0 --host=local >>"$tmp/driver.txt" 2>&1 &
  driver_group=$!; groups+=($driver_group)
  local port=""
  for _ in $(seq 150); do
    [ -n "$port" ] || port=$(listening_port "$driver_group")
    [ -n "$port" ] && curl -sf "http://127.0.0.1:$port/status" >/dev/null 2>&1 && { url="http://127.0.0.1:$port"; return 0; }
    kill -0 "$driver_group" 2>/dev/null || break
    sleep 0.1
  done
  fail "WebKitWebDriver did not start"
}
stop_driver() { kill -KILL -- "-$driver_group" 2>/dev/null; wait "$driver_group" 2>/dev/null; }
new_session() {  # new_session <seconds> <args as a JSON list>: prints the driver's answer
  curl -s --max-time "$1" -H 'content-type: application/json' \
    -d "{\"capabilities\":{\"alwaysMatch\":{\"webkitgtk:browserOptions\":{\"binary\":\"$program\",\"args\":$2}}}}" \
    "$url/session"
}

start_driver
started=$SECONDS
answer=$(new_session 120 '["--automation"]')
session=$(grep -o '"sessionId":"[^"]*"' <<<"$answer" | cut -d'"' -f4)
[ -n "$session" ] || fail "no session with the flag: $answer"
echo "ok: with --automation the session starts"
script() {  # script <function body>: the value the page's script returns
  curl -s --max-time 60 -H 'content-type: application/json' \
    -d "{\"script\":\"$1\",\"args\":[]}" "$url/session/$session/execute/sync"
}
label=""
window_label_is() {  # window_label_is <label>: waits up to 20 s for the current window's bridge label
  for _ in $(seq 100); do
    label=$(script "return window.__BRENVIK__ ? window.__BRENVIK__.label : null")
    grep -q "\"value\":\"$1\"" <<<"$label" && return 0
    sleep 0.2
  done
  return 1
}
window_label_is main || fail "the driven window is not the till window with its bridge: $label"
echo "ok: the driven window is the till window, with the bridge"
where=$(script "return location.origin + ' ' + typeof window.__BRENVIK__.invoke")
grep -q '"value":"brenvik://localhost function"' <<<"$where" || fail "the till window lost its page: $where"
echo "ok: its page is the application's own"
# A window the program opens later is a browsing context of the same session, with its own page.
script "return window.__BRENVIK__.invoke('__test_open_window', {label: 'customer-display', url: 'customer-display.html'}).then(() => 'opened')" >/dev/null
current=$(curl -s --max-time 30 "$url/session/$session/window" | grep -o '"value":"[^"]*"' | cut -d'"' -f4)
other=""
for _ in $(seq 100); do
  handles=$(curl -s --max-time 30 "$url/session/$session/window/handles" | grep -o '"[^"]*"' | grep -v '"value"' | tr -d '"')
  other=$(grep -vx -- "$current" <<<"$handles" | head -1)
  [ -n "$other" ] && break
  sleep 0.2
done
[ -n "$other" ] || fail "the customer display is not a window the driver sees: $handles"
curl -s --max-time 30 -H 'content-type: application/json' -d "{\"handle\":\"$other\"}" "$url/session/$session/window" >/dev/null
window_label_is customer-display || fail "the second window is not the customer display: $label"
echo "ok: the customer display is driven too, with its own page and bridge"
# A window the driver asks for is a blank window of its own, not another till.
fresh=$(curl -s --max-time 60 -H 'content-type: application/json' -d '{"type":"window"}' "$url/session/$session/window/new" |
  grep -o '"handle":"[^"]*"' | cut -d'"' -f4)
[ -n "$fresh" ] || fail "no window for the driver"
curl -s --max-time 30 -H 'content-type: application/json' -d "{\"handle\":\"$fresh\"}" "$url/session/$session/window" >/dev/null
where=$(curl -s --max-time 30 "$url/session/$session/url")
grep -q '"value":"about:blank"' <<<"$where" || fail "the driver's window is not blank: $where"
echo "ok: a window the driver asks for opens blank"
curl -s --max-time 60 -X DELETE "$url/session/$session" >/dev/null
took=$((SECONDS - started))
stop_driver

# Without the flag the program starts as usual but gives the driver nothing to talk to: the driver
# answers with an error or keeps waiting. Waiting three times as long as the driven start took (at
# least 30 s) counts as refused.
start_driver
wait_for=$((took * 3 > 30 ? took * 3 : 30))
answer=$(new_session "$wait_for" '[]')
grep -q '"sessionId"' <<<"$answer" && fail "a session started without the flag: $answer"
echo "ok: without --automation no session starts (${answer:-no answer in ${wait_for} s})"
stop_driver
echo "PASSED"
