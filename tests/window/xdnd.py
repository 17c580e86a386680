"""Files dropped on a window the way a file manager drops them: an X drag-and-drop source of the tests' own
(version 5, "text/uri-list", the copy action), through libX11 alone.

drop(window, x, y, paths) enters the window, moves to (x, y) in screen pixels, drops, serves the selection's
file list when the window asks for it and waits for the window to say it has finished. It answers whether the
window took the drop.
"""
import ctypes
import ctypes.util
import os
import time
import urllib.parse

_x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")

Atom = ctypes.c_ulong
Window = ctypes.c_ulong
ClientMessage = 33
SelectionRequest = 30
SelectionNotify = 31
PropModeReplace = 0


class _ClientData(ctypes.Union):
    _fields_ = [("b", ctypes.c_char * 20), ("s", ctypes.c_short * 10), ("l", ctypes.c_long * 5)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", Atom), ("format", ctypes.c_int),
                ("data", _ClientData)]


class XSelectionRequestEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("owner", Window), ("requestor", Window), ("selection", Atom),
                ("target", Atom), ("property", Atom), ("time", ctypes.c_ulong)]


class XSelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", Window), ("selection", Atom), ("target", Atom),
                ("property", Atom), ("time", ctypes.c_ulong)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent), ("xselectionrequest", XSelectionRequestEvent),
                ("xselection", XSelectionEvent), ("pad", ctypes.c_long * 24)]


_x.XOpenDisplay.restype = ctypes.c_void_p
_x.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x.XDefaultRootWindow.restype = Window
_x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x.XInternAtom.restype = Atom
_x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x.XCreateSimpleWindow.restype = Window
_x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                   ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_x.XDestroyWindow.argtypes = [ctypes.c_void_p, Window]
_x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, Atom, Window, ctypes.c_ulong]
_x.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
_x.XChangeProperty.argtypes = [ctypes.c_void_p, Window, Atom, Atom, ctypes.c_int, ctypes.c_int, ctypes.c_char_p,
                               ctypes.c_int]
_x.XPending.argtypes = [ctypes.c_void_p]
_x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
_x.XFlush.argtypes = [ctypes.c_void_p]


def uri_list(paths):
    return "".join("file://" + urllib.parse.quote(os.path.abspath(p)) + "\r\n" for p in paths).encode()


def drop(window, x, y, paths, seconds=20):
    display = _x.XOpenDisplay(None)
    if not display:
        return False
    try:
        return _drop(display, window, x, y, paths, seconds)
    finally:
        _x.XCloseDisplay(display)


def _drop(display, window, x, y, paths, seconds):
    atom = lambda name: _x.XInternAtom(display, name.encode(), 0)  # noqa: E731
    enter, position, status, dropped, finished = (atom(n) for n in ("XdndEnter", "XdndPosition", "XdndStatus",
                                                                    "XdndDrop", "XdndFinished"))
    selection, uri, copy = atom("XdndSelection"), atom("text/uri-list"), atom("XdndActionCopy")
    source = _x.XCreateSimpleWindow(display, _x.XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0)
    _x.XSetSelectionOwner(display, selection, source, 0)
    body = uri_list(paths)

    def send(kind, *longs):
        e = XEvent()
        e.xclient.type = ClientMessage
        e.xclient.window = window
        e.xclient.message_type = kind
        e.xclient.format = 32
        for k, v in enumerate(longs):
            e.xclient.data.l[k] = v
        _x.XSendEvent(display, window, 0, 0, ctypes.byref(e))
        _x.XFlush(display)

    def wait(test):
        end = time.monotonic() + seconds
        e = XEvent()
        while time.monotonic() < end:
            while _x.XPending(display):
                _x.XNextEvent(display, ctypes.byref(e))
                if e.type == SelectionRequest:
                    serve(e.xselectionrequest)
                elif test(e):
                    return e
            time.sleep(0.02)
        return None

    def serve(req):
        answer = XEvent()
        answer.xselection.type = SelectionNotify
        answer.xselection.requestor = req.requestor
        answer.xselection.selection = req.selection
        answer.xselection.target = req.target
        answer.xselection.time = req.time
        answer.xselection.property = 0
        if req.target == uri:
            _x.XChangeProperty(display, req.requestor, req.property, uri, 8, PropModeReplace, body, len(body))
            answer.xselection.property = req.property
        _x.XSendEvent(display, req.requestor, 0, 0, ctypes.byref(answer))
        _x.XFlush(display)

    def message(kind):
        return lambda e: e.type == ClientMessage and e.xclient.message_type == kind

    try:
        send(enter, source, 5 << 24, uri, 0, 0)
        send(position, source, 0, (x << 16) | y, 0, copy)
        said = wait(message(status))
        if said is None or not said.xclient.data.l[1] & 1:
            return False
        send(dropped, source, 0, 0)
        done = wait(message(finished))
        return done is not None and bool(done.xclient.data.l[1] & 1)
    finally:
        _x.XDestroyWindow(display, source)
