#!/usr/bin/env bash
# check_desktop_entry.sh PREFIX: the installed desktop entry is valid, takes dropped files
# and folders, opens a terminal and runs the installed wrapper; the icon is installed in
# the hicolor theme under the name the entry uses.
set -euo pipefail
prefix=$1
entry=$prefix/share/applications/torvex.desktop
fail() { echo "FAIL: $*" >&2; exit 1; }

desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
value() { sed -n "s/^$1=//p" "$entry"; }
[[ $(value Exec) == 'torvex-drop %F' ]] || fail "Exec is '$(value Exec)', not 'torvex-drop %F'"
[[ $(value Terminal) == true ]] || fail "Terminal is '$(value Terminal)', not true"
[[ -x $prefix/bin/$(value TryExec) ]] || fail "the wrapper $(value TryExec) is not installed in bin/"
icon=$prefix/share/icons/hicolor/scalable/apps/$(value Icon).svg
[[ -s $icon ]] || fail "no icon at $icon"
grep -q '<svg ' "$icon" || fail "$icon is not an SVG picture"
for type in application/x-movala application/x-formeld; do
  [[ ";$(value MimeType)" == *";$type;"* ]] || fail "MimeType lacks $type"
done
echo "desktop entry valid"
