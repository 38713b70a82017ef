#!/usr/bin/python3
"""Drives the running editor as a user does and reports what a user sees.

Runs inside the editor's X server and session bus. Keys go in through XTEST
(xdotool), so GTK and WebKitGTK receive them as real key presses; what the
window shows is read back through the accessibility bus (the native menu
bar's items and marks, the page's tabs, fields, sheets and toasts).

Reads one JSON request per line on standard input and answers each with one
JSON line on standard output:
  {"op": "ready"}                      waits for the window, its menu and its page
  {"op": "accelerators"}               menu path -> accelerator, for every item showing one
  {"op": "keys", "keys": [...]}        presses each key chord in turn ("ctrl+shift+Tab")
  {"op": "type", "text": "..."}        types text
  {"op": "focus_canvas"}               clicks an empty spot of the map canvas
  {"op": "observe"}                    the state described in `observe`
  {"op": "texts"}                      every name, description and text the window shows
  {"op": "activate", "item": "Help/..."} chooses a menu item as a click does
  {"op": "open_menu", "menu": "View"}  clicks a menu of the menu bar open
"""
import json
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

TABS_MENU = "Window/Open Tabs/"
KEY_PAUSE = 0.45  # s after each chord: the page answers and the menu state settles


def app_root():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == "opalwright":
            return app
    return None


def children(node):
    out = []
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            out.append(child)
    return out


def has(node, state):
    return node.get_state_set().contains(state)


def text_of(node):
    try:
        return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    except Exception:  # a node without the text interface has no text
        return ""


def selected_text(node):
    """The selected part of a text field's text ("" when nothing is selected)."""
    try:
        if Atspi.Text.get_n_selections(node) == 0:
            return ""
        span = Atspi.Text.get_selection(node, 0)
        return Atspi.Text.get_text(node, span.start_offset, span.end_offset)
    except Exception:  # a field without the text interface shows no selection
        return ""


def menu_items(frame):
    """(path, node) of every item of the menu bar, paths like "Edit/Undo"."""
    out = []

    def walk(node, path):
        for child in children(node):
            role = child.get_role_name()
            name = child.get_name()
            if role == "menu":
                walk(child, path + [name])
            elif role in ("menu item", "check menu item"):
                out.append(("/".join(path + [name]), child))

    for node in frames_and_bars(frame):
        walk(node, [])
    return out


def frames_and_bars(frame):
    bars = []

    def walk(node, depth):
        if depth > 4:
            return
        for child in children(node):
            if child.get_role_name() == "menu bar":
                bars.append(child)
            elif child.get_role_name() != "document web":
                walk(child, depth + 1)

    walk(frame, 0)
    return bars


def find_document(frame):
    found = []

    def walk(node, depth):
        if found or depth > 8:
            return
        for child in children(node):
            if child.get_role_name() == "document web":
                found.append(child)
                return
            walk(child, depth + 1)

    walk(frame, 0)
    return found[0] if found else None


def main_frame(app):
    for child in children(app):
        if child.get_role_name() == "frame" and child.get_name() == "Opalwright":
            return child
    return None


def accelerators():
    frame = main_frame(app_root())
    out = {}
    for path, item in menu_items(frame):
        try:
            binding = Atspi.Action.get_key_binding(item, 0)
        except Exception:  # an item without the action interface shows no key
            binding = ""
        key = binding.split(";")[-1] if binding else ""
        if key:
            out[path] = key
    return out


def observe():
    """What the window shows now."""
    app = app_root()
    frame = main_frame(app)
    state = {"menu": {}, "tabs": [], "tab": None, "focus": None, "fieldText": None, "fieldSelected": None,
             "palette": False, "find": False, "toast": "", "canvas": [], "windows": [],
             "fullscreen": False}
    for child in children(app):
        if child is not frame:
            state["windows"].append(child.get_role_name() + ":" + child.get_name())
    ext = frame.get_extents(Atspi.CoordType.SCREEN)
    state["fullscreen"] = ext.width >= 1920 and ext.height >= 1080
    for path, item in menu_items(frame):
        checked = has(item, Atspi.StateType.CHECKED)
        state["menu"][path] = {"enabled": has(item, Atspi.StateType.SENSITIVE), "checked": checked}
        # The open tabs as Window > Open Tabs lists them, the active one marked; the
        # page's own tab strip is hidden from assistive tools while a sheet is open.
        if path.startswith(TABS_MENU):
            state["tabs"].append(path[len(TABS_MENU):])
            if checked:
                state["tab"] = path[len(TABS_MENU):]
    doc = find_document(frame)

    def walk(node, depth):
        if depth > 30:
            return
        role = node.get_role_name()
        name = node.get_name()
        if has(node, Atspi.StateType.FOCUSED) and role != "document web":
            state["focus"] = role + ":" + name
            if role == "entry":
                state["fieldText"] = text_of(node)
                state["fieldSelected"] = selected_text(node)
        if role == "entry" and name == "Search commands, nodes and maps":
            state["palette"] = has(node, Atspi.StateType.SHOWING)
        elif role == "entry" and name == "Search nodes":
            state["find"] = has(node, Atspi.StateType.SHOWING)
        elif role == "status bar":
            state["toast"] = text_of(node)
        elif role == "embedded" and name == "Mind map canvas":
            # The node labels come first in the canvas text, then its hints.
            for line in text_of(node).split("\n"):
                if line.startswith("Actions for") or line.startswith("+ adds"):
                    break
                if line and line != "\ufffc":
                    state["canvas"].append(line)
        for child in children(node):
            walk(child, depth + 1)

    if doc is not None:
        walk(doc, 0)
    return state


