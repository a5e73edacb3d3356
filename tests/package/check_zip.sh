#!/usr/bin/env bash
# Makes the Windows zip from the windows preset's build and checks it: exactly the two .exe files,
# stripped, hardened and with their icon, needing only DLLs every Windows has, beside the README,
# the licence and the third-party notices (and the licence texts of embedded fonts); then leaves
# it unpacked for the Wine run.
# Usage: check_zip.sh WINDOWS_BUILD_DIR SOURCE_DIR OUT_DIR
# Exit 77 (skipped) when there is no windows build, outside CI; in CI that is a failure.
set -uo pipefail
build=$1 source=$2 out=$3
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
if [[ ! -f $build/CPackConfig.cmake || ! -f $build/ostiv23.exe || ! -f $build/ostiv.exe ]]; then
  echo "no windows build in $build (cmake --preset windows && cmake --build --preset windows)" >&2
  [[ ${CI:-} == true || ${CI:-} == 1 ]] && exit 1
  exit 77
fi
rm -rf "$out" && mkdir -p "$out"
cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; exit 1; }
zips=("$out"/ostiv-*-win64.zip)
[[ -f ${zips[0]} ]] || { fail "cpack made no ostiv-*-win64.zip"; exit 1; }
zip=${zips[0]}
top=$(basename "$zip" .zip)

expected="$top/LICENSE.txt
$top/README.txt
$top/THIRD-PARTY.txt
$top/ostiv.exe
$top/ostiv23.exe"
shopt -s nullglob
for licence in "$source"/windows/fonts/*LICEN[CS]E* "$source"/windows/fonts/OFL* \
  "$source"/windows/fonts/COPYING* "$source"/windows/fonts/*.txt; do
  expected+=$'\n'"$top/fonts/$(basename "$licence")"
done
expected=$(LC_ALL=C sort -u <<<"$expected")
actual=$(cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)
[[ $actual == "$expected" ]] ||
  fail "the zip's files differ from the expected list:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"

(cd "$out" && cmake -E tar xf "$zip") || { fail "cannot unpack $zip"; exit 1; }
for program in ostiv23 ostiv; do
  exe=$out/$top/$program.exe
  [[ -f $exe ]] || continue
  if x86_64-w64-mingw32-objdump -h "$exe" | grep -q '\.debug_'; then fail "$program.exe has debug sections"; fi
  [[ $(x86_64-w64-mingw32-nm "$exe" 2>&1) == *"no symbols"* ]] || fail "$program.exe is not stripped"
  wrestool -l --type=14 "$exe" | grep -q group_icon || fail "$program.exe has no icon resource"
  headers=$(x86_64-w64-mingw32-objdump -p "$exe")
  for feature in DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA; do
    grep -q "^[[:space:]]*$feature\$" <<<"$headers" || fail "$program.exe lacks $feature"
  done
  # The stack protector's and fortify's failure reports, from libssp linked in.
  for report in "stack smashing detected" "buffer overflow detected"; do
    grep -aq "$report" "$exe" || fail "$program.exe has no \"$report\": not hardened"
  done
  dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | LC_ALL=C sort | tr '\n' ' ')
  [[ $dlls == "advapi32.dll dwmapi.dll gdi32.dll kernel32.dll msvcrt.dll user32.dll winmm.dll " ]] ||
    fail "$program.exe needs DLLs beyond Windows' own: $dlls"
done
grep -q "MIT License" "$out/$top/LICENSE.txt" || fail "LICENSE.txt is not the MIT licence"
grep -q "CLI11" "$out/$top/THIRD-PARTY.txt" || fail "THIRD-PARTY.txt does not list CLI11"
grep -q "zlib" "$out/$top/THIRD-PARTY.txt" || fail "THIRD-PARTY.txt does not list zlib"
# Every text file ends each of its lines with CR LF, for Notepad and every other Windows editor.
while IFS= read -r -d '' text; do
  name=${text#"$out/$top/"}
  [[ -s $text ]] || fail "$name is empty"
  bare=$(grep -c -v $'\r$' "$text")
  ((bare == 0)) || fail "$name has $bare lines without a Windows line end"
done < <(find "$out/$top" -name '*.txt' -print0)
# The README is the Windows users' own: it names the programs and Esc, and every file it names is
# in the zip (no link into a source tree the user does not have).
readme=$out/$top/README.txt
for words in "ostiv23.exe" "ostiv.exe" "Esc" "--list-displays" "Keys of ostiv (compact edition)"; do
  grep -qF -- "$words" "$readme" || fail "README.txt does not say \"$words\""
done
for named in $(grep -oE '[A-Za-z0-9_./\\-]+\.(txt|md|exe|png|html|ttf)\b' "$readme" | tr '\\' / | sort -u); do
  [[ $named == out.png ]] && continue  # the example's output file
  [[ -e $out/$top/$named ]] || fail "README.txt names $named, which the zip does not hold"
done
if grep -qE '\]\(|docs/|\.md\b' "$readme"; then fail "README.txt links into the source tree"; fi
# Where the Wine run finds the unpacked programs.
ln -sfn "$out/$top" "$out/unpacked"
exit "$failed"
