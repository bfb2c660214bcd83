#!/usr/bin/env python3
"""Checks pictures of the envelope view against the envelope the program computed.

  check_views.py svg PICTURE.svg ENVELOPE.csv
      the key has at most 12 entries, the x tick labels of both panels reach over every inner
      breakpoint, and every piece of at least a twentieth of the panel's width has its id
      written in the solution panel
  check_views.py density PICTURE.png ENVELOPE.csv X0:X1 Y0:Y1
      in the left panel (a density image over the axes X0:X1, Y0:Y1), the envelope's black is
      drawn where the envelope is at the x of each "at" row, and there is grey below it
  check_views.py widths PICTURE.svg
      the solution panel's breakpoints lie at least 3 pixels apart, so that every inner piece
      has room, and its title tells of a symmetric log scale
  check_views.py lines PICTURE.svg COUNT
      the lines view's problem panel draws each of its COUNT keyed lines across the plot, not
      only its key sample

ENVELOPE.csv is the program's --format csv output.
Prints what fails and ends with status 1 then.
"""
import re
import subprocess
import sys

failures = []


def fail(message):
    failures.append(message)
    print("FAILED: " + message)


def read_csv(path):
    pieces, at = [], []
    with open(path) as rows:
        next(rows)
        for row in rows:
            fields = row.strip().split(",")
            if fields[0] == "at":
                at.append((float(fields[1]), float(fields[3])))
            else:
                pieces.append((int(fields[0]), float(fields[3]), float(fields[4])))
    return pieces, at


def svg_texts(path):
    """(x, y, text) of every text placed with a translation, as gnuplot writes them."""
    svg = open(path).read()
    pattern = r'<g transform="translate\(([-\d.]+),([-\d.]+)\)[^>]*>\s*<text>(.*?)</text>'
    return [(float(x), float(y), re.sub("<[^>]+>", "", text).strip())
            for x, y, text in re.findall(pattern, svg, re.S)]


def number(text):
    try:
        return float(text)
    except ValueError:
        return None


def check_svg(picture, envelope):
    pieces, _ = read_csv(envelope)
    texts = svg_texts(picture)
    keyed = [t for _, _, t in texts if re.fullmatch(r"Line \d+( \(out of view\))?", t)]
    if len(keyed) > 12:
        fail(f"{picture}: {len(keyed)} key entries of lines")
    numeric = [(x, y, number(t)) for x, y, t in texts if number(t) is not None]
    breakpoints = [piece[1] for piece in pieces[1:]]
    width = 640
    for panel in (0, 1):
        in_panel = [(x, y, v) for x, y, v in numeric if panel * width <= x < (panel + 1) * width]
        bottom = max(y for _, y, _ in in_panel)
        ticks = sorted(v for _, y, v in in_panel if y == bottom)
        if len(ticks) < 2:
            fail(f"{picture}: panel {panel} has {len(ticks)} x tick labels")
            continue
        step = ticks[1] - ticks[0]
        for b in breakpoints:
            if not ticks[0] - step <= b <= ticks[-1] + step:
                fail(f"{picture}: breakpoint {b} is beyond the x ticks {ticks} of panel {panel}")
    if breakpoints:
        span = max(breakpoints) - min(breakpoints)
        low, high = min(breakpoints) - span / 10, max(breakpoints) + span / 10
        written = {t for x, _, t in texts if x >= width}
        for index, start, end in pieces:
            shown = min(end, high) - max(start, low)
            if shown >= (high - low) / 20 and str(index) not in written:
                fail(f"{picture}: piece of line {index} is not labelled")


def check_lines(picture, count):
    svg = open(picture).read()
    plots = re.findall(r'<g id="gnuplot_plot_\d+a" ><title>(Line \d+)</title>(.*?)</g>\n\t</g>', svg,
                       re.S)
    drawn = {title for title, body in plots[:count]
             if sum(d.count("M") for d in re.findall(r"d='([^']*)'", body)) >= 2}
    for number in range(1, count + 1):
        if f"Line {number}" not in drawn:
            fail(f"{picture}: Line {number} has its key sample but no curve")


def check_widths(picture):
    svg = open(picture).read()
    dots = sorted(float(x) for x, y in re.findall(
        r"<use xlink:href='#gpPt6' transform='translate\(([-\d.]+),([-\d.]+)\)", svg)
        if float(x) >= 640)
    if len(dots) < 2:
        fail(f"{picture}: {len(dots)} breakpoints marked in the solution panel")
    for left, right in zip(dots, dots[1:]):
        if right - left < 3:
            fail(f"{picture}: breakpoints at x={left} and x={right} px are less than 3 px apart")
    if not any(t.startswith("x on a symmetric log scale") for _, _, t in svg_texts(picture)):
        fail(f"{picture}: the x axis is not labelled a symmetric log scale")


def pixels(picture):
    """The picture as (width, height, RGB bytes)."""
    ppm = subprocess.run(["convert", picture, "-depth", "8", "ppm:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    fields = ppm.split(maxsplit=4)
    return int(fields[1]), int(fields[2]), fields[4]


def check_density(picture, envelope, xrange, yrange):
    _, at = read_csv(envelope)
    width, height, rgb = pixels(picture)

    def dark(x, y, limit):
        offset = 3 * (y * width + x)
        return max(rgb[offset:offset + 3]) <= limit

    # The frame of the left panel: the longest runs of black along a row and down a column.
    def run_along_row(y):
        return sum(dark(x, y, 40) for x in range(width // 2))

    def run_down_column(x):
        return sum(dark(x, y, 40) for y in range(height))

    rows = sorted(range(height), key=run_along_row, reverse=True)[:2]
    columns = sorted(range(width // 2), key=run_down_column, reverse=True)[:2]
    top, bottom = min(rows), max(rows)
    left, right = min(columns), max(columns)
    x0, x1 = map(float, xrange.split(":"))
    y0, y1 = map(float, yrange.split(":"))
    for x, y in at:
        column = round(left + (x - x0) / (x1 - x0) * (right - left))
        row = round(bottom - (y - y0) / (y1 - y0) * (bottom - top))
        near = [r for r in range(row - 3, row + 4) if top < r < bottom and dark(column, r, 30)]
        if not near:
            fail(f"{picture}: no envelope black at x={x}, y={y} (pixel {column},{row})")
        below = [r for r in range(row + 6, bottom) if not dark(column, r, 30) and
                 max(rgb[3 * (r * width + column):3 * (r * width + column) + 3]) < 250]
        if not below:
            fail(f"{picture}: no density grey below the envelope at x={x}")


if __name__ == "__main__":
    if sys.argv[1] == "svg":
        check_svg(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "widths":
        check_widths(sys.argv[2])
    elif sys.argv[1] == "lines":
        check_lines(sys.argv[2], int(sys.argv[3]))
    else:
        check_density(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
    sys.exit(1 if failures else 0)
