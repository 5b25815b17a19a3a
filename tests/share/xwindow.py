#!/usr/bin/python3
"""Reads the title of a process's main window, or closes it as a window
manager does, on the X display in DISPLAY.

The main window is each mapped top-level window of PID that is no dialog (has
no WM_TRANSIENT_FOR) and takes part in WM_DELETE_WINDOW. "close" sends it
WM_DELETE_WINDOW: the program sees the user's click on the window's close
button. Needs only libX11 (through ctypes), so it works on a bare Xvfb without
a window manager.

  xwindow.py title PID    prints the title (_NET_WM_NAME, else WM_NAME)
  xwindow.py close PID    asks the window to close
Exit status 0 once done, 1 when PID has no such window.
"""
import ctypes
import ctypes.util
import sys

X = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
Window = Atom = ctypes.c_ulong
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = Window
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XInternAtom.restype = Atom
X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
X.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                         ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
X.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                 Atom, ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_void_p)]
X.XFree.argtypes = [ctypes.c_void_p]
X.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
X.XFlush.argtypes = [ctypes.c_void_p]
X.XCloseDisplay.argtypes = [ctypes.c_void_p]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]


X.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
ClientMessage, IsViewable = 33, 2


def prop(d, w, atom, bits):
    """The window's property: a list of longs (bits 32) or bytes (bits 8)."""
    kind, fmt, n, after, data = Atom(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    if X.XGetWindowProperty(d, w, atom, 0, 4096, 0, 0, ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(n),
                            ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
        return [] if bits == 32 else b""
    if fmt.value != bits:
        value = [] if bits == 32 else b""
    elif bits == 32:
        value = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_long))[:n.value])
    else:
        value = ctypes.string_at(data, n.value)
    X.XFree(data)
    return value


def main(argv):
    if len(argv) != 3 or argv[1] not in ("title", "close"):
        print("usage: xwindow.py title|close PID", file=sys.stderr)
        return 2
    action, pid = argv[1], int(argv[2])
    d = X.XOpenDisplay(None)
    if not d:
        print("xwindow: no X display", file=sys.stderr)
        return 2
    atom = lambda name: X.XInternAtom(d, name.encode(), 0)
    root, parent, children, count = Window(), Window(), ctypes.POINTER(Window)(), ctypes.c_uint()
    X.XQueryTree(d, X.XDefaultRootWindow(d), ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                 ctypes.byref(count))
    protocols, delete = atom("WM_PROTOCOLS"), atom("WM_DELETE_WINDOW")
    found = 0
    for i in range(count.value):
        w = children[i]
        attributes = XWindowAttributes()
        X.XGetWindowAttributes(d, w, ctypes.byref(attributes))
        if attributes.map_state != IsViewable or prop(d, w, atom("_NET_WM_PID"), 32) != [pid]:
            continue
        if prop(d, w, atom("WM_TRANSIENT_FOR"), 32) or delete not in [v & 0xFFFFFFFF for v in prop(d, w, protocols, 32)]:
            continue
        found += 1
        if action == "title":
            title = prop(d, w, atom("_NET_WM_NAME"), 8) or prop(d, w, atom("WM_NAME"), 8)
            print(title.decode("utf-8", "replace"))
        else:
            event = XClientMessageEvent(type=ClientMessage, window=w, message_type=protocols, format=32)
            event.data[0], event.data[1] = delete, 0  # CurrentTime
            X.XSendEvent(d, w, 0, 0, ctypes.byref(event))
    if children:
        X.XFree(children)
    X.XFlush(d)
    X.XCloseDisplay(d)
    return 0 if found else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
