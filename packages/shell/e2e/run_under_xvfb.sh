#!/usr/bin/env bash
# run_under_xvfb.sh PROGRAM [ARGS...]
# Runs PROGRAM on a private Xvfb of its own (one 1280x800 screen, no window manager). Exits 77
# (skipped) when Xvfb is missing or cannot start.
set -u
command -v Xvfb >/dev/null || { echo "Xvfb missing: skipped"; exit 77; }
work=$(mktemp -d)
cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "no X server could start: skipped"; exit 77; }
mkdir -m 700 "$work/run"
DISPLAY=":$(head -1 "$work/display")" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" timeout 120 "$@"
