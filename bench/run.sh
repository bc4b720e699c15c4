#!/usr/bin/env bash
# Whole-process benchmark: builds kestralo in Release, makes a large input from the corpus
# repeated, and times kestralo converting it against cat copying it (both write a file in
# the same temporary folder). Prints the median of several runs as MB/s (10^6 bytes), the
# time ratio to cat, and the peak resident memory of kestralo for a 1 MB and a large input.
#
#   bench/run.sh [switches...]        e.g. bench/run.sh /L /S
#   BENCH_INPUT=still bench/run.sh /Z
#
# Environment: KESTRALO_BUILD_DIR (default build-release), KESTRALO_CORPUS (default
# ../shared/corpus beside the source tree), BENCH_MB (size of the large input, default 200),
# BENCH_RUNS (default 5), BENCH_CPU (a CPU number: run pinned to it with taskset),
# BENCH_INPUT (corpus, the default, or still: the inputs are then one generated still picture,
# rows of coloured blocks drawn top-down, which /Z rewrites from its final screen; the large
# one is far deeper than the screen's 32767 rows).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(realpath -m "${KESTRALO_BUILD_DIR:-$source_dir/build-release}")
corpus=${KESTRALO_CORPUS:-$source_dir/../shared/corpus}
large_mb=${BENCH_MB:-200}
runs=${BENCH_RUNS:-5}
switches=("$@")
input_kind=${BENCH_INPUT:-corpus}
[[ $input_kind == corpus || $input_kind == still ]] ||
  { echo "BENCH_INPUT is corpus or still, not $input_kind" >&2; exit 1; }

[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (package 'time')" >&2; exit 1; }
[[ $input_kind == still ]] || compgen -G "$corpus/*.ANS" >/dev/null ||
  { echo "no corpus at $corpus" >&2; exit 1; }

cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j2 --target kestralo >/dev/null
kestralo=$build_dir/app/kestralo

pin=()
[[ -n ${BENCH_CPU:-} ]] && pin=(taskset -c "$BENCH_CPU")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The inputs: the corpus files joined, or the still picture's rows, repeated up to the size
# wanted, then cut to it (a still picture at the end of a row).
if [[ $input_kind == corpus ]]; then
  cat "$corpus"/*.ANS >"$work/corpus.bin"
else
  eight=$'\xb0\xb1\xb2\xdb\xdc\xdf\xdd\xde'
  left=$eight$eight$eight$eight$eight                 # 40 characters
  right=$eight$eight$eight$eight$'\xb0\xb1\xb2\xdb\xdc\xdf\xdd'  # 39
  for ((row = 0; row < 10000; row++)); do
    printf '\e[0;%d;%dm%s\e[1;%dm%s\r\n' $((30 + row % 8)) $((40 + row / 8 % 8)) "$left" \
      $((30 + (row + 3) % 8)) "$right"
  done >"$work/corpus.bin"
fi
unit=1  # the still picture's rows are all of one length
[[ $input_kind == still ]] && unit=$(($(stat -c %s "$work/corpus.bin") / 10000))
make_input() {  # NAME BYTES
  local name=$1 bytes=$2
  : >"$work/$name"
  while (($(stat -c %s "$work/$name") < bytes)); do cat "$work/corpus.bin" >>"$work/$name"; done
  truncate -s "$((bytes / unit * unit))" "$work/$name"
}
make_input small.ANS 1000000
make_input large.ANS $((large_mb * 1000000))

# One timed run: prints "microseconds peak-KiB". Standard input is not a terminal, as in a
# batch; standard output goes to a file (cat's copy, kestralo's transcript).
timed() {  # COMMAND...
  local start end
  start=$(date +%s%N)
  "${pin[@]}" /usr/bin/time -v -o "$work/time.txt" "$@" </dev/null >"$work/out.txt"
  end=$(date +%s%N)
  local kib
  kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  echo "$(((end - start) / 1000))" "$kib"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# Prints the median time, the rate and the largest peak memory over the runs.
measure() {  # LABEL INPUT COMMAND...
  local label=$1 input=$2
  shift 2
  local times=() peak=0 t k
  for ((i = 0; i < runs; i++)); do
    rm -f "$work"/*.NEW
    read -r t k < <(cd "$work" && timed "$@")
    times+=("$t")
    ((k > peak)) && peak=$k
  done
  local us
  us=$(printf '%s\n' "${times[@]}" | median)
  local bytes
  bytes=$(stat -c %s "$work/$input")
  awk -v l="$label" -v us="$us" -v b="$bytes" -v k="$peak" \
    'BEGIN {printf "%-24s %9.3f s %9.1f MB/s %8d KiB peak\n", l, us / 1e6, b / us, k}'
  echo "$us" >"$work/last_us"
}

cat "$work/large.ANS" >/dev/null  # into the page cache
echo "kestralo ${switches[*]:-(no switches)} on the $input_kind input, $runs runs each, median; $(nproc) CPUs online${BENCH_CPU:+, pinned to CPU $BENCH_CPU}"
measure "cat, 1 MB" small.ANS cat small.ANS
measure "kestralo, 1 MB" small.ANS "$kestralo" small.ANS "${switches[@]}"
measure "cat, $large_mb MB" large.ANS cat large.ANS
cat_us=$(cat "$work/last_us")
measure "kestralo, $large_mb MB" large.ANS "$kestralo" large.ANS "${switches[@]}"
tool_us=$(cat "$work/last_us")
awk -v m="$large_mb" -v t="$tool_us" -v c="$cat_us" \
  'BEGIN {printf "kestralo / cat on %d MB: %.1f times the time\n", m, t / c}'
