#!/usr/bin/env bash
# Checks the Debian package without installing it: lintian, pedantic tags included, finds
# nothing; it holds exactly the expected files; it depends on the shared libraries and every font
# package; its programs are stripped, hardened (hardening-check) and run; its desktop entries and
# metainfo validate and name what the package holds.
# Usage: check_deb.sh DEB WORK_DIR "FONT_PACKAGE ..." SOURCE_DIR [ARCH]   (ARCH: amd64, the
# default, or arm64, whose programs run here through qemu-aarch64-static)
set -uo pipefail
deb=$1 work=$2 fonts=$3 source=$4 arch=${5:-amd64}
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Every tag it shows is a finding; its own note about running as root is not one.
lintian_out=$(lintian --pedantic --fail-on error,warning,pedantic --tag-display-limit 0 "$deb" 2>&1 |
  grep -v '^running with root privileges is not recommended!$')
[[ -z $lintian_out ]] || fail "lintian --pedantic reports:"$'\n'"$lintian_out"
command -v hardening-check >/dev/null ||
  fail "hardening-check is missing: install devscripts (bash scripts/setup.sh --test)"

# The file list, directories left out.
expected="./usr/bin/ostiv
./usr/bin/ostiv23
./usr/share/applications/org.ostiv.ostiv.desktop
./usr/share/applications/org.ostiv.ostiv23.desktop
./usr/share/bash-completion/completions/ostiv
./usr/share/bash-completion/completions/ostiv23
./usr/share/doc/ostiv/changelog.gz
./usr/share/doc/ostiv/copyright"
for size in 128x128 16x16 22x22 24x24 256x256 32x32 48x48 64x64; do
  expected+=$'\n'"./usr/share/icons/hicolor/$size/apps/ostiv.png"
done
expected+="
./usr/share/icons/hicolor/scalable/apps/ostiv.svg
./usr/share/man/man1/ostiv.1.gz
./usr/share/man/man1/ostiv23.1.gz
./usr/share/metainfo/org.ostiv.ostiv.metainfo.xml
./usr/share/metainfo/org.ostiv.ostiv23.metainfo.xml"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<<"$expected")
[[ $actual == "$expected" ]] ||
  fail "the package's files differ from the expected list:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"

depends=$(dpkg-deb -f "$deb" Depends)
for package in $fonts libsdl2-2.0-0 libwayland-client0 libxkbcommon0 libfreetype6 libfontconfig1 libc6 libstdc++6; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done
[[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] ||
  fail "the package is for $(dpkg-deb -f "$deb" Architecture), not $arch"
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ $recommends == bash-completion ]] || fail "Recommends is '$recommends', not bash-completion"

rm -rf "$work" && mkdir -p "$work" && dpkg-deb -x "$deb" "$work/root" || { fail "cannot unpack $deb"; exit 1; }
root=$work/root
# Control flow protection's mark at each function's entry: endbr64 on x86-64 (-fcf-protection);
# on arm64 the return address signed (paciasp, -mbranch-protection=standard), whose bti is implied.
case $arch in
  amd64) objdump=objdump entry_mark=endbr64 run=() ;;
  arm64) objdump=aarch64-linux-gnu-objdump entry_mark=paciasp run=(qemu-aarch64-static) ;;
  *) fail "no checks for the architecture $arch"; exit 1 ;;
esac
for program in ostiv23 ostiv; do
  bin=$root/usr/bin/$program
  if readelf -S "$bin" | grep -qE '\.(symtab|debug_)'; then fail "$program is not stripped"; fi
  # PIE, stack protector, fortify, RELRO, BIND_NOW, stack clash protection. Control flow
  # protection is compiled in (an endbr64 or paciasp at every function's entry), but the program
  # cannot be marked for it: Debian 12's glibc start files (Scrt1.o, crti.o, crtn.o) carry no
  # such mark (and hardening-check looks for x86's mark only).
  hardened=$(hardening-check --nocfprotection "$bin" 2>&1) || fail "hardening-check $program:"$'\n'"$hardened"
  marks=$($objdump -d --no-show-raw-insn "$bin" | grep -c "$entry_mark")
  ((marks > 100)) || fail "$program has $marks $entry_mark instructions: built without control flow protection"
  version=$("${run[@]}" "$bin" --version 2>&1) || fail "$program --version failed: $version"
  [[ $version == "$program "[0-9]* ]] || fail "$program --version printed: $version"
  "${run[@]}" "$bin" --snapshot "$work/$program.png" --keys "Right Q" >/dev/null 2>&1 ||
    fail "the packaged $program cannot write a snapshot"
  [[ -s $work/$program.png ]] || fail "the packaged $program wrote no snapshot"
  zcat "$root/usr/share/man/man1/$program.1.gz" | grep -q "^\.TH ${program^^} 1" ||
    fail "$program.1.gz is not its man page"
done

for entry in "$root"/usr/share/applications/*.desktop; do
  out=$(desktop-file-validate "$entry" 2>&1)
  [[ -z $out ]] || fail "desktop-file-validate $(basename "$entry"): $out"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [[ -n $icon && -f $root/usr/share/icons/hicolor/scalable/apps/$icon.svg ]] ||
    fail "$(basename "$entry") names icon \"$icon\", which the package lacks"
  exec_name=$(sed -n 's/^Exec=//p' "$entry")
  [[ -x $root/usr/bin/${exec_name%% *} ]] || fail "$(basename "$entry") starts \"$exec_name\", which the package lacks"
done
for info in "$root"/usr/share/metainfo/*.metainfo.xml; do
  out=$(appstreamcli validate --no-net --pedantic "$info" 2>&1) ||
    fail "appstreamcli validate $(basename "$info"):"$'\n'"$out"
  id=$(basename "$info" .metainfo.xml)
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$info" ||
    fail "$(basename "$info") does not launch $id.desktop"
  [[ -f $root/usr/share/applications/$id.desktop ]] || fail "no desktop entry $id.desktop for $(basename "$info")"
  grep -q "@[A-Z_]*@" "$info" && fail "$(basename "$info") has unfilled @VARIABLES@"
  # Its screenshots are the README's snapshot pictures, published under the project's address.
  for shot in $(sed -n 's|.*<image[^>]*>.*/images/\([^<]*\)</image>.*|\1|p' "$info"); do
    [[ -f $source/docs/images/$shot ]] || fail "$(basename "$info") shows $shot, not in docs/images"
  done
  grep -q "<image" "$info" || fail "$(basename "$info") has no screenshot"
done
exit "$failed"
