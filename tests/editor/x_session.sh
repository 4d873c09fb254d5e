# Shared by the editor's window tests (sourced, POSIX sh): a private Xvfb,
# optionally a window manager, the Standalone app in a fresh home, its window
# and captures of the editor in it. The caller sets app, resources and work.
#
#   need_tools <tool>...           exit 77 (skipped) when one is missing
#   start_xvfb [Xvfb option]...    a display of our own ($screen, default 800x700x24), as DISPLAY
#   start_window_manager           openbox, once it manages the screen
#   start_app [VAR=value]...       the app, with those variables set for it
#   find_window [scale]            window, wx wy ww wh, and ex ey, the editor's
#                                  corner inside it (its size is 370 x 476 x scale)
#   capture NAME                   the editor's area as $work/NAME.png

xvfb_pid=
app_pid=
wm_pid=
extra_pids=
cleanup() {
    for pid in $app_pid $extra_pids $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

need_tools() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: '$tool' is not installed (see tools/packages-test.txt)"
            exit 77
        fi
    done
}

# A display number of our own, well away from :0: JUCE connects to :0 when
# DISPLAY is unset, so the headless tests running alongside would join this
# server and die when it stops. Xvfb writes the number once it is ready and
# exits at once when the number is taken; then the next one is tried.
start_xvfb() {
    rm -rf "$work"
    mkdir -p "$work/home"
    number=$((300 + $$ % 300))
    for attempt in $(seq 40); do
        : >"$work/display"
        Xvfb ":$number" -displayfd 3 -screen 0 "${screen:-800x700x24}" -nolisten tcp "$@" 3>"$work/display" >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        i=0
        while [ ! -s "$work/display" ] && kill -0 "$xvfb_pid" 2>/dev/null; do
            i=$((i + 1))
            [ $i -gt 100 ] && fail "Xvfb did not start: $(cat "$work/xvfb.log")"
            sleep 0.1
        done
        [ -s "$work/display" ] && break
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
        number=$((number + 1))
    done
    [ -s "$work/display" ] || fail "Xvfb found no free display: $(cat "$work/xvfb.log")"
    DISPLAY=:$(head -n 1 "$work/display")
    export DISPLAY
}

# Ready once it has set the EWMH check window on the root.
start_window_manager() {
    HOME="$work/home" openbox --sm-disable >"$work/wm.log" 2>&1 &
    wm_pid=$!
    i=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
        i=$((i + 1))
        [ $i -gt 100 ] && fail "the window manager did not start: $(cat "$work/wm.log")"
        kill -0 "$wm_pid" 2>/dev/null || fail "the window manager exited: $(cat "$work/wm.log")"
        sleep 0.1
    done
}

# A fresh home: the app starts from its defaults and saves nothing of ours.
start_app() {
    env HOME="$work/home" "$@" "$app" >"$work/app.log" 2>&1 &
    app_pid=$!
}

geometry() { xwininfo -id "$window" | sed -n "s/^ *$1: *//p"; }

# The app's window adds its own chrome: a title bar with an Options button and
# a notice bar on top, and a border. The editor sits at the bottom, centred
# between the side borders.
find_window() {
    scale=${1:-1}
    window=
    i=0
    while [ -z "$window" ]; do
        i=$((i + 1))
        [ $i -gt 300 ] && fail "no Tidewell1 window appeared"
        kill -0 "$app_pid" 2>/dev/null || fail "the app exited: $(cat "$work/app.log")"
        window=$(xdotool search --onlyvisible --name '^Tidewell1$' 2>/dev/null | head -n 1)
        sleep 0.1
    done
    # The window manager may still be placing it: wait until it keeps still.
    last=
    i=0
    while :; do
        now="$(geometry 'Absolute upper-left X') $(geometry 'Absolute upper-left Y') $(geometry Width) $(geometry Height)"
        [ "$now" = "$last" ] && break
        last=$now
        i=$((i + 1))
        [ $i -gt 50 ] && break
        sleep 0.2
    done
    wx=$(geometry 'Absolute upper-left X')
    wy=$(geometry 'Absolute upper-left Y')
    ww=$(geometry 'Width')
    wh=$(geometry 'Height')
    editor_w=$((370 * scale))
    editor_h=$((476 * scale))
    border=$(( (ww - editor_w) / 2 ))
    ex=$((wx + border))
    ey=$((wy + wh - border - editor_h))
    echo "window ${ww}x${wh}+${wx}+${wy}; editor at +${ex}+${ey}"
    [ "$ww" -ge "$editor_w" ] && [ "$wh" -ge "$editor_h" ] || fail "window smaller than the editor"
}

capture() {
    import -window root "$work/root.png" &&
        convert "$work/root.png" -crop "${editor_w}x${editor_h}+${ex}+${ey}" +repage "$work/$1.png"
}

# Pixels of region WxH+X+Y of a capture that differ from a reference by more than 2%.
differs() { # capture reference geometry [reference-geometry]
    convert "$work/$1.png" -crop "$3" +repage "$work/a.png"
    convert "$2" -crop "${4:-$3}" +repage "$work/b.png"
    compare -metric AE -fuzz 2% "$work/a.png" "$work/b.png" null: 2>&1 | cut -d' ' -f1
}

# Waits up to 20 s until region $3 of fresh captures matches reference $2 ($4: its own crop).
await() { # what reference geometry reference-geometry
    n=0
    while :; do
        capture now
        d=$(differs now "$2" "$3" "$4")
        [ "$d" = 0 ] && return 0
        n=$((n + 1))
        [ $n -gt 100 ] && fail "$1 (region $3 has $d differing pixels)"
        sleep 0.2
    done
}
