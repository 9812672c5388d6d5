#!/usr/bin/env bash
# Starts the real application under Xvfb with a session bus and the accessibility bus, on a home like the
# demo's on a fresh machine (the demo address book and settings, no Messages history), and lets
# check_a11y.py read its accessibility tree the way a screen reader does.
#
#   run-a11y.sh APP SUBSTITUTE DEMO_CONFIG HOME CHECKER
# Exits 77 (skipped) only when the X server or the buses cannot start here.
set -uo pipefail
app=$1 sim=$2 demo_config=$3 home=$4 checker=$5

skip() { echo "SKIP: $*" >&2; exit 77; }
command -v Xvfb >/dev/null || skip "Xvfb is not installed (scripts/setup installs it)"
command -v dbus-launch >/dev/null || skip "dbus-launch is not installed (package dbus-x11)"
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || skip "the accessibility bus is not installed (package at-spi2-core)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "pyatspi is not installed (package python3-pyatspi)"

rm -rf "$home" "$home.seed"
mkdir -p "$home"
"$sim" --home "$home.seed" seed-demo >/dev/null
data="$home/.local/share/Parlane"
mkdir -p "$data"
cp -r "$home.seed/.local/share/Parlane/contacts" "$data/contacts"
cp "$demo_config" "$data/config.json"
rm -rf "$home.seed"

pids=()
cleanup() {
    for (( i=${#pids[@]}-1; i>=0; i-- )); do kill "${pids[$i]}" 2>/dev/null; done
    wait 2>/dev/null
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to the pipe.
exec 3< <(Xvfb -displayfd 1 -screen 0 1400x900x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r -t 10 line <&3 || skip "Xvfb did not start"
xpid=${line#pid }
pids+=("$xpid")
read -r -t 10 display <&3 || skip "Xvfb gave no display"
export DISPLAY=":$display"

eval "$(dbus-launch --sh-syntax)" || skip "the session bus did not start"
pids+=("$DBUS_SESSION_BUS_PID")
"$launcher" --launch-immediately >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 50); do
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
    sleep 0.1
done
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 \
    || skip "the accessibility bus did not start"

cd "$home"
# Under the sanitized suite: the X keyboard library bounds its strndup of a keymap name that is not
# terminated within its buffer, which strict string checks report although the read stays bounded.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME \
    HOME="$home" PARLANE_SUPPORT_FOLDER="$home/.local/share" \
    QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    NO_AT_BRIDGE=0 "$app" >"$home/app.log" 2>&1 &
pids+=("$!")

/usr/bin/python3 "$checker"
rc=$?
[ $rc -ne 0 ] && { echo "--- application output ---" >&2; cat "$home/app.log" >&2; }
exit $rc
