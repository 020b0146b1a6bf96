#!/usr/bin/env bash
# Builds the program with one hand-made path swapped for the library call it
# stands in for, and prints the path of that build. The swap is a patch,
# bench/variants/NAME.patch, applied to a copy of this tree's sources: it
# shows exactly what the hand-made path replaces, and fails loudly when the
# sources have moved on from it.
#
# usage: bench/variant.sh NAME     e.g. bench/variant.sh to_chars
#   then bench/paired.sh build/release/quavlet "$(bench/variant.sh to_chars)"
set -euo pipefail
cd "$(dirname "$0")/.."
if (($# != 1)) || [ ! -f "bench/variants/$1.patch" ]; then
    echo "usage: bench/variant.sh NAME, one of:" \
        "$(cd bench/variants && ls ./*.patch | sed 's|^\./||; s|\.patch$||' | tr '\n' ' ')" >&2
    exit 64
fi
name=$1
tree=build/variants/$name
rm -rf "$tree"
mkdir -p "$tree"
# What configuring and building the program reads.
cp -r CMakeLists.txt LICENSE packaging docs src "$tree"
mkdir "$tree/bench"
cp -r bench/baselines "$tree/bench"
patch --quiet --batch -p1 -d "$tree" <"bench/variants/$name.patch"
# The release configuration's flags, the program alone.
cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUAVLET_TESTS=OFF \
    >/dev/null
cmake --build "$tree/build" --target quavlet >/dev/null
echo "$tree/build/quavlet"
