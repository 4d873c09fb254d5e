#!/bin/sh
# The VST3 editor's context menu in a host that offers its own items
# (host_vst3_menu_host, a component handler with IComponentHandler3), on a
# private Xvfb:
#   - a right-click on the depth knob asks the host for the depth parameter's
#     menu and shows the host's items after ours; choosing one reaches the host;
#   - a Ctrl-click on the input-mode switch asks for that parameter's menu;
#   - "Enter value..." on the mix knob, "-6 dB" typed and Return reach the host
#     as one edit: begin, one perform at 0.67 (the 6.7 step), end;
#   - Shift+F10 opens the menu of the control that has the keyboard.
#
#   vst3_context_menu_test.sh <host> <bundle.vst3> <work folder> [picture folder]
#
# With a picture folder: context-menu.png there shows the editor with the
# depth knob's menu and its Presets submenu open, value-entry.png the mix
# knob's field with "-6 dB" typed.
set -u
host=$1
bundle=$2
work=$3
pictures=${4:-}
app=$host
resources=
. "$(dirname "$0")/../editor/x_session.sh"

need_tools Xvfb openbox xdotool xprop xwininfo import convert

# Under a window manager, as a desktop runs a host (JUCE's windows ask for
# the hints only a window manager sets up).
start_xvfb
start_window_manager
log=$work/host.log
"$host" "$bundle" 60 >"$log" 2>"$work/host.err" &
app_pid=$!

# Waits up to 10 s for a line of the host's log matching the pattern.
await_line() { # pattern what
    i=0
    until grep -q "$1" "$log"; do
        i=$((i + 1))
        [ $i -gt 100 ] && fail "$2 (host log: $(cat "$log") $(cat "$work/host.err"))"
        kill -0 "$app_pid" 2>/dev/null || fail "the host exited: $(cat "$log") $(cat "$work/host.err")"
        sleep 0.1
    done
}

await_line '^ready ' "the editor did not open"
set -- $(sed -n 's/^ready //p' "$log")
ex=$1
ey=$2

# The popup menu: the one override-redirect window of its size on the root.
menu_geometry() {
    xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) [^:]*: ()  *\([0-9]*\)x\([0-9]*\)+\([0-9]*\)+\([0-9]*\) .*/\1 \2 \3 \4 \5/p' |
        while read -r id w h x y; do
            if xwininfo -id "$id" | grep -q 'Override Redirect State: yes' && xwininfo -id "$id" | grep -q 'Map State: IsViewable'; then
                echo "$w $h $x $y"
            fi
        done | head -n 1
}
await_menu() {
    i=0
    menu=
    while [ -z "$menu" ]; do
        i=$((i + 1))
        [ $i -gt 50 ] && fail "no menu appeared ($1)"
        sleep 0.1
        menu=$(menu_geometry)
    done
    set -- $menu
    mw=$1 mh=$2 mx=$3 my=$4
}
# Clicks row N (from 0) of the open menu; rows are 22 pixels, inside a 2-pixel
# border, and a separator before the host's items is 2 pixels high.
click_row() { # row [separators above it]
    y=$((my + 2 + 22 * $1 + 2 * ${2:-0} + 11))
    xdotool mousemove $((mx + 30)) "$y"
    sleep 0.3
    xdotool click 1
}

# Right-click on the depth knob (editor 91,71 76x73).
xdotool mousemove $((ex + 129)) $((ey + 107))
sleep 0.2
xdotool click 3
await_line '^menu Chorus Depth$' "the host was not asked for the depth parameter's menu"
await_menu "right-click on depth"
sleep 0.5
# The editor and what opens beside it.
picture() { # name width
    [ -n "$pictures" ] || return 0
    import -window root "$work/root.png" &&
        convert "$work/root.png" -crop "${2}x476+$ex+$ey" +repage "$pictures/$1" ||
        fail "no picture $1"
}
if [ -n "$pictures" ]; then
    xdotool mousemove $((mx + 30)) $((my + 2 + 22 * 2 + 11))
    sleep 1
    picture context-menu.png 560
fi
# Enter value, Set to default, Presets, then the host's: Show Automation Lane.
click_row 3 1
await_line '^execute 1001$' "the host's item did not reach the host"
grep -q '^perform' "$log" && fail "the host's item changed a parameter: $(cat "$log")"

# Ctrl-click on the input-mode switch (editor 32,14 31x20).
sleep 0.5
xdotool mousemove $((ex + 47)) $((ey + 24))
sleep 0.2
xdotool keydown ctrl click 1 keyup ctrl
await_line '^menu Processing Mode$' "Ctrl-click did not ask for the input mode's menu"
await_menu "ctrl-click on the input-mode switch"
grep -q '^perform' "$log" && fail "the Ctrl-click changed a parameter: $(cat "$log")"
xdotool key Escape
sleep 0.5
[ -z "$(menu_geometry)" ] || { xdotool mousemove 5 5 click 1; sleep 0.5; }

# A typed value on the mix knob (editor 206,71 73x73).
xdotool mousemove $((ex + 242)) $((ey + 107))
sleep 0.2
xdotool click 3
await_line '^menu Chorus Mix$' "the host was not asked for the mix parameter's menu"
await_menu "right-click on mix"
click_row 0
sleep 0.5
xdotool type --delay 50 -- "-6 dB"
sleep 0.3
picture value-entry.png 370
xdotool key Return
await_line '^end Chorus Mix$' "the typed value did not reach the host"
edits=$(grep -E '^(begin|perform|end) Chorus Mix' "$log" | tr '\n' ',')
[ "$edits" = "begin Chorus Mix,perform Chorus Mix 0.6700,end Chorus Mix," ] ||
    fail "the typed value reached the host as: $edits"

# Shift+F10 opens the menu of the control that has the keyboard.
menus=$(grep -c '^menu ' "$log")
xdotool key shift+F10
await_line "^menu " "no menu line"
i=0
while [ "$(grep -c '^menu ' "$log")" -le "$menus" ]; do
    i=$((i + 1))
    [ $i -gt 50 ] && fail "Shift+F10 opened no menu: $(cat "$log")"
    sleep 0.1
done
await_menu "Shift+F10"
xdotool key Escape

echo "PASS: host menus for depth and input mode, a host item chosen, '-6 dB' typed as one edit, Shift+F10"
