#!/usr/bin/env bash
# The Windows stage: cross-builds the Windows files (tools/build-windows) and
# proves them under Wine, in a Wine prefix of its own:
#   1. host_vst3_dump, JUCE's VST3 hosting built for Windows, loads the
#      Windows VST3; its report (description, layouts, parameters and texts,
#      state blocks) and its renders must equal byte for byte those of the
#      same program built for Linux with the Linux VST3;
#   2. the allocation test build of the VST3 under the same program: no
#      allocation or free on the processing thread in any render case;
#   3. the installer, silently (/S): the files in their places (the VST3
#      factory presets in ProgramData\VST3 Presets\Vantorelle\Tidewell1), the
#      uninstaller registered, the installed VST3 loaded and compared again;
#      then the uninstaller, silently: nothing of it left on the drive or in
#      the registry. The zip holds the same files;
#   4. tidewell1-render.exe on a WAV file, a FLAC file and a WAV stream
#      through standard input and output: its samples must equal those of
#      the Linux renderer (build/release) exactly; MP3, which this build
#      lacks, refused in plain words and absent from --help; a render stopped
#      by Ctrl+C leaves no temporary file, and one killed outright has its
#      temporary removed by the next run;
#   5. the editor: the Windows VST3's editor in JUCE's host window under Wine,
#      on an Xvfb of the stage's own, grabbed from the X screen and compared
#      with the Linux editor's own drawing (host_reference_editor). Text is
#      drawn differently on Windows (GDI), so up to 1 % of the pixels may
#      differ by more than 8 % (ImageMagick's fuzz); measured: none differ;
#   5. the editor's controls as Windows screen readers get them: each one's
#      title, role and value, and its UI Automation provider's name.
# Needs the release build (the Linux side of the comparison).
#
# Usage: tools/ci/windows.sh
# Environment: BUILD_ROOT (default build), JOBS (default nproc).
set -euo pipefail
cd "$(dirname "$0")/../.."

build_root=${BUILD_ROOT:-build}
jobs=${JOBS:-$(nproc)}
release="$build_root/release"
windows="$build_root/windows"
work="$windows/stage"

linux_dump="$release/tests/host/wine/host_vst3_dump"
linux_vst3="$release/source/Tidewell1_artefacts/Release/VST3/Tidewell1.vst3"
linux_editor="$release/tests/host/wine/host_reference_editor"
linux_render="$release/tools/render/tidewell1-render"
if [[ ! -x $linux_dump || ! -d $linux_vst3 || ! -x $linux_editor || ! -x $linux_render ]]; then
    echo "windows stage: the release build's host_vst3_dump, host_reference_editor, renderer or VST3 is missing" >&2
    exit 1
fi

JOBS=$jobs tools/build-windows "$windows" tidewell_windows_package Tidewell1_VST3_AllocationProbe host_vst3_dump \
    editor_accessibility_check
cross="$windows/cmake"
windows_dump="$cross/tests/host/wine/host_vst3_dump.exe"
windows_vst3="$cross/source/Tidewell1_artefacts/Release/VST3/Tidewell1.vst3"
probe_vst3="$cross/tests/host/wine/allocation-probe/Tidewell1.vst3"

rm -rf "$work"
mkdir -p "$work"

# A Wine of its own: a new prefix, no display (the editor check starts its
# own Xvfb), no Mono or Gecko installers, no debug chatter.
export WINEPREFIX="$PWD/$work/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wine wineboot --init >/dev/null 2>&1
xvfb_pid=""
stop_wine() {
    wineserver -k 2>/dev/null || true
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
    fi
}
trap stop_wine EXIT

failed=0
fail() { echo "windows stage: FAILED: $*" >&2; failed=1; }

# compare_dumps <what> <linux folder> <windows folder>
compare_dumps() {
    local what=$1 a=$2 b=$3 file
    for file in report.txt audio.raw; do
        if cmp -s "$a/$file" "$b/$file"; then
            echo "$what: $file identical ($(stat -c %s "$a/$file") bytes)"
        else
            fail "$what: $file differs from the Linux build's"
            if [[ $file == report.txt ]]; then
                diff "$a/$file" "$b/$file" | head -n 20 >&2 || true
            else
                cmp "$a/$file" "$b/$file" | head -n 1 >&2 || true
            fi
        fi
    done
}

