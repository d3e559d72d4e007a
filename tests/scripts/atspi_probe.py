#!/usr/bin/python3
# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a running program through AT-SPI as a screen reader does, and prints what it found as JSON.

atspi_probe.py PID read    the terminal's text, caret, selection, the offset at a character's
                           point, and every button, list or field that has no name
atspi_probe.py PID events  prints "READY" once it listens, then the first text inserted into the
                           terminal that holds a line break
"""
import json
import sys

import pyatspi
from gi.repository import GLib

CONTROLS = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
            pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_ENTRY,
            pyatspi.ROLE_TERMINAL}


def application(pid):
    for _ in range(100):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                return app
        GLib.usleep(100000)
    raise SystemExit(json.dumps({"error": "the program is not on the accessibility bus"}))


def walk(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    for child in node:
        yield from walk(child, depth + 1)


def terminal(app):
    for node in walk(app):
        if node.getRole() == pyatspi.ROLE_TERMINAL:
            return node
    raise SystemExit(json.dumps({"error": "no terminal"}))


def read(app):
    screen = terminal(app)
    text = screen.queryText()
    count = text.characterCount
    found = {"name": screen.name, "text": text.getText(0, -1), "caret": text.caretOffset,
             "selections": [list(text.getSelection(n)) for n in range(text.getNSelections())],
             "points": {}}
    for offset in (0, 3, min(count - 1, 75)):
        x, y, w, h = text.getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
        found["points"][str(offset)] = text.getOffsetAtPoint(x + w // 2, y + h // 2, pyatspi.DESKTOP_COORDS)
    # A combo box's drop-down list is read through the box.
    found["unnamed"] = ["%s under %s" % (node.getRoleName(), node.parent.getRoleName() if node.parent else "-")
                        for node in walk(app) if node.getRole() in CONTROLS and not node.name.strip()
                        and not (node.getRole() == pyatspi.ROLE_LIST and node.parent
                                 and node.parent.getRole() == pyatspi.ROLE_COMBO_BOX)]
    print(json.dumps(found))


def events(app):
    terminal(app)
    pid = app.get_process_id()
    loop = GLib.MainLoop()

    def inserted(event):
        try:
            ours = event.host_application.get_process_id() == pid
        except Exception:
            ours = False
        if ours and event.source.getRole() == pyatspi.ROLE_TERMINAL and "\n" in str(event.any_data):
            print(json.dumps({"offset": event.detail1, "text": str(event.any_data)}), flush=True)
            loop.quit()

    pyatspi.Registry.registerEventListener(inserted, "object:text-changed:insert")
    GLib.timeout_add_seconds(30, loop.quit)
    print("READY", flush=True)
    loop.run()


if __name__ == "__main__":
    target = application(int(sys.argv[1]))
    (read if sys.argv[2] == "read" else events)(target)
