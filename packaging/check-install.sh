#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks what a Linux desktop needs to find and start Parlane.
set -euo pipefail
build=$1
prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }

for exe in parlane parlane-messages-sim; do
    [ -x "$prefix/bin/$exe" ] || fail "bin/$exe is not installed"
done
entry="$prefix/share/applications/parlane.desktop"
[ -f "$entry" ] || fail "no desktop entry"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "the entry's icon '$icon' is not installed"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -x "$prefix/bin/$exec_name" ] || fail "the entry starts '$exec_name', which is not installed"
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$entry"
fi
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
