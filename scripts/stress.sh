#!/usr/bin/env bash
# Runs test programs many copies at once, several rounds, as a loaded CI machine does, and lists
# every copy that failed: a failed check, a sanitizer report, a Qt warning of a broken object, or
# an exit status other than 0.
# Usage: scripts/stress.sh [-n copies] [-r rounds] [-b build dir] test...   (e.g. tst_serialregistry)
set -uo pipefail
cd "$(dirname "$0")/.."
COPIES=16
ROUNDS=3
BUILD_DIR=build
while getopts "n:r:b:" opt; do
  case $opt in
    n) COPIES=$OPTARG ;;
    r) ROUNDS=$OPTARG ;;
    b) BUILD_DIR=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-n copies] [-r rounds] [-b build dir] test..." >&2; exit 2; }
logs=$(mktemp -d)
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$logs"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:detect_odr_violation=0"
failed=0
for test in "$@"; do
  for r in $(seq "$ROUNDS"); do
    for i in $(seq "$COPIES"); do
      ( "$BUILD_DIR/bin/$test" > "$logs/$test-$r-$i.log" 2>&1; echo "exit $?" >> "$logs/$test-$r-$i.log" ) &
    done
    wait
    for i in $(seq "$COPIES"); do
      log="$logs/$test-$r-$i.log"
      if grep -qE '^FAIL!|Sanitizer|runtime error|QRegularExpressionPrivate|^exit [1-9]' "$log"; then
        failed=$((failed + 1))
        echo "== $test round $r copy $i: $log"
        grep -E -A3 '^FAIL!|ERROR: .*Sanitizer|runtime error|QRegularExpressionPrivate|^exit [1-9]' "$log" | head -20
      fi
    done
    echo "$test round $r done"
  done
done
echo "$failed failed copies; logs in $logs"
[ "$failed" -eq 0 ]
