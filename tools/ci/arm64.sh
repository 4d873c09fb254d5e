#!/usr/bin/env bash
# The ARM stage: cross-builds the 64-bit ARM Linux files (tools/build-arm64)
# with the test programs and proves them under qemu-user, against an arm64
# Debian root (tools/arm64/make-root, kept in the build folder):
#   1. every unit of the aarch64 build was compiled with -ffp-contract=off
#      (compile_commands.json), and no object holds a fused multiply-add;
#   2. the DSP tests once per kernel column (the reference and NEON), the
#      state tests and the renderer's tests, run as aarch64 programs;
#   3. the engine's output under the denormal flags: FZ on aarch64 gives the
#      bytes of FTZ and DAZ on x86-64 (dsp_flush_dump), and with no flag the
#      bytes of no flag;
#   4. tidewell1-render on the test signals of the Windows stage, each with
#      the NEON and the reference column: samples equal to the x86-64
#      renderer's (build/release), byte for byte;
#   5. the LV2 bundles loaded by lilv: the root's lv2ls and lv2info under
#      qemu, and the lilv host tests (ports, parameter ports, state, audio
#      against the in-process processor) as aarch64 programs;
#   6. the VST3 through JUCE's hosting (host_vst3_dump, as the Windows stage
#      uses it): its report and renders equal the x86-64 build's, byte for
#      byte;
#   7. the arm64 .deb: lintian-clean, installed with dpkg into the arm64
#      root, `tidewell1-render --demo` run there (its samples equal the
#      x86-64 renderer's demo), then removed again.
# Needs the release build (the x86-64 side of the comparisons). Exits 77,
# which tools/test reports as skipped, where this machine cannot run arm64
# programs.
#
# Usage: tools/ci/arm64.sh
# Environment: BUILD_ROOT (default build), JOBS (default nproc).
set -euo pipefail
cd "$(dirname "$0")/../.."

build_root=${BUILD_ROOT:-build}
jobs=${JOBS:-$(nproc)}
release="$build_root/release"
out="$build_root/arm64"
work="$out/stage"

x86_render="$release/tools/render/tidewell1-render"
x86_dump="$release/tests/dsp/dsp_flush_dump"
x86_host_dump="$release/tests/host/wine/host_vst3_dump"
if [[ ! -x $x86_render || ! -x $x86_dump || ! -x $x86_host_dump ]]; then
    echo "arm64 stage: the release build's renderer, dsp_flush_dump or host_vst3_dump is missing" >&2
    exit 1
fi

status=0
tools/arm64/make-root "$out/root" || status=$?
if ((status == 77)); then
    echo "arm64 stage: SKIPPED: this machine cannot run arm64 programs under qemu-user (binfmt_misc)" >&2
    exit 77
elif ((status != 0)); then
    exit "$status"
fi
root=$(cd "$out/root" && pwd)

TIDEWELL_ARM64_TESTS=ON JOBS=$jobs tools/build-arm64 "$out" Tidewell1_All tidewell1-render package \
    dsp_tests dsp_realtime_tests dsp_flush_dump core_tests render_tests host_lv2_ports_tests host_lv2_values_tests \
    host_vst3_dump
cross="$out/cmake"
arm_render="$cross/tools/render/tidewell1-render"

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
rm -rf "$work"
mkdir -p "$work"

failed=0
fail() { echo "arm64 stage: FAILED: $*" >&2; failed=1; }
# The root's libraries for every aarch64 program, also those that a test
# starts (they reach qemu through binfmt_misc, which reads this too).
export QEMU_LD_PREFIX=$root
arm() { qemu-aarch64-static "$@"; }

