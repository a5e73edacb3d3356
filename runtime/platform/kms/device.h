// One KMS connector shown from two CPU-written dumb buffers: DRM master, the connector's
// preferred mode, page flips with their completion events, and the CRTC put back as it was.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <xf86drmMode.h>

#include "base/color.h"
#include "runtime/platform/kms/flip_wait.h"
#include "runtime/platform/platform.h"

namespace runtime::kms {

// A connected connector as --list-displays shows it.
struct Connector {
  std::string card;  // /dev/dri/cardN
  std::uint32_t id = 0;
  std::string name;  // HDMI-A-1, Virtual-1; prefixed "cardN:" beyond the first card
  DisplayMode preferred;
  DisplayMode current;  // what its CRTC shows now; the preferred mode when it is off
};

// Every connected connector of every KMS device, card by card. Throws PlatformError, naming the
// reason, when there is no KMS device or none can be opened.
std::vector<Connector> connected_connectors();

// The mode a connector shows: the one it marks preferred (the panel's native mode), else the
// first it lists, which drivers put largest first. Nothing when it lists none.
std::optional<std::size_t> preferred_mode(const drmModeModeInfo* modes, int count);
// The refresh rate the mode's timings give, more exact than its rounded vrefresh.
double refresh_of(const drmModeModeInfo& mode);

// Puts the shown CRTC back as it was and gives up DRM master, as the device's end does, from a
// handler of a signal that ends the program: the console's text can then come back on it. Makes
// only calls a signal handler may make; nothing once the device has put it back itself.
void give_back_display_from_signal();

// A page flip that completed: when, by the display controller's clock (CLOCK_MONOTONIC).
struct Flip {
  std::int64_t monotonic_ns = 0;
  bool display_clock = false;  // false: the driver gives no timestamps of its own
};

class Device {
 public:
  // Opens the connector's card as DRM master and makes the buffers at its preferred mode; shows
  // nothing yet. `label` names the display in messages ("display 0 (Virtual-1)").
  Device(const Connector& connector, std::string label);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  double refresh_hz() const { return hz_; }
  // True when the driver has vertical blanking interrupts, so flips complete at a refresh.
  bool has_vblank() const { return vblank_; }
  int fd() const { return fd_; }

  // The buffer the next flip shows, `stride()` pixels a row, while the other one is on screen.
  Pixel* back() { return buffers_[back_].pixels; }
  int stride() const { return stride_; }
  // Puts the back buffer on the screen (the first time by setting the mode) and waits for the
  // flip to complete. Nothing when it failed; then `error` says why.
  std::optional<Flip> show(std::string& error);
  // Asks the kernel again whether the connector is connected.
  bool connected();

 private:
  struct Buffer {
    std::uint32_t handle = 0;
    std::uint32_t fb = 0;
    Pixel* pixels = nullptr;
    std::size_t size = 0;
  };
  static constexpr std::chrono::milliseconds kFlipTimeout{1000};
  void make_buffer(Buffer& b);
  void release();

  std::string label_;
  int fd_ = -1;
  std::uint32_t connector_ = 0;
  std::uint32_t crtc_ = 0;
  int pipe_ = 0;  // the CRTC's index, for vertical blanking requests
  drmModeModeInfo mode_{};
  std::optional<drmModeCrtc> saved_;  // the CRTC as it was before, to put back
  Buffer buffers_[2];
  int back_ = 0;
  int stride_ = 0;
  int width_ = 0;
  int height_ = 0;
  double hz_ = 60;
  bool vblank_ = false;
  bool mode_set_ = false;
  bool monotonic_ = false;
  FlipWait flip_;  // for the device's life: a late flip's event finds it
};

}  // namespace runtime::kms
