#!/usr/bin/env python3
"""Records a PulseAudio source while it clicks once where the pointer is, and reports the cue the click
set off: how long after the press its first sample arrived, and how long it sounded.

Usage: record_cue.py SOURCE CLIP.wav
SOURCE is the null sink's monitor; CLIP.wav the clip the click should play, to compare its length with.
Prints "delay_ms=D sounded_ms=S clip_ms=C" (D and S are -1 when nothing sounded). The press goes through
XTEST on a connection opened beforehand, stamped as it is sent; the delay is an upper bound all the same,
for it counts the recording's own latency (the null sink's blocks and parec's) too.
"""

import os
import struct
import subprocess
import sys
import threading
import time
import wave

sys.dont_write_bytecode = True  # nothing left beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from click_burst import BUTTON_PRESS, BUTTON_RELEASE, GET_INPUT_FOCUS, read_reply, xtest_connection

RATE = 44100
# An 8-bit clip's quietest non-silent step, as 16-bit samples, with room for the resampler's ripple.
THRESHOLD = 360


def clip_span_ms(path):
    with wave.open(path) as clip:
        frames = clip.readframes(clip.getnframes())
        width, rate = clip.getsampwidth(), clip.getframerate()
    if width == 1:
        samples = [b - 128 for b in frames]
        loud = [i for i, v in enumerate(samples) if abs(v) >= 2]
    else:
        samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
        loud = [i for i, v in enumerate(samples) if abs(v) >= THRESHOLD]
    return (loud[-1] - loud[0] + 1) * 1000.0 / rate if loud else 0.0


def xtest_clicker():
    """A connection to $DISPLAY's server, ready to send one click where the pointer is."""
    sock, fake = xtest_connection("record_cue")

    def click():
        sock.sendall(fake(BUTTON_PRESS) + fake(BUTTON_RELEASE) + struct.pack("<BxH", GET_INPUT_FOCUS, 1))
        read_reply(sock)

    return click


def main():
    source, clip = sys.argv[1], sys.argv[2]
    recorder = subprocess.Popen(
        ["parec", "-d", source, "--raw", "--format=s16le", "--rate=%d" % RATE, "--channels=1",
         "--latency-msec=2"], stdout=subprocess.PIPE, bufsize=0)
    chunks = []  # (monotonic arrival, bytes)

    def read():
        while True:
            data = recorder.stdout.read(512)
            if not data:
                return
            chunks.append((time.monotonic(), data))

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    click = xtest_clicker()
    time.sleep(1.0)  # the recording runs steadily before the press
    pressed = time.monotonic()
    click()
    time.sleep(clip_span_ms(clip) / 1000.0 + 1.5)
    recorder.terminate()
    recorder.wait()
    reader.join(2)

    onset = None
    first = last = None
    position = 0  # samples since the recording began
    for arrival, data in chunks:
        count = len(data) // 2
        samples = struct.unpack("<%dh" % count, data[: count * 2])
        for i, v in enumerate(samples):
            if abs(v) >= THRESHOLD:
                if first is None:
                    first = position + i
                    # The chunk arrived with its last sample: its i-th sample sounded that much earlier.
                    onset = arrival - (count - 1 - i) / RATE
                last = position + i
        position += count
    if first is None:
        print("delay_ms=-1 sounded_ms=-1 clip_ms=%.1f" % clip_span_ms(clip))
        return
    print("delay_ms=%.1f sounded_ms=%.1f clip_ms=%.1f"
          % ((onset - pressed) * 1000.0, (last - first + 1) * 1000.0 / RATE, clip_span_ms(clip)))


main()
