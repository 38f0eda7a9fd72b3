#!/bin/sh
# interrupted_run_test.sh "MPIEXEC" NP KELBRIX EXAMPLE_DIR WORK
# A run shared among NP processes, asked to stop mid-way by SIGUSR1 at
# mpirun, which passes it on to every process (it answers SIGINT and SIGTERM
# by ending the job): every process stops at the same point and ends (mpirun
# returns), the stop is acknowledged and reported once, and the log and the
# minimized data file are written as an interrupted plain run writes them.
set -u
mpiexec=$1 np=$2 kelbrix=$3 example=$4 work=$5
rm -rf "$work" && mkdir -p "$work" && cp "$example"/* "$work"/ && cd "$work" || exit 1
sed -i 's/^minimize.*/minimize 1.0e-12 1.0e-12 100000 100000000/' in.water
$mpiexec -np "$np" "$kelbrix" in.water > out.txt 2> err.txt < /dev/null &
run=$!
tries=0
until grep -qE '^ +3 +-' iterate_TRUST.dat 2> /dev/null; do
  tries=$((tries + 1))
  if [ "$tries" -gt 3000 ] || ! kill -0 "$run" 2> /dev/null; then
    echo "the run did not reach iteration 3"; cat err.txt; exit 1
  fi
  sleep 0.1
done
kill -USR1 "$run"
wait "$run"
status=$?
problems=""
[ "$status" -ne 0 ] || problems="$problems status 0 after an interruption;"
[ "$(grep -c '^kelbrix: stop requested' err.txt)" -eq 1 ] || problems="$problems the stop is not acknowledged once;"
[ "$(grep -c '^kelbrix: interrupted by SIG' err.txt)" -eq 1 ] || problems="$problems the interruption is not reported once;"
grep -q 'STOP: RUN INTERRUPTED, LAST ACCEPTED ITERATE KEPT' iterate_TRUST.dat || problems="$problems the log has no interrupted stop;"
grep -q 'Atoms' minimized_in.water || problems="$problems no minimized data file;"
if [ -n "$problems" ]; then
  echo "$problems"; echo "--- stderr:"; cat err.txt; exit 1
fi
echo "interrupted with status $status"
