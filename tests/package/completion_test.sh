#!/usr/bin/env bash
# The bash completion as bash runs it: options, key names inside the quoted --keys list, and the
# display indices of --display as the real program lists them (on a private Xvfb).
# Usage: completion_test.sh COMPLETION_FILE PROGRAM
set -uo pipefail
completion=$1 program=$2
failed=0
# shellcheck source=/dev/null
source "$completion"

# complete WORD...: the replies for the last word, one per line.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _ostiv
  printf '%s\n' "${COMPREPLY[@]}"
}
expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  if [[ $got != "$want" ]]; then
    echo "FAIL: completing [$*]: want [${want//$'\n'/ }], got [${got//$'\n'/ }]" >&2
    failed=1
  fi
}

expect "--list-displays" "$program" --list
expect "--snapshot
--size" "$program" --s
expect "Right" "$program" --snapshot x.png --keys Ri
expect "Right F5" "$program" --keys "Right F5"
# Inside the opened quote: bash puts the reply after the quote and closes it.
expect "Right Num0
Right Num1
Right Num2
Right Num3
Right Num4
Right Num5
Right Num6
Right Num7
Right Num8
Right Num9" "$program" --keys "\"Right Nu"
expect "Right Q wait:" "$program" --keys "Right Q wa"
expect "1920x1080" "$program" --snapshot x.png --size 19
# No display: no indices, and nothing on the terminal.
expect "" env DISPLAY= WAYLAND_DISPLAY= "$program" --display ""

if command -v xvfb-run >/dev/null; then
  out=$(xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    source "$1"; COMP_WORDS=("$2" --display ""); COMP_CWORD=2; _ostiv; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$completion" "$program" 2>&1)
  [[ $out == "0" ]] || { echo "FAIL: --display on one Xvfb screen completes to [$out], not [0]" >&2; failed=1; }
elif [[ ${CI:-} == true ]]; then
  echo "FAIL: xvfb-run is missing" >&2
  failed=1
fi
exit "$failed"
