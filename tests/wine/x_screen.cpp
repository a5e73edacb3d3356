// Xvfb picks its own free display number and reports it through -displayfd.
#include "x_screen.h"

#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace wine_e2e {

// Runs a private X server and gives tests its screen and keyboard. The constructor starts the
// server, learns its display number over a pipe and opens an Xlib connection. grab() copies the
// root window through that connection into pixels that count() can search, while key() reaches the
// same server through a separate xdotool process.
int Screenshot::count(std::uint32_t colour, int x, int y, int w, int h) const {
  int n = 0;
  // Only the right and bottom edges are clipped, so x and y must not be negative. With width 100,
  // x = 90 and w = 20 scan columns 90 to 99.
  for (int yy = y; yy < y + h && yy < height; ++yy) {
    for (int xx = x; xx < x + w && xx < width; ++xx) {
      if (at(xx, yy) == colour) ++n;
    }
  }
  return n;
}

XScreen::XScreen(int width, int height, const std::string& log_path) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
  try {
    server_ = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 geometry, "-nolisten", "tcp", "-noreset"},
        Environment{}, log_path);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  // While the parent holds this write end, the read below can never see end of file if Xvfb exits
  // early.
  close(fds[1]);
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    // The short timeout lets the deadline be rechecked while the pipe is silent.
    if (poll(&pfd, 1, 200) > 0) {
      char c = 0;
      if (read(fds[0], &c, 1) != 1) break;
      // The newline completes the number: "9", "9", newline gives display ":99".
      if (c == '\n') break;
      number += c;
    }
  }
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start (see " + log_path + ")");
  display_ = ":" + number;
  connection_ = XOpenDisplay(display_.c_str());
  if (connection_ == nullptr) throw std::runtime_error("cannot connect to Xvfb on " + display_);
}

XScreen::~XScreen() {
  // Runs before server_ is destroyed, so the connection closes first.
  if (connection_ != nullptr) XCloseDisplay(connection_);
}

Screenshot XScreen::grab() {
  const Window root = DefaultRootWindow(connection_);
  XWindowAttributes attrs{};
  XGetWindowAttributes(connection_, root, &attrs);
  Screenshot shot;
  shot.width = attrs.width;
  shot.height = attrs.height;
  XImage* image = XGetImage(connection_, root, 0, 0, static_cast<unsigned>(attrs.width),
                            static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
  if (image == nullptr) throw std::runtime_error("cannot read the X screen");
  shot.pixels.resize(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(shot.height));
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      // Row-major order matches at(), and the mask clears bits above the 24 colour bits so
      // equality tests work.
      shot.pixels[static_cast<std::size_t>(y) * shot.width + x] =
          static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    }
  }
  XDestroyImage(image);
  return shot;
}

void XScreen::key(const std::string& keysym) {
  const auto status = run({"xdotool", "key", "--clearmodifiers", keysym},
                          Environment{{"DISPLAY", display_}}, std::chrono::seconds(10));
  if (status != 0) throw std::runtime_error("xdotool key " + keysym + " failed");
}

}  // namespace wine_e2e
