#!/usr/bin/env bash
# Program start to the start screen's first contentful paint, beside a bare WebKitGTK window of our
# own (bench/startup/bare_window.cpp) showing the same page under the same origin, in one run with
# the runs interleaved. The bare window runs twice: as the engine starts by default, and with the
# CPU rendering the shell chooses on a machine without a GPU. Needs a built program, the built web
# application (out/) and Xvfb.
#   bench/startup/startup.sh [build dir] [rounds]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
rounds=${2:-15}
program=$build/src/brenvik-pos
bare=$build/bench/startup/startup_bare_window
script=$root/bench/startup/first_paint.js
[ -x "$program" ] && [ -x "$bare" ] && [ -f "$root/out/index.html" ] || { echo "build the program, the bench and the web application first"; exit 1; }

tmp=$(mktemp -d /tmp/brenvik-startup.XXXXXX)
xvfb_pid=""; pid=""
# Every process the bench starts runs under setsid, in a session and process group of its own whose id
# is the pid the shell sees (a background job of a script leads no group, so setsid makes the new
# group in place, without forking), and is ended as a whole group: the program with its web processes.
# stop_group <pgid>: TERM, then KILL after 5 s; fails when a process of the group is left.
stop_group() {
  local group=$1
  kill -TERM -- "-$group" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 -- "-$group" 2>/dev/null || break; sleep 0.05; done
  kill -KILL -- "-$group" 2>/dev/null || true
  wait "$group" 2>/dev/null || true
  for _ in $(seq 40); do kill -0 -- "-$group" 2>/dev/null || return 0; sleep 0.05; done
  echo "processes started by the bench in group $group are still running" >&2
  return 1
}
# start_group <command...>: runs it in the background in a group of its own; its id in $!.
start_group() { setsid "$@" </dev/null & }
cleanup() {
  [ -n "$pid" ] && stop_group "$pid"
  [ -n "$xvfb_pid" ] && stop_group "$xvfb_pid"
  rm -rf "$tmp"
}
trap cleanup EXIT
start_group Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/display" 2>/dev/null
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$tmp/display")"
# The program's data stays between its runs, as on a till that starts every morning.
export BRENVIK_DATA_DIR="$tmp/data" BRENVIK_CACHE_DIR="$tmp/cache" XDG_DATA_HOME="$tmp/xdg" XDG_CACHE_HOME="$tmp/xdg-cache"

# one <name> <command...>: milliseconds from the start to the first paint, on standard output.
one() {
  local name=$1; shift
  local out="$tmp/$name.out" start fp
  mkdir -p "$tmp/run-$name" && chmod 700 "$tmp/run-$name"
  start=$(date +%s%N)
  XDG_RUNTIME_DIR="$tmp/run-$name" start_group "$@" >"$out" 2>&1
  pid=$!
  for _ in $(seq 1200); do grep -q 'FIRST-PAINT' "$out" && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
  fp=$(grep -o 'FIRST-PAINT [0-9.]*' "$out" | head -1 | cut -d' ' -f2)
  stop_group "$pid"; pid=""
  rm -rf "$tmp/run-$name"
  [ -n "$fp" ] || { echo "$name: no first paint" >&2; tail -20 "$out" >&2; return 1; }
  node -e "console.log((Number(process.argv[1]) - Number(process.argv[2]) / 1e6).toFixed(1))" "$fp" "$start"
}

# The program itself, not a shell function around it: setsid runs a command.
run_program=(env BRENVIK_TEST_HOOKS=1 BRENVIK_E2E_SCRIPT="$script" "$program")
one program "${run_program[@]}" >/dev/null   # warm-up: creates the databases and fills the caches
one bare "$bare" "$root/out" "$script" >/dev/null
: >"$tmp/samples"
for _ in $(seq "$rounds"); do
  echo "program $(one program "${run_program[@]}")" >>"$tmp/samples"
  echo "bare $(one bare "$bare" "$root/out" "$script")" >>"$tmp/samples"
  echo "bare_cpu $(one bare_cpu "$bare" "$root/out" "$script" --no-gpu)" >>"$tmp/samples"
done

mkdir -p "$root/bench/results"
node - "$tmp/samples" "$root/bench/results/startup.json" <<'JS'
const fs = require("fs");
const [file, outFile] = process.argv.slice(2);
const by = {};
for (const line of fs.readFileSync(file, "utf8").trim().split("\n")) {
  const [name, ms] = line.split(" ");
  (by[name] ||= []).push(Number(ms));
}
const pick = (xs, q) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)]; };
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
const result = {};
const ms = (x) => Math.round(x * 10) / 10;
for (const [name, xs] of Object.entries(by)) result[name] = { runs: xs.length, median_ms: ms(median(xs)), p95_ms: ms(pick(xs, 0.95)) };
const r = (a, b) => Math.round((a / b) * 100) / 100;
result.ratio_program_to_bare = { median: r(result.program.median_ms, result.bare.median_ms), p95: r(result.program.p95_ms, result.bare.p95_ms) };
result.ratio_program_to_bare_cpu = { median: r(result.program.median_ms, result.bare_cpu.median_ms), p95: r(result.program.p95_ms, result.bare_cpu.p95_ms) };
result.ratio_bare_cpu_to_bare = { median: r(result.bare_cpu.median_ms, result.bare.median_ms), p95: r(result.bare_cpu.p95_ms, result.bare.p95_ms) };
fs.writeFileSync(outFile, JSON.stringify(result, null, 2) + "\n");
console.log("start to first contentful paint, ms (interleaved runs):");
for (const k of ["program", "bare", "bare_cpu"]) console.log(`  ${k}: median ${result[k].median_ms}, p95 ${result[k].p95_ms} (${result[k].runs} runs)`);
for (const k of Object.keys(result).filter((k) => k.startsWith("ratio"))) console.log(`  ${k}: median x${result[k].median}, p95 x${result[k].p95}`);
JS
