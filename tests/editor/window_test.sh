#!/bin/sh
# The editor in a real window: starts the Standalone app under a private Xvfb
# and openbox, finds the editor inside the app's window, checks the controls
# against the artwork, walks the controls with Tab before any click, clicks
# them with xdotool and watches the LED and the rings follow, drags a knob
# and watches its readout beside it, and walks the controls with Tab again.
#
#   window_test.sh <Standalone executable> <resources folder> <scratch folder> [screenshot folder]
#
# With a fourth argument the editor is also saved there: screenshot.png (the
# defaults), screenshot-readout.png (a knob dragged) and screenshot-focus.png
# (a knob focused from the keyboard).
# Exit 77 (skipped) when Xvfb, openbox or the X tools are not installed.
set -u

app=$1
resources=$2
work=$3
shots=${4:-}

. "$(dirname "$0")/x_session.sh"
need_tools Xvfb openbox xdotool xwininfo xprop import convert compare

start_xvfb
# Under a window manager, which gives a new window the X focus as users see it.
start_window_manager
xdotool mousemove 5 5
start_app
find_window

led=39x41+167+296
led_on=39x41+0+41
led_off=39x41+0+0
push=51x50+160+349
push_up=51x50+0+0
push_down=51x50+0+50

# The default state, once the editor has painted: the background where no
# control sits, the LED lit, the switch up.
await "the editor did not paint its background" "$resources/background.png" 370x40+0+436 370x40+0+436
await "LED not lit by default" "$resources/led_on.png" "$led" "$led_on"
[ "$(differs now "$resources/switch_on.png" "$push" "$push_up")" = 0 ] || fail "push switch not up"
[ "$(differs now "$resources/background.png" 120x60+250+0)" = 0 ] || fail "background differs in the top right"
# The rings: stereo (both bright) over the background.
convert "$resources/background.png" -crop 31x20+32+14 +repage \
        \( "$resources/switch_stereo.png" -crop 31x20+0+20 +repage \) -composite "$work/stereo.png"
convert "$resources/background.png" -crop 31x20+32+14 +repage \
        \( "$resources/switch_stereo.png" -crop 31x20+0+0 +repage \) -composite "$work/mono.png"
[ "$(differs now "$work/stereo.png" 31x20+32+14 31x20+0+0)" = 0 ] || fail "mono/stereo switch not showing stereo"
cp "$work/now.png" "$work/default.png"
[ -n "$shots" ] && cp "$work/default.png" "$shots/screenshot.png"

# Pixels of a region that differ from the background (more than 2%).
offBackground() { # capture geometry
    differs "$1" "$resources/background.png" "$2"
}
# Waits up to 20 s until region $2 differs from the background in more than $3 pixels.
awaitDrawn() { # what geometry pixels
    n=0
    while :; do
        capture now
        d=$(offBackground now "$2")
        [ "$d" -gt "$3" ] && return 0
        n=$((n + 1))
        [ $n -gt 100 ] && fail "$1 (region $2 has only $d pixels off the background)"
        sleep 0.2
    done
}

# The keyboard from the start: the window has the focus as it opens, and the
# editor has it from the window, so Tab reaches the input-mode switch (the
# first control) before any click; Escape gives the focus back.
ring_top_stereo=39x3+28+11
i=0
until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; do
    i=$((i + 1))
    [ $i -gt 100 ] && fail "the window manager did not give the new window the X focus"
    sleep 0.1
done
xdotool key Tab
awaitDrawn "Tab right after the window opened did not focus the input-mode switch" "$ring_top_stereo" 20
xdotool key Escape
await "Escape did not clear the ring after the first Tab" "$resources/background.png" "$ring_top_stereo" "$ring_top_stereo"


click_at() { # editor x, editor y
    xdotool mousemove $((ex + $1)) $((ey + $2)) click 1
}

# A click on the push switch turns the chorus off: the LED goes dark.
click_at 185 374
await "LED still lit after a click on the push switch" "$resources/led_on.png" "$led" "$led_off"
await "push switch not back up" "$resources/switch_on.png" "$push" "$push_up"

# Held down: the pressed picture, the LED not yet changed.
xdotool mousemove $((ex + 185)) $((ey + 374)) mousedown 1
await "push switch does not show pressed while held" "$resources/switch_on.png" "$push" "$push_down"
[ "$(differs now "$resources/led_on.png" "$led" "$led_off")" = 0 ] || fail "LED changed before the release"
xdotool mouseup 1
await "LED not lit again after the second click" "$resources/led_on.png" "$led" "$led_on"

