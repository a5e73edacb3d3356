// Win32 backend: a WS_POPUP tool window over one monitor, key and mouse messages passed through,
// frames copied into a DIB section and blitted rect by rect, presents paced by DWM.
#include "runtime/platform/win32.h"
#include "runtime/platform/win32_api.h"

#include <dwmapi.h>
#include <shellscalingapi.h>
#include <timeapi.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

// Windows 10 1803 and later; older SDK headers do not name it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace runtime {
namespace {

using win32::last_error_text;
using win32::narrow;
using win32::widen;

constexpr wchar_t kWindowClass[] = L"OstivFormWindow";
constexpr UINT kWakeMessage = WM_APP + 1;

// The manifest already asks for per-monitor awareness; the calls cover a copy run without it.
// Each is looked up at run time so the program still starts where the newer ones are missing.
void become_dpi_aware() {
  using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  using SetAwareness = HRESULT(WINAPI*)(PROCESS_DPI_AWARENESS);
  using SetAware = BOOL(WINAPI*)();
  if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
    if (auto set_context = reinterpret_cast<SetContext>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))) {
      if (set_context(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) ||
          GetLastError() == ERROR_ACCESS_DENIED) {
        return;  // done, or already set by the manifest
      }
    }
  }
  if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
    auto set_awareness = reinterpret_cast<SetAwareness>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
    const bool done = set_awareness != nullptr &&
                      (set_awareness(PROCESS_PER_MONITOR_DPI_AWARE) == S_OK ||
                       set_awareness(PROCESS_PER_MONITOR_DPI_AWARE) == E_ACCESSDENIED);
    // shcore stays loaded: the process's awareness lives in it from now on.
    if (done) return;
  }
  if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
    if (auto set_aware = reinterpret_cast<SetAware>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")))) {
      set_aware();
    }
  }
}

struct MonitorList {
  std::vector<HMONITOR> monitors;
};

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  reinterpret_cast<MonitorList*>(data)->monitors.push_back(monitor);
  return TRUE;
}

// Display 0 is the primary monitor; the others follow in the system's order.
std::vector<HMONITOR> monitors_in_order() {
  MonitorList list;
  EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&list));
  const HMONITOR primary = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  std::vector<HMONITOR> out{primary};
  for (HMONITOR m : list.monitors) {
    if (m != primary) out.push_back(m);
  }
  return out;
}

DisplayMode to_mode(const DEVMODEW& m) {
  // A rate of 0 or 1 means "the hardware's default": unknown.
  const double hz = m.dmDisplayFrequency > 1 ? static_cast<double>(m.dmDisplayFrequency) : 0.0;
  return {static_cast<int>(m.dmPelsWidth), static_cast<int>(m.dmPelsHeight), hz};
}

// The mode the monitor is set to now; zeros when the system does not say.
DisplayMode desktop_mode_of(const wchar_t* device) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsW(device, ENUM_CURRENT_SETTINGS, &mode)) return {};
  return to_mode(mode);
}

// A panel's largest mode is its native one; of its rates the highest. The desktop mode stands in
// when the driver lists none. A monitor turned to portrait shows it turned too.
DisplayMode native_mode_of(const wchar_t* device) {
  const DisplayMode desktop = desktop_mode_of(device);
  DisplayMode best{};
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  for (DWORD i = 0; EnumDisplaySettingsW(device, i, &mode); ++i) {
    const DisplayMode m = to_mode(mode);
    const long long area = static_cast<long long>(m.width) * m.height;
    const long long best_area = static_cast<long long>(best.width) * best.height;
    if (area > best_area || (area == best_area && m.width > best.width) ||
        (area == best_area && m.width == best.width && m.refresh_hz > best.refresh_hz)) {
      best = m;
    }
    mode = DEVMODEW{};
    mode.dmSize = sizeof mode;
  }
  if (best.width <= 0 || best.height <= 0) return desktop;
  if ((desktop.height > desktop.width) != (best.height > best.width)) {
    std::swap(best.width, best.height);
  }
  return best;
}

// Console Ctrl+C, Ctrl+Break and console close end the program like closing its window. The
// handler runs on a thread of its own and has no context pointer, so it finds the window by its
// class among this process's windows and posts the close there.
BOOL CALLBACK post_close_to_own_window(HWND hwnd, LPARAM) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  wchar_t name[64] = {};
  if (pid == GetCurrentProcessId() && GetClassNameW(hwnd, name, 64) > 0 &&
      std::wcscmp(name, kWindowClass) == 0) {
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

BOOL WINAPI on_console_control(DWORD type) {
  EnumWindows(post_close_to_own_window, 0);
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    // The process is ended when this returns; give the window thread a moment to leave first.
    Sleep(2000);
  }
  return TRUE;
}

