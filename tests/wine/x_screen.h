// A private Xvfb for end-to-end tests: starts it on a free display, reads its screen back and
// types keys into it with xdotool.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "process.h"

namespace wine_e2e {

// The screen as 0x00RRGGBB pixels.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x];
  }
  // Pixels of `colour` inside the box (x, y, w, h).
  int count(std::uint32_t colour, int x, int y, int w, int h) const;
};

class XScreen {
 public:
  // Throws std::runtime_error when Xvfb cannot start.
  XScreen(int width, int height, const std::string& log_path);
  ~XScreen();
  XScreen(const XScreen&) = delete;
  XScreen& operator=(const XScreen&) = delete;

  const std::string& display() const { return display_; }
  Screenshot grab();
  // Presses and releases a key by its X keysym name ("Right", "q", "Escape").
  void key(const std::string& keysym);

 private:
  std::unique_ptr<Process> server_;
  std::string display_;
  Display* connection_ = nullptr;
};

}  // namespace wine_e2e
