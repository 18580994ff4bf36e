#!/usr/bin/env bash
# Runs test programs many copies at once, several rounds, as a loaded CI machine does, and lists
# every copy that failed: a failed check, a sanitizer report, a Qt warning of a broken object, or
# an exit status other than 0. Each test's longest function over all copies is said, to show how
# far it stays from Qt Test's limit.
# Usage: scripts/stress.sh [-n copies] [-r rounds] [-b build dir] [-c cpus] test...
#   A test is a program (tst_serialregistry), or a program and one part as CTest runs it, after a
#   colon: "tst_serialdownloads:downloadsBesideUnrulyPages:seed 7" runs that row of the function.
#   -c 0-3: the copies run on these processors only, each of which a busy loop keeps loaded
#   meanwhile.
set -uo pipefail
cd "$(dirname "$0")/.."
COPIES=16
ROUNDS=3
BUILD_DIR=build
CPUS=
while getopts "n:r:b:c:" opt; do
  case $opt in
    n) COPIES=$OPTARG ;;
    r) ROUNDS=$OPTARG ;;
    b) BUILD_DIR=$OPTARG ;;
    c) CPUS=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-n copies] [-r rounds] [-b build dir] [-c cpus] test..." >&2; exit 2; }
logs=$(mktemp -d)
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$logs"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:detect_odr_violation=0"

pin=()
hogs=()
stop_hogs() {
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null; done
  hogs=()
}
trap stop_hogs EXIT
if [ -n "$CPUS" ]; then
  pin=(taskset -c "$CPUS")
  count=$(taskset -c "$CPUS" nproc)
  for _ in $(seq "$count"); do
    taskset -c "$CPUS" sh -c 'while :; do :; done' &
    hogs+=($!)
  done
fi

failed=0
for test in "$@"; do
  program=${test%%:*}
  args=()
  [ "$program" = "$test" ] || args=("${test#*:}")
  name=$(printf '%s' "$test" | tr -c 'A-Za-z0-9_' '_')
  test_failed=0
  for r in $(seq "$ROUNDS"); do
    copies=()
    for i in $(seq "$COPIES"); do
      log="$logs/$name-$r-$i"
      ( "${pin[@]}" "$BUILD_DIR/bin/$program" "${args[@]}" -o "$log.log,txt" -o "$log.xml,xml" > "$log.out" 2>&1
        status=$?
        cat "$log.out" >> "$log.log"
        echo "exit $status" >> "$log.log" ) &
      copies+=($!)
    done
    wait "${copies[@]}"
    for i in $(seq "$COPIES"); do
      log="$logs/$name-$r-$i.log"
      if grep -qE '^FAIL!|Sanitizer|runtime error|QRegularExpressionPrivate|^exit [1-9]' "$log"; then
        test_failed=$((test_failed + 1))
        echo "== $test round $r copy $i: $log"
        grep -E -A3 '^FAIL!|ERROR: .*Sanitizer|runtime error|QRegularExpressionPrivate|^exit [1-9]' "$log" | head -20
      fi
    done
    echo "$test round $r done"
  done
  # The longest function of any copy, from Qt Test's own timing.
  longest=$(cat "$logs/$name"-*.xml 2>/dev/null | awk '
    /<TestFunction name=/ { match($0, /name="[^"]*"/); fn = substr($0, RSTART + 6, RLENGTH - 7) }
    /<Duration msecs=/ && fn != "" { match($0, /msecs="[^"]*"/); ms = substr($0, RSTART + 7, RLENGTH - 8) + 0;
      if (ms > max) { max = ms; at = fn }; fn = "" }
    END { if (max > 0) printf "%d s in %s", max / 1000, at }')
  echo "$test: $test_failed of $((COPIES * ROUNDS)) copies failed; longest function ${longest:-unknown}"
  failed=$((failed + test_failed))
done
stop_hogs
echo "$failed failed copies; logs in $logs"
[ "$failed" -eq 0 ]
