// The KMS device: connectors and their modes, DRM master, dumb buffers, flips and the CRTC
// given back.
#include "runtime/platform/kms/device.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <xf86drm.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <tuple>
#include <utility>

#include "runtime/system/unique_fd.h"

namespace runtime::kms {
namespace {

// Finds the connected displays and shows frames on one of them from two buffers the CPU writes.
// connected_connectors() opens the cards briefly to describe what is plugged in; a Device then
// reopens one card, picks a mode and a CRTC, saves that CRTC's state and makes both buffers. The
// caller draws in the back buffer and calls show(): the first success sets the mode, later ones
// queue a flip and wait for its event, and both paths swap the buffers. release() undoes this in
// order: CRTC, buffers, master, descriptor.
template <typename T, void (*Free)(T*)>
struct DrmFree {
  void operator()(T* p) const { Free(p); }
};
using Resources = std::unique_ptr<drmModeRes, DrmFree<drmModeRes, drmModeFreeResources>>;
using ConnectorPtr =
    std::unique_ptr<drmModeConnector, DrmFree<drmModeConnector, drmModeFreeConnector>>;
using EncoderPtr = std::unique_ptr<drmModeEncoder, DrmFree<drmModeEncoder, drmModeFreeEncoder>>;
using CrtcPtr = std::unique_ptr<drmModeCrtc, DrmFree<drmModeCrtc, drmModeFreeCrtc>>;

// True when the card is the one the firmware set up for the console (the boot VGA device): its
// PCI device, or the PCI device its virtio device is on, says so.
bool is_boot_vga(const std::string& name) {
  std::error_code ec;
  const auto device = std::filesystem::canonical("/sys/class/drm/" + name + "/device", ec);
  if (ec) return false;
  for (const auto& dir : {device, device.parent_path()}) {
    std::ifstream in(dir / "boot_vga");
    int value = 0;
    if (in >> value) return value == 1;
  }
  return false;
}

// The KMS cards: the console's card first, so that display 0 is the screen the program was
// started from; then the others in number order, card10 after card9.
std::vector<std::string> cards() {
  std::vector<std::tuple<bool, int, std::string>> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("card", 0) != 0 || name.size() == 4) continue;
    found.emplace_back(!is_boot_vga(name), std::atoi(name.c_str() + 4), entry.path().string());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& [not_console, number, path] : found) out.push_back(std::move(path));
  return out;
}

std::string open_error(const std::string& card, int error) {
  if (error == EACCES || error == EPERM) {
    return "cannot open " + card + ": permission denied (the user is not in the video group)";
  }
  return "cannot open " + card + ": " + std::strerror(error);
}

std::string connector_name(const drmModeConnector& c) {
  const char* type = drmModeGetConnectorTypeName(c.connector_type);
  return std::string(type != nullptr ? type : "Unknown") + "-" +
         std::to_string(c.connector_type_id);
}

DisplayMode to_mode(const drmModeModeInfo& m) { return {m.hdisplay, m.vdisplay, refresh_of(m)}; }

// What the connector's CRTC shows now, if it is on.
std::optional<DisplayMode> current_mode(int fd, const drmModeConnector& c) {
  // Follows the chain from connector to encoder to CRTC. A zero id or a failed lookup at any link
  // counts as off, and the caller then falls back to the preferred mode.
  if (c.encoder_id == 0) return std::nullopt;
  const EncoderPtr encoder(drmModeGetEncoder(fd, c.encoder_id));
  if (encoder == nullptr || encoder->crtc_id == 0) return std::nullopt;
  const CrtcPtr crtc(drmModeGetCrtc(fd, encoder->crtc_id));
  if (crtc == nullptr || crtc->mode_valid == 0) return std::nullopt;
  return to_mode(crtc->mode);
}

std::int64_t monotonic_now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The CRTC to put back should a signal end the program: set once the program's mode is shown,
// cleared when the device puts it back itself. Written on the program thread, where the
// handlers run (every other thread blocks the signals): the CRTC is in place before the
// descriptor says there is one.
struct SignalGiveBack {
  volatile sig_atomic_t fd = -1;
  std::uint32_t connector = 0;
  drmModeCrtc crtc{};
};
SignalGiveBack signal_give_back;

