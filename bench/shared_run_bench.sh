#!/usr/bin/env bash
# Usage: bench/shared_run_bench.sh BUILD MOLECULES [STEPS] [PROCESSES...]
#
# The generated water-like liquid of 3 x MOLECULES atoms, STEPS steps (20),
# minimized by BUILD/kelbrix on one process and under mpirun on each count
# of PROCESSES (2), one thread each, side by side in one run: wall time and
# peak memory of every process, and whether the logs agree; with
# BUILD/bench/libkelbrix_mpi_time.so (the bench build's kelbrix_mpi_time),
# each process's time and bytes in MPI's collectives too.  Runs as root
# need OMPI_ALLOW_RUN_AS_ROOT=1 and OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1.
set -euo pipefail
build=$(realpath "$1") molecules=$2 steps=${3:-20}
shift $(($# < 3 ? $# : 3))
counts=("${@:-2}")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
here=$(dirname "$(realpath "$0")")
python3 -c "import sys; sys.path.insert(0, '$here/../examples'); import generate; generate.water($molecules, '$root/deck')"
sed -i "s/^minimize.*/minimize 1.0e-8 1.0e-4 $steps 1000000/" "$root/deck/in.water"

run() {  # folder, then the command that starts kelbrix
  local dir=$root/$1
  shift
  cp -r "$root/deck" "$dir"
  (cd "$dir" && OMP_NUM_THREADS=1 "$@" > out.txt 2> err.txt)
}
peak() { grep -h 'Maximum resident' "$@" | awk '{printf "%s%.0f", sep, $6 / 1024; sep="/"} END {print " MB"}'; }
wall() { grep -h 'Elapsed' "$1" | awk '{print $8}'; }

run one /usr/bin/time -v -o time.txt "$build/kelbrix" in.water
echo "1 process: wall $(wall "$root/one/time.txt"), peak $(peak "$root/one/time.txt")"
for p in "${counts[@]}"; do
  preload=
  [ -f "$build/bench/libkelbrix_mpi_time.so" ] && preload="LD_PRELOAD=$build/bench/libkelbrix_mpi_time.so"
  cat > "$root/deck/rank.sh" <<SCRIPT
#!/bin/sh
exec /usr/bin/time -v -o time.\$OMPI_COMM_WORLD_RANK.txt env $preload "$build/kelbrix" in.water
SCRIPT
  chmod +x "$root/deck/rank.sh"
  run "p$p" /usr/bin/time -v -o time.txt mpirun --oversubscribe --bind-to none -np "$p" ./rank.sh
  same=differ
  cmp -s "$root/one/iterate_TRUST.dat" "$root/p$p/iterate_TRUST.dat" && same=identical
  echo "$p processes: wall $(wall "$root/p$p/time.txt"), peak per process $(peak "$root"/p"$p"/time.[0-9]*.txt), log $same"
  grep -h '^communication:' "$root/p$p/err.txt" | sort -t' ' -k3n | sed 's/^/  /' || true
done
