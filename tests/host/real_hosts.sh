#!/usr/bin/env bash
# Real hosts against the built plug-ins.
#
#   real_hosts.sh lv2info <lv2-folder> <base-uri>
#       lv2info on every LV2 plug-in: URI, name, class, audio ports, version,
#       the five parameters as input control ports (and no patch properties).
#   real_hosts.sh validate <lv2-folder>
#       lv2_validate (sord_validate against the LV2 schema bundles installed with lv2-dev)
#       on every bundle's Turtle files: 0 errors.
#   real_hosts.sh jalv <lv2-folder> <base-uri> <tidewell1-render>
#       jalv runs the stereo LV2 under a dummy JACK server (own server name,
#       killed at the end); a click goes in, and the plug-in's outputs,
#       recorded, must not be silent. Then jalv with every value given by -c
#       on its control ports, four times: the outputs must equal the
#       renderer's at those values on the same recorded clicks (where the LFO's
#       phase cannot matter) and differ from its output at other values.
#   real_hosts.sh jalv-record <lv2-folder> <base-uri> <file.wav> <symbol=value>...
#       jalv with those -c values; its clicks (into the left input) and both
#       outputs, recorded from before the first click, go into file.wav (32-bit,
#       3 channels). For host_jalv_tests, which compares them with the renderer.
#   real_hosts.sh jalv-presets <lv2-folder> <base-uri> <tidewell-write-presets>
#       jalv runs each LV2 plug-in under a dummy JACK server; its console's
#       "presets" lists exactly the factory presets the writer's `list` names
#       for that configuration, and after "preset URI" for each, "controls"
#       shows the preset's values.
#   real_hosts.sh install <build-folder> <base-uri>
#       `cmake --install` (default: the user's folders) with HOME pointing at a
#       scratch folder: the VST3 and every LV2 bundle land in ~/.vst3 and
#       ~/.lv2, and lv2info loads every installed LV2 plug-in.
#   real_hosts.sh exports <binary>...
#       No plug-in binary exports an AAX entry point (ACF*); the LV2 ones
#       export lv2_descriptor.
#
# TIDEWELL_KEEP_WORK=1 keeps the scratch folder (recordings, logs) for a look.
#
# The LV2 plug-ins are found through a private LV2_PATH holding only the
# build's bundles and the LV2 core bundle (core.lv2), so no installed copy can
# shadow them.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

mode=${1:?mode}
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/tidewell-hosts.XXXXXX")
pids=()
# Stops what this script started, newest first (the JACK server last).
cleanup() {
    exec 3>&- 2>/dev/null || true
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
    [[ -n ${TIDEWELL_KEEP_WORK:-} ]] || rm -rf "$work"
}
trap cleanup EXIT

