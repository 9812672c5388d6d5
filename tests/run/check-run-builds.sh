#!/usr/bin/env bash
# Runs ./run in a copy of the repository's top with cmake, the setup and the programs stubbed, and checks
# that it builds only the application and the Messages substitute, not every test program.
set -euo pipefail
repo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/top/scripts" "$work/top/build" "$work/top/packaging/demo" "$work/bin" "$work/home"
cp "$repo/run" "$work/top/run"
cp "$repo/packaging/demo/config.json" "$work/top/packaging/demo/"
printf '#!/bin/sh\nexit 0\n' >"$work/top/scripts/setup"
# cmake records how it was called; the built programs do nothing, the substitute seeds an empty history.
printf '#!/bin/sh\necho "$*" >>"%s/cmake-calls"\n' "$work" >"$work/bin/cmake"
printf '#!/bin/sh\nexit 0\n' >"$work/top/build/parlane"
printf '#!/bin/sh\nmkdir -p "$2/Library/Messages" && touch "$2/Library/Messages/chat.db"\n' \
    >"$work/top/build/parlane-messages-sim"
chmod +x "$work/top/run" "$work/top/scripts/setup" "$work/bin/cmake" "$work/top/build/parlane" \
    "$work/top/build/parlane-messages-sim"

HOME="$work/home" PATH="$work/bin:$PATH" "$work/top/run" >/dev/null

build=$(grep -- '--build' "$work/cmake-calls" || true)
echo "cmake was called: $build"
case "$build" in
*"--target parlane parlane-messages-sim"*) ;;
*)
    echo "FAIL: ./run does not build only the application and the substitute" >&2
    exit 1
    ;;
esac
if [ "$(grep -c -- '--build' "$work/cmake-calls")" -ne 1 ]; then
    echo "FAIL: ./run builds more than once" >&2
    exit 1
fi
