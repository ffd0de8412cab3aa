#!/usr/bin/env bash
# run_under_weston.sh OUTPUTS PROGRAM [ARGS...]
# Runs PROGRAM as a Wayland client of a Weston with OUTPUTS outputs, nested in a private Xvfb (Xvfb
# alone always reports one monitor). Exits 77 (skipped) when Xvfb or Weston is missing.
set -u
outputs=$1; shift
command -v Xvfb >/dev/null && command -v weston >/dev/null || { echo "Xvfb or weston missing: skipped"; exit 77; }

work=$(mktemp -d)
chmod 700 "$work"
cleanup() {
  [ -n "${weston_pid:-}" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# A time-out's SIGTERM, Ctrl-C or a hang-up ends the script through the EXIT trap, children included.
trap 'exit 143' TERM INT HUP

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 "$((outputs * 1024 + 64))x832x24" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(head -1 "$work/display")"

export XDG_RUNTIME_DIR=$work
DISPLAY=$display weston --backend=x11-backend.so --output-count="$outputs" --width=1024 --height=768 \
  --socket=brenvik-e2e --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 200); do [ -S "$work/brenvik-e2e" ] && break; sleep 0.05; done
[ -S "$work/brenvik-e2e" ] || { echo "weston did not start:"; cat "$work/weston.log"; exit 1; }

env -u DISPLAY GDK_BACKEND=wayland WAYLAND_DISPLAY=brenvik-e2e timeout 120 "$@"
