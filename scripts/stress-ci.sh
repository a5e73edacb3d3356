#!/usr/bin/env bash
# The whole CI on a busy machine: runs `.ci/run` from a fresh clone of the committed HEAD, in a
# private folder (mode 0700, as root's home is), with a CPU hog of one busy thread per core beside
# it (stress-ng), several times in a row; each run's status and wall time, and the log's tail when
# it failed. No test may depend on the machine being quiet.
# Usage: scripts/stress-ci.sh [--runs N] [--pin CPUS] [--pristine] [--fresh-debian PATH]
#   --runs N      how many runs in a row (default 3); the script fails if any run fails
#   --pin CPUS    the CI and the hog on these CPUs only, as taskset takes them (e.g. 0,1: a
#                 two-core machine); the hog has one thread per CPU of the set
#   --pristine    each run in a pristine Debian 12 root (scripts/fresh-root.sh, which clones the
#                 committed HEAD), so the run installs everything itself; needs root
#   --fresh-debian  another script that runs a command in such a root, with the same arguments
# Needs stress-ng (bash scripts/setup.sh --test). The logs stay in a folder the script names.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
repo=$PWD

runs=3
pin=
pristine=false
fresh=$repo/scripts/fresh-root.sh
while (($# > 0)); do
  case "$1" in
    --runs) runs=${2:?--runs needs a number}; shift 2 ;;
    --pin) pin=${2:?--pin needs a CPU list}; shift 2 ;;
    --pristine) pristine=true; shift ;;
    --fresh-debian) fresh=${2:?--fresh-debian needs a path}; shift 2 ;;
    *)
      echo "stress-ci: unknown option $1 (usage: scripts/stress-ci.sh [--runs N] [--pin CPUS]" \
        "[--pristine] [--fresh-debian PATH])" >&2
      exit 2
      ;;
  esac
done
command -v stress-ng >/dev/null || {
  echo "stress-ci: stress-ng is missing; install it with bash scripts/setup.sh --test" >&2
  exit 2
}
if $pristine && [[ ! -f $fresh ]]; then
  echo "stress-ci: no $fresh (give --fresh-debian PATH)" >&2
  exit 2
fi

# Everything this script starts runs under `pinned`: on the CPU set, or anywhere.
pinned=()
cpus=$(nproc)
if [[ -n $pin ]]; then
  pinned=(taskset -c "$pin")
  cpus=$("${pinned[@]}" nproc)
fi

logs=$(mktemp -d /tmp/stress-ci.XXXXXX)
hog=
stop_hog() {
  if [[ -n $hog ]]; then
    kill "$hog" 2>/dev/null
    wait "$hog" 2>/dev/null
    hog=
  fi
}
trap stop_hog EXIT

echo "stress-ci: $runs run(s) of .ci/run beside stress-ng --cpu $cpus${pin:+ on CPUs $pin}; logs in $logs"
failed=0
for ((i = 1; i <= runs; ++i)); do
  log=$logs/run-$i.log
  "${pinned[@]}" stress-ng --cpu "$cpus" --timeout 0 --quiet &
  hog=$!
  SECONDS=0
  status=0
  if $pristine; then
    "${pinned[@]}" bash "$fresh" "$repo" -- bash .ci/run >"$log" 2>&1 || status=$?
  else
    # A private folder: a test that runs a program as another user must not need to read it.
    clone=$(mktemp -d /tmp/stress-ci-clone.XXXXXX)
    chmod 0700 "$clone"
    git clone -q "$repo" "$clone/project"
    (cd "$clone/project" && CI=true "${pinned[@]}" bash .ci/run) >"$log" 2>&1 || status=$?
    rm -rf "$clone"
  fi
  seconds=$SECONDS
  stop_hog
  echo "stress-ci: run $i: status $status, ${seconds} s; $(grep -E 'tests passed|tests failed' "$log" | tr '\n' ' ')"
  if ((status != 0)); then
    failed=$((failed + 1))
    grep -E '^\s*[0-9]+ - .*\((Failed|Timeout|SEGFAULT|Subprocess)' "$log" | sed 's/^/stress-ci:   /'
    tail -n 20 "$log" | sed 's/^/stress-ci:   | /'
  fi
done
echo "stress-ci: $((runs - failed)) of $runs run(s) passed"
((failed == 0))
