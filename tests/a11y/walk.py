#!/usr/bin/python3
"""Starts the program (argv[1], its output to argv[2]) and reads its window
tree over AT-SPI: the main window is a frame named after the program; every
text field, combo box, spin button and slider of the main window and of the
windows opened through the menus (their menu items' actions) has a name; the
checkable Options items expose their state; child windows are frames of
their own inside the main window's frame area. Prints every problem and exits 1 when there is any.
"""
import subprocess
import sys
import time

import pyatspi

NAMED_ROLES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_COMBO_BOX,
               pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER}
problems = []


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # a node that went away while being read
        return []


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for child in children(node):
        yield from walk(child, depth + 1)


def wait_for(what, find, limit=60.0):
    """Polls until find() gives something: the program needs a while to start."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        found = find()
        if found:
            return found
        time.sleep(0.25)
    raise SystemExit("walk.py: %s did not appear on the accessibility bus" % what)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in children(desktop):
        if app is not None and app.name in ("Tarnwick Remote", "tarnwick-remote"):
            frames = [c for c in children(app) if c.getRole() == pyatspi.ROLE_FRAME and c.name.startswith("Tarnwick Remote")]
            if frames:
                return app
    return None


def find(root, role, name):
    for node in walk(root):
        try:
            if node.getRole() == role and node.name.replace("&", "") == name:
                return node
        except Exception:
            continue
    return None


def child_window(frame, title):
    """The child window whose title starts with `title`: a frame inside the
    main window's frame area (the layered pane)."""
    for node in walk(frame):
        try:
            if node is not frame and node.getRole() == pyatspi.ROLE_FRAME and node.name.startswith(title):
                return node
        except Exception:
            continue
    return None


def check_names(root, where):
    for node in walk(root):
        try:
            role = node.getRole()
            states = node.getState()
        except Exception:
            continue
        if role in NAMED_ROLES and states.contains(pyatspi.STATE_SHOWING) and not node.name.strip():
            problems.append("%s: a %s without a name" % (where, node.getRoleName()))


def main():
    program = subprocess.Popen([sys.argv[1]], stdout=open(sys.argv[2], "w"), stderr=subprocess.STDOUT)
    try:
        app = wait_for("the program", application)
        frame = [c for c in children(app) if c.getRole() == pyatspi.ROLE_FRAME][0]
        wait_for("the current events window", lambda: child_window(frame, "Current Events"))
        check_names(frame, "main window")

        # The checkable items of the Options menu say whether they are on.
        for name, on in (("Event Sounds Enabled", True), ("Live Print Enabled", False)):
            item = find(frame, pyatspi.ROLE_CHECK_MENU_ITEM, name) or find(frame, pyatspi.ROLE_MENU_ITEM, name)
            if item is None:
                problems.append("menu item %r not found" % name)
                continue
            # (Qt 6.4's bridge sends the checked state but not "checkable".)
            states = item.getState()
            if states.contains(pyatspi.STATE_CHECKED) != on:
                problems.append("menu item %r: checked is %s, expected %s" % (name, not on, on))

        # Windows opened through their menu items, as assistive technology can.
        for item_name, title in (("Review Events", "Review Events"), ("Zone Configuration", "Zone Configuration"),
                                 ("Zone Control", "Zone Control"), ("Console Control", "Console Control")):
            item = find(frame, pyatspi.ROLE_MENU_ITEM, item_name)
            if item is None:
                problems.append("menu item %r not found" % item_name)
                continue
            try:
                item.queryAction().doAction(0)
            except Exception:
                # A window that loads behind a progress window answers the
                # action late; it opens all the same.
                pass
            window = wait_for(title, lambda: child_window(frame, title))
            check_names(window, title)
    finally:
        program.terminate()
        try:
            program.wait(30)
        except subprocess.TimeoutExpired:
            program.kill()
    for p in problems:
        print(p)
    print("%d problem(s)" % len(problems))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
