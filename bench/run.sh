#!/usr/bin/env bash
# Builds quavlet in release mode, generates surveys in both layouts, and prints
# one table from one run: for each file the median wall-clock time of
#   cat FILE | cat > OUT                         (the floor: copying the bytes)
#   quavlet FILE OUT 0.05 0.001 LOC_X ADD_NOISE  (a whole run)
# measured side by side, their ratio, quavlet's peak memory per datum beyond
# that of a run that reads nothing, and where quavlet's time goes (phases).
#
# usage: bench/run.sh [--big] [--runs N] [--program PATH]
#   --big           also 10^7 data (files of about 0.6 GB; takes a few minutes)
#   --runs N        runs of each command per file (default 5)
#   --program PATH  time another build of quavlet (an older one, say) instead
#                   of this tree's; the phases are then not shown
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=(10000 100000 1000000)
runs=5
program=""
while (($#)); do
    case "$1" in
    --big) sizes+=(10000000) ;;
    --runs) runs=$2; shift ;;
    --program) program=$(realpath "$2"); shift ;;
    *) echo "usage: bench/run.sh [--big] [--runs N] [--program PATH]" >&2; exit 64 ;;
    esac
    shift
done

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
bin=build/release
quavlet=${program:-$bin/quavlet}
work=$(mktemp -d "${TMPDIR:-/tmp}/quavlet-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One run of a command: "wall_seconds peak_rss_kib", the time to the
# microsecond. The output file is removed first, so every run writes a new
# file.
once() {
    rm -f "$work/out"
    local start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>&1 || true
    local end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.3f", b-a}') $(cat "$work/time")"
}
median() { sort -g | awk '{v[NR]=$1} END{print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

baseline_rss=$(once "$quavlet" --version | cut -d' ' -f2)

echo "quavlet benchmark of $quavlet,"
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -m)," \
    "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "median of $runs runs each, quavlet and the pipe taking turns; peak memory beyond the"
echo "${baseline_rss} KiB of a run that reads nothing; phases in ms (bench/phases.cpp)"
echo
printf '| %-14s | %8s | %7s | %7s | %9s | %6s | %8s | %s\n' layout data "file MB" "pipe s" \
    "quavlet s" ratio "B/datum" "phases: read group noise render write+sync"
printf '|%s|\n' "----------------|----------|---------|---------|-----------|--------|----------|-------------------------------------------"
declare -A seconds
for layout in general common_current; do
    for n in "${sizes[@]}"; do
        file="$work/$layout-$n.dat"
        "$bin/make_survey" "$layout" "$n" shuffled "$file"
        mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN{printf "%.1f", b/1e6}')
        : >"$work/pipe.times"
        : >"$work/run.times"
        : >"$work/run.rss"
        for _ in $(seq "$runs"); do
            once sh -c "cat '$file' | cat > '$work/out'" | cut -d' ' -f1 >>"$work/pipe.times"
            read -r t rss < <(once "$quavlet" "$file" "$work/out" 0.05 0.001 LOC_X ADD_NOISE)
            echo "$t" >>"$work/run.times"
            echo "$rss" >>"$work/run.rss"
        done
        pipe_s=$(median <"$work/pipe.times")
        run_s=$(median <"$work/run.times")
        rss=$(sort -n "$work/run.rss" | tail -n 1)
        seconds[$layout-$n]=$run_s
        ratio=$(awk -v a="$run_s" -v b="$pipe_s" 'BEGIN{ if (b > 0) printf "%.1f", a/b; else print "-" }')
        per=$(awk -v r="$rss" -v b="$baseline_rss" -v n="$n" 'BEGIN{printf "%.0f", (r-b)*1024/n}')
        phases="-"
        if [ -z "$program" ]; then
            rm -f "$work/out"
            phases=$("$bin/phases" "$file" "$work/out" LOC_X | awk '{print $2, $4, $6, $8, $10}')
        fi
        printf '| %-14s | %8s | %7s | %7s | %9s | %6s | %8s | %s\n' "$layout" "$n" "$mb" \
            "$pipe_s" "$run_s" "$ratio" "$per" "$phases"
        rm -f "$file" "$work/out"
    done
done
echo
for layout in general common_current; do
    for pair in "1000000 100000" "10000000 1000000"; do
        read -r big small <<<"$pair"
        if [ -n "${seconds[$layout-$big]:-}" ] && [ -n "${seconds[$layout-$small]:-}" ]; then
            awk -v a="${seconds[$layout-$big]}" -v b="${seconds[$layout-$small]}" -v l="$layout" \
                -v big="$big" -v small="$small" \
                'BEGIN{ if (b > 0) printf "%s: t(%s) / t(%s) = %.1f\n", l, big, small, a/b }'
        fi
    done
done
