#!/usr/bin/env bash
# The viewer in companion mode, driven from outside as an IDE drives it:
# qvx-send starts Orkan-VX with the mailslot name as its whole command line
# and sends requests, which the viewer takes one per tick in the order sent
# (read back from the debug trace); "close" is ignored and "CLOSE" ends the
# viewer with status 0. Also qvx-send's own errors.
# Usage: companion_test.sh ORKAN_VX QVX_SEND LISTWIN
set -euo pipefail
viewer=$1 send=$2 listwin=$3
dir=$(mktemp -d "${TMPDIR:-/tmp}/qvx-companion.XXXXXX")
slot='\\.\mailslot\qvx-e2e'
export XDG_CONFIG_HOME=$dir/config QVX_RUNTIME_DIR=$dir/runtime
listener=
cleanup() {
  [[ -z $listener ]] || kill "$listener" 2>/dev/null || true
  # A viewer left behind by a failure is told to go.
  [[ ! -S $QVX_RUNTIME_DIR/qvx-e2e ]] || "$send" --timeout=1 "$slot" CLOSE 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$XDG_CONFIG_HOME" "$QVX_RUNTIME_DIR"
chmod 700 "$QVX_RUNTIME_DIR"

# qvx-send refuses what the viewer could not take, and says so.
status=0; "$send" --timeout=0.2 "$slot" "1 " 2> "$dir/err" || status=$?
[[ $status == 1 ]] && grep -q 'nobody reads' "$dir/err" || fail "no reader: status $status $(cat "$dir/err")"
status=0; "$send" 'klt' "1 " 2> "$dir/err" || status=$?
[[ $status == 2 ]] || fail "a name that is no mailslot: status $status"
status=0; "$send" "$slot" "5 $(head -c 258 /dev/zero | tr '\0' x)" 2> "$dir/err" || status=$?
[[ $status == 2 ]] && grep -q 'at most 259' "$dir/err" || fail "a message too long: status $status $(cat "$dir/err")"
"$send" --help | grep -q 'CLOSE' || fail "--help does not list the commands"

"$listwin" > "$dir/trace" &
listener=$!
for _ in $(seq 50); do [[ -S $QVX_RUNTIME_DIR/ListWin ]] && break; sleep 0.1; done

# All requests at once: the viewer keeps them and takes one per tick.
status=0
timeout 90 "$send" --launch="$viewer" --wait --timeout=30 "$slot" \
  "2 pwm" "5 hello world" "1 " "close" "3 " "4 " "CLOSE" > "$dir/out" 2>&1 || status=$?
[[ $status == 0 ]] || fail "the viewer ended with status $status: $(tail -5 "$dir/out")"
# The viewer's last line is traced before it ends; wait (bounded) until the
# listener has written it.
timeout 10 grep -qx -m1 'CLOSE' <(tail -n +1 -f --pid="$listener" "$dir/trace") || true
kill "$listener"; wait "$listener" 2>/dev/null || true; listener=

grep -qx 'listen mailslot' "$dir/trace" || fail "the viewer did not listen: $(cat "$dir/trace")"
expected=$(printf '%s\n' "2 pwm" "Index" "5 hello world" "Search" "1 " "Content,Index,Favor,Result,Search" \
  "close" "3 " "Content,Index,Favor,Result,Search" "4 " "Content,Index,Favor,Result,Search" "CLOSE")
# What came after "listen mailslot": only the channel's own lines (the
# packages and the engine trace as well).
got=$(sed -n '/^listen mailslot$/,$p' "$dir/trace" | tail -n +2 | grep -Fx -f <(printf '%s\n' "$expected") || true)
[[ $got == "$expected" ]] || fail "trace:
$got
expected:
$expected"
echo ok
