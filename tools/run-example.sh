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
# Named on the command line, the script runs without questions and without waiting.
../../kelbrix "$script"
echo "outputs in $run_dir:"
ls
