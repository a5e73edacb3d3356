#!/usr/bin/env bash
# Installs the Debian package with apt-get on a pristine Debian 12 root (no build tools) and checks
# that both programs run there: --version of each, and snapshots of ostiv23's first screen (which
# must equal the one the same build writes on this machine and the README's picture of it) and of
# both key helps (equal to this machine's): the fonts the package depends on draw the same pixels.
# Usage: scripts/check-fresh-package.sh [FILE.deb]   (needs root; without FILE.deb the package
# preset is built and packaged first). The pristine root is the one scripts/fresh-root.sh keeps,
# made through it when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $(id -u) == 0 ]] || { echo "check-fresh-package: needs root (it uses chroot)" >&2; exit 2; }

deb=${1:-}
if [[ -z $deb ]]; then
  bash scripts/setup.sh
  cmake --preset package >/dev/null
  cmake --build --preset package -j"$(nproc)" >/dev/null
  cpack --preset deb >/dev/null
  deb=$(ls build/package/package/ostiv_*_amd64.deb)
fi
[[ -f $deb ]] || { echo "check-fresh-package: no package $deb" >&2; exit 2; }
deb=$(realpath "$deb")

pristine=$(bash scripts/fresh-root.sh --tar) || exit 2

work=$(mktemp -d /tmp/fresh-package-XXXX)
root=$work/root
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null || true; done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
mkdir -p "$root" && tar -C "$root" -xf "$pristine"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
mount -t proc proc "$root/proc" && mounts=("$root/proc")
for d in /dev /sys; do mount --rbind "$d" "$root$d" && mounts=("$root$d" "${mounts[@]}"); done
chmod 1777 "$root/tmp"

echo "check-fresh-package: installing $(basename "$deb") on a pristine Debian 12 root"
inside=$(
  cat <<'INSIDE'
set -eu
cd /tmp
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./ostiv_*_amd64.deb >/tmp/apt.log 2>&1 ||
  { tail -n 30 /tmp/apt.log; exit 1; }
failed=0
for tool in gcc g++ cc c++ cmake make ld; do
  if command -v "$tool" >/dev/null; then echo "FAIL: build tool $tool is installed"; failed=1; fi
done
for program in ostiv23 ostiv; do
  version=$("$program" --version) || { echo "FAIL: $program --version"; failed=1; continue; }
  echo "$version"
  [[ $version == "$program "* ]] || { echo "FAIL: $program --version printed $version"; failed=1; }
done
ostiv23 --snapshot /tmp/x.png || { echo "FAIL: ostiv23 --snapshot x.png"; failed=1; }
for shot in "ostiv23 help F1 wait:1000" "ostiv help F1"; do
  read -r program name keys <<<"$shot"
  out=$("$program" --snapshot "/tmp/$program-$name.png" --keys "$keys" 2>&1) &&
    [[ -z $out ]] || { echo "FAIL: $program --keys '$keys': $out"; failed=1; }
done
exit "$failed"
INSIDE
)
status=0
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  bash -c "$inside" </dev/null || status=$?
if ((status != 0)); then
  echo "check-fresh-package: FAILED inside the pristine root" >&2
  exit 1
fi

# The reference: the same package's ostiv23 run here, where the tests check its screens.
reference=$work/reference
mkdir -p "$reference" && dpkg-deb -x "$deb" "$reference"
"$reference/usr/bin/ostiv23" --snapshot "$work/expected.png"
if ! cmp -s "$root/tmp/x.png" "$work/expected.png"; then
  cp "$root/tmp/x.png" /tmp/fresh-package-x.png
  echo "check-fresh-package: FAILED: the first screen there differs from this machine's;" \
    "kept as /tmp/fresh-package-x.png" >&2
  exit 1
fi
for shot in "ostiv23 help F1 wait:1000" "ostiv help F1"; do
  read -r program name keys <<<"$shot"
  "$reference/usr/bin/$program" --snapshot "$work/$program-$name.png" --keys "$keys"
  if ! cmp -s "$root/tmp/$program-$name.png" "$work/$program-$name.png"; then
    cp "$root/tmp/$program-$name.png" "/tmp/fresh-package-$program-$name.png"
    echo "check-fresh-package: FAILED: $program's key help there differs from this machine's;" \
      "kept as /tmp/fresh-package-$program-$name.png" >&2
    exit 1
  fi
done
# And the README's picture of the first screen, pixel for pixel (its file is compressed harder).
if command -v compare >/dev/null; then
  differing=$(compare -metric AE "$root/tmp/x.png" docs/images/ostiv23-start.png null: 2>&1 || true)
  if [[ $differing != 0 ]]; then
    echo "check-fresh-package: FAILED: the first screen differs from docs/images/ostiv23-start.png" \
      "in $differing pixels" >&2
    exit 1
  fi
else
  echo "check-fresh-package: ImageMagick's compare is missing: not compared with the README picture"
fi
echo "check-fresh-package: passed: installed with apt-get, both programs run, first screen and" \
  "key helps exact"
