#!/usr/bin/env bash
# Builds the program and minimizes a bundled example in build/example-run/<name>.
# Usage: tools/run-example.sh [example]   (default: small-molecule)
set -euo pipefail
cd "$(dirname "$0")/.."
example="${1:-small-molecule}"
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j2 --target kelbrix
run_dir="build/example-run/${example}"
rm -rf "$run_dir" && mkdir -p "$run_dir"
cp examples/"${example}"/* "$run_dir"/
cd "$run_dir"
script=$(ls in.* | head -n 1)
# The program asks for the script name, and for Enter when the minimization stops.
printf '%s\n\n' "$script" | ../../kelbrix
echo "outputs in $run_dir:"
ls
