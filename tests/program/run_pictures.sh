#!/usr/bin/env bash
# Pictures drawn by the real gnuplot with no display, each checked as what it claims to be: a
# PNG of 1280x480 with something drawn in both halves, an SVG that parses as XML and holds both
# titles, a PDF of one page. Also picture names that gnuplot or a shell could misread, places
# that cannot be written and a missing gnuplot.
#   run_pictures.sh PROGRAM
set -u
program=$(realpath "$1")
tests=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/data" "$work/run"
cp "$tests/fixtures/golden/worked_example/data.csv" "$work/data/data.csv"
expected_text=$(sed '$d' "$tests/fixtures/golden/worked_example/stdout" | sed '$d')
expected_csv=$(printf 'id,slope,intercept,from,to\n1,-2,0,-inf,-1\n3,1,3,-1,6\n4,2,-3,6,inf')
failed=0

fail() {
    echo "FAILED: $*"
    failed=$((failed + 1))
}

for tool in gnuplot identify convert xmllint pdfinfo python3; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[ $failed -eq 0 ] || exit 1

# Runs the program in run/ without a display; standard output and error go to files of $work.
draw() {
    (cd "$work/run" && env -u DISPLAY "$program" "$@" </dev/null >"$work/stdout" 2>"$work/stderr")
}

# The text run with a picture: today's text without the prompt, status 0, nothing on standard
# error, and the file there.
draw_text_and() {
    local picture=$1
    draw --output "$picture"
    local status=$?
    [ $status -eq 0 ] || fail "$picture: status $status: $(cat "$work/stderr")"
    [ "$(cat "$work/stdout")" = "$expected_text" ] || fail "$picture: the text differs"
    [ ! -s "$work/stderr" ] || fail "$picture: standard error: $(cat "$work/stderr")"
    [ -s "$work/run/$picture" ] || fail "$picture: no picture written"
}

# Counts the colours of one half of a PNG: 0 the left, 1 the right.
colours_of_half() {
    convert "$1" -crop "640x480+$(($2 * 640))+0" +repage -format '%k' info:
}

png() {
    draw_text_and views.png
    local picture=$work/run/views.png
    [ "$(identify -format '%m %w %h' "$picture")" = "PNG 1280 480" ] ||
        fail "png: not a 1280x480 PNG: $(identify "$picture" 2>&1)"
    local half
    for half in 0 1; do
        [ "$(colours_of_half "$picture" $half)" -gt 4 ] || fail "png: half $half shows nothing drawn"
    done
    convert "$picture" -crop 640x480+0+0 +repage "rgb:$work/left.rgb"
    convert "$picture" -crop 640x480+640+0 +repage "rgb:$work/right.rgb"
    cmp -s "$work/left.rgb" "$work/right.rgb" && fail "png: both views are the same"
}

# The texts of an SVG picture: each of the titles is there.
svg_has_texts() {
    local picture=$1 title count
    shift
    xmllint --noout "$picture" 2>"$work/xmllint" || fail "svg: not XML: $(head -3 "$work/xmllint")"
    for title in "$@"; do
        count=$(xmllint --xpath \
            "count(//*[local-name()='text'][normalize-space()='$title'])" "$picture")
        [ "$count" -ge 1 ] || fail "svg: no text \"$title\""
    done
}

# The envelope view by default, the lines view when asked for.
svg() {
    draw_text_and views.svg
    svg_has_texts "$work/run/views.svg" "Original Lines: 4 pairs read, 4 distinct slopes, 3 visible" \
        "Upper envelope: 3 pieces" "Line 2 (out of view)" "Line 4" "Breakpoints"
    draw --view lines --output lines.svg
    svg_has_texts "$work/run/lines.svg" "Original Lines" "Piecewise Solution" "Line 2" "Line 4"
}

# Four tangents of a parabola, the last with both of its samples above the plot: the lines
# view draws every one of them across the plot.
every_line_drawn() {
    printf 'slope,ycept\n0,0\n1,-1\n2,-4\n3,-9\n' >"$work/run/tangents.csv"
    draw --view lines --output tangents.svg tangents.csv ||
        fail "four tangents: status $?: $(cat "$work/stderr")"
    python3 "$tests/program/check_views.py" lines "$work/run/tangents.svg" 4 ||
        fail "four tangents: a line of the lines view is not drawn"
}

