// The thread's execution state: ES_CONTINUOUS holds the request until it is cleared, so the power
// plan's display and sleep timeouts do not run while the program does. Windows drops it with the
// thread as well, however the program ends.
#include "runtime/platform/win32/win32_awake.h"

#include "runtime/system/win32_api.h"

namespace runtime::win32 {

DisplayRequired::DisplayRequired()
    : accepted_(SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) !=
                0) {}

DisplayRequired::~DisplayRequired() {
  if (accepted_) SetThreadExecutionState(ES_CONTINUOUS);
}

}  // namespace runtime::win32
