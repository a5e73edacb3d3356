#!/usr/bin/env bash
# Soak: ostiv23 on its own Xvfb with dimming running and the grid drawn and cleared every few
# seconds. Resident memory must stay within 2 MiB of its level after warm-up, and the program's
# open files and X resources must not grow.
# Usage: soak.sh <ostiv23> [seconds]
set -euo pipefail
program="$1"
seconds="${2:-120}"
for tool in Xvfb:xvfb xdotool:xdotool xrestop:xrestop; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    why="${tool%%:*} (Debian package ${tool#*:}) is missing; install with bash scripts/setup.sh --test"
    if [[ "${CI:-}" == true || "${CI:-}" == 1 ]]; then echo "soak: not run: $why" >&2; exit 1; fi
    echo "soak: skipped: $why"; exit 77
  fi
done

work="$(mktemp -d)"
cleanup() {
  [[ -n "${app:-}" ]] && kill "$app" 2>/dev/null || true
  [[ -n "${server:-}" ]] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec {displayfd}>"$work/display"
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

"$program" 2>"$work/err" &
app=$!
for _ in $(seq 100); do xdotool search --name "OSTIV POSITION" >/dev/null 2>&1 && break; sleep 0.1; done

rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$app/status"; }
fds() { ls "/proc/$app/fd" | wc -l; }
# The client's X resources, one "name count" per line, from xrestop's batch output.
x_resources() {
  xrestop -b -m 1 2>/dev/null | awk -v pid="$app" '
    /PID:/ { s = $0; sub(/.*PID: */, "", s); sub(/[ )].*/, "", s); keep = (s == pid); next }
    keep && /:/ {
      line = $0; gsub(/^[ \t]+/, "", line); split(line, kv, /[ \t]*:[ \t]*/)
      if (kv[1] !~ /bytes|res_/) print kv[1] " " kv[2] }'
}

xdotool key a  # dimming on: the background changes every frame from now on
grid() { xdotool key p; }

# Warm-up: the first grid, the first dimming cycle, caches filled.
for _ in 1 2 3 4; do grid; sleep 2.5; done
rss0="$(rss_kib)"; fds0="$(fds)"; x0="$(x_resources)"
end=$((SECONDS + seconds))
peak="$rss0"
while ((SECONDS < end)); do
  grid
  sleep 3
  kill -0 "$app" 2>/dev/null || { echo "soak: $program ended during the soak:"; cat "$work/err"; exit 1; }
  r="$(rss_kib)"; ((r > peak)) && peak="$r"
done
rss1="$(rss_kib)"; fds1="$(fds)"; x1="$(x_resources)"

xdotool key Escape
status=0
wait "$app" || status=$?
app=""
echo "soak: ${seconds}s: resident ${rss0} KiB after warm-up, ${rss1} KiB at the end, peak ${peak} KiB;" \
     "open files ${fds0} -> ${fds1}; exit status ${status}"
echo "soak: X resources after warm-up / at the end:"; paste <(echo "$x0") <(echo "$x1")
fail=0
((peak - rss0 <= 2048)) || { echo "soak: resident memory grew by $((peak - rss0)) KiB"; fail=1; }
((fds1 <= fds0)) || { echo "soak: open files grew from $fds0 to $fds1"; fail=1; }
[[ "$x1" == "$x0" ]] || { echo "soak: X resources changed"; fail=1; }
[[ -n "$x0" ]] || { echo "soak: xrestop reported nothing for the program"; fail=1; }
((status == 0)) || { echo "soak: exit status $status"; cat "$work/err"; fail=1; }
exit "$fail"