# The lines view of 40 random lines draws them without a key, which would cover the plot, and
# keys only the few visible ones; of 20,000, it draws them as the density under the envelope,
# in a small file.
large_lines_view() {
    local count keys
    for count in 40 20000; do
        awk -v n=$count 'BEGIN {
            srand(n); print "slope,ycept"
            for (i = 0; i < n; i++) printf "%.4f,%.4f\n", rand() * 20 - 10, rand() * 40 - 20
        }' >"$work/run/many.csv"
        draw --view lines --output many.svg many.csv || fail "$count lines: status $?"
        keys=$(grep -c '<text><tspan[^>]*>Line [0-9]' "$work/run/many.svg")
        [ "$keys" -le 12 ] || fail "lines view of $count lines: $keys key entries"
    done
    grep -q 'grey: lines per cell, log scale' "$work/run/many.svg" ||
        fail "lines view of 20,000 lines: not drawn as a density"
    [ "$(stat -c %s "$work/run/many.svg")" -lt 1000000 ] ||
        fail "lines view of 20,000 lines: an SVG of $(stat -c %s "$work/run/many.svg") bytes"
}

# Tangents of a parabola crowded about 0 between two lines that cross them near +-900,000: the
# solution's x axis is a symmetric log scale on which every piece has room, unless the x
# range is given.
crowded_breakpoints() {
    awk 'BEGIN {
        print "slope,ycept"
        for (i = -4; i <= 4; i++) printf "%g,%g\n", i / 50, -(i / 100) ^ 2
        print "0.09,-9000"; print "-0.09,-9000"
    }' >"$work/run/crowd.csv"
    draw --output crowd.svg crowd.csv || fail "crowded breakpoints: status $?"
    python3 "$tests/program/check_views.py" widths "$work/run/crowd.svg" ||
        fail "crowded breakpoints: the pieces are not all given room"
    draw --output crowd.svg --xrange=-1e6:1e6 crowd.csv || fail "crowded, x range: status $?"
    grep -q 'symmetric log' "$work/run/crowd.svg" &&
        fail "crowded breakpoints: a symmetric log scale over the x range given"
}

# Random lines of which few are visible, and one far breakpoint among them: no more than 12
# key entries, the ticks over every breakpoint, the ids of the wide pieces written.
many_lines_svg() {
    local count
    for count in 40 500; do
        awk -v n=$count 'BEGIN {
            srand(n); print "slope,ycept"
            for (i = 0; i < n; i++) printf "%.4f,%.4f\n", rand() * 20 - 10, rand() * 40 - 20
        }' >"$work/run/many.csv"
        draw --output many.svg many.csv || fail "$count lines: status $?: $(cat "$work/stderr")"
        draw --format csv many.csv
        cp "$work/stdout" "$work/many_envelope.csv"
        python3 "$tests/program/check_views.py" svg "$work/run/many.svg" "$work/many_envelope.csv" ||
            fail "$count lines: the SVG does not show the envelope readably"
    done
}

# 10^5 tangents of the parabola y = x^2 on -0.5..0.5, drawn as a density: the envelope's black
# lies along the envelope the program computes, over grey.
density_png() {
    awk 'BEGIN {
        srand(17); print "slope,ycept"
        for (i = 0; i < 100000; i++) { s = rand() * 2 - 1; printf "%.17g,%.17g\n", s, -s * s / 4 }
    }' >"$work/run/dense.csv"
    local axes=(--xrange=-1:1 --yrange=-1:1.2)
    draw --output dense.png "${axes[@]}" dense.csv ||
        fail "density: status $?: $(cat "$work/stderr")"
    draw --format csv --at -0.8 --at -0.3 --at 0 --at 0.25 --at 0.7 dense.csv
    cp "$work/stdout" "$work/dense_envelope.csv"
    python3 "$tests/program/check_views.py" density "$work/run/dense.png" "$work/dense_envelope.csv" \
        -1:1 -1:1.2 || fail "density: the envelope is not drawn where it is"
}

pdf() {
    draw_text_and views.pdf
    local picture=$work/run/views.pdf
    [ "$(head -c 5 "$picture")" = "%PDF-" ] || fail "pdf: no PDF header"
    [ "$(pdfinfo "$picture" 2>&1 | awk '/^Pages:/ {print $2}')" = 1 ] ||
        fail "pdf: not one page: $(pdfinfo "$picture" 2>&1 | head -3)"
}

# A machine format with a picture: the csv alone on standard output, and the picture.
csv_and_picture() {
    draw --format csv --output "machine.PNG"
    local status=$?
    [ $status -eq 0 ] || fail "csv and picture: status $status: $(cat "$work/stderr")"
    cmp -s - "$work/stdout" <<<"$expected_csv" || fail "csv and picture: the csv differs"
    [ "$(identify -format '%m' "$work/run/machine.PNG" 2>&1)" = PNG ] ||
        fail "csv and picture: no PNG"
}

