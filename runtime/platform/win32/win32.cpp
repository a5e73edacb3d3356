// Win32 backend: a WS_POPUP tool window over one monitor, key and mouse messages passed through,
// frames presented by the DIB presenter beside it, presents paced by DWM. Monitors, the frame
// timer, the console handler and presentation are in the win32_*.cpp files beside this one.
#include "runtime/platform/win32/win32.h"
#include "runtime/system/win32_api.h"

#include <dwmapi.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>

#include "runtime/platform/win32/win32_awake.h"
#include "runtime/platform/win32/win32_console.h"
#include "runtime/platform/win32/win32_displays.h"
#include "runtime/platform/win32/win32_present.h"
#include "runtime/platform/win32/win32_timer.h"

namespace runtime {
namespace {

using win32::kWindowClass;
using win32::last_error_text;
using win32::widen;

constexpr UINT kWakeMessage = WM_APP + 1;

// The window class, registered for the platform's life.
class WindowClass {
 public:
  WindowClass(HINSTANCE instance, WNDPROC proc) : instance_(instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = nullptr;  // chosen on every WM_SETCURSOR
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.lpszClassName = kWindowClass;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw PlatformError("cannot register the window class: " + last_error_text());
    }
  }
  ~WindowClass() { UnregisterClassW(kWindowClass, instance_); }
  WindowClass(const WindowClass&) = delete;
  WindowClass& operator=(const WindowClass&) = delete;

 private:
  HINSTANCE instance_;
};

// The window, destroyed with its pointer back to the platform cleared first, so that no message
// of its destruction reaches a platform that is going.
struct WindowDeleter {
  void operator()(HWND hwnd) const {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
  }
};
using OwnedWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter>;

class Win32Platform final : public Platform {
 public:
  explicit Win32Platform(const Win32Options& options)
      : warn_(options.warn),
        instance_(GetModuleHandleW(nullptr)),
        window_class_(instance_, &Win32Platform::window_proc),
        presenter_(options.warn) {
    win32::become_dpi_aware();
    const std::vector<HMONITOR> monitors = win32::monitors_in_order();
    if (options.display < 0 || options.display >= static_cast<int>(monitors.size())) {
      throw NoSuchDisplay(options.display, static_cast<int>(monitors.size()));
    }
    monitor_ = monitors[static_cast<std::size_t>(options.display)];
    MONITORINFOEXW first{};
    first.cbSize = sizeof first;
    GetMonitorInfoW(monitor_, &first);
    device_ = first.szDevice;
    display_.index = options.display;
    display_.name = win32::narrow(device_);
    read_monitor();

    arrow_ = LoadCursorW(nullptr, IDC_ARROW);
    crosshair_ = LoadCursorW(nullptr, IDC_CROSS);
    cursor_ = arrow_;
    start_ = std::chrono::steady_clock::now();

    window_.reset(CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, widen(options.program).c_str(),
                                  WS_POPUP, bounds_.left, bounds_.top, bounds_.right - bounds_.left,
                                  bounds_.bottom - bounds_.top, nullptr, nullptr, instance_, this));
    if (window_ == nullptr) throw PlatformError("cannot open a window: " + last_error_text());
    hwnd_ = window_.get();
    // The monitor's scale, where this Windows can say it (10 1607 and later).
    using DpiForWindow = UINT(WINAPI*)(HWND);
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
      if (auto dpi = reinterpret_cast<DpiForWindow>(
              reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")))) {
        if (const UINT d = dpi(hwnd_); d > 0) scale_ = d / 96.0;
      }
    }
    display_.scale = scale_;
    update_size();
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    SetFocus(hwnd_);
    UpdateWindow(hwnd_);
    if (!awake_.accepted() && warn_) {
      warn_(
          "Windows refused to keep the display on (SetThreadExecutionState): it may turn it "
          "off during the test");
    }
  }

  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  int width() const override { return width_; }
  int height() const override { return height_; }
  double refresh_hz() const override { return hz_; }
  DisplayMode native_mode() const override { return native_; }
  bool paces_presents() const override { return dwm_paces_; }

