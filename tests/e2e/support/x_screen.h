// Reads the screen of an X display back through Xlib, as colour values of the runtime.
#pragma once

#include <memory>
#include <string>

#include "runtime/color.h"
#include "runtime/frame.h"

namespace e2e {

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

 private:
  struct Connection;
  std::unique_ptr<Connection> x_;
};

}  // namespace e2e
