#!/usr/bin/env bash
# What Ardour 7's own window shows of the plug-ins' values after a reload.
# Not run by CI: it drives the real Ardour GUI under a private Xvfb and leaves
# screenshots for a person to read.
#
#   gui-values.sh <build folder> <output folder>
#
# A session with the VST3 and the stereo LV2 on a stereo track each (depth 4,
# speed 1.2, mix 6) is made and saved headless by session.lua, as the CI test
# does. Then the Ardour GUI (Dummy backend, private home and config folders)
# opens it in a new process, with each plug-in's generic controls open, and
# these are written to the output folder:
#
#   vst3-generic.png, lv2-generic.png   each plug-in's generic controls
#   both.png                            the two side by side
#   screen.png                          the whole screen
#
# Both should show Chorus on, Chorus Depth 4, Chorus Speed 1.2, Chorus Mix 6,
# Processing Mode Stereo (the VST3 as its own texts: On, 0.40, 0.12, 0.60,
# Stereo). The LV2's parameters are control ports, which Ardour saves in the
# session and shows (docs/formats.md, "LV2: the parameters as control ports").
#
# Needs ardour, xvfb, xdotool, imagemagick and sox (tools/packages-test.txt).
# XVFB_DISPLAY picks the first display number tried (default 57; never 0,
# where JUCE's plug-ins connect when DISPLAY is unset).
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build folder}" && pwd)
mkdir -p "${2:?output folder}"
out=$(cd "$2" && pwd)
artefacts=$build/source/Tidewell1_artefacts/Release
[[ -d $artefacts/VST3/Tidewell1.vst3 && -d $artefacts/LV2/Tidewell1.lv2 ]] || fail "no VST3 or LV2 built in $build"
for tool in ardour ardour7-lua Xvfb xdotool import convert sox; do
    command -v "$tool" > /dev/null || fail "$tool is not installed"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tidewell-ardour-gui.XXXXXX")
pids=()
cleanup() {
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill "$pid" 2> /dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2> /dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Ardour's configuration, cache and plug-in folders, private to this run.
unset LV2_PATH
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
config=$XDG_CONFIG_HOME/ardour7
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$config/export" "$XDG_CACHE_HOME"
cp -r "$artefacts/VST3/Tidewell1.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Tidewell1.lv2" "$HOME/.lv2/"
cp "$here/float-wav.format" "$here/float-wav.preset" "$config/export/"
# Ardour reads VST3 plug-ins only from its scan cache, whose entry must be
# newer than the module.
find "$HOME/.vst3" -exec touch -d '1 minute ago' {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner "$HOME/.vst3/Tidewell1.vst3" > "$work/scan.log" 2>&1 \
    || fail "the VST3 scan failed: $(cat "$work/scan.log")"

# The session, made and saved headless (the plug-ins stay off X there).
sox -n -r 48000 -c 2 -b 32 -e floating-point "$work/input.wav" synth 0.5 sine 440 gain -6
session=$work/tidewell
DISPLAY=:no-display ardour7-lua "$here/session.lua" create "$session" tidewell "$work/input.wav" 24000 \
    Vst3:VST3:4:1.2:6 Lv2:LV2:4:1.2:6 > "$work/create.log" 2>&1 \
    || fail "creating the session failed: $(tail -5 "$work/create.log")"
grep -q '^tidewell done' "$work/create.log" || fail "creating the session failed: $(tail -5 "$work/create.log")"
# session.lua saves the plug-ins inactive (for its exports); a user's are on.
sed -i 's/\(<Processor id="[0-9]*" name="Tidewell1" active=\)"0"/\1"1"/' "$session/tidewell.ardour"

# No first-run wizard (.a7), and the Dummy backend shown and started as the
# last one used.
touch "$config/.a7"
cat > "$config/config" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

# A private Xvfb. It writes its display number once it is ready, and exits at
# once when the number is taken.
display=
first=${XVFB_DISPLAY:-57}
(( first > 0 )) || fail "XVFB_DISPLAY must not be 0"
for number in $(seq "$first" $((first + 40))); do
    : > "$work/displayfd"
    Xvfb ":$number" -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3> "$work/displayfd" > /dev/null 2>&1 &
    pid=$!
    for _ in $(seq 100); do
        [[ -s $work/displayfd ]] && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    if [[ -s $work/displayfd ]]; then
        pids+=("$pid")
        display=$(head -1 "$work/displayfd")
        break
    fi
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
done
[[ -n $display ]] || fail "no Xvfb display could be started"
export DISPLAY=:$display

ardour -n -a "$session/tidewell.ardour" > "$work/ardour.log" 2>&1 &
pids+=($!)

# Waits for a visible window whose name matches, dismissing the message boxes
# Ardour may raise on the way (a changed audio device): windows without a
# name, which take Return.
find_window() {
    local pattern=$1 id box
    for _ in $(seq 120); do
        id=$(xdotool search --onlyvisible --name "$pattern" 2> /dev/null | head -1) || true
        [[ -n $id ]] && { echo "$id"; return 0; }
        for box in $(xdotool search --onlyvisible --name '^$' 2> /dev/null); do
            xdotool key --window "$box" Return 2> /dev/null || true
        done
        sleep 0.5
    done
    return 1
}

failed_on_screen() {
    import -window root "$out/screen.png" || true
    fail "$1 (the screen is in $out/screen.png); Ardour said: $(tail -5 "$work/ardour.log")"
}

main=$(find_window '^tidewell - Ardour$') || failed_on_screen "Ardour did not open the session"
sleep 2

# The mixer (Alt+M), then each track's plug-in, "Edit with generic controls..."
# from its context menu. Positions are those of a fresh Ardour 7.3 on this
# screen: the main window at the top left, the two tracks' strips side by side,
# the plug-in first in each strip, and the menu opening at the pointer.
xdotool key --window "$main" alt+m 2> /dev/null
sleep 2
open_generic_controls() {
    local x=$1 format=$2 window
    xdotool mousemove --window "$main" "$x" 207 click 3
    sleep 1
    xdotool mousemove_relative 78 44 click 1
    window=$(find_window "Tidewell1 \\(by Vantorelle\\) \\[$format\\]") || failed_on_screen "no $format generic controls"
    echo "$window"
}
vst3=$(open_generic_controls 331 VST3)
xdotool windowmove "$vst3" 800 80
lv2=$(open_generic_controls 441 LV2)
xdotool windowmove "$lv2" 200 420

# Time for the plug-ins to run and for Ardour to draw what they said.
sleep 5
import -window "$vst3" "$out/vst3-generic.png"
import -window "$lv2" "$out/lv2-generic.png"
import -window root "$out/screen.png"
convert "$out/vst3-generic.png" "$out/lv2-generic.png" -background '#202020' -gravity north +append "$out/both.png"
echo "written: $out/vst3-generic.png $out/lv2-generic.png $out/both.png $out/screen.png"