echo "-- VST3 through JUCE's hosting, Linux and Windows builds"
HOME="$PWD/$work" "$linux_dump" "$linux_vst3" "$work/linux" || fail "host_vst3_dump on Linux"
wine "$windows_dump" "$windows_vst3" "$work/windows" || fail "host_vst3_dump.exe under Wine"
compare_dumps "VST3" "$work/linux" "$work/windows"

echo "-- allocations on the processing thread, allocation test build"
wine "$windows_dump" "$probe_vst3" "$work/probe" --count-allocations ||
    fail "allocations on the processing thread (allocation test build)"
compare_dumps "allocation test build" "$work/linux" "$work/probe"

echo "-- installer and zip"
installer=$(echo "$cross"/package/Tidewell1-*-windows-x64-setup.exe)
zip=$(echo "$cross"/package/Tidewell1-*-windows-x64.zip)
drive="$WINEPREFIX/drive_c"
vst3_dir="$drive/Program Files/Common Files/VST3/Tidewell1.vst3"
program_dir="$drive/Program Files/Vantorelle/Tidewell1"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tidewell1'
# Everything on the drive but Windows' own folder and the temporary files.
inventory() {
    (cd "$drive" && find . -path ./windows -prune -o -path '*/Temp' -prune -o -print | sort)
}
# The shipped files, as the zip and the installer must hold them.
expected_files=(Tidewell1.vst3/Contents/x86_64-win/Tidewell1.vst3 copyright.txt)
presets_dir="VST3 Presets/Vantorelle/Tidewell1"
presets=()
while IFS= read -r -d '' preset; do
    presets+=("$presets_dir/$(basename "$preset")")
