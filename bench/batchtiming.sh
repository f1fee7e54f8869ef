# Timing helpers the start-up and listing benchmarks share; sourced, with
# $batch set to the runs that one sample averages.
now() { date +%s%N; }
# Microseconds a run of "$@", over one batch.
sample() {
  local t0 t1
  t0=$(now)
  for _ in $(seq "$batch"); do "$@" >/dev/null; done
  t1=$(now)
  echo $(( (t1 - t0) / batch / 1000 ))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
