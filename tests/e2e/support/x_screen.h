// Reads the screen of an X display back through Xlib, as colour values of the runtime.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/color.h"
#include "base/frame.h"

namespace e2e {

// The pointer's current shape as the server shows it (XFixes), to tell cursor shapes apart.
struct PointerShape {
  int width = 0;
  int height = 0;
  int xhot = 0;
  int yhot = 0;
  std::vector<std::uint32_t> argb;
  friend bool operator==(const PointerShape&, const PointerShape&) = default;
};

class XScreen {
 public:
  // Throws std::runtime_error when the display cannot be opened.
  explicit XScreen(const std::string& display);
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  int width() const;
  int height() const;
  // One pixel of the root window, read now: RGB(r, g, b), red in the low byte.
  runtime::Color pixel(int x, int y) const;
  // The whole screen in one request, so every pixel comes from the same moment.
  runtime::Frame grab() const;
  runtime::Frame grab(int x, int y, int width, int height) const;
  PointerShape cursor() const;
  // True while the server's screensaver is active (MIT-SCREEN-SAVER says so): the screen is
  // blanked or tiled over, whatever the framebuffer of a virtual server still holds.
  bool screensaver_on() const;

 private:
  void refresh_size() const;
  struct Connection;
  std::unique_ptr<Connection> x_;
};

}  // namespace e2e
