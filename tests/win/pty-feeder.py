#!/usr/bin/env python3
# The Linux side of tst_win32reader: a pseudo-terminal standing in for the sensor box.
#   pty-feeder.py whole|split|vanish [COUNT] [--link PATH]
# Prints the device path on the first line, waits until a program opens the device, then sends
# COUNT distinct frames (the test's distinctFrames(COUNT)): each whole, each in two parts with
# a pause between (longer than a read waits for more bytes), or each whole and then the device
# vanishes (its far side is closed). Whole and split stay until killed.
# With --link the device is reached through PATH, a symbolic link made here and printed instead
# of the device; a vanishing device takes its link with it. The kernel gives a closed
# pseudo-terminal's number to the next one opened, so a port mapped to the bare device would
# reach whichever program's terminal has it now.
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
    args = sys.argv[1:]
    link = None
    if "--link" in args:
        at = args.index("--link")
        link = args[at + 1]
        del args[at : at + 2]
    mode = args[0]
    count = int(args[1]) if len(args) > 1 else 40
    master, slave = os.openpty()
    tty.setraw(slave)
    path = os.ttyname(slave)
    os.close(slave)
    os.set_blocking(master, False)
    if link:
        os.symlink(path, link)
        path = link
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
        if link:
            os.unlink(link)
        os.close(master)
        return
    while True:
        time.sleep(3600)


main()
