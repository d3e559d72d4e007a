#!/usr/bin/python3
# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads and drives the plot window of a running program through AT-SPI, as a screen reader does,
and prints what it found as JSON.

atspi_plot_probe.py PID legend      the plot's legend: each entry's cells (name, checked)
atspi_plot_probe.py PID selection   the terminal's selection: its offsets, the row it starts on and
                                    the text selected
atspi_plot_probe.py PID press NAME  presses the button called NAME (its dots left out)
"""
import json
import sys

import pyatspi
from gi.repository import GLib


def fail(why):
    raise SystemExit(json.dumps({"error": why}))


def application(pid):
    for _ in range(100):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid:
                return app
        GLib.usleep(100000)
    fail("the program is not on the accessibility bus")


def walk(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    for child in node:
        yield from walk(child, depth + 1)


def find(root, test, what):
    seen = []
    for node in walk(root):
        if test(node):
            return node
        seen.append("%s '%s'" % (node.getRoleName(), node.name))
    fail("no %s among: %s" % (what, "; ".join(seen[:80])))


def legend(app):
    tree = find(app, lambda n: n.name == "Serie" and n.getRole() in (
        pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST), "legend")
    table = tree.queryTable()
    entries = []
    for row in range(table.nRows):
        cells = []
        for column in range(table.nColumns):
            cell = table.getAccessibleAt(row, column)
            states = cell.getState()
            cells.append({"name": cell.name, "checkable": states.contains(pyatspi.STATE_CHECKABLE),
                          "checked": states.contains(pyatspi.STATE_CHECKED)})
        entries.append(cells)
    print(json.dumps({"role": tree.getRoleName(), "columns": [table.getColumnDescription(c) for c in
                                                              range(table.nColumns)], "entries": entries}))


def selection(app):
    screen = find(app, lambda n: n.getRole() == pyatspi.ROLE_TERMINAL, "terminal")
    text = screen.queryText()
    found = []
    for n in range(text.getNSelections()):
        start, end = text.getSelection(n)
        found.append({"start": start, "end": end, "row": text.getText(0, start).count("\n"),
                      "text": text.getText(start, end)})
    print(json.dumps({"selections": found}))


def press(app, name):
    button = find(app, lambda n: n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON)
                  and n.name.replace("&", "").rstrip(".") == name, "button " + name)
    action = button.queryAction()
    for n in range(action.nActions):
        if action.getName(n) in ("press", "Press", "click"):
            action.doAction(n)
            print(json.dumps({"pressed": button.name}))
            return
    fail("the button %s has no press action" % name)


if __name__ == "__main__":
    target = application(int(sys.argv[1]))
    if sys.argv[2] == "legend":
        legend(target)
    elif sys.argv[2] == "selection":
        selection(target)
    elif sys.argv[2] == "press":
        press(target, sys.argv[3])
    else:
        fail("unknown mode " + sys.argv[2])
