#!/usr/bin/env bash
# Maintainer check before a release: runs both Quick start commands of the README in a fresh clone
# on a pristine Debian 12 root and reports each command's status and wall time.
# Usage: scripts/check-fresh.sh [--fresh-debian PATH] [run] [test] [build] [deb] [web] [deb-web]
#   run    bash scripts/run.sh twice on a private Xvfb shared into the root: the first run must
#          show ostiv23's first screen and end with status 0 on Esc; the second must install and
#          rebuild nothing
#   test   CI=true bash .ci/run: must pass with no test skipped
#   build  bash scripts/setup.sh --package, then the README's package commands: the .deb and the
#          Windows zip must be made
#   deb    bash scripts/setup.sh, then the package commands for the .deb alone: it must be made
#   web    bash scripts/setup.sh --web, then bash scripts/build-web.sh: the site must be made
#   deb-web  deb, then web, in one root: each step still finds only what the steps before it
#          installed, and --web installs everything setup.sh does, so it checks as much as the two
#          apart, with one root's packages fewer to install
#   (none: all four, then scripts/check-fresh-package.sh when it exists)
# --fresh-debian: another script that runs a command in a pristine root, with the same arguments
# (default scripts/fresh-root.sh). Needs root and debootstrap, and for run Xvfb, xdotool and
# xwininfo here (bash scripts/setup.sh --test).
# The clone is of the committed HEAD; uncommitted changes are not checked.
set -uo pipefail
cd "$(dirname "$0")/.."

# Inside the pristine root: "COUNT KIB" of the packages installed.
installed() { dpkg-query -W -f='${Installed-Size}\n' | awk '{n++; s+=$1} END {print n, s}'; }

# Inside the pristine root: the test command, with its time and what it installed.
if [[ ${1:-} == --inside-test ]]; then
  read -r count0 kib0 < <(installed)
  SECONDS=0
  status=0
  CI=true bash .ci/run || status=$?
  seconds=$SECONDS
  read -r count1 kib1 < <(installed)
  echo "check-fresh: status $status, ${seconds} s, $((count1 - count0)) packages" \
    "($(((kib1 - kib0) / 1024)) MiB) installed"
  exit "$status"
fi

# Inside the pristine root: the run command twice, with what each installed and rebuilt.
if [[ ${1:-} == --inside-run ]]; then
  stamps() { stat -c '%n %Y' /var/lib/dpkg/status build/run/CMakeCache.txt build/run/ostiv23 2>/dev/null; }
  for i in 1 2; do
    read -r count0 kib0 < <(installed)
    stamps0="$(stamps)"
    SECONDS=0
    status=0
    bash scripts/run.sh > >(sed "s/^/run $i: /") 2>&1 || status=$?
    seconds=$SECONDS
    read -r count1 kib1 < <(installed)
    changed="$(comm -13 <(sort <<<"$stamps0") <(stamps | sort) | cut -d' ' -f1 | tr '\n' ' ')"
    echo "check-fresh: run $i: status $status, ${seconds} s, $((count1 - count0)) packages" \
      "($(((kib1 - kib0) / 1024)) MiB) installed; changed: ${changed:-nothing}"
  done
  exit 0
fi

# Inside the pristine root: install options of setup.sh (a comma list; --none: no option), each
# followed by the build commands the README gives for it, in order, with what they installed; the
# files named after -- must then exist.
if [[ ${1:-} == --inside-build ]]; then
  make_deb() {
    cmake --preset package && cmake --build --preset package -j"$(nproc)" && cpack --preset deb
  }
  IFS=, read -r -a options <<<"$2"
  shift 2
  read -r count0 kib0 < <(installed)
  SECONDS=0
  status=0
  for option in "${options[@]}"; do
    if [[ $option == --none ]]; then
      bash scripts/setup.sh || status=$?
    else
      bash scripts/setup.sh "$option" || status=$?
    fi
    ((status == 0)) || break
    case "$option" in
      --none) make_deb >>build.log 2>&1 || { tail -n 30 build.log; status=1; } ;;
      --package)
        { make_deb && cmake --preset windows && cmake --build --preset windows -j"$(nproc)" &&
          cpack --preset windows; } >>build.log 2>&1 || { tail -n 30 build.log; status=1; }
        ;;
      --web) bash scripts/build-web.sh >>build.log 2>&1 || { tail -n 30 build.log; status=1; } ;;
    esac
    ((status == 0)) || break
  done
  for made in "$@"; do
    [[ $made == -- ]] && continue
    [[ -f $made ]] || { echo "check-fresh: $made was not made"; status=1; }
  done
  read -r count1 kib1 < <(installed)
  echo "check-fresh: status $status, ${SECONDS} s, $((count1 - count0)) packages" \
    "($(((kib1 - kib0) / 1024)) MiB) installed"
  exit "$status"