def texts():
    out = []

    def walk(node, depth):
        if depth > 40:
            return
        for piece in (node.get_name(), node.get_description(), text_of(node)):
            if piece:
                out.append(piece)
        for child in children(node):
            walk(child, depth + 1)

    walk(app_root(), 0)
    return out


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def window_id():
    out = subprocess.run(["xdotool", "search", "--name", "^Opalwright$"], capture_output=True, text=True)
    ids = out.stdout.split()
    return ids[-1] if ids else None


def ready():
    deadline = time.time() + 90
    while time.time() < deadline:
        try:
            app = app_root()
            frame = main_frame(app) if app else None
            doc = find_document(frame) if frame else None
            if doc is not None and window_id() and "Edit/Undo" in dict(menu_items(frame)):
                wid = window_id()
                xdotool("windowfocus", "--sync", wid)
                return {"ok": True}
        except Exception:  # the bus or the window is not up yet
            pass
        time.sleep(0.5)
    return {"ok": False}


def focus_canvas():
    frame = main_frame(app_root())
    doc = find_document(frame)
    target = None

    def walk(node, depth):
        nonlocal target
        if target is not None or depth > 12:
            return
        if node.get_role_name() == "embedded" and node.get_name() == "Mind map canvas":
            target = node
            return
        for child in children(node):
            walk(child, depth + 1)

    walk(doc, 0)
    ext = target.get_extents(Atspi.CoordType.SCREEN)
    xdotool("mousemove", str(ext.x + ext.width - 60), str(ext.y + 60), "click", "1")
    time.sleep(KEY_PAUSE)
    return {"ok": True}


def open_menu(title):
    for bar in frames_and_bars(main_frame(app_root())):
        for menu in children(bar):
            if menu.get_name() == title:
                ext = menu.get_extents(Atspi.CoordType.SCREEN)
                xdotool("mousemove", str(ext.x + ext.width // 2), str(ext.y + ext.height // 2), "click", "1")
                time.sleep(KEY_PAUSE)
                return {"ok": has(menu, Atspi.StateType.SELECTED) or any(has(i, Atspi.StateType.SHOWING) for i in children(menu))}
    return {"ok": False}


def handle(request):
    op = request["op"]
    if op == "ready":
        return ready()
    if op == "accelerators":
        return accelerators()
    if op == "keys":
        for chord in request["keys"]:
            if chord.startswith("sleep:"):
                time.sleep(float(chord[6:]))
                continue
            xdotool("key", "--clearmodifiers", chord)
            time.sleep(request.get("pause", KEY_PAUSE))
        return {"ok": True}
    if op == "type":
        xdotool("type", "--delay", "40", request["text"])
        time.sleep(KEY_PAUSE)
        return {"ok": True}
    if op == "focus_canvas":
        return focus_canvas()
    if op == "observe":
        return observe()
    if op == "texts":
        return texts()
    if op == "open_menu":
        return open_menu(request["menu"])
    if op == "activate":
        item = dict(menu_items(main_frame(app_root())))[request["item"]]
        Atspi.Action.do_action(item, 0)
        time.sleep(KEY_PAUSE)
        return {"ok": True}
    return {"error": "unknown op " + op}


for line in sys.stdin:
    line = line.strip()
    if not line:
        continue
    try:
        answer = handle(json.loads(line))
    except Exception as e:  # reported to the test, which fails with it
        answer = {"error": repr(e)}
    sys.stdout.write("@@" + json.dumps(answer) + "\n")
    sys.stdout.flush()
