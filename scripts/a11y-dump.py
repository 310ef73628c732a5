#!/usr/bin/python3
"""Dump the accessibility tree of a running Qt application over AT-SPI.

Usage: a11y-dump.py [APP_NAME] [--json FILE] [--focus]
Prints one line per accessible object, indented by depth: role, name,
states (E enabled, F focused, f focusable, C checked), extents as
x,y wxh, the labelled-by relation and the description.
--focus prints only the focused objects (handy between `xdotool key Tab`).
Extents are asked for in window coordinates; the console's window is a
plain widget, for which the toolkit reports them relative to the screen,
so subtract the top-level object's own x,y.

Needs /usr/bin/python3 with python3-pyatspi, and the application started
with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on the same session bus as an
accessibility bus, e.g. under Xvfb:
  dbus-run-session -- sh -c 'Xvfb :91 & X=$!; export DISPLAY=:91; sleep 1
    /usr/libexec/at-spi-bus-launcher --launch-immediately & B=$!; sleep 1
    HOME=$(mktemp -d) QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 build/qelt-api-tester & A=$!
    sleep 3; /usr/bin/python3 scripts/a11y-dump.py "QELT API Tester"; kill $A $B $X'
"""
import json
import sys

import pyatspi


def find_app(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and (not name or app.name == name):
            return app
    return None


def info(obj, depth):
    states = obj.getState()
    ext = None
    try:
        e = obj.queryComponent().getExtents(pyatspi.WINDOW_COORDS)
        ext = [e.x, e.y, e.width, e.height]
    except NotImplementedError:
        pass
    try:
        ident = obj.accessibleId
    except Exception:
        ident = ""
    rels = []
    for r in obj.getRelationSet():
        if r.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            rels += [r.getTarget(i).name for i in range(r.getNTargets())]
    text = None
    try:
        t = obj.queryText()
        text = t.getText(0, -1)
    except NotImplementedError:
        pass
    return {
        "depth": depth,
        "id": ident,
        "role": obj.getRoleName(),
        "name": obj.name,
        "description": obj.description,
        "enabled": states.contains(pyatspi.STATE_ENABLED),
        "focused": states.contains(pyatspi.STATE_FOCUSED),
        "focusable": states.contains(pyatspi.STATE_FOCUSABLE),
        "showing": states.contains(pyatspi.STATE_SHOWING),
        "checked": states.contains(pyatspi.STATE_CHECKED),
        "extents": ext,
        "labelled_by": rels,
        "text": text,
    }


def walk(obj, depth, out):
    out.append(info(obj, depth))
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def line(o):
    ext = "%d,%d %dx%d" % tuple(o["extents"]) if o["extents"] else "-"
    flags = "".join(
        c if o[k] else "-"
        for c, k in (("E", "enabled"), ("F", "focused"), ("f", "focusable"), ("C", "checked"))
    )
    extra = ""
    if o["labelled_by"]:
        extra += " labelled-by=%r" % o["labelled_by"]
    if o["description"]:
        extra += " desc=%r" % o["description"]
    return "%s%s %r %s %s%s" % ("  " * o["depth"], o["role"], o["name"], flags, ext, extra)


def main():
    args = sys.argv[1:]
    json_file = None
    if "--json" in args:
        j = args.index("--json")
        json_file = args[j + 1]
        del args[j : j + 2]
    focus_only = "--focus" in args
    args = [a for a in args if a != "--focus"]
    app = find_app(args[0] if args else None)
    if app is None:
        sys.exit("application not found on the accessibility bus")
    out = []
    walk(app, 0, out)
    if focus_only:
        for o in out:
            if o["focused"] and o["role"] not in ("frame", "application"):
                print(line(o).strip())
        return
    for o in out:
        print(line(o))
    if json_file:
        with open(json_file, "w") as f:
            json.dump(out, f, indent=1)


if __name__ == "__main__":
    main()
