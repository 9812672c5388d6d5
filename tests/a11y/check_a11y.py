#!/usr/bin/python3
"""Reads the accessibility tree of the running parlane over AT-SPI, as a screen reader does, and checks the
names, roles and states of the main window, a sheet and the settings window."""

import os
import re
import sys
import time

import pyatspi

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def states(node):
    s = node.getState()
    return {pyatspi.stateToString(x) for x in s.getStates()}


def walk(node, depth=0, limit=40):
    """Every node under `node` (itself included)."""
    out = [node]
    if depth >= limit:
        return out
    try:
        count = node.childCount
    except Exception:
        return out
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            out.extend(walk(child, depth + 1, limit))
    return out


def describe(node):
    try:
        return "%s %r %s" % (node.getRoleName(), node.name, sorted(states(node)))
    except Exception as e:
        return "<gone: %s>" % e


def find_app(timeout=40):
    desktop = pyatspi.Registry.getDesktop(0)
    deadline = time.time() + timeout
    while time.time() < deadline:
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name and app.name.lower().startswith("parlane"):
                return app
        time.sleep(0.3)
    return None


def wait_for(predicate, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = predicate()
        if found:
            return found
        time.sleep(0.3)
    return None


def nodes(app):
    return walk(app)


def first(app, role, name=None, pattern=None):
    """The first match on screen, or else the first match at all."""
    matches = list(matches_of(app, role, name, pattern))
    for n in matches:
        if showing(n):
            return n
    return matches[0] if matches else None


def matches_of(app, role, name=None, pattern=None):
    for n in nodes(app):
        try:
            if n.getRoleName() != role:
                continue
            if name is not None and n.name != name:
                continue
            if pattern is not None and not re.search(pattern, n.name or ""):
                continue
            yield n
        except Exception:
            continue


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click", "Toggle", "toggle"):
            action.doAction(i)
            return True
    if action.nActions:
        action.doAction(0)
        return True
    return False


def dump(app):
    for n in nodes(app):
        print("  " + describe(n), file=sys.stderr)


CONTROLS = {"push button", "check box", "text", "combo box", "list", "list item", "spin button", "menu item",
            "radio button", "page tab", "link", "dialog", "slider", "toggle button"}
ROW = re.compile(r"^[^,]+, \(\d{3}\) \d{3}-\d{4}, (checked|not checked)(, .+)?$")


def showing(node):
    try:
        return "showing" in states(node)
    except Exception:
        return False


def named_controls(app, where):
    """Every control on screen has a name."""
    for n in nodes(app):
        try:
            role = n.getRoleName()
        except Exception:
            continue
        if role in CONTROLS and showing(n):
            check((n.name or "").strip() != "", "%s: a %s without a name (%s)" % (where, role, describe(n)))


def check_main_window(app):
    frame = wait_for(lambda: first(app, "frame", pattern=r"^(All Contacts|Parlane)$"))
    check(frame is not None, "the main window is a frame named after the chosen list")
    lists = first(app, "list", "Lists")
    check(lists is not None, "the sidebar is a list named Lists")
    rows = [n for n in nodes(app) if n.getRoleName() == "list item" and re.match(r"^All Contacts, \d+$", n.name or "")]
    check(len(rows) == 1, "the All Contacts row reads its name and count")
    if rows:
        check("selected" in states(rows[0]), "the chosen list is selected")
    search = first(app, "text", "Search people")
    check(search is not None and "editable" in states(search), "the search field is an editable text")
    people = wait_for(lambda: first(app, "list", "People"))
    check(people is not None, "the people are a list named People")
    ann = wait_for(lambda: first(app, "list item", pattern=r"^Ann Lee, "))
    check(ann is not None and ROW.match(ann.name or ""), "Ann's row reads name, number, check, text: %r"
          % (ann.name if ann else None))
    if ann is not None:
        check(ann.name.startswith("Ann Lee, (555) 010-0101, not checked, "), "Ann's row: %r" % ann.name)
    box = first(app, "check box", "Select Ann Lee")
    check(box is not None and "checked" not in states(box), "Ann's check box, unchecked")
    editor = first(app, "text", "Message")
    check(editor is not None and "editable" in states(editor), "the message editor is an editable text")
    for name in ("Insert", "Send from", "Send", "Select All", "Clear All"):
        button = first(app, "push button", name)
        check(button is not None and showing(button), "a push button %r on screen" % name)
    named_controls(app, "main window")

    # A screen reader checks Ann through her box's own action: the application counts her.
    if box is not None:
        press(box)
        counted = wait_for(lambda: first(app, "push button", "Send to 1\u2026"))
        check(counted is not None, "the Send button counts Ann once her box is toggled through AT-SPI")
        row = wait_for(lambda: first(app, "list item", pattern=r"^Ann Lee, \(555\) 010-0101, checked, "))
        check(row is not None, "Ann's row reads checked after the toggle action")
        press(box)
        uncounted = wait_for(lambda: first(app, "push button", "Send"))
        check(uncounted is not None and "checked" not in states(box), "toggled again, Ann is unchecked and uncounted")

    # Checking everyone: the boxes and the rows say so.
    select_all = first(app, "push button", "Select All")
    if select_all is not None:
        press(select_all)
        checked = wait_for(lambda: (lambda b: b is not None and "checked" in states(b))(first(app, "check box", "Select Ann Lee")))
        check(bool(checked), "Ann's box is checked after Select All")
        row = wait_for(lambda: first(app, "list item", pattern=r"^Ann Lee, \(555\) 010-0101, checked, "))
        check(row is not None, "Ann's row reads checked after Select All")
        send = wait_for(lambda: first(app, "push button", pattern=r"^Send to \d+\u2026$"))
        check(send is not None, "the Send button names the count")


def check_sheets(app):
    terms = wait_for(lambda: first(app, "dialog", "Before you send"))
    check(terms is not None and showing(terms), "the terms sheet is a dialog named Before you send")
    agree = first(app, "push button", "I Agree")
    quit_button = first(app, "push button", "Quit")
    check(agree is not None and showing(agree), "the terms sheet offers I Agree")
    check(quit_button is not None and showing(quit_button), "the terms sheet offers Quit")
    named_controls(app, "terms sheet")
    if agree is None:
        return
    press(agree)
    # Without a readable history the Full Disk Access help comes next.
    help_sheet = wait_for(lambda: (lambda d: d if d is not None and showing(d) else None)(
        first(app, "dialog", "Parlane needs Full Disk Access")))
    check(help_sheet is not None, "after I Agree, the Full Disk Access help is a dialog")
    for name in ("Not Now", "Open System Settings"):
        b = first(app, "push button", name)
        check(b is not None and showing(b), "the help sheet offers %r" % name)
    named_controls(app, "help sheet")
    not_now = first(app, "push button", "Not Now")
    if not_now is not None:
        press(not_now)
        gone = wait_for(lambda: not any(showing(d) for d in matches_of(app, "dialog", "Parlane needs Full Disk Access")))
        check(bool(gone), "Not Now closes the help sheet")


def type_keys(keysyms, x, y):
    """Presses the keys in order and lets them go in reverse, through the X server's test extension, with the
    pointer over (x, y): without a window manager the keyboard goes to the window under the pointer."""
    import ctypes
    import ctypes.util
    xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XStringToKeysym.restype = ctypes.c_ulong
    xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        return False
    xtst.XTestFakeMotionEvent(display, -1, int(x), int(y), 0)
    xlib.XFlush(display)
    time.sleep(0.3)
    # And the input focus on the top-level window there, as a window manager would set it on a click.
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    root = xlib.XDefaultRootWindow(display)
    root_ret, child = ctypes.c_ulong(), ctypes.c_ulong()
    ri = [ctypes.c_int() for _ in range(4)]
    mask = ctypes.c_uint()
    xlib.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                   ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                   ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_uint)]
    xlib.XQueryPointer(display, root, ctypes.byref(root_ret), ctypes.byref(child), *[ctypes.byref(v) for v in ri],
                       ctypes.byref(mask))
    if child.value:
        xlib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        xlib.XSetInputFocus(display, child.value, 2, 0)
        xlib.XFlush(display)
        time.sleep(0.3)
    codes = [xlib.XKeysymToKeycode(display, xlib.XStringToKeysym(k.encode())) for k in keysyms]
    for c in codes:
        xtst.XTestFakeKeyEvent(display, c, 1, 0)
    for c in reversed(codes):
        xtst.XTestFakeKeyEvent(display, c, 0, 0)
    xlib.XFlush(display)
    xlib.XCloseDisplay(display)
    return True


