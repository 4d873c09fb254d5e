#!/usr/bin/env bash
# A fuzzing campaign: every target at once for HOURS, JOBS worker processes in
# all (shared out over the targets, spare ones to the slowest), each target
# in libFuzzer's fork mode so that a finding is recorded and the run goes on.
# Then each corpus is merged and minimised (-merge=1) into the committed one:
# hand-named seeds (regression-*, the written seeds) stay, the rest is the
# smallest set that keeps the coverage of old and new inputs.
# Writes summary.md in the work folder: executions, cov/ft, corpus sizes,
# new inputs and findings (crash-/leak-/timeout-/oom- files) per target.
#
# Usage: tests/fuzz/campaign.sh HOURS JOBS          (e.g. 1 6; HOURS may be 0.05)
# Environment: BUILD_ROOT (default build), FUZZ_BUILD_DIR (default $BUILD_ROOT/fuzz),
#   FUZZ_WORK (default $BUILD_ROOT/fuzz-campaign), BUILD_JOBS (default JOBS).
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/../.."
source tests/fuzz/targets.sh

if (( $# != 2 )); then
    echo "usage: $0 HOURS JOBS" >&2
    exit 2
fi
seconds=$(awk -v h="$1" 'BEGIN { s = int (h * 3600); if (s < 1) exit 1; print s }') \
    || { echo "$0: HOURS must be a positive number" >&2; exit 2; }
jobs=$2
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "$0: JOBS must be a positive whole number" >&2
    exit 2
fi

build_root=${BUILD_ROOT:-build}
dir=${FUZZ_BUILD_DIR:-$build_root/fuzz}
work=$(realpath -m "${FUZZ_WORK:-$build_root/fuzz-campaign}")
root=$PWD
fuzz_build "$dir" "${BUILD_JOBS:-$jobs}"

count=${#fuzz_targets[@]}
declare -A workers
for i in "${!fuzz_targets[@]}"; do
    n=$(( jobs / count + (i < jobs % count ? 1 : 0) ))
    workers[${fuzz_targets[$i]}]=$(( n > 0 ? n : 1 ))
done

started=$(date -u '+%Y-%m-%d %H:%M UTC')
echo "campaign: ${seconds}s, $jobs workers, started $started"
pids=()
for target in "${fuzz_targets[@]}"; do
    rm -rf "${work:?}/$target"
    mkdir -p "$work/$target/corpus" "$work/$target/findings"
    exe=$(fuzz_executable "$dir" "$target")
    mapfile -t options < <(fuzz_options "$target")
    mapfile -t seeds < <(fuzz_seed_folders "$dir" "$target")
    (cd "$work/$target" && ASAN_OPTIONS=$(fuzz_asan_options "$target") exec "$exe" -fork="${workers[$target]}" -ignore_crashes=1 -ignore_timeouts=1 \
        -ignore_ooms=1 -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/$target/findings/" "${options[@]}" \
        corpus "${seeds[@]}" > log.txt 2>&1) &
    pids+=($!)
    echo "  $target: ${workers[$target]} worker(s)"
done
for pid in "${pids[@]}"; do
    wait "$pid" || true
done
echo "fuzzing done $(date -u '+%H:%M UTC'); merging"

# Fork mode reports "#<execs>: cov: C ft: F corp: N exec/s E oom/timeout/crash: a/b/c time: Ts ..."
last_stat() { grep -E '^#[0-9]+: cov: ' "$1" | tail -n 1; }
field() { sed -n "s|.* $2:\{0,1\} *\([0-9]*\).*|\1|p" <<< "$1"; }
is_named() { ! [[ $(basename "$1") =~ ^[0-9a-f]{40}$ ]]; }

summary=$work/summary.md
{
    echo "| Target | Workers | Executions | exec/s | cov | ft | Corpus before | after | New inputs | Findings |"
    echo "|---|---|---|---|---|---|---|---|---|---|"
} > "$summary"
findings_total=0
for target in "${fuzz_targets[@]}"; do
    committed=$root/tests/fuzz/corpus/$target
    merged=$work/$target/merged
    mkdir -p "$merged"
    for f in "$committed"/*; do
        if is_named "$f"; then cp "$f" "$merged/"; fi
    done
    before=$(find "$committed" -type f | wc -l)
    exe=$(fuzz_executable "$dir" "$target")
    (cd "$work/$target" && ASAN_OPTIONS=$(fuzz_asan_options "$target") "$exe" -merge=1 -rss_limit_mb=2048 -timeout=10 \
        "$merged" "$committed" corpus > merge.txt 2>&1) || echo "!! $target: merge failed; see $work/$target/merge.txt"
    new=0
    for f in "$merged"/*; do
        [[ -e $committed/$(basename "$f") ]] || new=$(( new + 1 ))
    done
    find "$committed" -type f -delete
    for f in "$merged"/*; do cp "$f" "$committed/"; done
    after=$(find "$committed" -type f | wc -l)

    stat=$(last_stat "$work/$target/log.txt")
    execs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<< "$stat")
    found=$(find "$work/$target/findings" -type f | wc -l)
    findings_total=$(( findings_total + found ))
    names=$(find "$work/$target/findings" -type f -printf '%f ' | head -c 400)
    echo "| \`$target\` | ${workers[$target]} | ${execs:-?} | $(field "$stat" "exec/s") | $(field "$stat" cov) | $(field "$stat" ft) | $before | $after | $new | $found ${names:+($names)} |" >> "$summary"
done
echo >> "$summary"
echo "Started $started, ${seconds}s, $jobs workers in all; findings: $findings_total." >> "$summary"

cat "$summary"
(( findings_total == 0 ))
