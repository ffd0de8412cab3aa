#!/usr/bin/env bash
# The set-up and the run command on a small repository of their own: a Node project "web" whose build
# counts its runs and writes out/, a stand-in double in devserver/ and a stand-in program. A Node build
# runs again exactly when something it reads changed or its output is gone; the terminal shows one
# line per step, the sign-in codes and errors, and the rest stays in the logs.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
tmp=$(mktemp -d)
holder=""
finish() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  # A stand-in double that a run ended by its time limit could not stop.
  [ -s "$tmp/double.pid" ] && kill -KILL "$(cat "$tmp/double.pid")" 2>/dev/null
  [ -n "${KEEP:-}" ] || rm -rf "$tmp"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
root=$tmp/repo
fails=0
ok() { echo "ok $1"; }
fail() { echo "FAIL $1"; fails=$((fails + 1)); }

mkdir -p "$root/scripts/apt" "$root/scripts/lib" "$root/web/src" "$root/devserver"
cp "$here/scripts/setup" "$here/scripts/run" "$root/scripts/"
cp "$here/scripts/lib/steps.sh" "$root/scripts/lib/"
echo bash >"$root/scripts/apt/base.txt"
# The native build's stand-in makes the program: tool noise on both outputs, one error record and a
# status of its own (STAND_IN_STATUS), after the double's first lines are out.
cat >"$root/scripts/build" <<'EOF'
#!/usr/bin/env bash
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/build/src"
cat >"$root/build/src/brenvik-pos" <<'PROGRAM'
#!/usr/bin/env bash
sleep 0.5
echo "[2026-01-01][00:00:00][brenvik_sync_host][INFO] pulled 12 rows"
echo "Bus error (core dumped) from the pdf renderer" >&2
echo "[2026-01-01][00:00:00][app_lib][ERROR] the shop database is locked"
exit "${STAND_IN_STATUS:-0}"
PROGRAM
chmod +x "$root/build/src/brenvik-pos"
EOF
chmod +x "$root/scripts/build"

