#!/usr/bin/env bash
# The screen tests: the real program driven through WebKitWebDriver (web/e2e/roads/*.test.mjs, one
# file at a time), screenshots in build/test-output/.
#   run_screens.sh [brenvik-pos [road file]]   (without a road file: every road)
# Exit 77 (skipped) when something they need is missing here.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] && export BRENVIK_POS=$1
roads=${2:-e2e/roads/}
why=$(cd "$here" && node --input-type=module -e 'import { missingForScreens } from "./lib/harness.mjs"; console.log(missingForScreens() ?? "")') \
  || { echo "SKIP: node cannot load the screen-test library"; exit 77; }
[ -z "$why" ] || { echo "SKIP: $why"; exit 77; }
# Each test of a road has a time limit of its own (lib/testLimit.mjs), far beyond one step's work on a
# loaded machine; the runner's limit is a whole file's, which a slow but progressing road would reach if
# it were close to the work (the longest files take five minutes when the CI runs them beside the other
# suites), so it is far beyond that. ctest's own limit (src/CMakeLists.txt) stays above it.
file_limit_ms=${BRENVIK_ROAD_FILE_LIMIT_MS:-1200000}
cd "$here/.." && exec node --import ./e2e/lib/testLimit.mjs --test --test-concurrency=1 --test-timeout="$file_limit_ms" "$roads"
