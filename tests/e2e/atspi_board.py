#!/usr/bin/python3
"""A screen reader's view of the running program, through AT-SPI (pyatspi), as Orca would have it.

Run by screen_reader.sh once a 3 x 3 game has been dealt and the main window has the keyboard. It finds
the board as a table of cells, reads the deal from the cells' names, then presses keys with xdotool and
checks what a reader hears after each: the focus on the cursor's cell, each cell's name (which piece lies
there), the news of a pick, a put-down and a swap, the selected state of the pick. Last it walks the whole
accessible tree: no hidden control of the window and no menu item that never appears is reachable.

Prints what it checks; exits 0 when everything holds, 1 with the first fault.
"""

import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

HIDDEN_CONTROL_NAMES = {"Debug", "Button1", "Debug Window.", "Label2", "Label3"}
NEVER_SHOWN_ITEMS = {"Midi", "Load State...", "Save State", "Bookmarks", "Add Bookmarks",
                     "Edit Bookmarks...", "Items1", "Language", "English", "Japanese"}

events = []


def say(text):
    print("[atspi] " + text, flush=True)


def fail(text):
    say("FAIL: " + text)
    sys.exit(1)


def pump(seconds):
    """Lets libatspi deliver what has arrived, for a while."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def wait_for(what, check, seconds=10):
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        try:
            if check():
                return
        except GLib.Error:
            pass
        if time.monotonic() > deadline:
            fail("waited %d s for %s" % (seconds, what))
        time.sleep(0.05)


def states(obj):
    return set(obj.getState().getStates())


def find_application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "Pictile":
            return app
    return None


def walk(obj, depth=0):
    yield obj, depth
    if depth > 12:
        return
    for i in range(obj.childCount):
        child = obj.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def on_event(event):
    try:
        source = event.source
        events.append((event.type, event.detail1, source.name, source.description,
                       source.getRoleName()))
    except GLib.Error:
        events.append((event.type, event.detail1, None, None, None))


def heard(kind, name=None, description=None, since=0):
    """Whether an event of the kind came from an object with this name (and description) since a mark."""
    for type_, detail, src_name, src_description, role in events[since:]:
        if not type_.startswith(kind):
            continue
        if name is not None and src_name != name:
            continue
        if description is not None and src_description != description:
            continue
        return True
    return False


def key(*names):
    subprocess.run(["xdotool", "key", *names], check=True)


def place(row, col):
    return "Row %d, column %d" % (row + 1, col + 1)


def main():
    program_pid = sys.argv[1]
    app = None
    deadline = time.monotonic() + 20
    while app is None:
        app = find_application()
        if app is None:
            if time.monotonic() > deadline:
                fail("no application named Pictile on the accessibility bus")
            time.sleep(0.2)
    say("application found")

    tables = [o for o, _ in walk(app) if o.getRole() == pyatspi.ROLE_TABLE]
    if len(tables) != 1:
        fail("expected one table, found %d" % len(tables))
    board = tables[0]
    if board.name != "Puzzle board":
        fail("the table is named %r" % board.name)
    table = board.queryTable()
    if (table.nRows, table.nColumns, board.childCount) != (3, 3, 9):
        fail("the board has %d rows, %d columns, %d children" % (table.nRows, table.nColumns, board.childCount))
    if pyatspi.STATE_FOCUSED not in states(board):
        fail("the board does not have the keyboard")

    # The deal, read from the cells' names as a player who cannot see it reads it.
    kazu = 3
    deal = {}
    pattern = re.compile(r"^Row (\d), column (\d): (?:piece home|the piece of row (\d), column (\d))$")
    for r in range(kazu):
        for c in range(kazu):
            cell = table.getAccessibleAt(r, c)
            if cell.getRole() != pyatspi.ROLE_TABLE_CELL:
                fail("cell %d,%d has the role %s" % (r, c, cell.getRoleName()))
            m = pattern.match(cell.name)
            if not m or (int(m.group(1)), int(m.group(2))) != (r + 1, c + 1):
                fail("cell %d,%d is named %r" % (r, c, cell.name))
            deal[(r, c)] = (r, c) if m.group(3) is None else (int(m.group(3)) - 1, int(m.group(4)) - 1)
    if sorted(deal.values()) != sorted(deal.keys()):
        fail("the cells' names do not name each piece once: %r" % deal)
    say("the deal, by home: %s" % " ".join("%d%d" % deal[(r, c)] for r in range(kazu) for c in range(kazu)))

    def name_of(cell):
        piece = deal[cell]
        return place(*cell) + (": piece home" if piece == cell else ": the piece of row %d, column %d" %
                               (piece[0] + 1, piece[1] + 1))

    for kind in ("object:property-change:accessible-name", "object:property-change:accessible-description",
                 "object:state-changed:focused", "object:state-changed:selected", "focus:"):
        pyatspi.Registry.registerEventListener(on_event, kind)
    pump(0.5)

    def cell_at(cell):
        return table.getAccessibleAt(*cell)

    def focus_on(cell, news="", keyboard_here=True):
        """The reader heard the cell take the focus, and it reads its name and news. The cell holds the
        keyboard itself unless the keys come from the example window."""
        obj = cell_at(cell)
        wait_for("the focus on %s" % place(*cell),
                 lambda: heard("object:state-changed:focused", name=obj.name, since=mark)
                 and (pyatspi.STATE_FOCUSED in states(obj) or not keyboard_here))
        if obj.name != name_of(cell) or obj.description != news:
            fail("focused %s reads %r / %r, expected %r / %r" % (place(*cell), obj.name, obj.description,
                                                                 name_of(cell), news))
        expected = name_of(cell) + (". " + news if news else "")
        if board.description != expected:
            fail("the board's description is %r, expected %r" % (board.description, expected))
        say("focus: %s / %r" % (obj.name, obj.description))

    # The first arrow brings the cursor up on the top-left cell; the next moves it.
    mark = len(events)
    key("Right")
    focus_on((0, 0))
    mark = len(events)
    key("Right")
    focus_on((0, 1))

    # A pick: the cell's name gains ", picked", its state "selected", and the news says so.
    picked = (0, 1)
    mark = len(events)
    key("space")
    obj = cell_at(picked)
    news = "Picked row 1, column 2"
    wait_for("the news of the pick", lambda: heard("object:property-change:accessible-description", since=mark)
             and obj.description == news)
    if obj.name != name_of(picked) + ", picked" or pyatspi.STATE_SELECTED not in states(obj):
        fail("after the pick the cell reads %r, states %s" % (obj.name, sorted(map(str, states(obj)))))
    if not heard("object:property-change:accessible-name", since=mark):
        fail("no name change heard at the pick")
    say("pick: %s / %r" % (obj.name, obj.description))

    # Away from the pick, the cell says where the pick waits.
    mark = len(events)
    key("Down")
    focus_on((1, 1), news="Row 1, column 2 is picked")

    # The swap: both cells name their new pieces, and the news names the other cell and the steps.
    target = (1, 1)
    deal[picked], deal[target] = deal[target], deal[picked]
    if all(deal[c] == c for c in deal):
        fail("this deal would end with the swap; the test needs another")
    mark = len(events)
    key("Return")
    obj = cell_at(target)
    news = "Swapped with row 1, column 2; 1 step"
    wait_for("the news of the swap", lambda: heard("object:property-change:accessible-description", since=mark)
             and obj.description == news)
    if obj.name != name_of(target):
        fail("after the swap the cell reads %r, expected %r" % (obj.name, name_of(target)))
    other = cell_at(picked)
    wait_for("the other cell's new name", lambda: other.name == name_of(picked))
    if pyatspi.STATE_SELECTED in states(other) or pyatspi.STATE_SELECTED in states(obj):
        fail("a cell is still selected after the swap")
    say("swap: %s / %r; %s" % (obj.name, obj.description, other.name))

    # A pick and a put-down on the same cell: the news changes with the step count.
    mark = len(events)
    key("space")
    wait_for("the second pick", lambda: obj.description == "Picked row 2, column 2")
    mark = len(events)
    key("space")
    wait_for("the put-down", lambda: heard("object:property-change:accessible-description", since=mark)
             and obj.description == "Put down; 2 steps")
    if obj.name != name_of(target):
        fail("after the put-down the cell reads %r" % obj.name)
    say("put-down: %s / %r" % (obj.name, obj.description))

    # The context menu from the keyboard: the Menu key and Shift+F10 open the Assistance menu at the middle
    # of the cursor's cell, as a right press there would; Escape closes it and leaves the game as it was.
    def program_windows():
        return set(subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", program_pid],
                                  capture_output=True, text=True).stdout.split())

    def new_window():
        new = program_windows() - windows_before
        return new.pop() if len(new) == 1 else None

    def window_place(window):
        out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True,
                             text=True).stdout
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"])

    cell_box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    middle = (cell_box.x + cell_box.width // 2, cell_box.y + cell_box.height // 2)
    windows_before = program_windows()
    for keys in (["Menu"], ["shift+F10"]):
        key(*keys)
        wait_for("the context menu after %s" % keys[0], lambda: new_window() is not None)
        at = window_place(new_window())
        if abs(at[0] - middle[0]) > 2 or abs(at[1] - middle[1]) > 2:
            fail("%s opened the menu at %d,%d, not at the cell's middle %d,%d" % (keys[0], *at, *middle))
        say("%s: the context menu at %d,%d, the cell's middle at %d,%d" % (keys[0], *at, *middle))
        key("Escape")
        wait_for("the menu to close", lambda: new_window() is None)
    if obj.description != "Put down; 2 steps" or obj.name != name_of(target):
        fail("the context menu changed the cell: %r / %r" % (obj.name, obj.description))

    # The example window, once shown, plays the board with the same keys: the focus moves on the board.
    key("alt+g")
    time.sleep(0.3)
    key("e")
    found = ""
    deadline = time.monotonic() + 10
    while not found:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Example$"],
                               capture_output=True, text=True).stdout.split()
        found = found[0] if found else ""
        if not found and time.monotonic() > deadline:
            fail("no example window after Game > Example")
        time.sleep(0.1)
    subprocess.run(["xdotool", "windowactivate", "--sync", found], check=False)
    deadline = time.monotonic() + 5
    while subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip() != found:
        if time.monotonic() > deadline:
            fail("the example window did not become active")
        time.sleep(0.1)
    mark = len(events)
    key("Left")
    focus_on((1, 0), keyboard_here=False)
    mark = len(events)
    key("space")
    wait_for("a pick from the example window", lambda: cell_at((1, 0)).description == "Picked row 2, column 1")
    mark = len(events)
    key("space")
    wait_for("a put-down from the example window", lambda: cell_at((1, 0)).description == "Put down; 3 steps")
    say("the example window's keys play the board")
    # Back to the main window for what follows.
    key("alt+F4")
    pump(0.5)

    # Nothing hidden is within reach: no control of the diagnostics readout, no push button at all in the
    # main window, no menu item that never appears (or, where one is listed, it says it is invisible and
    # disabled and has nothing below it).
    for obj, depth in walk(app):
        role = obj.getRole()
        st = states(obj)
        if obj.name in HIDDEN_CONTROL_NAMES and role != pyatspi.ROLE_TABLE_CELL:
            fail("the hidden control %r (%s) is in the tree" % (obj.name, obj.getRoleName()))
        if role == pyatspi.ROLE_PUSH_BUTTON:
            fail("a push button %r is in the main window's tree" % obj.name)
        if obj.name in NEVER_SHOWN_ITEMS:
            if pyatspi.STATE_VISIBLE in st or pyatspi.STATE_ENABLED in st or pyatspi.STATE_FOCUSABLE in st:
                fail("the never shown item %r reports %s" % (obj.name, sorted(map(str, st))))
            if obj.childCount:
                fail("the never shown item %r has %d children" % (obj.name, obj.childCount))
    say("no hidden control or item within reach")
    # The board as the reader was told it, for the caller to hold against the screen: piece numbers,
    # row by row.
    print("BOARD " + " ".join(str(deal[(r, c)][0] * kazu + deal[(r, c)][1]) for r in range(kazu)
                              for c in range(kazu)), flush=True)
    say("PASS")


if __name__ == "__main__":
    main()
