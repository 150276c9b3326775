#!/usr/bin/python3
"""Writes a sensor byte stream for the live benchmark, one loop of the replay.

  make_stream.py sweep|jump|thirteens FILE [FRAMES]

sweep: the engine revs smoothly from 1000 to 20000 rpm and back (one cycle in FRAMES frames,
       about 20 s at line rate); jump: every frame at a random speed across the whole range,
       with a random polarity word, so the status line changes length from frame to frame.
In these two no data byte is 13, every frame is accepted (sensor position 12), and the low
voltage alternates between 12.5 and 12.6 V, so no two frames in a row have the same status line.
thirteens: the sweep as the engine gives it, with the data bytes 13 it brings: periods 3328 to
       3583 (about 12000 to 12900 rpm) and delays wherever a byte is 13, and a high voltage of
       13 V for one eighth of the cycle in two (each change of it puts the framer out of step).
"""
import math
import random
import struct
import sys

SENSOR_POS = 12


def raw_frame(rpm, advance, volt_low, volt_high):
    period = max(1713, min(41666, round(43_000_000 / rpm)))
    delay = max(1, round((SENSOR_POS - advance) * period / 360))
    return struct.pack("<HHHHBB", 100, 200, delay, period, volt_low, volt_high) + b"\r"


def frame(rpm, advance, volt_low, polarity):
    period = max(1713, min(41666, round(43_000_000 / rpm)))
    while 13 in struct.pack("<H", period):  # 3328 to 3583 all carry one: the band is skipped
        period += 1
    delay = max(1, round((SENSOR_POS - advance) * period / 360))
    while True:
        left, right = {"positive": (100, 200), "negative": (200, 100), "none": (150, 150)}[polarity]
        data = struct.pack("<HHHHBB", left, right, delay, period, volt_low, 14)
        if 13 not in data:
            return data + b"\r"
        delay += 1


def main():
    kind, path = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 1740
    rng = random.Random(9)
    out = bytearray()
    for i in range(count):
        volt_low = 125 + i % 2
        if kind == "sweep":
            rpm = 1000 + 19000 * (1 - math.cos(2 * math.pi * i / count)) / 2
            advance = 2 + 8 * min(1.0, rpm / 10000)
            out += frame(rpm, advance, volt_low, "positive")
        elif kind == "thirteens":
            rpm = 1000 + 19000 * (1 - math.cos(2 * math.pi * i / count)) / 2
            advance = 2 + 8 * min(1.0, rpm / 10000)
            volt_high = 13 if (8 * i // count) % 2 else 14
            out += raw_frame(rpm, advance, volt_low, volt_high)
        elif kind == "jump":
            rpm = rng.uniform(1050, 25000)
            advance = rng.uniform(-5, 11)
            out += frame(rpm, advance, volt_low, rng.choice(["positive", "negative", "none"]))
        else:
            sys.exit("kind must be sweep, jump or thirteens")
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
