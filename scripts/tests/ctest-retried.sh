#!/usr/bin/env bash
# The retry line of the test command, from ctest's own output (ctest 3.25, --repeat until-pass:2 -j).
set -euo pipefail
retried="$(dirname "$0")/../ctest-retried"
fails=0
check() {  # check WHAT EXPECTED (the log on standard input)
  local got
  got=$("$retried")
  if [ "$got" != "$2" ]; then echo "FAIL $1: got \"$got\", want \"$2\""; fails=$((fails + 1)); else echo "ok $1"; fi
}

check "a pass on the retry is named, a fault on both tries and a first-try pass are not" "retried: Realtime.Silent, e2e_road_sync_conflicts, Displays.Pole, a_test_whose_name_is_longer_than_the_dotted_column_ctest_pads_result_lines_to" <<'LOG'
Test project /work/build
      Start   1: Realtime.Silent
      Start   2: Ledger.Totals
      Start   3: e2e_road_sync_conflicts
 1/6 Test   #2: Ledger.Totals ..............................   Passed    0.02 sec
      Start   4: Bad.Always
 2/6 Test   #1: Realtime.Silent ............................***Failed    1.25 sec
Running main() from gtest_main.cc
[ RUN      ] RealtimeAgainstDouble.Silent
../realtime_devserver_test.cpp:306: Failure
Expected: (gap(1)) >= (300 + 80), actual: 187 vs 380
[  FAILED  ] RealtimeAgainstDouble.Silent (1252 ms)

      Start   1: Realtime.Silent
 3/6 Test   #4: Bad.Always .................................***Failed    0.01 sec
      Start   4: Bad.Always
     Test   #1: Realtime.Silent ............................   Passed    1.31 sec
     Test   #4: Bad.Always .................................***Failed    0.01 sec
 4/6 Test   #3: e2e_road_sync_conflicts ....................***Timeout 600.02 sec
      Start   3: e2e_road_sync_conflicts
      Start   5: Displays.Pole
 5/6 Test   #5: Displays.Pole ..............................***Exception: SegFault  0.03 sec
      Start   5: Displays.Pole
     Test   #5: Displays.Pole ..............................   Passed    0.03 sec
     Test   #3: e2e_road_sync_conflicts ....................   Passed   95.10 sec
      Start   6: a_test_whose_name_is_longer_than_the_dotted_column_ctest_pads_result_lines_to
 6/6 Test   #6: a_test_whose_name_is_longer_than_the_dotted_column_ctest_pads_result_lines_to ...***Failed    0.01 sec
      Start   6: a_test_whose_name_is_longer_than_the_dotted_column_ctest_pads_result_lines_to
     Test   #6: a_test_whose_name_is_longer_than_the_dotted_column_ctest_pads_result_lines_to ...   Passed    0.01 sec

83% tests passed, 1 tests failed out of 6

The following tests FAILED:
	  4 - Bad.Always (Failed)
Errors while running CTest
LOG

check "a run without retries, and a skipped test" "retried: none" <<'LOG'
Test project /work/build
      Start 1: Ledger.Totals
      Start 2: Tls.NoOpenssl
1/2 Test #1: Ledger.Totals ....................   Passed    0.02 sec
2/2 Test #2: Tls.NoOpenssl ....................***Skipped   0.01 sec

100% tests passed, 0 tests failed out of 2
LOG

check "no ctest output at all" "retried: none" </dev/null

[ "$fails" -eq 0 ]
