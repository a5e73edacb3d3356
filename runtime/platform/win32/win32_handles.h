// Owners for the Win32 handles the backend holds: each freed by its own deleter, in reverse order
// of making, whatever way the backend goes.
#pragma once

#include "runtime/system/win32_api.h"

#include <memory>
#include <type_traits>

namespace runtime::win32 {

struct CloseHandleDeleter {
  void operator()(HANDLE h) const {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};
using OwnedHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, CloseHandleDeleter>;

struct DeleteDcDeleter {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
using OwnedDc = std::unique_ptr<std::remove_pointer_t<HDC>, DeleteDcDeleter>;

struct DeleteObjectDeleter {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
using OwnedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, DeleteObjectDeleter>;

// A bitmap selected into a memory DC for its life; the DC's old bitmap goes back before the
// bitmap is deleted.
class SelectedBitmap {
 public:
  SelectedBitmap() = default;
  SelectedBitmap(HDC dc, OwnedBitmap bitmap)
      : dc_(dc), bitmap_(std::move(bitmap)), old_(SelectObject(dc, bitmap_.get())) {}
  ~SelectedBitmap() { reset(); }
  SelectedBitmap(const SelectedBitmap&) = delete;
  SelectedBitmap& operator=(const SelectedBitmap&) = delete;
  SelectedBitmap& operator=(SelectedBitmap&& other) noexcept {
    reset();
    dc_ = other.dc_;
    bitmap_ = std::move(other.bitmap_);
    old_ = other.old_;
    other.dc_ = nullptr;
    return *this;
  }
  explicit operator bool() const { return bitmap_ != nullptr; }

 private:
  void reset() {
    if (bitmap_ != nullptr && dc_ != nullptr) SelectObject(dc_, old_);
    bitmap_.reset();
  }
  HDC dc_ = nullptr;
  OwnedBitmap bitmap_;
  HGDIOBJ old_ = nullptr;
};

}  // namespace runtime::win32