done < <(find "$cross/package-files/$presets_dir" -name '*.vstpreset' -print0)
((${#presets[@]} > 0)) || fail "package: no VST3 presets in $presets_dir"
expected_files+=("${presets[@]}")
if [[ -f $cross/package-files/tidewell1-render.exe ]]; then
    expected_files+=(tidewell1-render.exe)
fi

mkdir -p "$work/zip"
unzip -q "$zip" -d "$work/zip"
for file in "${expected_files[@]}"; do
    cmp -s "$work/zip/$file" "$cross/package-files/$file" || fail "zip: $file missing or different"
done
[[ $(cd "$work/zip" && find . -type f | wc -l) == "${#expected_files[@]}" ]] || fail "zip: other files than the shipped ones"

inventory >"$work/before-install.txt"
wine "$installer" /S
wineserver -w
installed() { # <file in the package> <place where the installer puts it>
    cmp -s "$cross/package-files/$1" "$2" || fail "installer: $1 is not at $2"
}
installed Tidewell1.vst3/Contents/x86_64-win/Tidewell1.vst3 "$vst3_dir/Contents/x86_64-win/Tidewell1.vst3"
installed copyright.txt "$program_dir/copyright.txt"
for preset in "${presets[@]}"; do
    installed "$preset" "$drive/ProgramData/$preset"
done
if [[ -f $cross/package-files/tidewell1-render.exe ]]; then
    installed tidewell1-render.exe "$program_dir/tidewell1-render.exe"
fi
[[ -f "$program_dir/Uninstall.exe" ]] || fail "installer: no Uninstall.exe"
registered=$(wine reg query "$uninstall_key" 2>/dev/null | tr -d '\r')
for entry in "DisplayName    REG_SZ    Tidewell1" "Publisher    REG_SZ    Vantorelle" \
             "UninstallString    REG_SZ    \"C:\\Program Files\\Vantorelle\\Tidewell1\\Uninstall.exe\""; do
    grep -qF "$entry" <<<"$registered" || fail "installer: the uninstall entry lacks '$entry'"
done
echo "installed; uninstall entry:"
sed -n 's/^ *\(DisplayName\|DisplayVersion\|Publisher\|UninstallString\|QuietUninstallString\) .*/  &/p' <<<"$registered"

wine "$windows_dump" 'C:\Program Files\Common Files\VST3\Tidewell1.vst3' "$work/installed" ||
    fail "host_vst3_dump.exe on the installed VST3"
compare_dumps "installed VST3" "$work/linux" "$work/installed"

wine 'C:\Program Files\Vantorelle\Tidewell1\Uninstall.exe' /S
wineserver -w
inventory >"$work/after-uninstall.txt"
if ! diff "$work/before-install.txt" "$work/after-uninstall.txt" >&2; then
    fail "uninstaller: files left behind (above)"
fi
if wine reg query "$uninstall_key" >/dev/null 2>&1; then
    fail "uninstaller: the uninstall entry is still registered"
fi
echo "uninstalled: no file and no uninstall entry left"

echo "-- tidewell1-render.exe against the Linux renderer"
windows_render="$cross/tools/render/tidewell1-render.exe"
render_dir="$work/render"
mkdir -p "$render_dir"
sox -n -r 48000 -c 2 -b 24 "$render_dir/in.wav" synth 3 sine 220 sine 331 gain -6
sox -n -r 44100 -c 1 -b 16 "$render_dir/in.flac" synth 3 pluck 196 gain -6
# samples <file> <raw file>: the decoded samples, 32-bit floats.
samples() { sox "$1" -t raw -e floating-point -b 32 "$2"; }
# render_case <name> <input> <output extension> <options...>
render_case() {
    local name=$1 input=$2 extension=$3
    shift 3
    "$linux_render" -q "$@" "$input" "$render_dir/$name-linux.$extension" || fail "$name: Linux renderer"
    wine "$windows_render" -q "$@" "$input" "$render_dir/$name-windows.$extension" || fail "$name: tidewell1-render.exe"
    samples "$render_dir/$name-linux.$extension" "$render_dir/$name-linux.raw"
    samples "$render_dir/$name-windows.$extension" "$render_dir/$name-windows.raw"
    if cmp -s "$render_dir/$name-linux.raw" "$render_dir/$name-windows.raw"; then
        echo "$name: samples identical ($(stat -c %s "$render_dir/$name-linux.raw") bytes)"
    else
        fail "$name: samples differ from the Linux renderer's"
    fi
}
render_case wav "$render_dir/in.wav" wav --depth 6 --speed 3.5 --mix 8 --block 441
render_case flac "$render_dir/in.flac" flac --depth 9.9 --speed 10 --mono --stereo-out --bits 24 --dither none
# Standard input and output carry the bytes unchanged (no text mode).
"$linux_render" -q --depth 3 - - <"$render_dir/in.wav" >"$render_dir/pipe-linux.wav" || fail "pipe: Linux renderer"
wine "$windows_render" -q --depth 3 - - <"$render_dir/in.wav" >"$render_dir/pipe-windows.wav" ||
    fail "pipe: tidewell1-render.exe"
samples "$render_dir/pipe-linux.wav" "$render_dir/pipe-linux.raw"
samples "$render_dir/pipe-windows.wav" "$render_dir/pipe-windows.raw"
cmp -s "$render_dir/pipe-linux.raw" "$render_dir/pipe-windows.raw" &&
    echo "pipe: samples identical" || fail "pipe: samples differ from the Linux renderer's"

echo "-- tidewell1-render.exe: no MP3 in this build, said plainly"
help=$(wine "$windows_render" --help | tr -d '\r')
if grep -i 'mp3' <<<"$help" | grep -qv 'no MP3\|Convert MP3'; then
    fail "--help lists MP3 where the Windows build has none:"
    grep -i 'mp3' <<<"$help" >&2
fi
# expect_refusal <exit code> <message> <arguments...>
expect_refusal() {
    local code=$1 message=$2 status=0 said
    shift 2
    said=$(wine "$windows_render" "$@" 2>&1 >/dev/null | tr -d '\r') || status=$?
    if [[ $status != "$code" || $said != *"$message"* ]]; then
        fail "tidewell1-render.exe $*: exit $status, '$said' (expected $code, '$message')"
    else
        echo "$*: exit $code, $said"
    fi
}
ffmpeg -nostdin -loglevel error -y -i "$render_dir/in.wav" "$render_dir/in.mp3"
expect_refusal 2 "this build writes no MP3" "$render_dir/in.wav" "$render_dir/out.mp3"
expect_refusal 1 "it is an MP3 file, and this build reads no MP3" "$render_dir/in.mp3" "$render_dir/out.wav"

echo "-- tidewell1-render.exe: Ctrl+C and a killed run leave no temporary file"
# A long render (twenty minutes of audio, some seconds of work), stopped
# while its temporary file is open: by SIGINT, which Wine hands to the
# program as Ctrl+C, and by SIGKILL, after which the next run in the folder
# removes the file. Wine hands out process ids again at once, so a file is a
# dead run's when its id is gone or belongs to a process that started at
# another time than the name says.
sox -n -r 48000 -c 1 -b 16 "$render_dir/long.flac" synth 1200 sine 220 gain -6
long_pid=""
# start_long_render <output>: starts it, sets long_pid, prints its temporary's name.
start_long_render() {
    local output=$1 temporary=""
    wine "$windows_render" -q --stereo-out --bits 16 "$render_dir/long.flac" "$render_dir/$output" >/dev/null 2>&1 &
    for _ in $(seq 300); do
        temporary=$(cd "$render_dir" && ls -A | grep -F ".$output.tmp-" || true)
        [[ -n $temporary ]] && break
        sleep 0.1
    done
    long_pid=$(pgrep -f "tidewell1-render.exe -q --stereo-out --bits 16 $render_dir/long.flac $render_dir/$output" || true)
    temporary_name=$temporary
}
start_long_render interrupted.flac
if [[ -z $temporary_name || -z $long_pid ]]; then
    fail "Ctrl+C: the render never opened its temporary file"
else
    kill -INT "$long_pid"
    wait || true
    if [[ -e $render_dir/$temporary_name ]]; then
        fail "Ctrl+C left $temporary_name behind"
    else
        echo "Ctrl+C: $temporary_name removed"
    fi
fi
start_long_render killed.flac
live=$temporary_name
if [[ -z $live || -z $long_pid ]]; then
    fail "SIGKILL: the render never opened its temporary file"
else
    # A dead run's file under the live run's Windows process id, with another
    # start time: the next run removes it and keeps the live run's.
    IFS=- read -r _ windows_pid started _ <<<"${live##*.tmp}"
    reused=".reused.flac.tmp-$windows_pid-$(printf '%x' $((0x$started + 1)))-5eed"
    touch "$render_dir/$reused"
    wine "$windows_render" -q "$render_dir/in.wav" "$render_dir/beside-live.wav" || fail "the run beside the live one"
    [[ -e $render_dir/$live ]] || fail "a run removed $live of a live run"
    if [[ -e $render_dir/$reused ]]; then
        fail "a run kept $reused, whose process id is a live process of another start time"
    else
        echo "reused process id: $reused removed, the live $live kept"
    fi
    kill -KILL "$long_pid"
    wait || true
    [[ -e $render_dir/$live ]] || fail "SIGKILL: no temporary file left to remove"
    wine "$windows_render" -q "$render_dir/in.wav" "$render_dir/after-kill.wav" || fail "the run after the killed one"
    if [[ -e $render_dir/$live ]]; then
        fail "the next run kept $live of the killed run"
    else
        echo "killed run: $live removed by the next run"
    fi
fi

echo "-- the editor on an X screen under Wine"
display=""
for n in $(seq 90 140); do
    if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
        display=:$n
        break
    fi
done
Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
    xdpyinfo -display "$display" >/dev/null 2>&1 && break
    sleep 0.1
done
"$linux_editor" "$work/editor-linux.png" || fail "host_reference_editor"
# Wine's desktop process, started without a display by the steps above, is
# stopped, so that the next one starts on this display.
wineserver -k 2>/dev/null || true
wineserver -w
mkdir -p "$work/editor"
DISPLAY=$display timeout 90 wine "$windows_dump" "$windows_vst3" "$work/editor" --editor &
editor_pid=$!
for _ in $(seq 300); do
    [[ -e $work/editor/editor-shown ]] && break
    sleep 0.1
done
# Grabbed until it matches or 20 s have passed: the first window of a new
# Wine prefix on a new display takes a while to be painted.
limit=$((370 * 476 / 100))
differing=""
if [[ -e $work/editor/editor-shown ]]; then
    for _ in $(seq 40); do
        import -display "$display" -window root -crop 370x476+0+0 +repage "$work/editor-windows.png"
        differing=$(compare -metric AE -fuzz 8% "$work/editor-linux.png" "$work/editor-windows.png" \
                        "$work/editor-difference.png" 2>&1 >/dev/null || true)
        [[ $differing =~ ^[0-9]+$ ]] && ((differing <= limit)) && break
        sleep 0.5
    done
    import -display "$display" -window root "$work/screen.png"
fi
touch "$work/editor/editor-grabbed"
wait "$editor_pid" || fail "host_vst3_dump.exe --editor"
if [[ -n $differing ]]; then
    echo "editor: $differing of $((370 * 476)) pixels differ by more than 8 % from the Linux editor's (at most $limit)"
    [[ $differing =~ ^[0-9]+$ ]] && ((differing <= limit)) ||
        fail "editor: the screen grab differs from the Linux editor (see $work/editor-difference.png)"
else
    fail "editor: the window was not shown"
fi

echo "-- the editor's titles, roles and values through UI Automation"
wine "$cross/tests/editor/accessibility/editor_accessibility_check.exe" ||
    fail "the editor's accessibility on Windows (editor_accessibility_check.exe)"

exit $failed
