#!/bin/sh
# The Standalone app at a fractional scale (Xft.dpi 120, 144 or 168: 1.25,
# 1.5, 1.75) under a window manager, where the editor's corner falls between
# device pixels (its logical place in the window times the scale). The art
# must land on whole device pixels, as sharp as the twice-size art
# area-averaged to the device size: over the logo, the sharpness (the mean
# horizontal neighbour difference x 1000, of the grey levels) is that of the
# area-averaged art, and the two differ little (RMSE); the same art shifted
# by half a pixel differs more, so the test sees a shift.
#
#   fractional_scale_test.sh <Standalone executable> <resources folder> <scratch folder> <dpi> [screenshot]
#
# Then the pointer rests on the mix knob: its readout plate shows beside it
# and the knob's pixels stay as they were. With a fifth argument the editor
# at that scale, the plate showing, is saved there.
# Exit 77 (skipped) when Xvfb, openbox or the X tools are not installed.
set -u

app=$1
resources=$2
work=$3
dpi=$4
shot=${5:-}

. "$(dirname "$0")/x_session.sh"
need_tools Xvfb openbox xdotool xwininfo xprop xrdb import convert compare awk

screen=1600x1400x24
start_xvfb
start_window_manager
xdotool mousemove 5 5
echo "Xft.dpi: $dpi" | xrdb -merge
start_app

# The window at its device size; the editor's corner inside it, in device
# pixels: its logical place (centred between the side borders, at the
# bottom of the window's logical size) times the scale, rounded to the
# nearest pixel, where the art starts.
find_window 1
read -r scale ox oy w h <<EOF
$(awk -v d="$dpi" -v ww="$ww" -v wh="$wh" 'BEGIN {
    s = d / 96; lw = int(ww / s + 0.5); lh = int(wh / s + 0.5); b = (lw - 370) / 2; top = lh - b - 476
    printf "%s %d %d %d %d\n", s, int(b * s + 0.5), int(top * s + 0.5), int(370 * s + 0.5), int(476 * s + 0.5) }')
EOF
echo "scale $scale: editor ${w}x${h} at +$ox+$oy in the window (logical corner times the scale)"
ex=$((wx + ox))
ey=$((wy + oy))
editor_w=$w
editor_h=$h

# The twice-size art area-averaged to the device size: padded to 744 x 952,
# which shrinks to whole pixels at every one of these scales, so each device
# pixel averages exactly the art under it.
pw=$(awk -v s="$scale" 'BEGIN { printf "%d", 744 * s / 2 + 0.5 }')
ph=$(awk -v s="$scale" 'BEGIN { printf "%d", 952 * s / 2 + 0.5 }')
convert "$resources/background_2x.png" -background black -extent 744x952 -scale "${pw}x${ph}!" "$work/reference.png"

# The logo (its ink lies in 126..246 x 404..436) at the device scale.
logo=$(awk -v s="$scale" 'BEGIN { x = int(126 * s); y = int(404 * s); printf "%dx%d+%d+%d", int(246 * s) - x, int(436 * s) - y, x, y }')

sharpness() { # image
    convert "$1" -crop "$logo" +repage -colorspace gray \( +clone -roll -1+0 \) -compose difference -composite \
        -gravity east -chop 1x0 -format '%[fx:mean * 1000]' info:
}
rmse() { # image image
    convert "$1" -crop "$logo" +repage "$work/rmse-a.png"
    convert "$2" -crop "$logo" +repage "$work/rmse-b.png"
    compare -metric RMSE "$work/rmse-a.png" "$work/rmse-b.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/'
}

# Painted: the logo near the art, and the same in two captures in a row.
n=0
last=
while :; do
    capture now
    now=$(rmse "$work/now.png" "$work/reference.png")
    [ "$now" = "$last" ] && awk -v r="$now" 'BEGIN { exit !(r < 0.2) }' && break
    last=$now
    n=$((n + 1))
    [ $n -gt 100 ] && fail "the editor did not paint at scale $scale (logo RMSE $now)"
    sleep 0.3
done
# Half a pixel off, as bilinear sampling draws it: each pixel the mean of two.
convert "$work/reference.png" \( +clone -roll +1+0 \) -evaluate-sequence mean "$work/shifted.png"

shot_sharp=$(sharpness "$work/now.png")
ref_sharp=$(sharpness "$work/reference.png")
shift_sharp=$(sharpness "$work/shifted.png")
shot_rmse=$(rmse "$work/now.png" "$work/reference.png")
shift_rmse=$(rmse "$work/shifted.png" "$work/reference.png")
echo "logo at scale $scale ($logo): sharpness $shot_sharp (area-averaged art $ref_sharp, half a pixel off $shift_sharp);" \
     "RMSE to the area-averaged art $shot_rmse (half a pixel off: $shift_rmse)"

awk -v r="$ref_sharp" -v s="$shift_sharp" -v e="$shift_rmse" 'BEGIN { exit !(s < 0.97 * r && e > 0.03) }' ||
    fail "the measure cannot tell the art half a pixel off from the art"
awk -v a="$shot_sharp" -v r="$ref_sharp" 'BEGIN { exit !(a >= 0.98 * r) }' ||
    fail "softer than the area-averaged art: sharpness $shot_sharp, art $ref_sharp"
awk -v e="$shot_rmse" 'BEGIN { exit !(e < 0.01) }' ||
    fail "not the area-averaged art on whole pixels: RMSE $shot_rmse (half a pixel off: $shift_rmse)"

# The pointer on the mix knob: its plate shows beside it, in the free
# background, and the knob's own pixels stay as they were.
cp "$work/now.png" "$work/before-hover.png"
device() { # logical WxH+X+Y -> device
    echo "$1" | awk -F'[x+]' -v s="$scale" '{ x = int($3 * s + 0.999); y = int($4 * s + 0.999)
        printf "%dx%d+%d+%d", int(($3 + $1) * s) - x, int(($4 + $2) * s) - y, x, y }'
}
knob=$(device 73x73+206+71)
plate=$(device 90x20+232+178)
xdotool mousemove "$(awk -v x="$ex" -v s="$scale" 'BEGIN { printf "%d", x + 242 * s }')" \
                  "$(awk -v y="$ey" -v s="$scale" 'BEGIN { printf "%d", y + 107 * s }')"
n=0
while :; do
    capture now
    d=$(differs now "$work/before-hover.png" "$plate")
    [ "$d" -gt 200 ] && break
    n=$((n + 1))
    [ $n -gt 100 ] && fail "no plate beside the hovered mix knob at scale $scale"
    sleep 0.2
done
[ "$(differs now "$work/before-hover.png" "$knob")" = 0 ] || fail "the plate covers the mix knob at scale $scale"
[ -n "$shot" ] && cp "$work/now.png" "$shot"

echo "PASS: at scale $scale the logo is the area-averaged twice-size art on whole device pixels"
exit 0
