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
# The runner times each road file as one test, so the limit is a whole file's: the longest files take
# up to 155 s when the CI runs four of them at once beside the other suites, and a limit close to that
# would fail them for being slow rather than stuck. ctest's own limit (600 s) stays above it.
cd "$here/.." && exec node --test --test-concurrency=1 --test-timeout=300000 "$roads"
