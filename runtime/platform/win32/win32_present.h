// Frames onto the window through a DIB section: the changed rectangles copied and blitted, the
// whole frame after a resize or a present that failed, and WM_PAINT served from the same bits.
#pragma once

#include "runtime/system/win32_api.h"

#include <functional>
#include <string>
#include <vector>

#include "base/frame.h"
#include "runtime/platform/win32/win32_handles.h"

namespace runtime::win32 {

class DibPresenter {
 public:
  explicit DibPresenter(std::function<void(const std::string&)> warn) : warn_(std::move(warn)) {}

  // False when the frame could not be shown; the next present then shows it whole.
  bool present(HWND hwnd, const Frame& frame, const std::vector<Rect>& changed);
  // Repaints `area` of the window from the last frame shown, black before the first.
  void paint(HDC dc, const RECT& area) const;

 private:
  bool make_dib(int w, int h);

  std::function<void(const std::string&)> warn_;
  OwnedDc memory_dc_;
  SelectedBitmap dib_;  // selected into memory_dc_, so it goes first
  Pixel* bits_ = nullptr;
  int dib_w_ = 0;
  int dib_h_ = 0;
  bool warned_dib_ = false;
  bool stale_ = false;  // the window misses part of the last frame
};

}  // namespace runtime::win32