void put_crtc_back(int fd, const drmModeCrtc& s, std::uint32_t connector) {
  std::uint32_t connectors[] = {connector};
  drmModeModeInfo mode = s.mode;
  if (s.mode_valid != 0 && s.buffer_id != 0) {
    drmModeSetCrtc(fd, s.crtc_id, s.buffer_id, s.x, s.y, connectors, 1, &mode);
  } else {
    drmModeSetCrtc(fd, s.crtc_id, 0, 0, 0, nullptr, 0, nullptr);
  }
}

}  // namespace

void give_back_display_from_signal() {
  const int fd = signal_give_back.fd;
  if (fd < 0) return;
  std::atomic_signal_fence(std::memory_order_acquire);
  signal_give_back.fd = -1;
  put_crtc_back(fd, signal_give_back.crtc, signal_give_back.connector);
  drmDropMaster(fd);
}

std::optional<std::size_t> preferred_mode(const drmModeModeInfo* modes, int count) {
  if (count <= 0) return std::nullopt;
  for (int i = 0; i < count; ++i) {
    if ((modes[i].type & DRM_MODE_TYPE_PREFERRED) != 0) return static_cast<std::size_t>(i);
  }
  return 0;
}

double refresh_of(const drmModeModeInfo& m) {
  // Zero totals would divide by zero below, so the kernel's rounded rate stands in.
  if (m.htotal == 0 || m.vtotal == 0 || m.clock == 0) return m.vrefresh;
  // The clock is in kHz and the totals include blanking: 148500 with 2200 x 1125 gives 60 Hz,
  // while 148352 gives about 59.94, which vrefresh would round to 60.
  double hz = m.clock * 1000.0 / (static_cast<double>(m.htotal) * m.vtotal);
  // The totals describe a whole frame, but an interlaced mode refreshes once per field: 74250 kHz
  // with 2200 x 1125 gives 30, doubled to 60.
  if ((m.flags & DRM_MODE_FLAG_INTERLACE) != 0) hz *= 2;
  if ((m.flags & DRM_MODE_FLAG_DBLSCAN) != 0) hz /= 2;
  if (m.vscan > 1) hz /= m.vscan;
  return hz;
}

