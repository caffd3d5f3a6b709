#!/usr/bin/env bash
# check_library_consumer.sh PREFIX EXAMPLES SOURCE_DIR: a project outside the tree, the
# nexa-library examples, is configured against the installed prefix with
# find_package(Torvex CONFIG) and built; its reader lists the meshes of the converted
# samples, and of the file its writer wrote, which the installed nexa-dump finds valid.
# The reader built with the flags of the pkg-config file gives the same lines.
set -euo pipefail
prefix=$1 examples=$2 source_dir=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

mkdir -p "$scratch/samples" "$scratch/home"
cp "$examples/walk.movala" "$examples/crate.formeld" "$scratch/samples/"
HOME=$scratch/home NO_COLOR=1 "$prefix/bin/torvex" "$scratch/samples" >/dev/null

# The consumer sees only the installed prefix, from a folder outside the tree.
cp -r "$source_dir/examples/nexa-library" "$scratch/consumer"
cmake -S "$scratch/consumer" -B "$scratch/build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" >"$scratch/configure.log" 2>&1 \
  || fail "configure against $prefix:
$(cat "$scratch/configure.log")"
cmake --build "$scratch/build" >"$scratch/build.log" 2>&1 || fail "build:
$(cat "$scratch/build.log")"

cd "$scratch/samples"
expected=$(printf '%s\n' \
  'crate.nexa:' \
  '  mesh 0 "(unnamed)": 24 vertices, 12 triangles' \
  'walk.nexa:' \
  '  no meshes')
got=$("$scratch/build/list_meshes" crate.nexa walk.nexa) || fail "list_meshes failed"
[[ $got == "$expected" ]] || fail "list_meshes printed:
$got
expected:
$expected"

# The writer's file: valid, and read back with its one mesh.
"$scratch/build/write_triangle" triangle.nexa || fail "write_triangle failed"
"$prefix/bin/nexa-dump" --check triangle.nexa || fail "write_triangle wrote an invalid file"
got=$("$scratch/build/list_meshes" triangle.nexa)
[[ $got == $'triangle.nexa:\n  mesh 0 "triangle": 3 vertices, 1 triangles' ]] \
  || fail "the written triangle reads back as:
$got"

# A damaged file is reported, not listed.
head -c 1000 crate.nexa > cut.nexa
if "$scratch/build/list_meshes" cut.nexa >/dev/null 2>"$scratch/cut.err"; then
  fail "list_meshes accepted a cut file"
fi
grep -q '^cut.nexa: offset ' "$scratch/cut.err" || fail "cut file reported as: $(cat "$scratch/cut.err")"

# pkg-config: the same program from the flags of torvex-nexa.pc alone.
PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name torvex-nexa.pc)")
export PKG_CONFIG_PATH
read -ra flags <<<"$(pkg-config --cflags --libs torvex-nexa)"
g++ -std=c++20 -o "$scratch/list_meshes_pc" "$source_dir/examples/nexa-library/list_meshes.cpp" \
  "${flags[@]}" || fail "build with the pkg-config flags: ${flags[*]}"
got=$("$scratch/list_meshes_pc" crate.nexa walk.nexa)
[[ $got == "$expected" ]] || fail "the pkg-config build printed:
$got"
echo "consumer built against $prefix and listed the meshes"
