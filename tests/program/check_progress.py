#!/usr/bin/env python3
"""Runs the program on an input that is long in bytes (32 MiB and more, which counts as a long
run), as a person at a terminal would and as a script would, and checks what standard error
shows of its progress.

  check_progress.py PROGRAM

- standard output and standard error on one terminal: the status line is drawn while the
  picture is made, and the screen ends as the text alone would leave it (no line of the text
  overwritten or broken by the status line, nothing of it left);
- standard error a file: nothing on it, and standard output the same text.
The input has 20,000 lines, each number written with 900 more zeros, so that the text printed
stays small. Prints what fails and ends with status 1 then.
"""
import os
import pty
import subprocess
import sys
import tempfile

failures = []


def fail(message):
    failures.append(message)
    print("FAILED: " + message)


def write_input(path, count):
    # Tangents of a parabola, every line visible somewhere, each number padded with zeros.
    zeros = "0" * 900
    with open(path, "w") as out:
        out.write("slope,ycept\n")
        rows = []
        for i in range(count):
            slope = i - count // 2
            rows.append("%d.%s,%d.%s" % (slope, zeros, -slope * slope, zeros))
        out.write(",\n".join(rows) + "\n")


def on_terminal(command, cwd):
    """Runs the command with standard output and error on one new terminal; returns all that
    the terminal was sent."""
    main, secondary = pty.openpty()
    environment = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    process = subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=secondary,
                               stderr=secondary, env=environment)
    os.close(secondary)
    sent = bytearray()
    while True:
        try:
            chunk = os.read(main, 1 << 16)
        except OSError:  # the terminal's other end is closed
            break
        if not chunk:
            break
        sent += chunk
    os.close(main)
    if process.wait() != 0:
        fail("the run on a terminal ended with status %d" % process.returncode)
    return bytes(sent)


def screen_of(sent):
    """What a terminal shows after the bytes: carriage return, line feed and erase to the end
    of the line are followed, every other byte is written where the cursor is."""
    return b"\n".join(line_of(part) for part in sent.split(b"\n"))


def line_of(part):
    """What a line shows after the bytes sent to it from its start."""
    part = part.rstrip(b"\r")
    if b"\r" not in part and b"\033" not in part:
        return part
    line, column, i = bytearray(), 0, 0
    while i < len(part):
        if part.startswith(b"\033[K", i):
            del line[column:]
            i += 3
        elif part[i] == ord("\r"):
            column = 0
            i += 1
        else:
            line.extend(b" " * (column - len(line)))
            line[column:column + 1] = part[i:i + 1]
            column += 1
            i += 1
    return bytes(line)


def main():
    program = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        write_input(os.path.join(work, "lines.csv"), 20000)
        command = [program, "--output", "picture.png", "lines.csv"]
        plain = subprocess.run(command, cwd=work, stdin=subprocess.DEVNULL, capture_output=True,
                               env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
        if plain.returncode != 0 or plain.stderr:
            fail("without a terminal: status %d, standard error %r" %
                 (plain.returncode, plain.stderr[:200]))
        sent = on_terminal(command, work)
        if b"hidden_lines: drawing the picture..." not in sent:
            fail("on a terminal: no status line while the picture was drawn")
        if screen_of(sent) != plain.stdout:
            fail("on a terminal: the screen is not the text alone")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