std::vector<Connector> connected_connectors() {
  const std::vector<std::string> all = cards();
  if (all.empty()) throw PlatformError("no KMS device (/dev/dri/card*)");
  std::vector<Connector> out;
  std::string refused;
  bool first_card = true;
  for (const std::string& card : all) {
    const UniqueFd fd(open(card.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) {
      if (refused.empty()) refused = open_error(card, errno);
      continue;
    }
    const Resources res(drmModeGetResources(fd.get()));
    if (res == nullptr) continue;  // a render-only device
    for (int i = 0; i < res->count_connectors; ++i) {
      const ConnectorPtr c(drmModeGetConnector(fd.get(), res->connectors[i]));
      if (c == nullptr || c->connection != DRM_MODE_CONNECTED) continue;
      const auto preferred = preferred_mode(c->modes, c->count_modes);
      if (!preferred) continue;
      Connector info;
      info.card = card;
      info.id = c->connector_id;
      const std::string prefix = first_card ? "" : card.substr(card.rfind('/') + 1) + ":";
      info.name = prefix + connector_name(*c);
      info.preferred = to_mode(c->modes[*preferred]);
      info.current = current_mode(fd.get(), *c).value_or(info.preferred);
      out.push_back(std::move(info));
    }
    first_card = false;
  }
  if (out.empty() && !refused.empty()) throw PlatformError(refused);
  if (out.empty()) throw PlatformError("no display is connected to " + all.front());
  return out;
}

Device::Device(const Connector& connector, std::string label)
    : label_(std::move(label)), connector_(connector.id) {
  UniqueFd fd(open(connector.card.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) throw PlatformError(open_error(connector.card, errno));
  // The first to open a device with no master becomes master; otherwise another program is
  // showing on it (a display server, another console program).
  if (drmIsMaster(fd.get()) == 0 && drmSetMaster(fd.get()) != 0) {
    throw PlatformError("cannot take " + connector.card +
                        ": another program is showing on it (it holds DRM master)");
  }
  std::uint64_t cap = 0;
  if (drmGetCap(fd.get(), DRM_CAP_DUMB_BUFFER, &cap) != 0 || cap == 0) {
    throw PlatformError(connector.card + " has no dumb buffers to draw in");
  }
  monotonic_ = drmGetCap(fd.get(), DRM_CAP_TIMESTAMP_MONOTONIC, &cap) == 0 && cap != 0;

  const Resources res(drmModeGetResources(fd.get()));
  const ConnectorPtr c(drmModeGetConnector(fd.get(), connector.id));
  if (res == nullptr || c == nullptr || c->connection != DRM_MODE_CONNECTED) {
    throw PlatformError(label_ + " is not connected");
  }
  const auto preferred = preferred_mode(c->modes, c->count_modes);
  if (!preferred) throw PlatformError(label_ + " lists no mode");
  mode_ = c->modes[*preferred];
  width_ = mode_.hdisplay;
  height_ = mode_.vdisplay;
  hz_ = refresh_of(mode_);

  // The CRTC that drives the connector now, else the first free one its encoders can use.
  if (c->encoder_id != 0) {
    const EncoderPtr e(drmModeGetEncoder(fd.get(), c->encoder_id));
    if (e != nullptr) crtc_ = e->crtc_id;
  }
  for (int i = 0; crtc_ == 0 && i < c->count_encoders; ++i) {
    const EncoderPtr e(drmModeGetEncoder(fd.get(), c->encoders[i]));
    if (e == nullptr) continue;
    for (int j = 0; j < res->count_crtcs && crtc_ == 0; ++j) {
      if ((e->possible_crtcs & (1u << j)) == 0) continue;
      const CrtcPtr crtc(drmModeGetCrtc(fd.get(), res->crtcs[j]));
      if (crtc != nullptr && crtc->buffer_id == 0) crtc_ = res->crtcs[j];
    }
  }
  if (crtc_ == 0) throw PlatformError("no display controller (CRTC) is free for " + label_);
  for (int j = 0; j < res->count_crtcs; ++j) {
    if (res->crtcs[j] == crtc_) pipe_ = j;
  }
  if (const CrtcPtr saved{drmModeGetCrtc(fd.get(), crtc_)}) saved_ = *saved;

  fd_ = fd.release();
  try {
    make_buffer(buffers_[0]);
    make_buffer(buffers_[1]);
  } catch (...) {
    release();
    throw;
  }
}

Device::~Device() { release(); }

// Stores each resource in `b` as soon as it exists. After a throw halfway, release() can tell from
// the non-zero fields what there is to free.
void Device::make_buffer(Buffer& b) {
  drm_mode_create_dumb create{};
  create.width = static_cast<std::uint32_t>(width_);
  create.height = static_cast<std::uint32_t>(height_);
  create.bpp = 32;
  if (drmIoctl(fd_, DRM_IOCTL_MODE_CREATE_DUMB, &create) != 0) {
    throw PlatformError("cannot make a " + std::to_string(width_) + "x" + std::to_string(height_) +
                        " buffer on " + label_ + ": " + std::strerror(errno));
  }
  b.handle = create.handle;
  b.size = create.size;
  // Both buffers share one stride_, counted in 4-byte pixels: the first call sets it and the
  // second must match. It can exceed the width: 1366 pixels with a pitch of 5504 bytes gives 1376.
  if (create.pitch % 4 != 0 || (stride_ != 0 && stride_ != static_cast<int>(create.pitch / 4))) {
    throw PlatformError("the buffers of " + label_ + " have rows of an unusable pitch");
  }
  stride_ = static_cast<int>(create.pitch / 4);
  // Depth 24 in 32 bits: the top byte of a pixel is not shown.
  if (drmModeAddFB(fd_, create.width, create.height, 24, 32, create.pitch, b.handle, &b.fb) != 0) {
    throw PlatformError("cannot make a frame buffer on " + label_ + ": " + std::strerror(errno));
  }
  // This request maps nothing yet; it returns the offset to give mmap() on the same descriptor.
  drm_mode_map_dumb map{};
  map.handle = b.handle;
  if (drmIoctl(fd_, DRM_IOCTL_MODE_MAP_DUMB, &map) != 0) {
    throw PlatformError("cannot map a buffer of " + label_ + ": " + std::strerror(errno));
  }
  void* pixels = mmap(nullptr, b.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_,
                      static_cast<off_t>(map.offset));
  if (pixels == MAP_FAILED) {
    throw PlatformError("cannot map a buffer of " + label_ + ": " + std::strerror(errno));
  }
  b.pixels = static_cast<Pixel*>(pixels);
}

// Puts the CRTC back as it was (the console's frame buffer and mode, or off), then frees the
// buffers and gives up master by closing the device.
void Device::release() {
  if (fd_ < 0) return;
  if (signal_give_back.fd == fd_) signal_give_back.fd = -1;
  if (mode_set_ && saved_) put_crtc_back(fd_, *saved_, connector_);
  for (Buffer& b : buffers_) {
    if (b.pixels != nullptr) munmap(b.pixels, b.size);
    if (b.fb != 0) drmModeRmFB(fd_, b.fb);
    if (b.handle != 0) {
      drm_mode_destroy_dumb destroy{};
      destroy.handle = b.handle;
      drmIoctl(fd_, DRM_IOCTL_MODE_DESTROY_DUMB, &destroy);
    }
    b = Buffer{};
  }
  drmDropMaster(fd_);
  close(fd_);
  fd_ = -1;
}

std::optional<Flip> Device::show(std::string& error) {
  Buffer& b = buffers_[back_];
  if (!mode_set_) {
    if (drmModeSetCrtc(fd_, crtc_, b.fb, 0, 0, &connector_, 1, &mode_) != 0) {
      error = "cannot set " + label_ + " to its mode: " + std::strerror(errno);
      return std::nullopt;
    }
    mode_set_ = true;
    if (saved_) {
      signal_give_back.connector = connector_;
      signal_give_back.crtc = *saved_;
      std::atomic_signal_fence(std::memory_order_release);
      signal_give_back.fd = fd_;
    }
    // A driver without vertical blanking interrupts completes flips at once.
    drmVBlank vbl{};
    vbl.request.type = static_cast<drmVBlankSeqType>(
        DRM_VBLANK_RELATIVE |
        ((static_cast<unsigned>(pipe_) << DRM_VBLANK_HIGH_CRTC_SHIFT) & DRM_VBLANK_HIGH_CRTC_MASK));
    vbl.request.sequence = 0;
    vblank_ = drmWaitVBlank(fd_, &vbl) == 0;
    back_ = 1 - back_;
    return Flip{monotonic_now_ns(), false};
  }
  // A flip that timed out earlier may still complete: its event comes first, and the buffer it
  // shows is not written over while it is still being scanned out.
  if (flip_.pending() && !flip_.wait(fd_, kFlipTimeout, label_, error)) return std::nullopt;
  if (drmModePageFlip(fd_, crtc_, b.fb, DRM_MODE_PAGE_FLIP_EVENT, flip_.asked()) != 0) {
    error = "cannot show a frame on " + label_ + ": " + std::strerror(errno);
    return std::nullopt;
  }
  back_ = 1 - back_;
  if (!flip_.wait(fd_, kFlipTimeout, label_, error)) return std::nullopt;
  if (!monotonic_) return Flip{monotonic_now_ns(), false};
  return Flip{static_cast<std::int64_t>(flip_.sec()) * 1'000'000'000 +
                  static_cast<std::int64_t>(flip_.usec()) * 1000,
              vblank_};
}

bool Device::connected() {
  // This call makes the kernel probe the connector, which can take a while, so it is costly to do
  // for every frame.
  const ConnectorPtr c(drmModeGetConnector(fd_, connector_));
  return c != nullptr && c->connection == DRM_MODE_CONNECTED;
}

}  // namespace runtime::kms