cat >"$root/web/package.json" <<'EOF'
{ "name": "w", "version": "1.0.0", "private": true, "scripts": { "build": "node build.mjs" } }
EOF
cat >"$root/web/package-lock.json" <<'EOF'
{ "name": "w", "version": "1.0.0", "lockfileVersion": 3, "requires": true, "packages": { "": { "name": "w", "version": "1.0.0" } } }
EOF
cat >"$root/web/build.mjs" <<'EOF'
import { appendFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
appendFileSync("../builds.txt", "built\n");
console.log("a build tool's chatter");
console.error("warning: a build tool's warning");
if (existsSync("src/broken")) { console.error("error: src/broken breaks the build"); process.exit(2); }
mkdirSync("../out", { recursive: true });
writeFileSync("../out/index.html", readFileSync("src/a.txt", "utf8") + (process.env.VITE_BRENVIK_EDITION ?? ""));
EOF
echo one >"$root/web/src/a.txt"
mkdir -p "$root/packages/print-core/fonts" && echo glyphs >"$root/packages/print-core/fonts/f.ttf"
printf 'node_modules/\n/out/\n/build/\n/builds.txt\n/nodedir.txt\n' >"$root/.gitignore"

# Its install step notes the Node headers an npm step would compile native modules against.
cat >"$root/devserver/package.json" <<'EOF'
{ "name": "d", "version": "1.0.0", "private": true,
  "scripts": { "install": "node -e \"require('fs').writeFileSync('../nodedir.txt', process.env.npm_config_nodedir || '')\"" } }
EOF
cat >"$root/devserver/package-lock.json" <<'EOF'
{ "name": "d", "version": "1.0.0", "lockfileVersion": 3, "requires": true, "packages": { "": { "name": "d", "version": "1.0.0" } } }
EOF
mkdir -p "$root/devserver/dist"
cat >"$root/devserver/dist/main.js" <<'EOF'
import { createServer } from "node:http";
const port = Number(process.argv[process.argv.indexOf("--port") + 1]);
import { writeFileSync } from "node:fs";
writeFileSync("../../double.pid", String(process.pid));
createServer((_, res) => res.end()).listen(port, "127.0.0.1", () => {
  console.log(`listening on http://127.0.0.1:${port}`);
  console.log("sync: pushed 3 rows");
  console.log("sign-in code for owner@shop.test: 123456");
  console.error(new Error("push: mutation 0 failed").stack);
});
EOF
echo '{ "type": "module" }' >"$root/devserver/dist/package.json"

git -C "$root" init -q && git -C "$root" add -A && git -C "$root" -c user.name=t -c user.email=t@t commit -qm start

builds() { cat "$root/builds.txt" 2>/dev/null | wc -l; }
# A person of their own, whose npm settings name headers that are not there.
home=$tmp/home
mkdir -p "$home" && echo "nodedir=$tmp/no-headers" >"$home/.npmrc"
out=$tmp/out.txt
# The settings a build reads are the test's own, whatever the caller's.
clean=(-u BRENVIK_API_BASE -u VITE_BRENVIK_EDITION -u NODE_ENV -u BRENVIK_WEB_OUT -u BUILD_DIR -u CI -u npm_config_nodedir)
# Each set-up or run has a time limit of its own, far beyond what one takes on a busy machine (seconds),
# so that the test's limit follows its progress; one that hangs is ended with everything it started
# (timeout signals its whole process group) and ends the test.
step_limit=${STEP_LIMIT:-240}
within_limit() {
  local status=0
  timeout -k 10 "$step_limit" "$@" </dev/null >"$out" 2>&1 || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    fail "a step took longer than $step_limit s: $*; its output: $(cat "$out")"
    exit 1
  fi
  return "$status"
}
setup() { within_limit env -C "$root" "${clean[@]}" HOME="$home" "$@" ./scripts/setup; }

# Each case: what changes, and whether web builds again after it.
check_build() {  # NAME WANT(0|1) [ENV=VALUE...] (the change already made)
  local name=$1 want=$2 before
  shift 2
  before=$(builds)
  if ! setup "$@"; then fail "$name: setup failed: $(cat "$out")"; return; fi
  if [ $(($(builds) - before)) -eq "$want" ]; then ok "$name"; else fail "$name: $(($(builds) - before)) builds, want $want"; fi
}

check_build "a first set-up builds" 1
grep -q "^web: installing npm packages" "$out" && grep -q "^web: building" "$out" && ! grep -q "chatter\|warning" "$out" \
  && ok "one line per step, the tools' output in the logs" || fail "terminal of the first set-up: $(cat "$out")"
grep -q "a build tool's chatter" "$root/build/logs/web-build.log" && ok "the build's log holds its output" || fail "no build log"
# The headers installed with this machine's node, of its version (a machine without them has none to name).
headers=$(node -p 'require("path").dirname(require("path").dirname(process.execPath))')
if grep -qs "#define NODE_MAJOR_VERSION $(node -p 'process.versions.node.split(".")[0]')\$" "$headers/include/node/node_version.h"; then
  [ "$(cat "$root/nodedir.txt" 2>/dev/null)" = "$headers" ] && ok "npm compiles against the machine's own Node headers, whatever the person's npm settings" \
    || fail "npm's Node headers: \"$(cat "$root/nodedir.txt" 2>/dev/null)\", want \"$headers\""
fi
check_build "nothing changed: no build" 0
grep -q "^web: built, nothing changed since" "$out" && ok "a skipped build says so" || fail "no skip line: $(cat "$out")"
echo two >"$root/web/src/a.txt"
check_build "a source edited" 1
check_build "and again nothing" 0
echo new >"$root/web/src/b.txt"
check_build "a new file not yet added to git" 1
echo more >>"$root/packages/print-core/fonts/f.ttf"
check_build "a font the bundle takes from outside web/" 1
check_build "an edition set" 1 VITE_BRENVIK_EDITION=cook
check_build "the same edition" 0 VITE_BRENVIK_EDITION=cook
check_build "the edition unset again" 1
rm -rf "$root/out"
check_build "the output removed" 1
echo edited >>"$root/out/index.html"
check_build "the output edited by hand" 1
sed -i 's/"w"/"w2"/g' "$root/web/package.json" "$root/web/package-lock.json"
check_build "the lock changed" 1
grep -q "^web: installing npm packages" "$out" && ok "a changed lock installs again" || fail "no npm ci after a lock change"

touch "$root/web/src/broken"
before=$(builds)
if setup; then fail "a broken build passes the set-up"; else
  grep -q "error: src/broken breaks the build" "$out" && grep -q "build/logs/web-build.log" "$out" \
    && ok "a failed step shows its log's end and where the log is" || fail "failed step's terminal: $(cat "$out")"
fi
setup
[ $(($(builds) - before)) -eq 2 ] && ok "a failed build is tried again" || fail "a failed build left a stamp"
rm "$root/web/src/broken"
check_build "mended" 1

rm -rf "$root/.git"
check_build "outside git: nothing changed" 0
echo three >"$root/web/src/a.txt"
check_build "outside git: a source edited" 1

# The run command: the terminal shows the steps, the code, the errors and the time to start; the
# chatter of the double and the program stays in their logs.
# The double's port is the test's own while it runs: bound, not listening, by a process of the test's
# (a port looked up and let go could be another test's server's by the time the double starts). The
# double may still listen there: Node's servers allow address reuse.
# It ends with the test, also when the test is killed.
exec {held}< <(exec python3 -c '
import os, socket, time
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
test = os.getppid()
while os.getppid() == test:
    time.sleep(0.5)
')
holder=$!
read -r -t 30 port <&"$held" || { fail "no port for the double"; exit 1; }
run() { within_limit env -C "$root" "${clean[@]}" -u WAYLAND_DISPLAY HOME="$home" DISPLAY=:stand-in BRENVIK_DEV_PORT="$port" \
  BRENVIK_DEV_DATA_DIR="$tmp/data" "$@" ./scripts/run; }
if run; then
  for line in "web: built, nothing changed since" "sign-in code for owner@shop.test: 123456" \
      "backend double: Error: push: mutation 0 failed" "][app_lib][ERROR] the shop database is locked" \
      "starting the program, "; do
    grep -qF "$line" "$out" || fail "the run's terminal lacks \"$line\": $(cat "$out")"
  done
  for noise in "pushed 3 rows" "pulled 12 rows" "Bus error" "    at "; do
    grep -qF "$noise" "$out" && fail "the run's terminal shows \"$noise\""
  done
  grep -q "Bus error" "$root/build/brenvik-pos.log" && grep -q "pushed 3 rows" "$root/build/devserver.log" \
    && ok "the run's terminal: steps, code, errors; the rest in the logs" || fail "the run's logs: $(ls "$root/build")"
else
  fail "the run failed: $(cat "$out")"
fi
if run STAND_IN_STATUS=3; then fail "a failing program ends the run with success"; else
  grep -q "the program stopped with status 3" "$out" && grep -q "Bus error" "$out" \
    && ok "a failing program shows the end of its output" || fail "failing program's terminal: $(cat "$out")"
fi

[ "$fails" -eq 0 ]
