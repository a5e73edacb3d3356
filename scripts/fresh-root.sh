#!/usr/bin/env bash
# Runs a command in a fresh clone of a repository inside a pristine Debian 12 root: a minimal base
# system with nothing else installed, as a new machine has. The root is made once by debootstrap
# from this machine's apt mirror and kept as a tar in FRESH_ROOT_CACHE (default
# /var/cache/ostiv-fresh-root); every run unpacks a new copy and throws it away afterwards.
#
# Usage: fresh-root.sh [--display :N] REPO -- COMMAND...
#        fresh-root.sh --tar   (makes the tar when missing and prints its path)
#   REPO       a git repository; its committed HEAD is cloned to /repo/project in the root
#   --display  shares this machine's X server :N with the root (for a command that opens a window)
# The command runs in /repo/project as root with CI=true, no input and a clean environment.
# Needs root and debootstrap. Exit status: the command's; 2 for a wrong call, 3 when the root or
# the clone cannot be made.
set -u
display=
if [[ ${1:-} == --display ]]; then display=$2; shift 2; fi
[[ $(id -u) == 0 ]] || { echo "fresh-root.sh: needs root (a pristine root is a chroot)" >&2; exit 2; }

keep=${FRESH_ROOT_CACHE:-/var/cache/ostiv-fresh-root}
pristine=$keep/bookworm-minbase.tar
if [[ ! -f $pristine ]]; then
  command -v debootstrap >/dev/null || { echo "fresh-root.sh: debootstrap is missing (bash scripts/setup.sh --test)" >&2; exit 3; }
  # The mirror this machine's apt uses: deb822 sources (a Debian 12 install) or a one-line
  # sources.list (a root made by debootstrap, as CI's own may be).
  mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
  [[ -n $mirror ]] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null)
  mirror=${mirror:-http://deb.debian.org/debian}
  mkdir -p "$keep"
  make=$(mktemp -d "$keep/make-XXXX")
  echo "fresh-root.sh: making a pristine Debian 12 root (once)" >&2
  # A download that fails midway (a busy mirror) is tried again, twice at most.
  for try in 1 2 3; do
    rm -rf --one-file-system "$make/root"
    debootstrap --variant=minbase bookworm "$make/root" "$mirror" >"$make/log" 2>&1 && break
    ((try < 3)) || { tail -n 20 "$make/log" >&2; echo "fresh-root.sh: debootstrap failed" >&2; exit 3; }
    sleep 5
  done
  tar -C "$make/root" -cf "$pristine.part" . && mv "$pristine.part" "$pristine"
  rm -rf --one-file-system "$make"
fi
if [[ ${1:-} == --tar ]]; then echo "$pristine"; exit 0; fi

repo=${1:?usage: fresh-root.sh [--display :N] REPO -- COMMAND...}
shift
[[ ${1:-} == -- ]] && shift
(($# > 0)) || { echo "fresh-root.sh: no command given" >&2; exit 2; }

work=$(mktemp -d /tmp/fresh-root-XXXX)
root=$work/root
mounts=()
cleanup() {
  local m
  for m in "${mounts[@]}"; do umount -R "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; done
  # --one-file-system: a mount that could not be taken away is never emptied through the root.
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
mkdir -p "$root" && tar -C "$root" -xf "$pristine" || exit 3
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir -p "$root/repo"
git clone -q "$repo" "$root/repo/project" || exit 3
mount -t proc proc "$root/proc" && mounts=("$root/proc")
for d in /dev /sys; do mount --rbind "$d" "$root$d" && mounts=("$root$d" "${mounts[@]}"); done
chmod 1777 "$root/tmp"
if [[ -n $display ]]; then
  mkdir -p "$root/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" && mounts=("$root/tmp/.X11-unix" "${mounts[@]}")
fi
cmd=$(printf '%q ' "$@")
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 CI=true \
  ${display:+DISPLAY=$display} bash -c "cd /repo/project && $cmd" </dev/null
