#!/usr/bin/env bash
# Configures the tree for macOS on this machine (CMake told the system is Darwin; nothing is compiled) and
# checks the bundle's Info.plist that the configure writes: the oldest macOS it names is the one every file
# is compiled for, no older than the 14.0 that Homebrew's Qt is built for, and the keys the permission
# prompts need are there.
#
#   check-bundle.sh SOURCE SCRATCH QT6_DIR SQLITE PHONENUMBER PROTOBUF OPENGL ICON_FONT
set -euo pipefail
src=$1 scratch=$2 qt=$3 sqlite=$4 phone=$5 protobuf=$6 opengl=$7 font=$8

clang=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$clang" ]; then
    echo "SKIP: no clang++ to configure Objective-C++ with (package clang-14)"
    exit 77
fi
rm -rf "$scratch"
# The spreadsheet reader's zip library looks up its own compressors, which a Darwin configure would seek
# under a Mac's names.
library() { find /usr/lib /usr/lib64 -name "lib$1.so" -print -quit 2>/dev/null; }
# This machine's libraries stand in for the Mac's: a configure only looks them up. The font is the one
# the build here uses, since a Mac's place for it (~/Library/Fonts) is empty here.
env -u MACOSX_DEPLOYMENT_TARGET cmake -S "$src" -B "$scratch" -G Ninja -DCMAKE_SYSTEM_NAME=Darwin \
    -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_OBJCXX_COMPILER="$clang" \
    -DCMAKE_INSTALL_NAME_TOOL="$(command -v true)" -DCMAKE_PREFIX_PATH="$(dirname "$qt")" \
    -DSQLite3_LIBRARY="$sqlite" -DSQLite3_INCLUDE_DIR=/usr/include \
    -DPhoneNumber_LIBRARY="$phone" -DPhoneNumber_PROTOBUF_LIBRARY="$protobuf" -DPhoneNumber_INCLUDE_DIR=/usr/include \
    -DOPENGL_gl_LIBRARY="$opengl" -DOPENGL_INCLUDE_DIR=/usr/include -DPARLANE_ICON_FONT="$font" \
    -DBZIP2_LIBRARY_RELEASE="$(library bz2)" -DBZIP2_INCLUDE_DIR=/usr/include \
    -DZLIB_LIBRARY="$(library z)" -DZLIB_INCLUDE_DIR=/usr/include \
    >"$scratch.log" 2>&1 || { cat "$scratch.log"; echo "the Darwin configure failed"; exit 1; }

python3 - "$scratch/Parlane.app/Contents/Info.plist" "$scratch/build.ninja" <<'PY'
import plistlib, re, sys

with open(sys.argv[1], 'rb') as f:
    plist = plistlib.load(f)
with open(sys.argv[2]) as f:
    targets = set(re.findall(r'-mmacosx-version-min=([0-9.]+)', f.read()))
problems = []
minimum = plist.get('LSMinimumSystemVersion', '')
if targets != {minimum}:
    problems.append(f'LSMinimumSystemVersion is "{minimum}", the files are compiled for {sorted(targets)}')
if tuple(int(p) for p in re.findall(r'\d+', minimum)) < (14, 0):
    problems.append(f'LSMinimumSystemVersion "{minimum}" is older than macOS 14.0')
for key in ('CFBundleIdentifier', 'CFBundleExecutable', 'CFBundleShortVersionString',
            'NSContactsUsageDescription', 'NSAppleEventsUsageDescription'):
    if not str(plist.get(key, '')).strip() or '${' in str(plist.get(key)):
        problems.append(f'{key} is missing or not filled in: {plist.get(key)!r}')
print(f'Info.plist: LSMinimumSystemVersion {minimum}, compiled for {sorted(targets)}')
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
PY
