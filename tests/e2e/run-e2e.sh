#!/usr/bin/env bash
# Walks the whole road in the real application on a home like the demo's on a fresh machine: the demo
# address book and the demo's settings are there, the Messages history is not (it appears mid-road, the way
# it does once Full Disk Access is granted).
#
#   run-e2e.sh APP SUBSTITUTE DRIVER DEMO_CONFIG HOME SCREENSHOTS
set -euo pipefail
app=$1 sim=$2 driver=$3 demo_config=$4 home=$5 shots=$6

rm -rf "$home" "$home.seed" "$shots"
mkdir -p "$home" "$shots"

# The demo address book as the substitute seeds it, taken from a scratch seeding without its history.
"$sim" --home "$home.seed" seed-demo
data="$home/.local/share/Parlane"
mkdir -p "$data"
cp -r "$home.seed/.local/share/Parlane/contacts" "$data/contacts"
cp "$demo_config" "$data/config.json"
rm -rf "$home.seed"

cd "$home"
exec env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
    HOME="$home" PARLANE_SUPPORT_FOLDER="$home/.local/share" \
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" QT_QUICK_BACKEND=software \
    PARLANE_E2E_SCREENSHOTS="$shots" LD_PRELOAD="$driver" "$app"