# A name with quotes, a backslash, a command substitution and a variable is the name of the
# file written, and nothing of it is run.
hostile_name() {
    local name="it's \"q\" \\ \`touch ran\` \$HOME @x.svg" before
    before=$(ls "$work/run" | wc -l)
    draw --output "$name"
    local status=$?
    [ $status -eq 0 ] || fail "hostile name: status $status: $(cat "$work/stderr")"
    [ -s "$work/run/$name" ] || fail "hostile name: not written under its own name"
    [ ! -e "$work/run/ran" ] || fail "hostile name: a command in it was run"
    [ "$(ls "$work/run" | wc -l)" -eq $((before + 1)) ] ||
        fail "hostile name: other files: $(ls "$work/run")"
}

# A value that is not finite: the text and the picture drawn in double arithmetic as ever, and
# one warning naming its line.
not_finite_picture() {
    { cat "$work/data/data.csv"; printf '0.1,nan\n'; } >"$work/run/nan.csv"
    draw --output nan.png nan.csv
    local status=$?
    [ $status -eq 0 ] || fail "not finite: status $status: $(cat "$work/stderr")"
    [ "$(cat "$work/stderr")" = "Warning: line 6 holds a value that is not finite; the envelope of values that are not finite is not meaningful" ] ||
        fail "not finite: standard error was: $(cat "$work/stderr")"
    [ "$(identify -format '%m' "$work/run/nan.png" 2>&1)" = PNG ] || fail "not finite: no PNG"
    (cd "$work/run" && "$program" --no-plot nan.csv >"$work/no_plot" 2>/dev/null)
    cmp -s "$work/no_plot" "$work/stdout" || fail "not finite: the text differs from --no-plot's"
}

# A problem without lines: both views drawn empty, with their frames and titles.
empty_problem() {
    (cd "$work/run" && printf 'slope,ycept\n' | env -u DISPLAY "$program" --output empty.png - \
        >/dev/null 2>"$work/stderr")
    local status=$? half
    [ $status -eq 0 ] || fail "empty problem: status $status: $(cat "$work/stderr")"
    for half in 0 1; do
        [ "$(colours_of_half "$work/run/empty.png" $half)" -gt 2 ] ||
            fail "empty problem: half $half has no frame"
    done
}

# A picture in a directory that does not exist: the csv all the same and no picture data on
# standard output, then the reason, status 1.
unwritable() {
    draw --format csv --output /nonexistent/views.png
    local status=$?
    [ $status -eq 1 ] || fail "unwritable: status $status instead of 1"
    [ "$(cat "$work/stderr")" = "Error: cannot write /nonexistent/views.png: No such file or directory" ] ||
        fail "unwritable: standard error was: $(cat "$work/stderr")"
    cmp -s - "$work/stdout" <<<"$expected_csv" || fail "unwritable: standard output: $(cat "$work/stdout")"
}

# No gnuplot: the answer, text or csv, printed whole, then the reason, status 1, and a file of
# the picture's name left as it was.
no_gnuplot() {
    echo kept >"$work/run/kept.png"
    local format expected
    for format in text csv; do
        expected=$expected_text
        [ $format = csv ] && expected=$expected_csv
        (cd "$work/run" && env -u DISPLAY PATH=/nonexistent "$program" --format $format \
            --output kept.png </dev/null >"$work/stdout" 2>"$work/stderr")
        local status=$?
        [ $status -eq 1 ] || fail "no gnuplot, $format: status $status instead of 1"
        grep -q "^Error: Can't find gnuplot" "$work/stderr" ||
            fail "no gnuplot, $format: standard error was: $(cat "$work/stderr")"
        [ "$(cat "$work/stdout")" = "$expected" ] || fail "no gnuplot, $format: the answer was lost"
    done
    [ "$(cat "$work/run/kept.png")" = kept ] || fail "no gnuplot: the file of the name was changed"
}

# Fails unless the directory holds no temporary picture file.
no_temporary_left() {
    local left
    left=$(find "$1" -name '.hidden_lines-*')
    [ -z "$left" ] || fail "$2: temporary files left: $left"
}

