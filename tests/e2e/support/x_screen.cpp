// XGetImage on the root window, converted with the visual's colour masks.
#include "x_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/scrnsaver.h>

#include <bit>
#include <cstdint>
#include <stdexcept>

namespace e2e {
namespace {

// Holds one X connection per object and asks the server again on each call, so no picture is kept
// between calls. Every pixel read goes through the grab() with a rectangle, which copies the root
// window, with the windows shown on it, into a frame of the runtime's own pixel format. Sizes are
// refreshed before they are returned or used for a whole-screen grab. Requests that fail throw
// std::runtime_error, except the size query, which keeps the last known size.
int channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long max = mask >> shift;
  const unsigned long v = (pixel & mask) >> shift;
  // Scales to 0..255 with rounding. For a 5-bit mask 0xf800 the shift is 11 and max is 31, so 16
  // becomes (16 * 255 + 15) / 31 = 132 and 31 becomes 255.
  return static_cast<int>(max == 255 ? v : (v * 255 + max / 2) / max);
}

}  // namespace

// Defined here so that x_screen.h needs no Xlib header. The const methods can update the size
// because it lies behind a pointer.
struct XScreen::Connection {
  Display* display = nullptr;
  Window root = 0;
  int width = 0;
  int height = 0;
};

XScreen::XScreen(const std::string& display) : x_(std::make_unique<Connection>()) {
  x_->display = XOpenDisplay(display.c_str());
  if (x_->display == nullptr) throw std::runtime_error("cannot open X display " + display);
  const int screen = DefaultScreen(x_->display);
  x_->root = RootWindow(x_->display, screen);
  x_->width = DisplayWidth(x_->display, screen);
  x_->height = DisplayHeight(x_->display, screen);
}

XScreen::~XScreen() {
  if (x_->display != nullptr) XCloseDisplay(x_->display);
}

// The root window's size is asked each time: a RandR change resizes it while a test runs.
void XScreen::refresh_size() const {
  Window root = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (XGetGeometry(x_->display, x_->root, &root, &x, &y, &w, &h, &border, &depth) != 0) {
    x_->width = static_cast<int>(w);
    x_->height = static_cast<int>(h);
  }
}

int XScreen::width() const {
  refresh_size();
  return x_->width;
}
int XScreen::height() const {
  refresh_size();
  return x_->height;
}

runtime::Color XScreen::pixel(int x, int y) const {
  const runtime::Frame f = grab(x, y, 1, 1);
  return f.at(0, 0);
}

runtime::Frame XScreen::grab() const {
  refresh_size();
  return grab(0, 0, x_->width, x_->height);
}

runtime::Frame XScreen::grab(int x, int y, int width, int height) const {
  // The rectangle must lie inside the root window: the server answers any other with a BadMatch
  // error, on which Xlib's default handler ends the process.
  XImage* image = XGetImage(x_->display, x_->root, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) throw std::runtime_error("XGetImage failed");
  runtime::Frame f(width, height);
  // The usual 24-bit TrueColor layout is already the frame's 0x00RRGGBB.
  if (image->bits_per_pixel == 32 && image->red_mask == 0xff0000 && image->green_mask == 0xff00 &&
      image->blue_mask == 0xff && image->byte_order == LSBFirst) {
    for (int row = 0; row < height; ++row) {
      // Rows are stepped by bytes_per_line, since they may be padded beyond width * 4 bytes.
      const auto* src =
          reinterpret_cast<const std::uint32_t*>(image->data + row * image->bytes_per_line);
      runtime::Pixel* dst = f.row(row);
      // The top byte is padding in this layout, and is cleared so that equal colours compare
      // equal.
      for (int col = 0; col < width; ++col) dst[col] = src[col] & 0xffffffu;
    }
    XDestroyImage(image);
    return f;
  }
  // Other depths, mask orders or byte orders go pixel by pixel; XGetPixel takes care of the byte
  // order.
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const unsigned long p = XGetPixel(image, col, row);
      const runtime::Color c = runtime::RGB(
          channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask));
      f.put(col, row, runtime::to_pixel(c));
    }
  }
  XDestroyImage(image);
  return f;
}

PointerShape XScreen::cursor() const {
  XFixesCursorImage* image = XFixesGetCursorImage(x_->display);
  if (image == nullptr) throw std::runtime_error("XFixesGetCursorImage failed");
  PointerShape shape{image->width, image->height, image->xhot, image->yhot, {}};
  const std::size_t n = static_cast<std::size_t>(image->width) * image->height;
  // XFixes gives each 32-bit ARGB value in an unsigned long, 8 bytes wide on 64-bit Linux, so the
  // values are narrowed one by one, not copied as a block.
  for (std::size_t i = 0; i < n; ++i)
    shape.argb.push_back(static_cast<std::uint32_t>(image->pixels[i]));
  XFree(image);
  return shape;
}

bool XScreen::screensaver_on() const {
  XScreenSaverInfo info{};
  if (XScreenSaverQueryInfo(x_->display, x_->root, &info) == 0) {
    throw std::runtime_error("the X server has no MIT-SCREEN-SAVER extension");
  }
  return info.state == ScreenSaverOn;
}

}  // namespace e2e
