// Monitors, their modes and the process's DPI awareness.
#include "runtime/platform/win32/win32_displays.h"
#include "runtime/system/win32_api.h"

#include <shellscalingapi.h>

#include <utility>

#include "runtime/platform/win32/win32.h"

namespace runtime::win32 {
namespace {

struct MonitorList {
  std::vector<HMONITOR> monitors;
};

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  reinterpret_cast<MonitorList*>(data)->monitors.push_back(monitor);
  return TRUE;
}

DisplayMode to_mode(const DEVMODEW& m) {
  // A rate of 0 or 1 means "the hardware's default": unknown.
  const double hz = m.dmDisplayFrequency > 1 ? static_cast<double>(m.dmDisplayFrequency) : 0.0;
  return {static_cast<int>(m.dmPelsWidth), static_cast<int>(m.dmPelsHeight), hz};
}

}  // namespace

// Each call is looked up at run time so the program still starts where the newer ones are
// missing.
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

DisplayMode desktop_mode_of(const wchar_t* device) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  if (!EnumDisplaySettingsW(device, ENUM_CURRENT_SETTINGS, &mode)) return {};
  return to_mode(mode);
}

Orientation orientation_of(const wchar_t* device) {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  Orientation o;
  if (!EnumDisplaySettingsW(device, ENUM_CURRENT_SETTINGS, &mode) ||
      (mode.dmFields & DM_DISPLAYORIENTATION) == 0) {
    return o;
  }
  // DMDO_90 turns the desktop a quarter counterclockwise, as RandR's 90 does.
  switch (mode.dmDisplayOrientation) {
    case DMDO_90:
      o.rotation = 90;
      break;
    case DMDO_180:
      o.rotation = 180;
      break;
    case DMDO_270:
      o.rotation = 270;
      break;
    default:
      break;
  }
  return o;
}

// Of the largest mode's rates the highest. The desktop mode stands in when the driver lists
// none. A monitor turned to portrait shows it turned too.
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

}  // namespace runtime::win32

namespace runtime {

std::vector<DisplayInfo> list_win32_displays() {
  // Device pixels, as the window is opened in.
  win32::become_dpi_aware();
  std::vector<DisplayInfo> out;
  for (HMONITOR monitor : win32::monitors_in_order()) {
    // Listed even when it tells nothing, so that the indices stay those --display takes.
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    DisplayInfo d;
    d.index = static_cast<int>(out.size());
    if (!GetMonitorInfoW(monitor, &info)) {
      out.push_back(std::move(d));
      continue;
    }
    d.name = win32::narrow(std::wstring(info.szDevice));
    d.native = win32::native_mode_of(info.szDevice);
    d.desktop = win32::desktop_mode_of(info.szDevice);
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
