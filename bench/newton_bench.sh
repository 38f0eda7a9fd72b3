#!/usr/bin/env bash
# newton_bench.sh [BUILD_DIR]
# Runs newton_bench (bench/newton_bench.cpp, built in BUILD_DIR, default build/) on the three
# bundled examples and on the Lennard-Jones cluster of 38 atoms, the decane
# chain and the C24H26 polyene of examples/generate.py, in a temporary
# directory, and prints its table.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root="$here/.."
build=$(realpath "${1:-$root/build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for example in small-molecule lj-cluster water; do
  mkdir -p "$work/$example" && cp "$root/examples/$example"/* "$work/$example/"
done
python3 "$root/examples/generate.py" newton "$work"
"$build/bench/newton_bench" \
  "$work/small-molecule" in.propene "$work/lj-cluster" in.lj13 "$work/water" in.water \
  "$work/lj38" in.lj38 "$work/alkane" in.decane "$work/polyene" in.polyene