class Win32Platform final : public Platform {
 public:
  explicit Win32Platform(const Win32Options& options) : warn_(options.warn) {
    become_dpi_aware();
    const std::vector<HMONITOR> monitors = monitors_in_order();
    if (options.display < 0 || options.display >= static_cast<int>(monitors.size())) {
      throw PlatformError("display " + std::to_string(options.display) + " does not exist (" +
                          std::to_string(monitors.size()) + " found)");
    }
    monitor_ = monitors[static_cast<std::size_t>(options.display)];
    read_monitor();

    instance_ = GetModuleHandleW(nullptr);
    arrow_ = LoadCursorW(nullptr, IDC_ARROW);
    crosshair_ = LoadCursorW(nullptr, IDC_CROSS);
    cursor_ = arrow_;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = &Win32Platform::window_proc;
    wc.hInstance = instance_;
    wc.hCursor = nullptr;  // chosen on every WM_SETCURSOR
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
    wc.lpszClassName = kWindowClass;
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw PlatformError("cannot register the window class: " + last_error_text());
    }
    timer_ = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    if (timer_ == nullptr) {
      // Before Windows 10 1803: an ordinary timer, made fine by raising the timer resolution.
      timer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
      timeBeginPeriod(1);
      raised_resolution_ = true;
    }
    start_ = std::chrono::steady_clock::now();