# A picture drawn over an older one keeps the older one's permissions; a new one gets what the
# umask leaves.
permissions_kept() {
    echo old >"$work/run/shared.png"
    chmod 640 "$work/run/shared.png"
    draw --output shared.png
    [ "$(stat -c %a "$work/run/shared.png")" = 640 ] ||
        fail "permissions: $(stat -c %a "$work/run/shared.png") instead of 640"
    (umask 027 && draw --output fresh.png)
    [ "$(stat -c %a "$work/run/fresh.png")" = 640 ] ||
        fail "permissions: a new picture got $(stat -c %a "$work/run/fresh.png")"
}

# A symbolic link at the picture's name is replaced by the picture; its target is not written.
symlink_at_name() {
    echo kept >"$work/run/target.txt"
    ln -s target.txt "$work/run/link.png"
    draw --output link.png
    local status=$?
    [ $status -eq 0 ] || fail "symlink: status $status: $(cat "$work/stderr")"
    [ ! -L "$work/run/link.png" ] || fail "symlink: the link is still there"
    [ "$(identify -format '%m' "$work/run/link.png" 2>&1)" = PNG ] || fail "symlink: no PNG"
    [ "$(cat "$work/run/target.txt")" = kept ] || fail "symlink: the link's target was written"
    no_temporary_left "$work/run" symlink
}

# A gnuplot that fails while drawing: the reason, status 1, and both a file and a symbolic
# link at the name left exactly as they were.
gnuplot_fails() {
    echo kept >"$work/run/old.png"
    echo kept >"$work/run/aim.txt"
    ln -sf aim.txt "$work/run/aimed.png"
    local name
    for name in old.png aimed.png; do
        (cd "$work/run" && env -u DISPLAY PATH="$tests/standins/gnuplot_that_crashes:$PATH" "$program" \
            --output "$name" </dev/null >/dev/null 2>"$work/stderr")
        local status=$?
        [ $status -eq 1 ] || fail "gnuplot fails, $name: status $status instead of 1"
        [ "$(cat "$work/stderr")" = "Error: gnuplot was ended by signal 11 (Segmentation fault)" ] ||
            fail "gnuplot fails, $name: standard error was: $(cat "$work/stderr")"
    done
    [ "$(cat "$work/run/old.png")" = kept ] || fail "gnuplot fails: the old file was changed"
    [ -L "$work/run/aimed.png" ] && [ "$(cat "$work/run/aim.txt")" = kept ] ||
        fail "gnuplot fails: the link or its target was changed"
    no_temporary_left "$work/run" "gnuplot fails"
}

# Names with quotes of every kind, in the name and in its directory, each drawn under its own
# name and nowhere else.
quoted_names() {
    mkdir -p "$work/run/it's \"a\" dir"
    local name before
    for name in "keep''.png" "keep'.png" 'say "hi".svg' 'back`tick`.png' "it's \"a\" dir/in'side.png"; do
        before=$(find "$work/run" | wc -l)
        draw --output "$name"
        local status=$?
        [ $status -eq 0 ] || fail "quoted name $name: status $status: $(cat "$work/stderr")"
        [ -s "$work/run/$name" ] || fail "quoted name $name: not written under its own name"
        [ "$(find "$work/run" | wc -l)" -eq $((before + 1)) ] ||
            fail "quoted name $name: other files: $(find "$work/run" -newer "$work/data/data.csv")"
    done
    no_temporary_left "$work/run" "quoted names"
}

# A disk that fills while gnuplot draws: status 1, the old file as it was, no temporary file.
# Needs a small tmpfs, which only a process allowed to mount can make.
full_disk() {
    local disk=$work/full
    mkdir "$disk"
    if ! mount -t tmpfs -o size=64k tmpfs "$disk" 2>/dev/null; then
        echo "skipped: full disk (cannot mount a tmpfs here)"
        return
    fi
    echo kept >"$disk/full.png"
    head -c 56000 /dev/zero >"$disk/filler" 2>/dev/null
    draw --output "$disk/full.png"
    local status=$?
    [ $status -eq 1 ] || fail "full disk: status $status instead of 1"
    [ "$(cat "$work/stderr")" = "Error: cannot write $disk/full.png: No space left on device (the disk is full)" ] ||
        fail "full disk: standard error was: $(cat "$work/stderr")"
    [ "$(cat "$disk/full.png")" = kept ] || fail "full disk: the old file was changed"
    no_temporary_left "$disk" "full disk"
    # The csv and the text written to the full disk are told in the same words.
    head -c 1M /dev/zero >>"$disk/filler" 2>/dev/null
    local format
    for format in csv text; do
        (cd "$work/run" && "$program" --no-plot --format $format </dev/null >"$disk/out.$format" \
            2>"$work/stderr")
        status=$?
        [ $status -eq 1 ] || fail "full disk, $format: status $status instead of 1"
        [ "$(cat "$work/stderr")" = "Error: cannot write to standard output: No space left on device (the disk is full)" ] ||
            fail "full disk, $format: standard error was: $(cat "$work/stderr")"
    done
    umount "$disk"
}

