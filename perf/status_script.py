#!/usr/bin/python3
"""The script a hobbyist would write instead of Torvidane: pyserial, cut at CR, decode, print.

  status_script.py DEVICE              (the baseline of scripts/perf-live; Debian's python3-serial)
  status_script.py --table FILE DEVICE (appends "rpm advance" per frame to FILE instead, for a
                                        plotting program that follows the growing file)
"""
import struct
import sys

import serial

args = sys.argv[1:]
table = None
if args[0] == "--table":
    table = open(args[1], "a", buffering=1)
    args = args[2:]
port = serial.Serial(args[0], 9600, bytesize=8, parity="N", stopbits=1, timeout=None)
pending = b""
while True:
    pending += port.read(port.in_waiting or 1)
    *chunks, pending = pending.split(b"\r")
    for chunk in chunks:
        if len(chunk) != 10:
            continue
        left, right, delay, period, volt_low, volt_high = struct.unpack("<HHHHBB", chunk)
        if max(left, right, delay, period) > 60000:
            left = right = delay = period = 0
        if period == 0:
            continue
        rpm = (1000000 // period) * 43 // 100 * 100
        delay_us = round(delay * 351 / 250)
        advance = round(12 - delay / (period / 360))
        if table:
            table.write(f"{rpm} {advance}\n")
            continue
        polarity = "POSITIVE, " if left < right else "NEGATIVE, " if left > right else ""
        volts = f"{volt_low // 10}.{volt_low % 10}" if volt_low % 10 else f"{volt_low // 10}"
        print(f"{polarity}RPM = {rpm}, {delay_us}uS, {advance}deg, L{volts}v, H{volt_high}v",
              flush=True)
