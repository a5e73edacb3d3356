// A test helper for Wine: switches a monitor to W x H with ChangeDisplaySettingsExW, as a user
// does in the display settings, and exits 0 when the system took the mode. The monitor is the
// primary one, or the device named (\\.\DISPLAY2); 0 x 0 detaches that monitor, as "Disconnect
// this display" does.
#include "runtime/system/win32_api.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: change_mode WIDTH HEIGHT [DEVICE]\n");
    return 2;
  }
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  mode.dmPelsWidth = static_cast<DWORD>(std::atoi(argv[1]));
  mode.dmPelsHeight = static_cast<DWORD>(std::atoi(argv[2]));
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  std::wstring device;
  for (const char* c = argc == 4 ? argv[3] : ""; *c != '\0'; ++c)
    device += static_cast<wchar_t>(*c);
  const wchar_t* name = device.empty() ? nullptr : device.c_str();
  const bool detach = mode.dmPelsWidth == 0 && mode.dmPelsHeight == 0;
  LONG result = 0;
  if (detach) {
    // Stored first, then applied with every other monitor's settings, as Windows asks.
    mode.dmFields |= DM_POSITION;
    result =
        ChangeDisplaySettingsExW(name, &mode, nullptr, CDS_UPDATEREGISTRY | CDS_NORESET, nullptr);
    if (result == DISP_CHANGE_SUCCESSFUL) {
      result = ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
    }
  } else {
    result = ChangeDisplaySettingsExW(name, &mode, nullptr, 0, nullptr);
  }
  if (result != DISP_CHANGE_SUCCESSFUL) {
    std::fprintf(stderr, "ChangeDisplaySettingsExW: %ld\n", static_cast<long>(result));
    return 1;
  }
  return 0;
}
