"""What a screen reader learns of a program over AT-SPI (pyatspi).

  screen_reader.py tree PID
      one line for every object of the program: role, name, whether it is
      checked, whether it is showing (tab-separated)
  screen_reader.py listen PID SECONDS
      prints "ready" once listening, then for SECONDS one line for each
      change of a name ("name", the new name) and of a checked state
      ("checked", the name, 0 or 1) that the program tells of
"""
import sys

import pyatspi
from gi.repository import GLib


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def tree(pid):
    app = application(pid)
    if app is None:
        return 1

    def walk(node):
        for child in node:
            if child is None:
                continue
            states = child.getState()
            print("\t".join([child.getRoleName(), child.name,
                             "1" if states.contains(pyatspi.STATE_CHECKED) else "0",
                             "1" if states.contains(pyatspi.STATE_SHOWING) else "0"]))
            walk(child)

    walk(app)
    return 0


def listen(pid, seconds):
    def ours(event):
        try:
            return event.source.get_process_id() == pid
        except Exception:
            return False

    def on_name(event):
        if ours(event):
            print("name\t%s" % event.source.name, flush=True)

    def on_checked(event):
        if ours(event):
            print("checked\t%s\t%d" % (event.source.name, event.detail1), flush=True)

    pyatspi.Registry.registerEventListener(on_name, "object:property-change:accessible-name")
    pyatspi.Registry.registerEventListener(on_checked, "object:state-changed:checked")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    GLib.idle_add(lambda: print("ready", flush=True))
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "tree":
        sys.exit(tree(int(sys.argv[2])))
    sys.exit(listen(int(sys.argv[2]), float(sys.argv[3])))