echo "-- no contraction into fused multiply-adds"
mapfile -t without < <(python3 -c '
import json, sys
for unit in json.load(open(sys.argv[1])):
    flags = unit["command"].split()
    contract = [f for f in flags if f.startswith("-ffp-contract=")]
    if not contract or contract[-1] != "-ffp-contract=off":
        print(unit["file"])' "$cross/compile_commands.json")
if ((${#without[@]})); then
    fail "units compiled without -ffp-contract=off:"$'\n'"$(printf '  %s\n' "${without[@]}")"
else
    echo "every one of $(grep -c '"file"' "$cross/compile_commands.json") units: -ffp-contract=off"
fi
objects=0
while IFS= read -r -d '' object; do
    ((++objects))
    if aarch64-linux-gnu-objdump -d --no-show-raw-insn "$object" | grep -E '[[:space:]]f(n?m(add|sub)|ml[as])[[:space:]]' >/dev/null; then
        fail "fused multiply-adds in $object"
    fi
done < <(find "$cross" -name '*.o' -print0)
echo "$objects aarch64 objects: no fmadd, fmsub, fnmadd, fnmsub, fmla or fmls"

echo "-- the DSP tests per kernel column"
tests=$cross/tests/dsp/dsp_tests
mapfile -t columns < <(arm "$tests" --gtest_list_tests --gtest_filter='Columns/KernelColumn.*' \
    | sed -n 's/^  [A-Za-z]*\/\([a-z0-9_]*\).*/\1/p')
[[ " ${columns[*]} " == *" neon "* && " ${columns[*]} " == *" reference "* ]] ||
    fail "the aarch64 kernel table lists '${columns[*]}', not the reference and neon"
for column in "${columns[@]}"; do
    echo "-- kernel column: $column"
    TIDEWELL_DSP_KERNEL=$column arm "$tests" || fail "dsp_tests, column $column"
    TIDEWELL_DSP_KERNEL=$column arm "$cross/tests/dsp/dsp_realtime_tests" || fail "dsp_realtime_tests, column $column"
done

echo "-- the state tests and the renderer's tests"
arm "$cross/tests/core/core_tests" || fail "core_tests"
# qemu-user takes SIGSEGV and SIGFPE for faults of its own: sent with kill()
# they may crash the emulator instead of reaching the program, so the test
# that kills a render with them (and SIGTERM and SIGINT) runs on x86-64 only.
echo "render_tests without RenderTool.AnInterruptedOrCrashedRenderLeavesNothingBehind (signals under qemu-user)"
(cd "$work" && arm "$OLDPWD/$cross/tests/tools/render/render_tests" \
    --gtest_filter=-RenderTool.AnInterruptedOrCrashedRenderLeavesNothingBehind) || fail "render_tests"

echo "-- the denormal flags: FZ against FTZ and DAZ"
for flags in flush keep; do
    "$x86_dump" "$flags" >"$work/dump-x86-$flags.raw"
    for column in neon reference; do
        TIDEWELL_DSP_KERNEL=$column arm "$cross/tests/dsp/dsp_flush_dump" "$flags" >"$work/dump-arm-$column-$flags.raw" ||
            fail "dsp_flush_dump $flags, column $column"
        if cmp -s "$work/dump-x86-$flags.raw" "$work/dump-arm-$column-$flags.raw"; then
            echo "$flags, $column: identical ($(stat -c %s "$work/dump-x86-$flags.raw") bytes)"
        else
            fail "$flags, $column: the aarch64 engine's output differs from x86-64's"
            cmp "$work/dump-x86-$flags.raw" "$work/dump-arm-$column-$flags.raw" | head -n 1 >&2 || true
        fi
    done
done
cmp -s "$work/dump-x86-flush.raw" "$work/dump-x86-keep.raw" && fail "the dump input does not show the denormal flags"

echo "-- tidewell1-render on aarch64 against x86-64"
render_dir=$work/render
mkdir -p "$render_dir"
sox -n -r 48000 -c 2 -b 24 "$render_dir/in.wav" synth 3 sine 220 sine 331 gain -6
sox -n -r 44100 -c 1 -b 16 "$render_dir/in.flac" synth 3 pluck 196 gain -6
# samples <file> <raw file>: the decoded samples, 32-bit floats.
samples() { sox "$1" -t raw -e floating-point -b 32 "$2"; }
# same <name> <x86 file> <arm file>
same() {
    samples "$2" "$2.raw"
    samples "$3" "$3.raw"
    if cmp -s "$2.raw" "$3.raw"; then
        echo "$1: samples identical ($(stat -c %s "$2.raw") bytes)"
    else
        fail "$1: samples differ from the x86-64 renderer's"
    fi
}
# render_case <name> <input> <output extension> <options...>
render_case() {
    local name=$1 input=$2 extension=$3 column
    shift 3
    "$x86_render" -q "$@" "$input" "$render_dir/$name-x86.$extension" || fail "$name: x86-64 renderer"
    for column in neon reference; do
        TIDEWELL_DSP_KERNEL=$column arm "$arm_render" -q "$@" "$input" "$render_dir/$name-$column.$extension" ||
            fail "$name: aarch64 renderer, column $column"
        same "$name, $column" "$render_dir/$name-x86.$extension" "$render_dir/$name-$column.$extension"
    done
}
render_case wav "$render_dir/in.wav" wav --depth 6 --speed 3.5 --mix 8 --block 441
render_case flac "$render_dir/in.flac" flac --depth 9.9 --speed 10 --mono --stereo-out --bits 24 --dither none
"$x86_render" -q --depth 3 - - <"$render_dir/in.wav" >"$render_dir/pipe-x86.wav" || fail "pipe: x86-64 renderer"
arm "$arm_render" -q --depth 3 - - <"$render_dir/in.wav" >"$render_dir/pipe-neon.wav" || fail "pipe: aarch64 renderer"
same "pipe" "$render_dir/pipe-x86.wav" "$render_dir/pipe-neon.wav"

echo "-- the LV2 bundles through lilv in the arm64 root"
arm_lv2=$(cd "$cross/source/Tidewell1_artefacts/Release/LV2" && pwd)
uri=$(sed -n 's/^set(TIDEWELL_LV2_URI *"\([^"]*\)".*/\1/p' config/PluginIdentity.cmake)
[[ -n $uri ]] || fail "no TIDEWELL_LV2_URI in config/PluginIdentity.cmake"
LV2_PATH=$arm_lv2 arm "$root/usr/bin/lv2info" "$uri" >"$work/lv2info.txt" || fail "lv2info under qemu"
grep -q 'Tidewell1' "$work/lv2info.txt" || fail "lv2info lists no Tidewell1 plug-in for $uri"
LV2_PATH=$arm_lv2 arm "$root/usr/bin/lv2ls" >"$work/lv2ls.txt" || fail "lv2ls under qemu"
[[ $(grep -c "^$uri" "$work/lv2ls.txt") == 3 ]] || fail "lv2ls under qemu lists $(wc -l <"$work/lv2ls.txt") plug-ins, not the three bundles"
echo "lv2ls and lv2info under qemu: the three bundles, $uri described"
# lilv hosting the aarch64 bundles: every audio port left unconnected, the
# parameter ports, state, and the audio against the in-process processor
# (the editor's tests need a display and stay on x86-64).
arm "$cross/tests/host/host_lv2_ports_tests" || fail "host_lv2_ports_tests"
(cd "$work" && arm "$OLDPWD/$cross/tests/host/host_lv2_values_tests" --gtest_filter='-*Editor*') ||
    fail "host_lv2_values_tests"

echo "-- the VST3 through JUCE's hosting, x86-64 and aarch64 builds"
# host_vst3_dump (tests/host/wine): what a host sees and 27 renders; the
# aarch64 program with the aarch64 bundle writes x86-64's bytes.
x86_vst3="$release/source/Tidewell1_artefacts/Release/VST3/Tidewell1.vst3"
HOME="$PWD/$work" "$x86_host_dump" "$x86_vst3" "$work/vst3-x86" >/dev/null || fail "host_vst3_dump on x86-64"
HOME="$PWD/$work" arm "$cross/tests/host/wine/host_vst3_dump" "$cross/source/Tidewell1_artefacts/Release/VST3/Tidewell1.vst3" \
    "$work/vst3-arm" >/dev/null || fail "host_vst3_dump under qemu"
for file in report.txt audio.raw; do
    if cmp -s "$work/vst3-x86/$file" "$work/vst3-arm/$file"; then
        echo "VST3: $file identical ($(stat -c %s "$work/vst3-x86/$file") bytes)"
    else
        fail "VST3: $file differs from the x86-64 build's"
    fi
done

echo "-- the arm64 .deb"
debs=("$cross"/package/*_arm64.deb)
deb=${debs[0]}
[[ -f $deb ]] || fail "no arm64 .deb in $cross/package"
dpkg-deb --field "$deb" Package Architecture Depends
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian found errors in $deb"
"${as_root[@]}" cp "$deb" "$root/tmp/tidewell1.deb"
"${as_root[@]}" chroot "$root" dpkg -i /tmp/tidewell1.deb || fail "dpkg -i in the arm64 root"
"${as_root[@]}" chroot "$root" tidewell1-render -q --demo /tmp/demo.wav || fail "tidewell1-render --demo in the arm64 root"
"${as_root[@]}" cp "$root/tmp/demo.wav" "$work/demo-arm.wav"
"$x86_render" -q --demo "$work/demo-x86.wav" || fail "tidewell1-render --demo on x86-64"
same "installed --demo" "$work/demo-x86.wav" "$work/demo-arm.wav"
"${as_root[@]}" chroot "$root" dpkg -r tidewell1 >/dev/null || fail "dpkg -r in the arm64 root"
"${as_root[@]}" rm -f "$root/tmp/tidewell1.deb" "$root/tmp/demo.wav"
[[ ! -e $root/usr/bin/tidewell1-render ]] || fail "the package's renderer is left in the root after removal"

exit $failed
