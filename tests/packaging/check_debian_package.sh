#!/usr/bin/env bash
# check_debian_package.sh BUILD_DIR PREFIX EXAMPLES: cpack builds the Debian package; the
# package holds every file that an install puts in PREFIX (as /usr), its dependencies
# were computed from the binaries, and its torvex, unpacked into a scratch root, converts
# the samples into files that its nexa-dump finds valid.
set -euo pipefail
build_dir=$1 prefix=$2 examples=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$scratch" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/out") \
  >"$scratch/cpack.log" 2>&1 || fail "cpack:
$(cat "$scratch/cpack.log")"
deb=$(find "$scratch/out" -maxdepth 1 -name 'torvex_*.deb')
[[ -n $deb ]] || fail "no package in $scratch/out: $(ls "$scratch/out")"

depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* && $depends == *libstdc++6* ]] \
  || fail "Depends is '$depends', not computed from the binaries"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
(cd "$prefix" && find . -type f -o -type l | sort) > "$scratch/installed"
(cd "$root/usr" && find . -type f -o -type l | sort) > "$scratch/packaged"
missing=$(comm -23 "$scratch/installed" "$scratch/packaged")
[[ -z $missing ]] || fail "installed but not in the package:
$missing"

mkdir -p "$scratch/samples" "$scratch/home"
cp "$examples/walk.movala" "$examples/crate.formeld" "$scratch/samples/"
out=$(HOME=$scratch/home NO_COLOR=1 "$root/usr/bin/torvex" "$scratch/samples")
[[ $out == *"Finished with 2 of 2 assets converted"* ]] || fail "packaged torvex:
$out"
"$root/usr/bin/nexa-dump" --check "$scratch/samples/walk.nexa" "$scratch/samples/crate.nexa" \
  || fail "packaged nexa-dump finds the outputs invalid"
echo "$(basename "$deb"): $(wc -l <"$scratch/packaged") files, Depends: $depends"
