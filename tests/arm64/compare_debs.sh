#!/usr/bin/env bash
# The arm64 package against the amd64 one: the same file list (sizes aside, the programs'
# differ), the same Depends and Recommends, each for its own architecture.
# Usage: compare_debs.sh AMD64_DEB ARM64_DEB
set -uo pipefail
amd64=$1 arm64=$2
failed=0
files() { dpkg-deb -c "$1" | awk '{print $1, $2, $6}' | LC_ALL=C sort; }
out=$(diff <(files "$amd64") <(files "$arm64")) || { echo "FAIL: the files differ:"$'\n'"$out" >&2; failed=1; }
for field in Depends Recommends Section Priority; do
  a=$(dpkg-deb -f "$amd64" "$field") b=$(dpkg-deb -f "$arm64" "$field")
  [[ $a == "$b" ]] || { echo "FAIL: $field: amd64 '$a', arm64 '$b'" >&2; failed=1; }
done
[[ $(dpkg-deb -f "$amd64" Architecture) == amd64 && $(dpkg-deb -f "$arm64" Architecture) == arm64 ]] ||
  { echo "FAIL: the architectures are not amd64 and arm64" >&2; failed=1; }
exit "$failed"
