#!/usr/bin/env bash
# Makes the bare-console virtual machine the KMS tests boot: a Debian 12 root with Debian's own
# kernel and the project's .deb installed by apt, as an ext4 image beside that kernel; for amd64,
# or for arm64 (the virtual arm64 board), whose root's programs run here through qemu-user-static.
# Usage: make_vm_image.sh DEB CACHE_DIR OUT_DIR [ARCH [TOUCH_DEVICE]]   (as root; needs debootstrap
# and network to the Debian mirror the first time; ARCH is amd64 or arm64, amd64 if not given).
# The root without the package is kept in CACHE_DIR, so later runs only install the package and
# write the image. TOUCH_DEVICE, a static program that makes a touchscreen through uinput, goes in
# as /usr/local/bin/ostiv-touch-device.
set -euo pipefail
deb=$(realpath "$1")
cache=$2
out=$3
arch=${4:-amd64}
touch_device=${5:-}
here=$(dirname "$(realpath "$0")")

# Outside CI a machine that cannot be made is a skip; in CI a failure.
cannot() {
  echo "make_vm_image: $1" >&2
  [[ ${CI:-} == true ]] && exit 1
  exit 77
}
[[ $(id -u) -eq 0 ]] || cannot "needs root (debootstrap, chroot)"
case $arch in
  amd64) machine=qemu-system-x86_64 ;;
  arm64) machine=qemu-system-aarch64 ;;
  *) cannot "no machine for the architecture $arch" ;;
esac
for tool in debootstrap mkfs.ext4 $machine; do
  command -v "$tool" >/dev/null || cannot "$tool is missing (bash scripts/setup.sh --test)"
done

# The mirror this machine's apt uses: deb822 sources (a Debian 12 install) or a one-line
# sources.list (a root made by debootstrap).
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1 || true)
[[ -n $mirror ]] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null || true)
mirror=${mirror:-http://deb.debian.org/debian}

if [[ $arch != "$(dpkg --print-architecture)" ]]; then
  # The root's own programs (debootstrap's second stage, apt, the packages' scripts) run here
  # through QEMU's user-mode emulator, which the kernel starts for their binaries once it is
  # registered: at boot where systemd runs, by hand in a container.
  command -v qemu-aarch64-static >/dev/null ||
    cannot "qemu-aarch64-static is missing (bash scripts/setup.sh --test)"
  # The emulator reads its CPU from the environment, which chroot passes on: pointer
  # authentication's implementation-defined algorithm runs the root's programs about a quarter
  # faster than the architecture's own, and they run the same with either.
  export QEMU_CPU=max,pauth-impdef=on
  # Mounted first, then looked at: the kernel's registrations are shared by every root, so one
  # made outside this one (or by an earlier run) shows only once it is mounted here.
  [[ -e /proc/sys/fs/binfmt_misc/register ]] ||
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc ||
    cannot "cannot mount binfmt_misc to run the arm64 root's programs"
  if [[ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]]; then
    cat /usr/lib/binfmt.d/qemu-aarch64.conf >/proc/sys/fs/binfmt_misc/register ||
      [[ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]] ||
      cannot "cannot register qemu-aarch64-static for arm64 programs"
  fi
fi

in_root() {
  local root=$1
  shift
  mount -t proc proc "$root/proc"
  local status=0
  chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@" || status=$?
  # A process a package's script left running a moment longer keeps the mount busy: detached,
  # it goes once that process has; a root copied with /proc still mounted cannot be copied.
  umount "$root/proc" 2>/dev/null || umount -l "$root/proc"
  return $status
}

# What the root holds besides minbase: the kernel (with udev, which its initramfs-tools need and
# which tells sway's libinput what an input device is), and sway with seatd for the Wayland tests
# on a real DRM output. A cached root made with another list is brought up to this one.
packages="linux-image-$arch kmod procps sway seatd"

install_packages() {
  # shellcheck disable=SC2086 # the list is words
  in_root "$1" apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=900 \
    $packages >"$cache/packages.log" 2>&1 || { tail -n 20 "$cache/packages.log" >&2; exit 1; }
  echo "$packages" >"$1/.packages"
}

mkdir -p "$cache" "$out"
base=$cache/base
if [[ ! -e $base/.complete ]]; then
  start=$(date +%s)
  # A download that fails midway (a busy mirror) is tried again, twice at most.
  for try in 1 2 3; do
    rm -rf "$base" "$base.partial"
    debootstrap --arch="$arch" --variant=minbase bookworm "$base.partial" "$mirror" \
      >"$cache/debootstrap.log" 2>&1 &&
      break
    ((try < 3)) || { tail -n 20 "$cache/debootstrap.log" >&2; exit 1; }
    sleep 5
  done
  if [[ $arch != "$(dpkg --print-architecture)" ]]; then
    # The kernel's initramfs with only what mounts the root: most modules, each copied by an
    # emulated shell, took minutes under qemu-user-static.
    mkdir -p "$base.partial/etc/initramfs-tools/conf.d" "$base.partial/usr/share/initramfs-tools/modules.d"
    echo MODULES=list >"$base.partial/etc/initramfs-tools/conf.d/ostiv-vm"
    printf '%s\n' virtio_pci virtio_mmio virtio_blk ext4 >"$base.partial/usr/share/initramfs-tools/modules.d/ostiv-vm"
  fi
  install_packages "$base.partial"
  # What the package depends on, so that a later install needs no download.
  cp "$deb" "$base.partial/tmp/ostiv.deb"
  in_root "$base.partial" apt-get install -y -qq --no-install-recommends /tmp/ostiv.deb \
    >"$cache/deps.log" 2>&1 || { tail -n 20 "$cache/deps.log" >&2; exit 1; }
  in_root "$base.partial" dpkg -r ostiv >/dev/null
  in_root "$base.partial" apt-get clean
  rm -f "$base.partial/tmp/ostiv.deb"
  # An unprivileged user in the video and input groups (udev, with the kernel, makes the
  # latter), and one in neither.
  in_root "$base.partial" useradd -m -G video,input panel
  in_root "$base.partial" useradd -m visitor
  touch "$base.partial/.complete"
  mv "$base.partial" "$base"
  echo "make_vm_image: made the cached root in $(($(date +%s) - start)) s" >&2
fi
if [[ $(cat "$base/.packages" 2>/dev/null) != "$packages" ]]; then
  install_packages "$base"
  in_root "$base" apt-get clean
fi

root=$out/root
rm -rf "$root"
# One file system only: a /proc left mounted in the cached root (an older run's) would be copied
# file by file, /proc/kcore included, and fill the disk.
cp -ax "$base" "$root"
cp "$deb" "$root/tmp/ostiv.deb"
in_root "$root" apt-get install -y -qq --no-install-recommends /tmp/ostiv.deb >"$out/install.log" 2>&1 ||
  { tail -n 20 "$out/install.log" >&2; exit 1; }
rm -f "$root/tmp/ostiv.deb"
install -m 755 "$here/vm_agent.sh" "$root/sbin/ostiv-vm-agent"
[[ -z $touch_device ]] || install -m 755 "$touch_device" "$root/usr/local/bin/ostiv-touch-device"
cp "$root"/boot/vmlinuz-* "$out/vmlinuz"
cp "$root"/boot/initrd.img-* "$out/initrd.img"
rm -f "$out/root.img"
mkfs.ext4 -q -d "$root" "$out/root.img" 3G
rm -rf "$root"
