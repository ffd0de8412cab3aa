# Sourced by scripts/setup and scripts/build. A step of setting up prints one line on the terminal and
# keeps everything its tools print in a log of its own, so that the terminal reads as a list of what
# is being done; a step that fails shows where its log is and how it ended.

# step LOG LABEL COMMAND...: prints LABEL, runs COMMAND with its output in LOG.
step() {
  local log=$1 label=$2 status=0
  shift 2
  mkdir -p "$(dirname "$log")"
  if [ -t 1 ] && [ -z "${CI:-}" ]; then
    # On a terminal a long build shows its tool's counter ("[120/452]", ninja's) after the label.
    local -
    set -o pipefail
    printf '%s' "$label"
    "$@" 2>&1 </dev/null | tee "$log" |
      awk -v label="$label" '/^\[[0-9]+\/[0-9]+\]/ { printf "\r%s %s", label, $1; fflush() }' || status=$?
    printf '\n'
  else
    printf '%s\n' "$label"
    "$@" >"$log" 2>&1 </dev/null || status=$?
  fi
  [ "$status" -eq 0 ] && return 0
  {
    echo "failed (status $status): $label"
    echo "the end of its log, ${log#"$PWD"/}:"
    # From ninja's first failed command on, which the commands still running may have followed.
    if grep -q '^FAILED: ' "$log"; then sed -n '/^FAILED: /,$p' "$log" | head -n 150; else tail -n 60 "$log"; fi
  } >&2
  return "$status"
}

# What a Node project's build reads, as one hash: the project's files (those git tracks or would
# track, Vite's .env files even when ignored; everything outside its dependencies and outputs where
# this is no git checkout), the files or folders named after it (outside the project), the node
# version and the environment that changes a build's output.
node_build_inputs() {
  local dir=$1
  shift
  {
    [ $# -eq 0 ] || find "$@" -type f -print0 | sort -z | xargs -0 -r sha256sum --
    node --version
    env | grep -E '^(VITE_[A-Za-z0-9_]*|NODE_ENV|BRENVIK_API_BASE|BRENVIK_WEB_OUT)=' | sort || true
    (
      cd "$dir"
      if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard -- .
        find . -maxdepth 1 -name '.env*' -type f -printf '%P\0'
      else
        find . \( -name node_modules -o -name dist -o -name build-test \) -prune -o -type f -printf '%P\0'
      fi | sort -zu | xargs -0 -r sha256sum -- 2>/dev/null || true  # git lists a tracked file deleted
    )
  } | sha256sum | cut -d' ' -f1
}

# The state of a build's output folder: each file's path, size and time, so a folder removed, emptied
# or edited by hand is built again.
node_build_output() {
  find "$1" -type f -printf '%P %s %T@\n' 2>/dev/null | sort | sha256sum | cut -d' ' -f1
}

# node_build DIR OUTPUT LOG [READS...]: runs DIR's "build" script unless its last build read the same
# inputs (READS: what it reads outside DIR) and OUTPUT (a folder) is still as that build left it.
# Paths from the repository's root.
node_build() {
  local dir=$1 output=$2 log=$3
  shift 3
  local stamp=$dir/node_modules/.brenvik-build-stamp
  local inputs
  inputs=$(node_build_inputs "$dir" "$@")
  if [ -n "$output" ] && [ -f "$stamp" ] && [ -d "$output" ] &&
     [ "$(cat "$stamp")" = "$inputs $(node_build_output "$output")" ]; then
    echo "$dir: built, nothing changed since"
    return 0
  fi
  rm -f "$stamp"
  step "$log" "$dir: building" bash -c 'cd "$1" && npm run build' _ "$dir"
  # The inputs as read before the build: a file changed while it ran is built again next time.
  [ -z "$output" ] || echo "$inputs $(node_build_output "$output")" >"$stamp"
}
