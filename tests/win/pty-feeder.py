#!/usr/bin/env python3
# The Linux side of tst_win32reader: a pseudo-terminal standing in for the sensor box.
#   pty-feeder.py whole|split|vanish [COUNT]
# Prints the device path on the first line, waits until a program opens the device, then sends
# COUNT distinct frames (the test's distinctFrames(COUNT)): each whole, each in two parts with
# a pause between (longer than a read waits for more bytes), or each whole and then the device
# vanishes (its far side is closed). Whole and split stay until killed.
import os
import struct
import sys
import time
import tty
import errno


def frames(count):
    made = []
    delay = 100
    while len(made) < count:
        frame = struct.pack("<HHHHBB", 100, 200, delay, 10000, 125, 14) + b"\r"
        delay += 1
        if 13 not in frame[:-1]:
            made.append(frame)
    return made


def opened(master):
    # With nobody holding the far side a read on the master fails with EIO; once a program
    # has it open the read would wait instead.
    try:
        os.read(master, 4096)
        return True
    except BlockingIOError:
        return True
    except OSError as error:
        if error.errno == errno.EIO:
            return False
        raise


def main():
    mode = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    master, slave = os.openpty()
    tty.setraw(slave)
    path = os.ttyname(slave)
    os.close(slave)
    os.set_blocking(master, False)
    print(path, flush=True)
    while not opened(master):
        time.sleep(0.02)
    # The opener configures the line right after the open.
    time.sleep(0.3)
    for frame in frames(count):
        if mode == "split":
            os.write(master, frame[:5])
            time.sleep(0.06)
            os.write(master, frame[5:])
        else:
            os.write(master, frame)
        time.sleep(0.03)
    if mode == "vanish":
        time.sleep(0.5)
        os.close(master)
        return
    while True:
        time.sleep(3600)


main()
