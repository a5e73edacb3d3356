#!/usr/bin/env bash
# Builds the bench preset (Release, as users run the programs), runs every Google Benchmark in
# build/bench/bench, interleaved so that each figure and its yardstick see the same load, and the
# whole-process figures on private Xvfb servers, and prints one table of every figure beside its
# yardstick. Needs no display. Usage: scripts/bench.sh [--quick]   (--quick: short runs, to try it)
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
case "${1:-}" in
  "") ;;
  --quick) quick=1 ;;
  *) echo "usage: scripts/bench.sh [--quick]" >&2; exit 2 ;;
esac

bash scripts/setup.sh --test
jobs="$(nproc)"
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$jobs" >/dev/null

build=build/bench
results="$build/bench/results"
rm -rf "$results"
mkdir -p "$results"

if ((quick)); then
  repetitions=1
  probe_args=(--repeat 2 --idle-ms 2000 --pacing-ms 2000)
  benchmark_args=(--benchmark_min_time=0.05)
else
  repetitions=7
  probe_args=(--repeat 7)
  benchmark_args=()
fi

# Every executable here that carries Google Benchmark; the yardstick and the probe do not.
benchmark_json=()
for exe in "$build"/bench/*; do
  [[ -f "$exe" && -x "$exe" ]] || continue
  grep -qa '_ZN9benchmark' "$exe" || continue
  name="$(basename "$exe")"
  echo "bench: $name" >&2
  # In-process and headless: no display, so nothing can open a window by accident.
  env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --benchmark_format=json \
    --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_enable_random_interleaving=true \
    "${benchmark_args[@]}" >"$results/$name.json" || {
    echo "bench: $name failed; its figures are left out" >&2
    continue
  }
  benchmark_json+=("$results/$name.json")
done

echo "bench: whole-process figures on Xvfb" >&2
env -u DISPLAY -u WAYLAND_DISPLAY "$build/bench/process_probe" \
  --yardstick "$build/bench/yardstick_sdl" --full "$build/ostiv23" --compact "$build/ostiv" \
  "${probe_args[@]}" >"$results/process.json" ||
  echo "bench: process_probe ended early; the table shows what it measured" >&2

echo "bench: the web build in headless Chromium" >&2
web_args=()
# Fifteen loads of each page: on a shared machine a browser's start moves by 10 ms and more from
# load to load, and the medians of seven put the ratio up to 0.15 off that of many loads.
if JOBS="$jobs" bash scripts/build-web.sh >"$results/build-web.log" 2>&1 &&
  node bench/web_bench.js --repeat "$((quick ? 2 : 15))" >"$results/web.json"; then
  web_args=(--web-json "$results/web.json")
else
  echo "bench: the web figures failed; see $results/build-web.log" >&2
fi

python3 bench/bench_table.py --cores "$jobs" --probe-json "$results/process.json" \
  --benchmark-json "${benchmark_json[@]}" "${web_args[@]}" | tee "$results/table.md"

# --control: keys to the shown answer in frames, the state round trip, idle CPU with the channel.
echo "bench: --control on Xvfb" >&2
for program in ostiv23 ostiv; do
  env -u DISPLAY -u WAYLAND_DISPLAY python3 bench/control_bench.py "$build/$program" ||
    echo "bench: control_bench.py failed for $program" >&2
done | tee "$results/control.txt"

# The ramp's pace after the refresh rate changes under it (Xorg's dummy driver, 60 -> 85 -> 60 Hz),
# beside fresh starts at those rates; needs root for Xorg and says so where it cannot run.
echo "bench: refresh rate changes on Xorg's dummy driver" >&2
for program in ostiv23 ostiv; do
  env -u DISPLAY -u WAYLAND_DISPLAY python3 bench/refresh_change_bench.py "$build/$program" \
    "$((quick ? 2 : 5))" || echo "bench: refresh_change_bench.py failed for $program" >&2
done | tee "$results/refresh_change.txt"

# The same on sway 1.7 headless: the output switched 60 -> 30 -> 60 Hz by swaymsg.
echo "bench: refresh rate changes on sway headless" >&2
if [[ -x "$build/bench/sway_refresh" ]]; then
  "$build/bench/sway_refresh" "$((quick ? 2 : 5))" | tee -a "$results/refresh_change.txt" ||
    echo "bench: sway_refresh failed" >&2
else
  echo "bench: sway_refresh is not built here (no Wayland test support)" >&2
fi