    hwnd_ = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, widen(options.program).c_str(),
                            WS_POPUP, bounds_.left, bounds_.top, bounds_.right - bounds_.left,
                            bounds_.bottom - bounds_.top, nullptr, nullptr, instance_, this);
    if (hwnd_ == nullptr) {
      const std::string err = last_error_text();
      release();
      throw PlatformError("cannot open a window: " + err);
    }
    update_size();
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    SetFocus(hwnd_);
    UpdateWindow(hwnd_);
    SetConsoleCtrlHandler(on_console_control, TRUE);
  }

  ~Win32Platform() override {
    SetConsoleCtrlHandler(on_console_control, FALSE);
    if (hwnd_ != nullptr) {
      SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
    release();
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
    arm_timer(*until);
    MsgWaitForMultipleObjectsEx(1, &timer_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    return true;
  }

  // A message posted from another thread ends MsgWaitForMultipleObjectsEx; the window ignores it.
  void wake() override { PostMessageW(hwnd_, kWakeMessage, 0, 0); }

  void sleep_until(Time t) override {
    if (t <= now()) return;
    arm_timer(t);
    WaitForSingleObject(timer_, INFINITE);
  }

  bool present(const Frame& frame, const std::vector<Rect>& changed) override {
    const bool resized = dib_ == nullptr || dib_w_ != frame.width() || dib_h_ != frame.height();
    if (resized && !make_dib(frame.width(), frame.height())) return false;
    const bool whole = resized || stale_;
    const std::vector<Rect> all{frame.bounds()};
    const std::vector<Rect>& rects = whole ? all : changed;
    HDC dc = GetDC(hwnd_);
    if (dc == nullptr) {
      stale_ = true;
      return false;
    }
    bool ok = true;
    for (const Rect& r : rects) {
      const Rect c = intersect(r, frame.bounds());
      if (c.empty()) continue;
      frame.copy_to(c, bits_, dib_w_);
      GdiFlush();
      if (!BitBlt(dc, c.x, c.y, c.w, c.h, memory_dc_, c.x, c.y, SRCCOPY)) ok = false;
    }
    ReleaseDC(hwnd_, dc);
    GdiFlush();
    // A window that missed part of a frame gets the whole of the next one.
    stale_ = !ok;
    if (ok && dwm_paces_ && FAILED(DwmFlush())) dwm_paces_ = false;
    return ok;
  }

  void set_cursor(Cursor cursor) override {
    cursor_ = cursor == Cursor::Crosshair ? crosshair_ : arrow_;
    POINT p;
    if (GetCursorPos(&p) && WindowFromPoint(p) == hwnd_) SetCursor(cursor_);
  }

  void set_title(const std::string& title) override { SetWindowTextW(hwnd_, widen(title).c_str()); }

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
        if (memory_dc_ != nullptr) {
          const RECT& r = ps.rcPaint;
          BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memory_dc_, r.left, r.top,
                 SRCCOPY);
        } else {
          FillRect(dc, &ps.rcPaint, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        EndPaint(hwnd, &ps);
        return true;
      }
      case WM_DISPLAYCHANGE:
      case WM_DPICHANGED:
        // A new mode or scale: cover the monitor again at its new device size.
        read_monitor();
        SetWindowPos(hwnd, nullptr, bounds_.left, bounds_.top, bounds_.right - bounds_.left,
                     bounds_.bottom - bounds_.top, SWP_NOZORDER | SWP_NOACTIVATE);
        return true;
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

  void read_monitor() {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor_, &info)) {
      monitor_ = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
      GetMonitorInfoW(monitor_, &info);
    }
    bounds_ = info.rcMonitor;
    // An unknown rate keeps the frame clock at 60.
    if (const DisplayMode desktop = desktop_mode_of(info.szDevice); desktop.refresh_hz > 0) {
      hz_ = desktop.refresh_hz;
    }
    native_ = native_mode_of(info.szDevice);
  }

  void update_size() {
    RECT r{};
    GetClientRect(hwnd_, &r);
    width_ = r.right - r.left;
    height_ = r.bottom - r.top;
  }

  bool make_dib(int w, int h) {
    if (memory_dc_ == nullptr) memory_dc_ = CreateCompatibleDC(nullptr);
    if (dib_ != nullptr) {
      SelectObject(memory_dc_, old_bitmap_);
      DeleteObject(dib_);
      dib_ = nullptr;
    }
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down, like the frame
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;  // B, G, R, 0 in memory: the frame's 0x00RRGGBB as is
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dib_ = CreateDIBSection(memory_dc_, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib_ == nullptr) {
      if (warn_ && !warned_dib_) warn_("cannot make a drawing buffer: " + last_error_text());
      warned_dib_ = true;
      return false;
    }
    old_bitmap_ = SelectObject(memory_dc_, dib_);
    bits_ = static_cast<Pixel*>(bits);
    dib_w_ = w;
    dib_h_ = h;
    return true;
  }

  void arm_timer(Time t) {
    const Time left = std::max(Time(0), t - now());
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(left.count() / 100);  // relative, in 100 ns
    if (due.QuadPart == 0) due.QuadPart = -1;
    SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE);
  }

  void release() {
    if (dib_ != nullptr) {
      SelectObject(memory_dc_, old_bitmap_);
      DeleteObject(dib_);
    }
    if (memory_dc_ != nullptr) DeleteDC(memory_dc_);
    if (timer_ != nullptr) CloseHandle(timer_);
    if (raised_resolution_) timeEndPeriod(1);
    UnregisterClassW(kWindowClass, instance_);
  }

  std::function<void(const std::string&)> warn_;
  HINSTANCE instance_ = nullptr;
  HMONITOR monitor_ = nullptr;
  RECT bounds_{};
  HWND hwnd_ = nullptr;
  HCURSOR arrow_ = nullptr;
  HCURSOR crosshair_ = nullptr;
  HCURSOR cursor_ = nullptr;
  HANDLE timer_ = nullptr;
  bool raised_resolution_ = false;
  HDC memory_dc_ = nullptr;
  HBITMAP dib_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  Pixel* bits_ = nullptr;
  int dib_w_ = 0;
  int dib_h_ = 0;
  bool warned_dib_ = false;
  std::deque<Event> events_;
  int width_ = 0;
  int height_ = 0;
  double hz_ = 60.0;
  DisplayMode native_;
  // DwmFlush returns at the next composition; the runtime times it and trusts it only once it
  // has seen it wait (an emulation may return at once).
  bool dwm_paces_ = true;
  bool stale_ = false;  // the window misses part of the last frame
  std::chrono::steady_clock::time_point start_;
};

}  // namespace

std::unique_ptr<Platform> open_win32_platform(const Win32Options& options) {
  return std::make_unique<Win32Platform>(options);
}

std::vector<DisplayInfo> list_win32_displays() {
  // Device pixels, as the window is opened in.
  become_dpi_aware();
  std::vector<DisplayInfo> out;
  for (HMONITOR monitor : monitors_in_order()) {
    // Listed even when it tells nothing, so that the indices stay those --display takes.
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    DisplayInfo d;
    d.index = static_cast<int>(out.size());
    if (!GetMonitorInfoW(monitor, &info)) {
      out.push_back(std::move(d));
      continue;
    }
    d.name = narrow(std::wstring(info.szDevice));
    d.native = native_mode_of(info.szDevice);
    d.desktop = desktop_mode_of(info.szDevice);
    // Where the driver reports no current mode, the monitor's rectangle is what it shows.
    if (d.desktop.width <= 0 || d.desktop.height <= 0) {
      d.desktop.width = info.rcMonitor.right - info.rcMonitor.left;
      d.desktop.height = info.rcMonitor.bottom - info.rcMonitor.top;
    }
    out.push_back(std::move(d));
  }
  if (out.empty()) throw PlatformError("no display to draw on: Windows reports no monitor");
  return out;
}

}  // namespace runtime
