#!/usr/bin/env bash
# Compares two builds of quavlet by whole runs in turn: on generated surveys
# of 10^6 data in both layouts, first checks that both write the same bytes
# (ADD_NOISE with --seed=7, and ADD_SD), then times
#   PROGRAM --seed=7 FILE OUT 0.05 0.001 LOC_X ADD_NOISE
# for A and B taking turns, A B A B ..., and prints for each layout the
# median wall-clock seconds of each, the median of the pairs' ratios B / A
# and each one's peak resident memory (the largest over its runs). Every run
# writes a new output file.
#
# usage: bench/paired.sh [--pairs N] [--data N] PROGRAM_A PROGRAM_B
#   --pairs N  runs of each program per layout (default 11)
#   --data N   data per file (default 1000000)
# e.g. bench/paired.sh build/release/quavlet "$(bench/variant.sh to_chars)"
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=11
data=1000000
programs=()
while (($#)); do
    case "$1" in
    --pairs) pairs=$2; shift ;;
    --data) data=$2; shift ;;
    -*) echo "usage: bench/paired.sh [--pairs N] [--data N] PROGRAM_A PROGRAM_B" >&2; exit 64 ;;
    *) programs+=("$(realpath "$1")") ;;
    esac
    shift
done
if ((${#programs[@]} != 2)); then
    echo "usage: bench/paired.sh [--pairs N] [--data N] PROGRAM_A PROGRAM_B" >&2
    exit 64
fi
a=${programs[0]}
b=${programs[1]}

cmake --preset release >/dev/null
cmake --build --preset release --target make_survey >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/quavlet-paired.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One run: "wall_seconds peak_rss_kib", the time to the microsecond.
once() {
    rm -f "$work/out"
    local start=$EPOCHREALTIME
    /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>&1
    local end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN{printf "%.4f", b-a}') $(cat "$work/time")"
}
median() { sort -g | awk '{v[NR]=$1} END{print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }

echo "A: $a"
echo "B: $b"
echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(uname -m)," \
    "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "$pairs pairs a layout, $data data; seconds are medians, B / A the median of the ratios"
echo
printf '| %-14s | %7s | %7s | %7s | %10s | %10s |\n' layout "A s" "B s" "B / A" "A peak MiB" \
    "B peak MiB"
printf '|%s|\n' "----------------|---------|---------|---------|------------|------------"
for layout in general common_current; do
    file="$work/$layout.dat"
    build/release/make_survey "$layout" "$data" shuffled "$file"
    for mode in ADD_NOISE ADD_SD; do
        "$a" --seed=7 "$file" "$work/a.out" 0.05 0.001 LOC_X "$mode" >/dev/null
        "$b" --seed=7 "$file" "$work/b.out" 0.05 0.001 LOC_X "$mode" >/dev/null
        if ! cmp -s "$work/a.out" "$work/b.out"; then
            echo "$layout, $mode: A and B write different bytes" >&2
            exit 1
        fi
    done
    rm -f "$work/a.out" "$work/b.out"
    : >"$work/ratios"
    : >"$work/a.times"
    : >"$work/b.times"
    a_rss=0
    b_rss=0
    for _ in $(seq "$pairs"); do
        read -r ta ra < <(once "$a" --seed=7 "$file" "$work/out" 0.05 0.001 LOC_X ADD_NOISE)
        read -r tb rb < <(once "$b" --seed=7 "$file" "$work/out" 0.05 0.001 LOC_X ADD_NOISE)
        echo "$ta" >>"$work/a.times"
        echo "$tb" >>"$work/b.times"
        awk -v a="$ta" -v b="$tb" 'BEGIN{printf "%.5f\n", b/a}' >>"$work/ratios"
        a_rss=$((ra > a_rss ? ra : a_rss))
        b_rss=$((rb > b_rss ? rb : b_rss))
    done
    printf '| %-14s | %7.3f | %7.3f | %7.3f | %10.1f | %10.1f |\n' "$layout" \
        "$(median <"$work/a.times")" "$(median <"$work/b.times")" "$(median <"$work/ratios")" \
        "$(awk -v k="$a_rss" 'BEGIN{print k/1024}')" "$(awk -v k="$b_rss" 'BEGIN{print k/1024}')"
    rm -f "$file"
done
