#!/usr/bin/env bash
# Installs a build into a scratch prefix and checks what a Linux desktop needs to find and start Parlane, and
# what a software centre needs to list it.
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
for tool in desktop-file-validate appstreamcli; do
    command -v $tool >/dev/null 2>&1 || fail "$tool is not installed (scripts/setup installs it)"
done
desktop-file-validate "$entry"
metainfo="$prefix/share/metainfo/app.parlane.Parlane.metainfo.xml"
[ -f "$metainfo" ] || fail "no AppStream metainfo"
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ "$launchable" = "$(basename "$entry")" ] || fail "the metainfo launches '$launchable', not the desktop entry"
# Offline: the check of the home page's address is a software centre's business, not a build's.
appstreamcli validate --no-net --explain "$metainfo"
echo "installed: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
