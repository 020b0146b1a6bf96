#!/usr/bin/env bash
# Builds quavlet in release mode, generates surveys of 10^4 to 10^6 data in
# both layouts, and prints one table: end-to-end time and peak memory of
# quavlet (ADD_SD and ADD_NOISE) beside copying the same file, the time to read
# the file alone, and the grouping against the literal exchange passes.
#
# usage: bench/run.sh [SIZES...]     (default: 10000 100000 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("${@:-10000 100000 1000000}")
read -r -a sizes <<<"${sizes[*]}"

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
bin=build/release
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Best of three: wall seconds and peak resident KiB of a command.
measure() {
    local best_time="" best_rss=""
    for _ in 1 2 3; do
        /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>&1 || true
        read -r t rss <"$work/time"
        if [ -z "$best_time" ] || awk -v a="$t" -v b="$best_time" 'BEGIN{exit !(a<b)}'; then
            best_time=$t
        fi
        if [ -z "$best_rss" ] || [ "$rss" -gt "$best_rss" ]; then best_rss=$rss; fi
    done
    echo "$best_time $best_rss"
}

baseline_rss=$(measure "$bin/quavlet" --version | cut -d' ' -f2)

echo "quavlet benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -m)"
echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo
echo "End to end (best of 3 wall-clock seconds; peak memory beyond the ${baseline_rss} KiB"
echo "baseline of a run that reads nothing, in bytes per datum):"
echo
printf '| %-14s | %9s | %8s | %8s | %8s | %8s | %8s | %8s | %8s |\n' layout data "file MB" "cp s" "pipe s" \
    "SD s" "SD B/dat" "NOISE s" "NOISE B/d"
printf '|%s|\n' "----------------|-----------|----------|----------|----------|----------|----------|----------|----------"
for layout in general common_current; do
    for n in "${sizes[@]}"; do
        file="$work/$layout-$n.dat"
        "$bin/make_survey" "$layout" "$n" shuffled "$file"
        mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN{printf "%.1f", b/1e6}')
        cp_s=$(measure cp "$file" "$work/copy" | cut -d' ' -f1)
        cat_s=$(measure sh -c "cat '$file' | cat > '$work/copy'" | cut -d' ' -f1)
        read -r sd_s sd_rss < <(measure "$bin/quavlet" "$file" "$work/out" 0.05 0.001 LOC_X ADD_SD)
        read -r noise_s noise_rss < <(measure "$bin/quavlet" "$file" "$work/out" 0.05 0.001 LOC_X ADD_NOISE)
        per() { awk -v r="$1" -v b="$baseline_rss" -v n="$n" 'BEGIN{printf "%.0f", (r-b)*1024/n}'; }
        printf '| %-14s | %9s | %8s | %8s | %8s | %8s | %8s | %8s | %8s |\n' "$layout" "$n" "$mb" \
            "$cp_s" "$cat_s" "$sd_s" "$(per "$sd_rss")" "$noise_s" "$(per "$noise_rss")"
        rm -f "$file" "$work/copy" "$work/out"
    done
done

echo
echo "Reading into the survey data set alone (milliseconds, shuffled general files and"
echo "common-current files; Google Benchmark, bench/reader_bench):"
echo
"$bin/reader_bench" --benchmark_filter='read_general_shuffled|read_common_current' \
    --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR>1 {gsub(/"/,"",$1); printf "| %-36s | %10.1f ms |\n", $1, $3}'

echo
echo "Grouping by current source against the literal exchange passes (milliseconds,"
echo "bench/grouping_bench; lines:N/shuffled:0 is acquisition order):"
echo
"$bin/grouping_bench" --benchmark_filter='BM_group_order|BM_exchange_passes/lines:10000/' \
    --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR>1 && $1 ~ /BM_/ {gsub(/"/,"",$1); printf "| %-44s | %10.2f ms |\n", $1, $3/($5=="ns"?1e6:($5=="us"?1e3:1))}'
