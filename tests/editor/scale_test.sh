#!/bin/sh
# The Standalone app at scale 2 as Linux desktops ask for it, under a window
# manager: the X resource Xft.dpi at 192, GDK_SCALE=2, or the XSETTINGS
# Gdk/WindowScalingFactor at 2. The window opens at twice the editor's size
# and the editor is drawn from the twice-size images, pixel for pixel.
#
#   scale_test.sh <Standalone executable> <resources folder> <scratch folder> xft-dpi|gdk-scale|xsettings [screenshot]
#
# With a fifth argument the editor at scale 2 is saved there.
# Exit 77 (skipped) when Xvfb, openbox or the X tools are not installed.
set -u

app=$1
resources=$2
work=$3
mode=$4
shot=${5:-}

. "$(dirname "$0")/x_session.sh"
need_tools Xvfb openbox xdotool xwininfo xprop import convert compare
case $mode in
    xft-dpi) need_tools xrdb ;;
    xsettings) need_tools xsettingsd ;;
    gdk-scale) ;;
    *) fail "unknown mode '$mode'" ;;
esac

screen=1600x1400x24
start_xvfb
start_window_manager
# The pointer away from where the window opens, so that no readout shows.
xdotool mousemove 5 5

case $mode in
    xft-dpi)
        echo "Xft.dpi: 192" | xrdb -merge
        xrdb -query | grep -q 'Xft.dpi:.*192' || fail "xrdb did not take Xft.dpi"
        start_app ;;
    gdk-scale)
        start_app GDK_SCALE=2 ;;
    xsettings)
        echo 'Gdk/WindowScalingFactor 2' >"$work/xsettingsd.conf"
        xsettingsd -c "$work/xsettingsd.conf" >"$work/xsettingsd.log" 2>&1 &
        extra_pids=$!
        # It owns the XSETTINGS selection within moments of starting.
        sleep 1
        kill -0 "$extra_pids" 2>/dev/null || fail "xsettingsd exited: $(cat "$work/xsettingsd.log")"
        start_app ;;
esac
find_window 2

# Drawn from the 2x images: the background where no control sits, the lit
# LED and the push switch, each the 2x picture pixel for pixel (the 1x
# picture enlarged differs in most of them).
await "the editor is not the 2x background at its bottom" "$resources/background_2x.png" 740x80+0+872 740x80+0+872
[ "$(differs now "$resources/background_2x.png" 240x120+500+0)" = 0 ] || fail "the top right is not the 2x background"
[ "$(differs now "$resources/led_on_2x.png" 78x82+334+592 78x82+0+82)" = 0 ] || fail "the LED is not its 2x lit frame"
[ "$(differs now "$resources/switch_on_2x.png" 102x100+320+698 102x100+0+0)" = 0 ] || fail "the push switch is not its 2x frame"
convert "$resources/background.png" -crop 370x40+0+436 -scale 200% +repage "$work/enlarged.png"
[ "$(differs now "$work/enlarged.png" 740x80+0+872 740x80+0+0)" -gt 1000 ] || fail "the check cannot tell 2x art from 1x enlarged"
[ -n "$shot" ] && cp "$work/now.png" "$shot"

echo "PASS: scale 2 from $mode, a ${ww}x${wh} window drawn from the 2x images"
exit 0
