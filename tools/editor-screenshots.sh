#!/bin/sh
# Renders the editor's pictures in docs/ from a release build (with tests):
# the window at 1x as it opens, dragged and focused (Xvfb), at 2x from
# Xft.dpi 192 and at 1.5x from 144 (a knob's plate showing) under a window
# manager, every readout plate at 1x and 2x, and the context menu and the
# value field in a VST3 host that offers its own menu items.
#
#   tools/editor-screenshots.sh [release build folder]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/release}
app=$build/source/Tidewell1_artefacts/Release/Standalone/Tidewell1

sh tests/editor/window_test.sh "$app" resources "$build/editor-shots/window" docs
sh tests/editor/scale_test.sh "$app" resources "$build/editor-shots/scale" xft-dpi docs/screenshot-2x.png
sh tests/editor/fractional_scale_test.sh "$app" resources "$build/editor-shots/fractional" 144 docs/screenshot-1.5x.png
sh tests/host/vst3_context_menu_test.sh "$build/tests/host/host_vst3_menu_host" \
    "$build/source/Tidewell1_artefacts/Release/VST3/Tidewell1.vst3" "$build/editor-shots/menu" docs
TIDEWELL_EDITOR_SHOTS="$PWD/docs" "$build/tests/editor/editor_tests" \
    --gtest_filter='ReadoutFitTest.AllPlatesTogetherAtBothScales'