# Pressed, dragged away and released: no click.
xdotool mousemove $((ex + 185)) $((ey + 374)) mousedown 1
await "push switch does not show pressed" "$resources/switch_on.png" "$push" "$push_down"
xdotool mousemove $((ex + 300)) $((ey + 250))
sleep 0.3
xdotool mouseup 1
await "push switch not up after releasing away" "$resources/switch_on.png" "$push" "$push_up"
sleep 0.5
capture now
[ "$(differs now "$resources/led_on.png" "$led" "$led_on")" = 0 ] || fail "releasing away from the push switch changed the LED"

# The LED itself ignores clicks.
click_at 186 316
sleep 0.5
capture now
[ "$(differs now "$resources/led_on.png" "$led" "$led_on")" = 0 ] || fail "a click on the LED changed it"

# The mono/stereo switch flips to mono and back.
click_at 47 24
await "mono/stereo switch did not show mono" "$work/mono.png" 31x20+32+14 31x20+0+0
click_at 47 24
await "mono/stereo switch did not show stereo again" "$work/stereo.png" 31x20+32+14 31x20+0+0

# Dragging the depth knob up: its readout shows beside it, on the background
# under the DEPTH and OUT labels, while the button is held.
readout=90x20+49+178
[ "$(offBackground now "$readout")" = 0 ] || fail "something drawn left of the depth knob before any drag"
xdotool mousemove $((ex + 129)) $((ey + 107)) mousedown 1
for step in 10 20 30 40; do
    xdotool mousemove $((ex + 129)) $((ey + 107 - step))
    sleep 0.05
done
awaitDrawn "no readout beside the depth knob while it is dragged" "$readout" 80
[ -n "$shots" ] && cp "$work/now.png" "$shots/screenshot-readout.png"
[ "$(differs now "$resources/knob_depth.png" 76x73+91+71 76x73+0+0)" != 0 ] || fail "the depth knob did not turn"
# The knob stays in sight with its plate up: all of it is one frame of its strip.
shown=
for f in $(seq 1 64); do
    if [ "$(differs now "$resources/knob_depth.png" 76x73+91+71 "76x73+0+$((f * 73))")" = 0 ]; then
        shown=$f
        break
    fi
done
[ -n "$shown" ] || fail "the dragged depth knob is not wholly in sight beside its plate"
xdotool mouseup 1
xdotool mousemove $((ex + 330)) $((ey + 300))
await "the readout did not go after the drag" "$resources/background.png" "$readout" "$readout"

# The keyboard: a click on the window gives the editor the focus, Tab enters
# the controls with the ring (the input-mode switch first), space flips it,
# Tab moves on to the depth knob, whose readout then shows.
ring_top_depth=76x3+91+67
xdotool click 1
xdotool key Tab
awaitDrawn "no focus ring around the input-mode switch after Tab" "$ring_top_stereo" 20
xdotool key space
await "space did not flip the input-mode switch to mono" "$work/mono.png" 31x20+32+14 31x20+0+0
xdotool key Tab
awaitDrawn "no focus ring around the depth knob after the second Tab" "$ring_top_depth" 40
await "the ring did not leave the input-mode switch" "$resources/background.png" "$ring_top_stereo" "$ring_top_stereo"
awaitDrawn "no readout for the focused depth knob" "$readout" 80
xdotool key Page_Up Up Up
sleep 0.5
capture now
[ -n "$shots" ] && cp "$work/now.png" "$shots/screenshot-focus.png"

# A click on a knob gives it the focus, with the ring: the arrow keys then
# turn it. Escape clears the focus: the ring goes and the keys do nothing.
# The knob is read above its plate (rows 71..90): the rim turns with the frame.
ring_top_mix=73x3+206+67
mix_top=73x20+206+71
frame() { echo "73x20+0+$(($1 * 73))"; }
click_at 242 80
awaitDrawn "no focus ring around the mix knob after a click on it" "$ring_top_mix" 40
await "the ring did not leave the depth knob after the click" "$resources/background.png" "$ring_top_depth" "$ring_top_depth"
[ "$(differs now "$resources/knob_mix.png" "$mix_top" "$(frame 64)")" = 0 ] || fail "the click turned the mix knob"
xdotool key Down
await "Down after a click on the mix knob did not turn it" "$resources/knob_mix.png" "$mix_top" "$(frame 63)"
xdotool key Escape
await "Escape did not clear the focus ring" "$resources/background.png" "$ring_top_mix" "$ring_top_mix"
xdotool key Down
sleep 0.5
capture now
[ "$(differs now "$resources/knob_mix.png" "$mix_top" "$(frame 63)")" = 0 ] || fail "Down after Escape still turned the mix knob"
# A click on the input-mode switch focuses it too (and flips it).
click_at 47 24
awaitDrawn "no focus ring around the input-mode switch after a click on it" "$ring_top_stereo" 20

echo "PASS: editor window at +${ex}+${ey} shows and follows its controls"
exit 0
