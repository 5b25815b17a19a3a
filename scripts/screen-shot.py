#!/usr/bin/python3
"""Writes a picture of the whole X screen in DISPLAY as a PNG file.

  screen-shot.py FILE

Needs only libX11 (through ctypes) and Python's zlib, so it works on a bare
Xvfb. The file is written under a temporary name and then renamed, so a
viewer never reads half a picture. Exit status 1 when there is no display.
"""
import ctypes
import ctypes.util
import os
import struct
import sys
import zlib

X = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = ctypes.c_ulong
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XDefaultScreen.argtypes = [ctypes.c_void_p]
X.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XGetImage.restype = ctypes.c_void_p
X.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]
X.XCloseDisplay.argtypes = [ctypes.c_void_p]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    display = X.XOpenDisplay(None)
    if not display:
        print("screen-shot.py: cannot open the display", file=sys.stderr)
        return 1
    screen = X.XDefaultScreen(display)
    width, height = X.XDisplayWidth(display, screen), X.XDisplayHeight(display, screen)
    ZPixmap, AllPlanes = 2, 0xFFFFFFFF
    image = ctypes.cast(X.XGetImage(display, X.XDefaultRootWindow(display), 0, 0, width, height, AllPlanes, ZPixmap),
                        ctypes.POINTER(XImage))
    if not image or image.contents.bits_per_pixel != 32:
        print("screen-shot.py: a 24-bit screen is needed", file=sys.stderr)
        return 1
    stride = image.contents.bytes_per_line
    raw = ctypes.string_at(image.contents.data, stride * height)
    X.XCloseDisplay(display)  # the image is copied; the server frees its own
    rows = []
    for y in range(height):
        line = raw[y * stride:y * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3] = line[2::4]
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows.append(b"\0" + bytes(rgb))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))
    target = sys.argv[1]
    temporary = target + ".part"
    with open(temporary, "wb") as f:
        f.write(png)
    os.replace(temporary, target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
