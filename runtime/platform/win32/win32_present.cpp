// The DIB section presentation of the Win32 backend.
#include "runtime/platform/win32/win32_present.h"

namespace runtime::win32 {

// Drops the old buffer before making the new one. On failure dib_ stays empty, so present()
// retries on its next call and paint() falls back to black.
bool DibPresenter::make_dib(int w, int h) {
  if (memory_dc_ == nullptr) memory_dc_.reset(CreateCompatibleDC(nullptr));
  dib_ = SelectedBitmap();
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top-down, like the frame
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;  // B, G, R, 0 in memory: the frame's 0x00RRGGBB as is
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  OwnedBitmap dib(CreateDIBSection(memory_dc_.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (dib == nullptr) {
    // Warned once per presenter, since a failing present() comes back here for each frame.
    if (warn_ && !warned_dib_) warn_("cannot make a drawing buffer: " + last_error_text());
    warned_dib_ = true;
    dib_w_ = dib_h_ = 0;
    return false;
  }
  dib_ = SelectedBitmap(memory_dc_.get(), std::move(dib));
  bits_ = static_cast<Pixel*>(bits);
  dib_w_ = w;
  dib_h_ = h;
  return true;
}

bool DibPresenter::present(HWND hwnd, const Frame& frame, const std::vector<Rect>& changed) {
  // An empty dib_ counts as a resize: a new section holds none of the earlier pixels, so the
  // changed rectangles alone would leave the rest black.
  const bool resized = !dib_ || dib_w_ != frame.width() || dib_h_ != frame.height();
  if (resized && !make_dib(frame.width(), frame.height())) return false;
  const bool whole = resized || stale_;
  const std::vector<Rect> all{frame.bounds()};
  const std::vector<Rect>& rects = whole ? all : changed;
  HDC dc = GetDC(hwnd);
  if (dc == nullptr) {
    // The changes of this frame never reached the DIB either, so the next present must copy
    // everything.
    stale_ = true;
    return false;
  }
  bool ok = true;
  for (const Rect& r : rects) {
    // Clipped so that neither the copy nor the blit leaves the buffer, which has the frame's exact
    // size.
    const Rect c = intersect(r, frame.bounds());
    if (c.empty()) continue;
    frame.copy_to(c, bits_, dib_w_);
    GdiFlush();
    if (!BitBlt(dc, c.x, c.y, c.w, c.h, memory_dc_.get(), c.x, c.y, SRCCOPY)) ok = false;
  }
  ReleaseDC(hwnd, dc);
  // GDI may batch the blits; they must have read bits_ before the next present overwrites it.
  GdiFlush();
  // A window that missed part of a frame gets the whole of the next one.
  stale_ = !ok;
  return ok;
}

void DibPresenter::paint(HDC dc, const RECT& r) const {
  if (dib_) {
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory_dc_.get(), r.left, r.top,
           SRCCOPY);
  } else {
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
}

}  // namespace runtime::win32