  Time now() const override {
    return std::chrono::duration_cast<Time>(std::chrono::steady_clock::now() - start_);
  }

  bool poll(Event& out) override {
    MSG msg;
    while (events_.empty() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        events_.push_back(Event{Event::Kind::Close});
        break;
      }
      DispatchMessageW(&msg);
    }
    if (events_.empty()) return false;
    out = events_.front();
    events_.pop_front();
    return true;
  }

  bool wait(std::optional<Time> until) override {
    if (!events_.empty()) return true;
    if (!until) {
      MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      return true;
    }
    if (*until <= now()) return true;
    timer_.arm(*until - now());
    HANDLE timer = timer_.handle();
    MsgWaitForMultipleObjectsEx(1, &timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    return true;
  }

  // A message posted from another thread ends MsgWaitForMultipleObjectsEx; the window ignores it.
  void wake() override { PostMessageW(hwnd_, kWakeMessage, 0, 0); }

  void sleep_until(Time t) override {
    if (t <= now()) return;
    timer_.arm(t - now());
    WaitForSingleObject(timer_.handle(), INFINITE);
  }

  bool present(const Frame& frame, const std::vector<Rect>& changed) override {
    const bool ok = presenter_.present(hwnd_, frame, changed);
    if (ok && dwm_paces_ && FAILED(DwmFlush())) dwm_paces_ = false;
    return ok;
  }

  void set_cursor(Cursor cursor) override {
    cursor_ = cursor == Cursor::Crosshair ? crosshair_ : arrow_;
    POINT p;
    if (GetCursorPos(&p) && WindowFromPoint(p) == hwnd_) SetCursor(cursor_);
  }

  void set_title(const std::string& title) override { SetWindowTextW(hwnd_, widen(title).c_str()); }

  bool keeps_awake() const override { return awake_.accepted(); }

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
      static_cast<Win32Platform*>(cs->lpCreateParams)->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self != nullptr) {
      LRESULT result = 0;
      if (self->handle(hwnd, msg, wp, lp, result)) return result;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
  }

  // Returns true when the message is handled here and `result` is its answer.
  bool handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
      case kWakeMessage:
        result = 0;
        return true;
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: {
        // Virtual-key codes are what the programs expect; auto-repeats come through as presses.
        Event e{Event::Kind::KeyDown};
        e.key = static_cast<int>(wp);
        e.shift = GetKeyState(VK_SHIFT) < 0;
        e.ctrl = GetKeyState(VK_CONTROL) < 0;
        events_.push_back(e);
        // Alt+F4 still closes the window; F10 and Alt alone must not enter a menu loop.
        return !(msg == WM_SYSKEYDOWN && wp == VK_F4);
      }
      case WM_MOUSEMOVE: {
        Event e{Event::Kind::MouseMove};
        e.x = static_cast<float>(static_cast<short>(LOWORD(lp)));
        e.y = static_cast<float>(static_cast<short>(HIWORD(lp)));
        events_.push_back(e);
        return true;
      }
      case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT) {
          SetCursor(cursor_);
          result = TRUE;
          return true;
        }
        return false;
      case WM_CLOSE:
        // The runtime ends the program; the window goes with the platform.
        events_.push_back(Event{Event::Kind::Close});
        return true;
      case WM_QUERYENDSESSION:
        result = TRUE;
        return true;
      case WM_ENDSESSION:
        if (wp != 0) events_.push_back(Event{Event::Kind::Close});
        return true;
      case WM_ERASEBKGND:
        result = 1;  // every pixel comes from the frame
        return true;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        presenter_.paint(dc, ps.rcPaint);
        EndPaint(hwnd, &ps);
        return true;
      }
      case WM_DISPLAYCHANGE:
      case WM_DPICHANGED: {
        // A new mode or scale: cover the monitor again at its new device size. A monitor that
        // is no longer there ends the run; the window never moves onto another one.
        if (msg == WM_DPICHANGED) scale_ = HIWORD(wp) / 96.0;
        const DisplayInfo before = display_;
        if (!read_monitor()) {
          Event e{Event::Kind::DisplayLost};
          e.display = before;
          events_.push_back(e);
          return true;
        }
        SetWindowPos(hwnd, nullptr, bounds_.left, bounds_.top, bounds_.right - bounds_.left,
                     bounds_.bottom - bounds_.top, SWP_NOZORDER | SWP_NOACTIVATE);
        const DisplayMode& a = before.desktop;
        const DisplayMode& b = display_.desktop;
        // A turn of 180 degrees keeps the size, but the panel shows another picture.
        if (a.width != b.width || a.height != b.height || a.refresh_hz != b.refresh_hz ||
            before.scale != display_.scale || !(before.orientation == display_.orientation)) {
          Event e{Event::Kind::DisplayChanged};
          e.display = display_;
          events_.push_back(e);
        }
        return true;
      }
      case WM_SIZE: {
        const int old_w = width_;
        const int old_h = height_;
        update_size();
        if ((old_w != width_ || old_h != height_) && old_w != 0) {
          Event e{Event::Kind::Resize};
          e.width = width_;
          e.height = height_;
          events_.push_back(e);
        }
        return true;
      }
      default:
        return false;
    }
  }

  // Finds the covered monitor again by its device name (a handle may name another monitor after
  // a change) and reads its place and mode; false when it is gone.
  bool read_monitor() {
    MONITORINFOEXW info{};
    bool found = false;
    for (HMONITOR m : win32::monitors_in_order()) {
      info = MONITORINFOEXW{};
      info.cbSize = sizeof info;
      if (GetMonitorInfoW(m, &info) && device_ == info.szDevice) {
        monitor_ = m;
        found = true;
        break;
      }
    }
    if (!found) return false;
    bounds_ = info.rcMonitor;
    const DisplayMode desktop = win32::desktop_mode_of(info.szDevice);
    // 0 for a rate the system does not give: the runtime paces that at its default.
    hz_ = desktop.refresh_hz;
    native_ = win32::native_mode_of(info.szDevice);
    display_.native = native_;
    display_.desktop = {bounds_.right - bounds_.left, bounds_.bottom - bounds_.top,
                        desktop.refresh_hz};
    display_.scale = scale_;
    display_.orientation = win32::orientation_of(info.szDevice);
    return true;
  }

  void update_size() {
    RECT r{};
    GetClientRect(hwnd_, &r);
    width_ = r.right - r.left;
    height_ = r.bottom - r.top;
  }

  // Members go in reverse order: the window before its class, the console handler first.
  std::function<void(const std::string&)> warn_;
  HINSTANCE instance_ = nullptr;
  WindowClass window_class_;
  win32::FrameTimer timer_;
  win32::DibPresenter presenter_;
  HMONITOR monitor_ = nullptr;
  std::wstring device_;  // the covered monitor's device name, "\\.\DISPLAY1"
  DisplayInfo display_;  // the covered monitor as last told
  double scale_ = 1;     // its scale, as the last WM_DPICHANGED gave it
  RECT bounds_{};
  HCURSOR arrow_ = nullptr;
  HCURSOR crosshair_ = nullptr;
  HCURSOR cursor_ = nullptr;
  std::deque<Event> events_;
  int width_ = 0;
  int height_ = 0;
  double hz_ = 0;  // 0: the system gives no rate
  DisplayMode native_;
  // DwmFlush returns at the next composition; the runtime times it and trusts it only once it
  // has seen it wait (an emulation may return at once).
  bool dwm_paces_ = true;
  std::chrono::steady_clock::time_point start_;
  HWND hwnd_ = nullptr;  // the window's, also while it is being made
  OwnedWindow window_;
  win32::ConsoleCloses console_closes_;
  win32::DisplayRequired awake_;  // the last member: cleared before anything else goes
};

}  // namespace

std::unique_ptr<Platform> open_win32_platform(const Win32Options& options) {
  return std::make_unique<Win32Platform>(options);
}

}  // namespace runtime