# A picture drawn over a read-only one, and a new one under a umask that leaves its owner no
# right to write: gnuplot writes the temporary file all the same, which gets the picture's mode
# once it is drawn. Run as a user whom the permissions bind, which only root can switch to.
read_only_picture() {
    if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
        echo "skipped: read-only picture (cannot run as another user here)"
        return
    fi
    local place=$work/owned
    mkdir -p "$place/run" "$place/data"
    cp "$work/data/data.csv" "$place/data/"
    chmod 755 "$work" "$place"
    echo old >"$place/run/ro.png"
    chmod 444 "$place/run/ro.png"
    chown -R nobody "$place/run"
    local as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups env -u DISPLAY)
    (cd "$place/run" && "${as_nobody[@]}" "$program" --output ro.png </dev/null >/dev/null \
        2>"$work/stderr")
    local status=$?
    [ $status -eq 0 ] || fail "read-only picture: status $status: $(cat "$work/stderr")"
    [ "$(identify -format '%m' "$place/run/ro.png" 2>&1)" = PNG ] || fail "read-only picture: no PNG"
    [ "$(stat -c %a "$place/run/ro.png")" = 444 ] ||
        fail "read-only picture: mode $(stat -c %a "$place/run/ro.png") instead of 444"
    (cd "$place/run" && umask 0277 && "${as_nobody[@]}" "$program" --output fresh.svg \
        </dev/null >/dev/null 2>"$work/stderr")
    status=$?
    [ $status -eq 0 ] || fail "umask 0277: status $status: $(cat "$work/stderr")"
    [ "$(stat -c %a "$place/run/fresh.svg")" = 400 ] ||
        fail "umask 0277: mode $(stat -c %a "$place/run/fresh.svg") instead of 400"
    xmllint --noout "$place/run/fresh.svg" 2>/dev/null || fail "umask 0277: no whole SVG"
    no_temporary_left "$place/run" "read-only picture"
    chmod 700 "$work"
}

# SIGINT, SIGTERM or SIGHUP while gnuplot draws: every gnuplot ended, the old file as it was, no
# temporary file, and the status of a run ended by the signal. A job started with & in a script
# ignores SIGINT, and a signal that a run is started to ignore stays ignored, so the run is
# given the default disposition of SIGINT back.
terminated_while_drawing() {
    local signal=$1 expected=$2
    echo kept >"$work/run/slow.png"
    rm -f "$work/gate"
    (cd "$work/run" && exec env --default-signal=INT -u DISPLAY \
        PATH="$tests/standins/gnuplot_that_is_slow:$PATH" GNUPLOT_GATE="$work/gate" "$program" --output slow.png </dev/null >/dev/null \
        2>"$work/stderr") &
    local pid=$! tries=0 gnuplots=""
    # The temporary file is made before gnuplot starts: wait for both, however busy the machine.
    while { [ -z "$(find "$work/run" -name '.hidden_lines-*')" ] || [ -z "$gnuplots" ]; } &&
        [ $tries -lt 200 ]; do
        sleep 0.05
        tries=$((tries + 1))
        gnuplots=$(pgrep -P "$pid")
    done
    sleep 0.2
    kill "-$signal" "$pid"
    wait "$pid"
    local status=$?
    touch "$work/gate"
    [ $status -eq "$expected" ] || fail "$signal: status $status instead of $expected"
    [ "$(cat "$work/run/slow.png")" = kept ] || fail "$signal: the old file was changed"
    no_temporary_left "$work/run" "$signal"
    local left
    for left in $gnuplots; do
        ps -o stat= "$left" | grep -qv '^Z' && fail "$signal: gnuplot $left left running"
    done
    [ -n "$gnuplots" ] || fail "$signal: no gnuplot was seen"
}

png
svg
every_line_drawn
large_lines_view
crowded_breakpoints
many_lines_svg
density_png
pdf
permissions_kept
symlink_at_name
gnuplot_fails
quoted_names
full_disk
read_only_picture
terminated_while_drawing INT 130
terminated_while_drawing TERM 143
terminated_while_drawing HUP 129
csv_and_picture
hostile_name
empty_problem
not_finite_picture
unwritable
no_gnuplot
[ $failed -eq 0 ] && echo "all pictures passed"
[ $failed -eq 0 ]
