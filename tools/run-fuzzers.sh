#!/usr/bin/env bash
# run-fuzzers.sh [SECONDS]
# Builds the fuzz targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (in build-fuzz/) and runs the target of each
# reader for SECONDS (60 by default), starting from the seed corpus of
# fuzz/corpus/.  The corpus grown by the run stays in build-fuzz/corpus/ for
# the next run; an input that crashes, hangs or gives a report without a cause
# is kept in build-fuzz/findings/ and makes the script fail.  A unit counts as
# hanging after 60 s: far beyond any real input, so that a loaded machine does
# not report false hangs.  KELBRIX_FUZZ_SEED fixes the fuzzer's random seed, so
# that a run (CI's, for one) follows the same sequence of inputs each time.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
CXX=${KELBRIX_FUZZ_CXX:-clang++-14} cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELBRIX_FUZZ=ON -DKELBRIX_BUILD_TESTS=OFF -DKELBRIX_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j2 --target script_reader_fuzzer data_file_reader_fuzzer
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
for reader in script data_file; do
  corpus=build-fuzz/corpus/$reader
  findings=build-fuzz/findings/$reader
  mkdir -p "$corpus" "$findings"
  echo "== ${reader}_reader_fuzzer for ${seconds} s"
  "build-fuzz/fuzz/${reader}_reader_fuzzer" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
    ${KELBRIX_FUZZ_SEED:+-seed="$KELBRIX_FUZZ_SEED"} -dict="fuzz/$reader.dict" -artifact_prefix="$findings/" -print_final_stats=1 \
    "$corpus" "fuzz/corpus/$reader" </dev/null
done
