#!/usr/bin/env bash
# The .deb's font dependencies are enough: snapshots of both programs (every text they print:
# readouts, captions, the key helps, the grid's numbers) drawn with only the font files of those
# packages are the same pixels as with every font this machine has, and no warning is printed.
# Usage: fonts_test.sh "FONT_PACKAGE ..." OSTIV23 OSTIV WORK_DIR
set -uo pipefail
packages=$1 ostiv23=$2 ostiv=$3 work=$4
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
rm -rf "$work" && mkdir -p "$work"

# A fontconfig that knows only the folders the packages put font files in.
dirs=""
for package in $packages; do
  files=$(dpkg -L "$package" 2>/dev/null | grep -E '\.(ttf|otf|otb|ttc)$') ||
    { echo "FAIL: $package is not installed or holds no font file" >&2; exit 1; }
  while read -r dir; do dirs+="<dir>$dir</dir>"; done < <(xargs -n1 dirname <<<"$files" | sort -u)
done
cat >"$work/only.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>$dirs<include ignore_missing="yes">/etc/fonts/conf.d</include>
<cachedir>$work/cache</cachedir></fontconfig>
CONF

cases=("ostiv23|" "ostiv23|F1 wait:1000" "ostiv23|P" "ostiv23|Right Down L wait:300"
  "ostiv23|Q Right Right F6 9 Down Z Up Up" "ostiv23|U P F1 wait:1000" "ostiv|" "ostiv|F1"
  "ostiv|U F1" "ostiv|Q 9 Right Z Left Left")
i=0
for c in "${cases[@]}"; do
  program=${c%%|*} keys=${c#*|}
  binary=$ostiv23
  [[ $program == ostiv ]] && binary=$ostiv
  for size in 1024x768 1920x1080; do
    shot=$i-$size.png
    "$binary" --snapshot "$work/all-$shot" --size "$size" --keys "$keys" 2>"$work/all.err" ||
      fail "$program --keys '$keys': $(cat "$work/all.err")"
    FONTCONFIG_FILE=$work/only.conf "$binary" --snapshot "$work/only-$shot" --size "$size" \
      --keys "$keys" 2>"$work/only.err" || fail "$program --keys '$keys': $(cat "$work/only.err")"
    [[ -s $work/only.err ]] && fail "$program --keys '$keys' with only $packages: $(cat "$work/only.err")"
    cmp -s "$work/all-$shot" "$work/only-$shot" ||
      fail "$program --keys '$keys' at $size: other pixels with only $packages ($work/only-$shot)"
  done
  i=$((i + 1))
done
# The check itself: without the Korean face the help is not the same.
sed "s#<dir>[^<]*nanum[^<]*</dir>##" "$work/only.conf" >"$work/no-hangul.conf"
FONTCONFIG_FILE=$work/no-hangul.conf "$ostiv23" --snapshot "$work/no-hangul.png" \
  --keys "F1 wait:1000" 2>/dev/null
cmp -s "$work/all-1-1024x768.png" "$work/no-hangul.png" &&
  fail "the help was the same without NanumGothicCoding: the restricted fontconfig restricts nothing"
((failed == 0)) && echo "fonts_test: ${#cases[@]} key scripts at 2 sizes, same pixels with only $packages"
exit "$failed"