fi

fresh_debian=scripts/fresh-root.sh
checks=()
while (($# > 0)); do
  case "$1" in
    --fresh-debian) fresh_debian="${2:?--fresh-debian needs a path}"; shift 2 ;;
    run | test | build | deb | web | deb-web) checks+=("${1/-/_}"); shift ;;
    *) echo "check-fresh: unknown argument $1 (usage: scripts/check-fresh.sh [--fresh-debian PATH] [run] [test] [build] [deb] [web] [deb-web])" >&2; exit 2 ;;
  esac
done
((${#checks[@]} > 0)) || checks=(run test build web package)
[[ -f $fresh_debian ]] || { echo "check-fresh: $fresh_debian not found; give it with --fresh-debian PATH" >&2; exit 2; }
[[ $(id -u) == 0 ]] || { echo "check-fresh: needs root (a pristine root is a chroot)" >&2; exit 2; }
if [[ -n "$(git status --porcelain --untracked-files=no)" ]]; then
  echo "check-fresh: uncommitted changes are not part of the check; it clones HEAD $(git log -1 --format=%h)" >&2
fi

work="$(mktemp -d /tmp/check-fresh-XXXXXX)"
results=()
failed=0
report() { results+=("$1"); echo "check-fresh: $1"; }
fail() { report "FAILED: $1"; failed=1; }

check_run() {
  local tool
  for tool in Xvfb:xvfb xdotool:xdotool xwininfo:x11-utils; do
    if ! command -v "${tool%%:*}" >/dev/null; then
      fail "run command not checked: ${tool%%:*} (Debian package ${tool#*:}) is missing; install with bash scripts/setup.sh --test"
      return
    fi
  done
  local width=1024 height=768 server display
  exec {displayfd}>"$work/display"
  Xvfb -displayfd "$displayfd" -screen 0 "${width}x${height}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  server=$!
  exec {displayfd}>&-
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  display=":$(head -n1 "$work/display")"
  [[ $display != : ]] || { fail "Xvfb did not start: $(cat "$work/xvfb.log")"; kill "$server"; return; }

  bash "$fresh_debian" --display "$display" "$PWD" -- bash scripts/check-fresh.sh --inside-run \
    >"$work/run.log" 2>&1 &
  local fresh=$! i window deadline geometry
  for i in 1 2; do
    # The first run installs and builds; the second should start the program at once.
    deadline=$((SECONDS + (i == 1 ? 1800 : 120)))
    window=""
    while ((SECONDS < deadline)) && kill -0 "$fresh" 2>/dev/null; do
      window="$(DISPLAY=$display xdotool search --onlyvisible --name "OSTIV POSITION" 2>/dev/null | head -n1)"
      [[ -n $window ]] && break
      sleep 1
    done
    if [[ -z $window ]]; then
      fail "run $i: no ostiv23 window on $display (log: $work/run.log)"
      break
    fi
    sleep 1  # the first frame
    geometry="$(DISPLAY=$display xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
      /^ *Width/ {w=$NF} /^ *Height/ {h=$NF} END {print x "," y " " w "x" h}')"
    if [[ $geometry != "0,0 ${width}x${height}" ]]; then
      fail "run $i: the ostiv23 window is $geometry, not the whole ${width}x${height} screen"
    fi
    # The start screen, where ImageMagick can read it: the red crosshair on column 0 and row 0,
    # black in the middle.
    if command -v import >/dev/null; then
      local probe seen=""
      for probe in 0+100 500+0 512+384; do
        seen+="$(import -display "$display" -window root -crop "1x1+$probe" -depth 8 txt:- 2>/dev/null |
          grep -o '#[0-9A-F]\{6\}' | head -n1) "
      done
      [[ $seen == "#FF0000 #FF0000 #000000 " ]] ||
        fail "run $i: not ostiv23's start screen: pixels (0,100) (500,0) (512,384) are $seen"
    fi
    DISPLAY=$display xdotool windowfocus "$window" key Escape
    for _ in $(seq 200); do
      DISPLAY=$display xwininfo -id "$window" >/dev/null 2>&1 || break
      sleep 0.1
    done
  done
  wait "$fresh"
  local status=$?
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  grep "^run 1: setup: installing" "$work/run.log" | sed 's/^run 1: //'
  local line
  for i in 1 2; do
    line="$(grep "^check-fresh: run $i:" "$work/run.log" | sed 's/^check-fresh: //')"
    [[ -n $line ]] || { fail "run $i did not finish (status $status; log: $work/run.log)"; continue; }
    report "run command, $line"
    [[ $line == *"status 0,"* ]] || fail "run $i did not end with status 0"
  done
  line="$(grep "^check-fresh: run 2:" "$work/run.log")"
  if [[ -n $line && $line != *" 0 packages "*"changed: nothing" ]]; then
    fail "run 2 installed or rebuilt something"
  fi
}

check_test() {
  bash "$fresh_debian" "$PWD" -- bash scripts/check-fresh.sh --inside-test >"$work/test.log" 2>&1
  local status=$? line counts
  line="$(grep "^check-fresh: status" "$work/test.log" | sed 's/^check-fresh: //')"
  counts="$(grep -E "tests passed, [0-9]+ tests failed" "$work/test.log" | tr '\n' ';')"
  report "test command, ${line:-status $status}: ${counts:-no test counts} (log: $work/test.log)"
  ((status == 0)) || fail "test command ended with status $status"
  if grep -q "The following tests did not run" "$work/test.log"; then
    fail "test command skipped tests: $(grep -A20 "The following tests did not run" "$work/test.log" | grep -E '^\s+[0-9]+ - ' | tr -s ' ' | tr '\n' ';')"
  fi
}

# setup.sh's lighter options, each with the build it is for.
check_build_option() {
  local name=$1 option=$2
  shift 2
  bash "$fresh_debian" "$PWD" -- bash scripts/check-fresh.sh --inside-build "$option" -- "$@" \
    >"$work/$name.log" 2>&1
  local status=$? line command="setup.sh ${option//,/, then setup.sh }"
  command=${command// --none/}
  line="$(grep "^check-fresh: status" "$work/$name.log" | sed 's/^check-fresh: //')"
  report "$command and its build, ${line:-status $status} (log: $work/$name.log)"
  if ((status != 0)); then
    fail "$command and its build ended with status $status"
    tail -n 40 "$work/$name.log"
  fi
}
# The version the package and zip names carry.
version=$(sed -n 's/^project(ostiv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
check_build() {
  check_build_option build --package "build/package/package/ostiv_${version}_amd64.deb" \
    "build/windows/package/ostiv-${version}-win64.zip"
}
check_deb() {
  check_build_option deb --none "build/package/package/ostiv_${version}_amd64.deb"
}
check_web() {
  check_build_option web --web build/web/index.html
}
check_deb_web() {
  check_build_option deb-web --none,--web "build/package/package/ostiv_${version}_amd64.deb" \
    build/web/index.html
}

# The package check, kept in its own script, which finds the pristine root itself.
check_package() {
  [[ -f scripts/check-fresh-package.sh ]] || return 0
  bash scripts/check-fresh-package.sh >"$work/package.log" 2>&1
  local status=$?
  report "package check (scripts/check-fresh-package.sh): status $status (log: $work/package.log)"
  ((status == 0)) || failed=1
}

for check in "${checks[@]}"; do
  "check_$check"
done
echo
printf 'check-fresh: %s\n' "${results[@]}"
exit "$failed"
