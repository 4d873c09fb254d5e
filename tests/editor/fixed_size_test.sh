#!/bin/sh
# The Standalone app's window keeps the editor's size under a window manager:
# the window tells the manager that its smallest and largest sizes are its
# own, a request for another size leaves it as it was, and the editor still
# fills it at its place. Also that the LV2 bundle tells hosts the editor
# cannot be resized.
#
#   fixed_size_test.sh <Standalone executable> <resources folder> <scratch folder> <LV2 ui.ttl>
#
# Exit 77 (skipped) when Xvfb, openbox or the X tools are not installed.
set -u

app=$1
resources=$2
work=$3
ui_ttl=$4

. "$(dirname "$0")/x_session.sh"
need_tools Xvfb openbox xdotool xwininfo xprop import convert compare

# The LV2 UI lists ui:noUserResize, and not ui:resize, among its features.
features=$(sed -n '/lv2:optionalFeature/,/;/p' "$ui_ttl")
echo "$features" | grep -q 'ui:noUserResize' || fail "the LV2 UI does not declare ui:noUserResize: $features"
echo "$features" | grep -q 'ui:resize' && fail "the LV2 UI offers ui:resize: $features"

start_xvfb
start_window_manager
start_app
find_window

# The editor has painted: the background at its bottom edge.
await "the editor did not paint its background" "$resources/background.png" 370x40+0+436 370x40+0+436

hints=$(xprop -id "$window" WM_NORMAL_HINTS)
echo "$hints"
echo "$hints" | grep -q "program specified minimum size: $ww by $wh" || fail "no minimum size of ${ww}x${wh} in the window's hints"
echo "$hints" | grep -q "program specified maximum size: $ww by $wh" || fail "no maximum size of ${ww}x${wh} in the window's hints"

# Asked for a larger and a smaller size, as a user dragging the frame (or a
# tiling manager) would: the manager keeps the window at its own size.
for size in "740 1000" "300 300"; do
    # shellcheck disable=SC2086
    xdotool windowsize "$window" $size
    sleep 1
    [ "$(geometry Width)x$(geometry Height)" = "${ww}x${wh}" ] ||
        fail "asked for $size, the window became $(geometry Width)x$(geometry Height) (was ${ww}x${wh})"
done

# And the editor still fills it at its place, not in a corner of a larger one.
find_window
await "the editor moved or went after the size requests" "$resources/background.png" 370x40+0+436 370x40+0+436
[ "$(differs now "$resources/background.png" 120x60+250+0)" = 0 ] || fail "the editor's top right is not where it was"

echo "PASS: the window keeps ${ww}x${wh} under the window manager"
exit 0