private_lv2_path() {
    local root
    root=$(cd "$1" && pwd)
    mkdir -p "$work/lv2"
    for bundle in "$root"/*.lv2; do ln -s "$bundle" "$work/lv2/"; done
    for core in /usr/lib/lv2/core.lv2 /usr/local/lib/lv2/core.lv2; do
        [[ -d $core ]] && { ln -s "$core" "$work/lv2/"; break; }
    done
    [[ -e $work/lv2/core.lv2 ]] || fail "the LV2 core bundle core.lv2 (package lv2-dev) is not installed"
    export LV2_PATH=$work/lv2
    export HOME=$work
}

# suffix|name|audio inputs|audio outputs
variants=(
    "|Tidewell1|2|2"
    "/mono|Tidewell1 Mono|1|1"
    "/mono-to-stereo|Tidewell1 Mono to Stereo|1|2"
)
parameters=(chorus_on chorus_depth chorus_speed chorus_mix stereo_proc)

# A private JACK server (synchronous, dummy backend) and the jalv helpers.
start_jack() {
    # Synchronous (-S): each cycle waits for every client (up to 5 s), so a
    # loaded machine delays the recording rather than dropping a cycle of it.
    # On a loaded machine the dummy server now and then refuses its first
    # client ("Cannot notify add client"); a new server is started then.
    local attempt
    for attempt in 1 2 3; do
        export JACK_DEFAULT_SERVER="tidewell-test-$$-$RANDOM"
        jackd -S -t 5000 --no-realtime -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
        pids+=($!)
        jack_wait -w -t 10 > /dev/null 2>&1 && break
        kill "${pids[-1]}" 2>/dev/null || true
        wait "${pids[-1]}" 2>/dev/null || true
        unset 'pids[-1]'
        ((attempt < 3)) || fail "JACK server did not start: $(cat "$work/jackd.log")"
    done

    wait_for_port() {
        for _ in $(seq 100); do
            jack_lsp 2>/dev/null | grep -qx "$1" && return 0
            kill -0 "$jalv_pid" 2>/dev/null || fail "jalv exited: $(cat "$work/jalv.log")"
            sleep 0.1
        done
        fail "port $1 did not appear"
    }

    # start_jalv <client> [jalv option]...: jalv reads commands from its
    # standard input, which is kept open.
    start_jalv() {
        client=$1
        shift
        rm -f "$work/jalv.in"
        mkfifo "$work/jalv.in"
        exec 3<> "$work/jalv.in"
        jalv -n "$client" -x "$@" "$base" < "$work/jalv.in" > "$work/jalv.log" 2>&1 &
        jalv_pid=$!
        pids+=("$jalv_pid")
        for port in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do wait_for_port "$client:$port"; done
    }
    stop_jalv() {
        kill "$jalv_pid" 2>/dev/null || true
        wait "$jalv_pid" 2>/dev/null || true
        exec 3>&-
    }

    # record <name> <seconds> <port>...: the ports, recorded in the same JACK
    # cycles; prints the number of non-zero samples (16-bit) or nothing (32-bit).
    record() {
        local name=$1 seconds=$2 bits=$3
        shift 3
        jack_rec -f "$work/$name.wav" -d "$seconds" -b "$bits" "$@" > "$work/rec.log" 2>&1 \
            || fail "jack_rec: $(cat "$work/rec.log")"
        kill -0 "$jalv_pid" 2>/dev/null || fail "jalv exited while processing: $(cat "$work/jalv.log")"
        [[ -s $work/$name.wav ]] || fail "nothing recorded"
        if (( bits == 16 )); then
            od -An -v -t x2 -j 44 "$work/$name.wav" | tr -s ' ' '\n' | grep -cvE '^(0000)?$' || true
        fi
    }

    # The largest difference between two stereo files after their first 0.2 s
    # (the chorus delay lines still hold what came before the recording).
    peak_difference() {
        local d
        d=$(sox -m -v 1 "$1" -v -1 "$2" -n trim 0.2 stat 2>&1 | awk '
            /^Maximum amplitude/ { hi = $3 } /^Minimum amplitude/ { lo = -$3 }
            END { if (hi == "") exit 1; m = (hi > lo) ? hi : lo; printf "%.9f\n", (m > 0) ? m : 0 }') || return 1
        [[ $d =~ ^[0-9]+\.[0-9]+$ ]] || return 1
        echo "$d"
    }
}

# transport stop|play: jack_transport is one more client, which a loaded
# server can refuse as it refuses jalv ("Cannot notify add client"); asked
# again before the recording is given up.
transport() {
    local attempt
    for attempt in 1 2 3; do
        jack_transport <<< "$1" > /dev/null 2>&1 && return 0
        sleep 0.5
    done
    fail "jack_transport could not $1 the transport"
}

case $mode in
lv2info)
    root=$1 base=$2
    private_lv2_path "$root"
    for v in "${variants[@]}"; do
        IFS='|' read -r suffix name ins outs <<< "$v"
        uri=$base$suffix
        out=$(lv2info "$uri") || fail "lv2info $uri"

        [[ $(head -n1 <<< "$out") == "$uri" ]] || fail "$uri: first line is not the URI"
        [[ $uri =~ ^https://[^/]+/ ]] || fail "$uri: not an absolute https URI"
        grep -qE "^[[:space:]]+Name:[[:space:]]+$name\$" <<< "$out" || fail "$uri: name is not '$name'"
        grep -qE "^[[:space:]]+Class:[[:space:]]+Chorus Plugin\$" <<< "$out" || fail "$uri: class is not Chorus Plugin"
        grep -qE "^[[:space:]]+Author:[[:space:]]+Vantorelle\$" <<< "$out" || fail "$uri: author is not Vantorelle"

        # Audio ports by direction: each "Port N:" block lists its types.
        counts=$(awk '
            /^\tPort [0-9]+:/ { if (audio) { if (input) i++; else o++ } audio = 0; input = 0; next }
            /AudioPort$/ { audio = 1 }
            /lv2core#InputPort$/ { input = 1 }
            END { if (audio) { if (input) i++; else o++ } print i + 0, o + 0 }' <<< "$out")
        [[ $counts == "$ins $outs" ]] || fail "$uri: audio ports (in out) are '$counts', expected '$ins $outs'"

        desc=$work/desc$RANDOM.ttl
        lv2info -p "$desc" "$uri" > /dev/null
        grep -q "lv2:minorVersion 0 ;" "$desc" || fail "$uri: minor version"
        grep -q "lv2:microVersion 2 ;" "$desc" || fail "$uri: micro version"
        # Each parameter a port of its own, named by its ID; none a patch property.
        for p in "${parameters[@]}"; do
            block=$(awk -v sym="$p" '
                /^\tPort [0-9]+:/ { if (found) exit; text = "" }
                { text = text $0 "\n" }
                $1 == "Symbol:" && $2 == sym { found = 1 }
                END { if (found) printf "%s", text }' <<< "$out")
            [[ -n $block ]] || fail "$uri: no port with the symbol $p"
            grep -q "lv2core#InputPort" <<< "$block" && grep -q "lv2core#ControlPort" <<< "$block" \
                || fail "$uri: port $p is not an input control port"
        done
        if grep -q "patch#writable\|patch#readable\|patch:writable\|patch:readable" "$desc"; then
            fail "$uri: declares patch properties besides its ports"
        fi
        echo "ok: $uri ($name, $ins in, $outs out, ${#parameters[@]} parameter ports)"
    done
    ;;

validate)
    root=$1
    command -v sord_validate > /dev/null || fail "sord_validate (package sordi), which lv2_validate runs, is not installed"
    for bundle in "$root"/*.lv2; do
        report=$(lv2_validate "$bundle"/*.ttl 2>&1) || fail "lv2_validate $bundle: $report"
        summary=$(grep -E "^Found [0-9]+ errors" <<< "$report") || fail "lv2_validate $bundle printed no summary: $report"
        [[ $summary == "Found 0 errors"* ]] || fail "lv2_validate $bundle: $report"
        echo "ok: $(basename "$bundle"): $summary"
    done
    ;;

jalv)
    root=$1 base=$2 render=$3
    private_lv2_path "$root"
    start_jack
    # Default values, nothing connected: silence in, silence out.
    start_jalv "tw$$"
    silent=$(record idle 0.5 16 "$client:audio_out_1" "$client:audio_out_2")
    (( silent == 0 )) || fail "the plug-in's outputs were not silent without input ($silent non-zero samples)"

    jack_metro -b 480 -n "tw$$_click" > /dev/null 2>&1 &
    pids+=($!)
    wait_for_port "tw$$_click:480_bpm"
    click="tw$$_click:480_bpm"
    jack_connect "$click" "$client:audio_in_1"
    jack_connect "$click" "$client:audio_in_2"

    # Clicks in: they come out of the plug-in.
    nonzero=$(record clicks 1 16 "$client:audio_out_1" "$client:audio_out_2")
    (( nonzero > 1000 )) || fail "the plug-in's outputs were silent with clicks going in ($nonzero non-zero samples)"
    stop_jalv
    echo "ok: jalv ran $base: silent without input, $nonzero non-zero output samples with clicks"

    # Values given with -c (a host that knows nothing of the plug-in but its
    # control ports): the clicks and both outputs recorded in the same cycles.
    # Where the LFO's phase cannot matter (depth 0, or the chorus off), the
    # outputs must equal the renderer's at the same values on those clicks:
    # the plug-in's time in jalv before the recording is unknown, and even at
    # speed 0 the LFO moves (0.02 Hz). Each case must also differ from the
    # renderer at other values, or the values did not take effect.
    #   controls|renderer options (empty: no exact comparison)|also differs from
    cases=(
        "chorus_on=1 chorus_depth=0 chorus_speed=7 chorus_mix=6 stereo_proc=1|--depth 0 --speed 7 --mix 6|--depth 0 --mix 10"
        "chorus_on=1 chorus_depth=0 chorus_speed=7 chorus_mix=3 stereo_proc=0|--depth 0 --speed 7 --mix 3 --mono|--depth 0 --mix 3"
        "chorus_on=0 chorus_depth=4 chorus_speed=0 chorus_mix=6 stereo_proc=1|--off|--depth 0 --mix 6"
        "chorus_on=1 chorus_depth=9 chorus_speed=0 chorus_mix=6 stereo_proc=1||--depth 0 --mix 6"
    )
    [[ -n $render ]] || fail "no tidewell1-render given"
    rendered() {
        # shellcheck disable=SC2086
        "$render" --quiet --force $1 "$work/case$n-in.wav" "$2" > "$work/render.log" 2>&1 \
            || fail "tidewell1-render $1: $(cat "$work/render.log")"
    }
    # One recording of a case; fails only with a message in $verdict.
    # Clicks into the left input only: mono and stereo processing differ.
    try_case() {
        start_jalv "tw$$_${n}_$attempt" "${args[@]}"
        jack_connect "$click" "$client:audio_in_1"
        sleep 0.3
        record "case$n" 1.5 32 "$click" "$client:audio_out_1" "$client:audio_out_2"
        stop_jalv

        sox "$work/case$n.wav" "$work/case$n-in.wav" remix 1 0
        sox "$work/case$n.wav" "$work/case$n-out.wav" remix 2 3
        result="jalv -c $controls:"
        if [[ -n $options ]]; then
            rendered "$options" "$work/case$n-ref.wav"
            same=$(peak_difference "$work/case$n-out.wav" "$work/case$n-ref.wav") || fail "sox could not compare case $n"
            if ! awk -v d="$same" 'BEGIN { exit !(d <= 1.0e-6) }'; then
                verdict="$result differs from tidewell1-render $options by $same"
                return 1
            fi
            result+=" equals tidewell1-render $options (difference $same);"
        fi
        rendered "$others" "$work/case$n-other.wav"
        other=$(peak_difference "$work/case$n-out.wav" "$work/case$n-other.wav") || fail "sox could not compare case $n"
        if ! awk -v d="$other" 'BEGIN { exit !(d > 0.01) }'; then
            verdict="$result no different from tidewell1-render $others (difference $other): the values did not take effect"
            return 1
        fi
        verdict="$result differs from tidewell1-render $others by $other"
    }
    # Should a cycle still be lost on a loaded machine (the dummy backend is
    # not real-time), the outputs no longer line up with the recorded clicks:
    # such a recording is made again, up to three times in all.
    n=0
    for c in "${cases[@]}"; do
        IFS='|' read -r controls options others <<< "$c"
        n=$((n + 1))
        args=()
        for control in $controls; do args+=(-c "$control"); done
        for attempt in 1 2 3; do
            try_case && break
            echo "attempt $attempt: $verdict"
            (( attempt < 3 )) || fail "$verdict"
        done
        echo "ok: $verdict"
    done
    ;;

jalv-record)
    # jalv with the given -c values, its clicks (left input only) and outputs
    # recorded from before the first click: everything the plug-in heard
    # before the recording was silence, for a whole number of JACK cycles.
    root=$1 base=$2 file=$3
    shift 3
    private_lv2_path "$root"
    start_jack
    args=()
    for control in "$@"; do args+=(-c "$control"); done
    start_jalv "tw$$" "${args[@]}"
    # The metronome follows JACK's transport, which is stopped: silent until
    # the transport starts, after the recording has.
    transport stop
    jack_metro -t -b 480 -n "tw$$_click" > /dev/null 2>&1 &
    pids+=($!)
    wait_for_port "tw$$_click:480_bpm"
    jack_connect "tw$$_click:480_bpm" "$client:audio_in_1"
    jack_rec -f "$work/rec.wav" -d 2 -b 32 "tw$$_click:480_bpm" "$client:audio_out_1" "$client:audio_out_2" \
        > "$work/rec.log" 2>&1 &
    rec_pid=$!
    sleep 0.3
    transport play
    wait "$rec_pid" || fail "jack_rec: $(cat "$work/rec.log")"
    kill -0 "$jalv_pid" 2>/dev/null || fail "jalv exited while processing: $(cat "$work/jalv.log")"
    stop_jalv
    cp "$work/rec.wav" "$file"
    echo "ok: recorded jalv -c $* into $file"
    ;;

install)
    build=$1 base=$2
    mkdir -p "$work/home"
    HOME=$work/home cmake --install "$build" --component plugins > "$work/install.log" 2>&1 \
        || fail "cmake --install: $(cat "$work/install.log")"
    [[ -f $work/home/.vst3/Tidewell1.vst3/Contents/$(uname -m)-linux/Tidewell1.so ]] || fail "VST3 bundle not in ~/.vst3"
    for bundle in Tidewell1 Tidewell1_Mono Tidewell1_MonoToStereo; do
        for f in manifest.ttl dsp.ttl "lib$bundle.so"; do
            [[ -f $work/home/.lv2/$bundle.lv2/$f ]] || fail "$bundle.lv2/$f not in ~/.lv2"
        done
    done
    mkdir -p "$work/core"
    ln -s /usr/lib/lv2/core.lv2 "$work/core/"
    for v in "${variants[@]}"; do
        IFS='|' read -r suffix name _ _ <<< "$v"
        out=$(LV2_PATH=$work/home/.lv2:$work/core lv2info "$base$suffix") || fail "lv2info $base$suffix (installed)"
        grep -q "Bundle:.*$work/home/.lv2/" <<< "$out" || fail "$base$suffix not loaded from the installed bundle"
        grep -qE "Class:[[:space:]]+Chorus Plugin" <<< "$out" || fail "$base$suffix (installed): class"
    done
    echo "ok: installed into ~/.vst3 and ~/.lv2"
    ;;

jalv-presets)
    root=$1 base=$2 writer=$3
    private_lv2_path "$root"
    start_jack
    # The last five "symbol = value" lines jalv printed, as "symbol=value".
    last_controls() {
        sed 's/^> //' "$work/jalv.log" | { grep -E '^[a-z_]+ = ' || true; } | tail -n 5 | sed 's/ = /=/' | sort
    }
    for v in "${variants[@]}"; do
        IFS='|' read -r suffix name ins outs <<< "$v"
        uri=$base$suffix
        expected=$("$writer" list "$ins" "$outs") || fail "$writer list $ins $outs"
        [[ -n $expected ]] || fail "$uri: the writer lists no preset"

        rm -f "$work/jalv.in"
        mkfifo "$work/jalv.in"
        exec 3<> "$work/jalv.in"
        client="twp$$"
        # Line-buffered: jalv's answers are read while it runs.
        stdbuf -oL jalv -n "$client" -x "$uri" < "$work/jalv.in" > "$work/jalv.log" 2>&1 &
        jalv_pid=$!
        pids+=("$jalv_pid")
        wait_for_port "$client:audio_out_1"

        # "presets": one "URI (label)" line each.
        want=$(awk -F'\t' -v u="$uri" '{ printf "%s/presets/%s (%s)\n", u, $1, $2 }' <<< "$expected" | sort)
        echo presets >&3
        for _ in $(seq 50); do
            got=$(sed 's/^> //' "$work/jalv.log" | { grep -E '^https?://.* \(.*\)$' || true; } | sort)
            [[ $(wc -l <<< "$got") -ge $(wc -l <<< "$want") ]] && break
            sleep 0.1
        done
        [[ $got == "$want" ]] || fail "$uri: jalv lists the presets"$'\n'"$got"$'\n'"instead of"$'\n'"$want"

        while IFS=$'\t' read -r slug label values; do
            echo "preset $uri/presets/$slug" >&3
            echo controls >&3
            want_values=$(tr ' ' '\n' <<< "$values" | sort)
            ok=""
            for _ in $(seq 50); do
                sleep 0.1
                # Numbers as jalv prints them ("1.500000") against the table's ("1.5").
                if awk -F= 'NR == FNR { want[$1] = $2; next } ($1 in want) && want[$1] + 0 == $2 + 0 { n++ }
                            END { exit n == 5 ? 0 : 1 }' <(echo "$want_values") <(last_controls); then
                    ok=1
                    break
                fi
            done
            [[ -n $ok ]] || fail "$uri: after preset $label, jalv shows"$'\n'"$(last_controls)"$'\n'"instead of"$'\n'"$want_values"
        done <<< "$expected"
        echo "ok: $name: jalv lists $(wc -l <<< "$want") presets and applies each"
        kill "$jalv_pid" 2>/dev/null || true
        wait "$jalv_pid" 2>/dev/null || true
        exec 3>&-
    done
    ;;

exports)
    for binary in "$@"; do
        symbols=$(nm -D --defined-only "$binary" | awk '{ print $3 }')
        if grep -q '^ACF' <<< "$symbols"; then fail "$binary exports $(grep '^ACF' <<< "$symbols" | tr '\n' ' ')"; fi
        if [[ $binary == *.lv2/* ]]; then
            grep -qx lv2_descriptor <<< "$symbols" || fail "$binary does not export lv2_descriptor"
        fi
        echo "ok: $binary"
    done
    ;;

*)
    fail "unknown mode $mode"
    ;;
esac
