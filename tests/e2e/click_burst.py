#!/usr/bin/env python3
"""Clicks the left mouse button COUNT times within about SECONDS, where the pointer is, on the X display
named by $DISPLAY, through the XTEST extension.

xdotool waits for the server after every click, so a busy program slows its burst down to the program's
own pace. This speaks the X protocol itself and never waits until the whole burst has been sent: the
clicks reach the program as fast as a player's could. Only a local server without authorisation is
supported (the end-to-end tests' Xvfb).

Usage: click_burst.py COUNT SECONDS
"""

import os
import socket
import struct
import sys
import time

BUTTON_PRESS, BUTTON_RELEASE = 4, 5
QUERY_EXTENSION, GET_INPUT_FOCUS = 98, 43
XTEST_FAKE_INPUT = 2


def read_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise SystemExit("click_burst: the X server closed the connection")
        data += chunk
    return data


def read_reply(sock):
    """The next reply, skipping events; an error ends the program."""
    while True:
        head = read_exactly(sock, 32)
        if head[0] == 0:
            raise SystemExit(f"click_burst: X error {head[1]}")
        if head[0] == 1:
            extra = struct.unpack_from("<I", head, 4)[0] * 4
            return head + read_exactly(sock, extra)


def xtest_connection(program):
    """A connection to $DISPLAY's server, and the XTEST request that fakes a button's press or release on
    it; PROGRAM names the caller in what it says when the server will not serve it."""
    number = os.environ["DISPLAY"].split(":")[1].split(".")[0]
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.connect(f"/tmp/.X11-unix/X{number}")

    # Little-endian, protocol 11.0, no authorisation.
    sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
    head = read_exactly(sock, 8)
    read_exactly(sock, struct.unpack_from("<H", head, 6)[0] * 4)
    if head[0] != 1:
        raise SystemExit(f"{program}: the X server refused the connection")

    name = b"XTEST"
    padded = name + b"\0" * (-len(name) % 4)
    sock.sendall(struct.pack("<BxHH2x", QUERY_EXTENSION, 2 + len(padded) // 4, len(name)) + padded)
    reply = read_reply(sock)
    if not reply[8]:
        raise SystemExit(f"{program}: the X server has no XTEST extension")
    xtest = reply[9]

    def fake(kind, detail=1, x=0, y=0):
        # type, detail (the button; for a motion 0, absolute), time 0 (at once), root None, and the position
        # on the root window, which only a motion uses.
        return struct.pack("<BBHBBxxIIIIhhIxxxB", xtest, XTEST_FAKE_INPUT, 9, kind, detail, 0, 0, 0, 0, x, y, 0, 0)

    return sock, fake


def main():
    count, seconds = int(sys.argv[1]), float(sys.argv[2])
    sock, fake = xtest_connection("click_burst")
    click = fake(BUTTON_PRESS) + fake(BUTTON_RELEASE)
    start = time.monotonic()
    for i in range(count):
        sock.sendall(click)
        pause = start + seconds * (i + 1) / count - time.monotonic()
        if pause > 0:
            time.sleep(pause)
    # A request with a reply: once it comes back, the server has taken every click.
    sock.sendall(struct.pack("<BxH", GET_INPUT_FOCUS, 1))
    read_reply(sock)
    sock.close()


if __name__ == "__main__":
    main()
