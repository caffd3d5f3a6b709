#!/usr/bin/env bash
# check_drop_wrapper.sh PREFIX EXAMPLES: the wrapper the desktop entry runs converts every
# dropped file and folder, then waits for Enter with the lines still on screen, and ends
# with the converter's status once Enter comes.
set -euo pipefail
prefix=$1 examples=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT

mkdir -p "$scratch/dropped folder" "$scratch/home"
cp "$examples/walk.movala" "$scratch/"
cp "$examples/crate.formeld" "$scratch/dropped folder/"
mkfifo "$scratch/keyboard"

# The wrapper as a desktop starts it: by name from PATH, with the dropped paths.
PATH=$prefix/bin:$PATH HOME=$scratch/home NO_COLOR=1 \
  torvex-drop "$scratch/walk.movala" "$scratch/dropped folder" \
  <"$scratch/keyboard" >"$scratch/screen" 2>&1 &
pid=$!
exec 3>"$scratch/keyboard"

for _ in $(seq 100); do
  grep -q 'Press Enter' "$scratch/screen" && break
  sleep 0.1
done
grep -q 'Press Enter' "$scratch/screen" || fail "no prompt after the run:$(cat "$scratch/screen")"
grep -q 'Finished with 2 of 2 assets converted' "$scratch/screen" || fail "run output:
$(cat "$scratch/screen")"
[[ -s $scratch/walk.nexa && -s "$scratch/dropped folder/crate.nexa" ]] || fail "outputs missing"
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the wrapper ended without waiting for Enter"

echo >&3
status=0
wait "$pid" || status=$?
pid=
[[ $status -eq 0 ]] || fail "the wrapper ended with status $status after Enter"
echo "wrapper converted the dropped paths and waited for Enter"
