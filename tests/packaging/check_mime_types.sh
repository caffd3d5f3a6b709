#!/usr/bin/env bash
# check_mime_types.sh PREFIX EXAMPLES: with only the installed MIME package in a scratch
# XDG_DATA_HOME, the shared MIME database tells each file's type as a file manager would
# see it: the source formats by their lower-case extension, Nexa by extension and by its
# first bytes.
set -euo pipefail
prefix=$1 examples=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

export XDG_DATA_HOME=$scratch/data XDG_CURRENT_DESKTOP=X-Generic
mkdir -p "$XDG_DATA_HOME/mime/packages" "$scratch/files"
cp "$prefix/share/mime/packages/torvex.xml" "$XDG_DATA_HOME/mime/packages/"
update-mime-database "$XDG_DATA_HOME/mime"

cd "$scratch/files"
cp "$examples/walk.movala" "$examples/crate.formeld" .
HOME=$scratch NO_COLOR=1 "$prefix/bin/torvex" . >/dev/null
cp walk.nexa scene-without-extension
cp walk.movala WALK.MOVALA
printf 'not a scene\n' > notes-without-extension

while read -r file expected; do
  got=$(xdg-mime query filetype "$file")
  [[ $got == "$expected" ]] || fail "$file: xdg-mime says '$got', expected '$expected'"
done <<'TABLE'
walk.movala             application/x-movala
crate.formeld           application/x-formeld
walk.nexa               application/x-nexa
crate.nexa              application/x-nexa
scene-without-extension application/x-nexa
notes-without-extension text/plain
TABLE
# The converter skips upper-case extensions, so a file manager must not offer it for
# them. xdg-mime's generic reader retries a name in lower case; GLib's, which GTK file
# managers use, keeps to the case-sensitive glob.
got=$(gio info -a standard::content-type WALK.MOVALA | sed -n 's/^ *standard::content-type: //p')
[[ -n $got && $got != application/x-movala ]] || fail "GLib takes WALK.MOVALA for '$got'"
got=$(gio info -a standard::content-type walk.movala | sed -n 's/^ *standard::content-type: //p')
[[ $got == application/x-movala ]] || fail "GLib takes walk.movala for '$got'"
echo "MIME types found"