def check_settings(app):
    frame = first(app, "frame", pattern=r"^(All Contacts|Parlane)$")
    if frame is None:
        check(False, "no main window to type Ctrl+, into")
        return
    box = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    check(type_keys(["Control_L", "comma"], box.x + box.width // 2, box.y + box.height // 2),
          "the X server takes typed keys")
    settings = wait_for(lambda: (lambda f: f if f is not None and showing(f) else None)(first(app, "frame", "Settings")))
    check(settings is not None, "Ctrl+, shows a frame named Settings")
    if settings is None:
        return
    combo = first(settings, "combo box", "Send from")
    check(combo is not None and showing(combo), "the sending number is a combo box named Send from")
    region = first(settings, "combo box", "Region")
    check(region is not None, "the region is a combo box named Region")
    stepper = [n for n in nodes(settings) if re.match(r"^Pause after \d+ failures? in a row$", n.name or "")]
    check(len(stepper) >= 1, "the failures stepper reads its title")
    number = first(settings, "text", "Number")
    check(number is not None and "editable" in states(number), "the test number is an editable text")
    test = first(settings, "push button", "Send Test")
    check(test is not None and showing(test), "a push button Send Test")
    named_controls(settings, "settings window")


def main():
    app = find_app()
    if app is None:
        print("FAIL: no application named parlane on the accessibility bus", file=sys.stderr)
        return 1
    if os.environ.get("PARLANE_A11Y_DUMP"):
        time.sleep(3)
        dump(app)
        return 0
    # The window is up once its lists are read.
    wait_for(lambda: first(app, "list item", pattern=r"^Ann Lee, "), timeout=30)
    check_sheets(app)
    check_main_window(app)
    check_settings(app)
    if failures:
        print("%d accessibility checks failed" % len(failures), file=sys.stderr)
        return 1
    print("accessibility tree: main window, sheets and settings window as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
