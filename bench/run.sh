#!/usr/bin/env bash
# Builds the release tree (scripts/build.sh release: the build users get) and runs every
# benchmark of the project, pinned to one core, with repetitions interleaved at random, then
# prints one table of ratios against the baselines measured in the same run (bench/table.py)
# and writes it to build/release/bench-results/table.md.
#
#   bench/run.sh                     everything (about 10 minutes)
#   BENCH_FILTER=Ima bench/run.sh    only the benchmarks whose names match a regex
#
# The display benchmark sets its own time per repetition.
#
# Settings (environment): BENCH_CPU (core for taskset, default the last one), BENCH_REPS
# (repetitions per benchmark, default 7), BENCH_MIN_TIME (seconds per repetition, default 0.3),
# BENCH_FILTER (regex, default all), BENCH_PROGRAMS (regex over the programs' names, e.g.
# 'audio|video|engine': the encoder's size table runs whatever the filter says, for minutes),
# BENCH_CALLGRIND=0 (skip the instruction counts), BENCH_BUILD=0 (use the tree as it is).
#
# The test content is made here, once, into build/release/bench-data: 65.6 s of speech spoken
# by espeak-ng at 8000 Hz (the signal of the performance anchors), and ffmpeg's testsrc2
# pattern coded by vlm encode at 320 x 240 and 176 x 144 (15 fps, 10 s, B frames, lossless,
# with that speech as sound). Needs espeak-ng, sox, ffmpeg, taskset and, for the counts,
# valgrind.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

CPU=${BENCH_CPU:-$(($(nproc) - 1))}
REPS=${BENCH_REPS:-7}
MIN_TIME=${BENCH_MIN_TIME:-0.3}
FILTER=${BENCH_FILTER:-.}
CALLGRIND=${BENCH_CALLGRIND:-1}
tree=build/release
data=$tree/bench-data
results=$tree/bench-results

if [ "${BENCH_BUILD:-1}" = 1 ]; then
  scripts/build.sh release >/dev/null
fi
mkdir -p "$data" "$results"
# The table reports this run only: what an earlier run left is not passed off as its results.
rm -f "$results"/*.json "$results"/*.txt "$results"/*.stderr
vlm=$tree/tools/vlm/vlm

# ---------------------------------------------------------------- content
if [ ! -s "$data/speech_8k.s16le" ]; then
  echo "== speech: espeak-ng, 8000 Hz"
  espeak-ng -v en -s 165 -f bench/speech.txt -w "$data/speech.wav"
  sox -R "$data/speech.wav" -D -t raw -e signed-integer -b 16 -c 1 -L "$data/speech_8k.s16le" \
    rate -h 8000 gain -n -1
  sox -t raw -r 8000 -e signed-integer -b 16 -c 1 "$data/speech_8k.s16le" "$data/speech_8k.wav"
fi
for size in 320x240 176x144; do
  clip=$data/testsrc2_$size.vlm
  if [ ! -s "$clip" ] || [ "$clip" -ot "$vlm" ]; then
    echo "== testsrc2 at $size"
    ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=15:duration=10" \
      -pix_fmt yuv444p -f yuv4mpegpipe "$data/testsrc2_$size.y4m"
    coding=(--audio-codec ima4 --rate 11025)
    [ "$size" = 176x144 ] && coding=(--audio-codec g726 --rate 8000)
    "$vlm" encode "$data/testsrc2_$size.y4m" --audio "$data/speech_8k.wav" "${coding[@]}" \
      --b-frames 2 --date 2027-01-01 --quiet -o "$clip"
    rm -f "$data/testsrc2_$size.y4m"
  fi
done
export VELMORA_BENCH_SPEECH=$root/$data/speech_8k.s16le
export VELMORA_BENCH_TESTSRC2=$root/$data

# ---------------------------------------------------------------- machine
echo "== machine: $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "   pinned to core $CPU, $REPS repetitions x ${MIN_TIME}s, interleaved at random"

# ---------------------------------------------------------------- benchmarks
jsons=()
benches=(audio/velmora_audio_bench video/velmora_video_bench engine/velmora_engine_bench
         engine/velmora_seek_bench encoder/velmora_encoder_bench)
# The presentation road, when the desktop layer is built; Qt draws offscreen.
[ -x "$tree/bench/display/velmora_display_bench" ] && benches+=(display/velmora_display_bench)
export QT_QPA_PLATFORM=offscreen
for bench in "${benches[@]}"; do
  name=$(basename "$bench")
  [[ $name =~ ${BENCH_PROGRAMS:-.} ]] || continue
  echo "== $name"
  reps=$REPS
  # The encoder's benchmarks take seconds a repetition, and its size table many more.
  [ "$name" = velmora_encoder_bench ] && reps=3
  taskset -c "$CPU" "$tree/bench/$bench" \
    --benchmark_filter="$FILTER" \
    --benchmark_repetitions="$reps" \
    --benchmark_min_time="$MIN_TIME" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$name.json" --benchmark_out_format=json \
    > "$results/$name.txt" 2> "$results/$name.stderr" || {
      cat "$results/$name.stderr" >&2
      exit 1
    }
  # A program none of whose benchmarks match the filter writes no results.
  if [ -s "$results/$name.json" ]; then jsons+=("$results/$name.json"); fi
done

# ---------------------------------------------------------------- instruction counts
: > "$results/callgrind.tsv"
if [ "$CALLGRIND" = 1 ]; then
  echo "== callgrind: instructions of one pass over the speech"
  audio=$tree/bench/audio/velmora_audio_bench
  for workload in $("$audio" --list-counts); do
    out=$(valgrind --tool=callgrind --toggle-collect=velmora_counted_pass \
            --callgrind-out-file=/dev/null "$audio" --count "$workload" 2>&1)
    instructions=$(echo "$out" | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
    samples=$(echo "$out" | sed -n "s/^$workload samples \([0-9]*\)$/\1/p")
    printf '%s\t%s\t%s\n' "$workload" "$instructions" "$samples" >> "$results/callgrind.tsv"
  done
fi

# ---------------------------------------------------------------- table
echo "== results"
python3 bench/table.py --callgrind "$results/callgrind.tsv" --encoder "$results/velmora_encoder_bench.txt" \
  "${jsons[@]}" | tee "$results/table.md"
