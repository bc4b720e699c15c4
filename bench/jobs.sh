#!/usr/bin/env bash
# Parallel jobs benchmark: builds kestralo in Release, makes a pack of at least 1000 files in a
# temporary folder (copies of the shared corpora under distinct names) and times kestralo
# converting the whole pack with one job and with one job per processor, in the same run of
# this script, the runs with one job and with many taking turns. Prints the median time of
# each, the speed-up (the median of each pair of runs' own), the goal it is held to (0.6 times
# the jobs for 4 jobs or more, never slower for 2 or 3) and the peak resident memory of each;
# checks that both give the same lines and outputs. Exits with 1 when the goal is missed.
#
#   bench/jobs.sh [switches...]        the default is /Z; e.g. bench/jobs.sh /L /S
#
# Environment: KESTRALO_BUILD_DIR (default build-release), KESTRALO_CORPORA (folders, blank
# separated; default ../shared/corpus and ../shared/corpus-today beside the source tree),
# BENCH_FILES (the least number of files in the pack, default 1000), BENCH_RUNS (default 3),
# BENCH_JOBS (the jobs of the parallel run, default the processors this script may use).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "${KESTRALO_BUILD_DIR:-$source_dir/build-release}")
read -r -a corpora <<<"${KESTRALO_CORPORA:-$source_dir/../shared/corpus $source_dir/../shared/corpus-today}"
least_files=${BENCH_FILES:-1000}
runs=${BENCH_RUNS:-3}
processors=$(nproc)
jobs=${BENCH_JOBS:-$processors}
switches=("$@")
((${#switches[@]} > 0)) || switches=(/Z)

[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (package 'time')" >&2; exit 1; }
sources=()
for corpus in "${corpora[@]}"; do
  [[ -d $corpus ]] || { echo "no corpus at $corpus" >&2; exit 1; }
  while IFS= read -r -d '' file; do sources+=("$file"); done \
    < <(find "$corpus" -maxdepth 1 -type f -iname '*.ans' -print0 | sort -z)
done
((${#sources[@]} > 0)) || { echo "no .ANS files in ${corpora[*]}" >&2; exit 1; }

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j2 --target kestralo >/dev/null
kestralo=$build_dir/app/kestralo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The pack: the corpora copied round after round, each copy under a name of its own.
mkdir "$work/pack"
count=0 round=0
while ((count < least_files)); do
  for file in "${sources[@]}"; do
    cp "$file" "$work/pack/$(printf '%04d' "$round")-$(basename "$file")"
    count=$((count + 1))
  done
  round=$((round + 1))
done
bytes=$(du -sb "$work/pack" | cut -f1)
cat "$work/pack"/* >/dev/null  # into the page cache

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Converts the pack into out-JOBS with that many jobs, BENCH_RUNS times; prints the median
# time in microseconds and the largest peak memory in KiB.
# Converts the pack into out-JOBS with that many jobs once; prints the time in microseconds and
# the peak memory in KiB.
measure() {  # JOBS
  local jobs=$1 start end
  rm -rf "$work/out-$jobs" && mkdir "$work/out-$jobs"
  start=$(date +%s%N)
  (cd "$work" && /usr/bin/time -v -o "time-$jobs.txt" "$kestralo" -r -d "out-$jobs" \
    -j "$jobs" pack "${switches[@]}" </dev/null >"lines-$jobs.txt")
  end=$(date +%s%N)
  echo "$(((end - start) / 1000)) $(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time-$jobs.txt")"
}

echo "kestralo ${switches[*]} on $count files ($((bytes / 1000000)) MB), $runs runs each, median; $processors processors, load $(cut -d' ' -f1 /proc/loadavg)"
# The runs with one job and with many take turns, so that a machine whose speed drifts (a
# shared one) slows both alike; the speed-up is the median of each pair's.
one_times=() many_times=() ratios=() one_kib=0 many_kib=0
for ((i = 0; i < runs; i++)); do
  read -r one_us kib < <(measure 1)
  ((kib > one_kib)) && one_kib=$kib
  read -r many_us kib < <(measure "$jobs")
  ((kib > many_kib)) && many_kib=$kib
  one_times+=("$one_us") many_times+=("$many_us")
  ratios+=("$(awk -v o="$one_us" -v m="$many_us" 'BEGIN {printf "%.4f", o / m}')")
done
one_us=$(printf '%s\n' "${one_times[@]}" | median)
many_us=$(printf '%s\n' "${many_times[@]}" | median)
speedup=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')

# The lines name the outputs of their own run's folder; apart from that they are the same.
sed "s/out-$jobs\//out-1\//" "$work/lines-$jobs.txt" | cmp -s - "$work/lines-1.txt" ||
  { echo "the lines of -j $jobs differ from those of -j 1" >&2; exit 1; }
diff -r -q "$work/out-1" "$work/out-$jobs" >/dev/null ||
  { echo "the outputs of -j $jobs differ from those of -j 1" >&2; exit 1; }

awk -v o="$one_us" -v m="$many_us" -v s="$speedup" -v j="$jobs" -v ok="$one_kib" -v mk="$many_kib" '
  BEGIN {
    speedup = s
    goal = j >= 4 ? 0.6 * j : 1
    printf "-j 1   %9.3f s %8d KiB peak\n", o / 1e6, ok
    printf "-j %-3d %9.3f s %8d KiB peak\n", j, m / 1e6, mk
    met = speedup >= goal
    printf "speed-up %.1f, goal %.1f: %s\n", speedup, goal, (met ? "met" : "MISSED")
    exit (met ? 0 : 1)
  }'
