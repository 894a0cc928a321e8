#!/usr/bin/env python3
"""The far end of a dial-up line for the transmission tests, run by socat on a pseudo-terminal.

A modem that answers AT commands, then a clearinghouse host that asks for a login, takes the
files sent to it by Zmodem (rz) and sends back what its answers folder holds (sz).

usage: scriptedmodem.py WORKDIR ANSWER... [--cut BYTES]
  ANSWER    the modem's result for each dial in turn: CONNECT, BUSY, NO CARRIER ... (the last
            one repeats)
  --cut N   the line drops once N bytes of an upload have come in
WORKDIR/events.txt gets one line per event (the dial commands, the login, each upload and
download, the hang-up); uploaded files land in WORKDIR/received, and WORKDIR/answers is sent.
"""
import os
import select
import subprocess
import sys
import termios
import tty

ZRQINIT = b"rz\r"          # what sz sends first, so a host can start its receiver
ZRINIT = b"**\x18B01"      # what rz sends while it waits for files


def main():
    args = sys.argv[1:]
    cut = None
    if "--cut" in args:
        at = args.index("--cut")
        cut = int(args[at + 1])
        del args[at:at + 2]
    work = args[0]
    answers = [answer.replace("_", " ") for answer in args[1:]] or ["CONNECT"]
    received = os.path.join(work, "received")
    os.makedirs(received, exist_ok=True)
    events = open(os.path.join(work, "events.txt"), "a", buffering=1)
    line = sys.stdin.fileno()
    # Now, not after a flush: the caller may already have written its first command.
    tty.setraw(line, termios.TCSANOW)

    def say(text):
        os.write(line, text.encode("latin-1"))

    unread = bytearray()  # what came in after the last line taken

    def read():
        if unread:
            data = bytes(unread)
            unread.clear()
            return data
        data = os.read(line, 4096)
        if not data:
            raise EOFError
        return data

    def read_line():
        data = b""
        while b"\r" not in data:
            data += read()
        taken, rest = data.split(b"\r", 1)
        unread.extend(rest)
        return taken.decode("latin-1").strip()

    try:
        # Command mode: every dial gets the next answer until one connects.
        dials = 0
        while True:
            command = read_line()
            events.write(command + "\n")
            if command.upper() == "ATH":
                return
            if command.upper().startswith("ATD"):
                answer = answers[min(dials, len(answers) - 1)]
                dials += 1
                say("\r\n" + answer + ("\r\nlogin: " if answer.startswith("CONNECT")
                                       else "\r\n"))
                if answer.startswith("CONNECT"):
                    break
            elif command:
                say("\r\nOK\r\n")
        events.write("USER " + read_line() + "\n")
        say("\r\npassword: ")
        events.write("PASSWORD " + read_line() + "\n")
        say("\r\nready\r\n")
        # Online: a Zmodem sender or receiver on the line starts ours.
        pending = b""
        while True:
            pending += read()
            if ZRQINIT in pending:
                events.write("UPLOAD\n")
                if cut is not None:
                    take_until_cut(line, received, cut)
                    events.write("CUT\n")
                    return
                run_on_line(["rz", "-b", "-q", "--restricted"], received, line)
                pending = b""
            elif ZRINIT in pending:
                events.write("DOWNLOAD\n")
                folder = os.path.join(work, "answers")
                names = sorted(os.listdir(folder))
                run_on_line(["sz", "-b", "-q"] + names, folder, line)
                pending = b""
            elif b"ATH" in pending:
                events.write("ATH\n")
                return
            pending = pending[-16:]
    except (EOFError, OSError):
        events.write("HANGUP\n")


def run_on_line(command, folder, line):
    """Runs a Zmodem program with both its ends on pipes that this side relays to and from the
    line. A program that holds the line itself flushes the terminal as it ends, and on a busy
    machine its last frame (or one relayed just before) is dropped before the other side has
    read it: the caller then waits out its retries."""
    program = subprocess.Popen(command, cwd=folder, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = program.stdout.fileno()
    try:
        while True:
            ready, _, _ = select.select([line, out], [], [])
            if out in ready:
                data = os.read(out, 4096)
                if not data:
                    break
                os.write(line, data)
            if line in ready:
                data = os.read(line, 4096)
                if not data:
                    raise EOFError
                try:
                    program.stdin.write(data)
                    program.stdin.flush()
                except BrokenPipeError:
                    pass
    finally:
        if program.poll() is None:
            program.kill()
        program.wait()


def take_until_cut(line, received, cut):
    """Receives through rz, passing it what comes in, and drops the line after cut bytes."""
    rz = subprocess.Popen(["rz", "-b", "-q", "--restricted"], cwd=received,
                          stdin=subprocess.PIPE, stdout=line, stderr=subprocess.DEVNULL)
    taken = 0
    while taken < cut:
        ready, _, _ = select.select([line], [], [], 30)
        if not ready:
            break
        data = os.read(line, 4096)
        if not data:
            break
        rz.stdin.write(data)
        rz.stdin.flush()
        taken += len(data)
    rz.kill()
    rz.wait()


if __name__ == "__main__":
    main()
