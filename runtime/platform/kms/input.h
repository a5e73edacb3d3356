// Keys and the mouse on a bare console, straight from the kernel's evdev devices: keys through
// xkbcommon in the console's layout, held keys repeating at the kernel's rate, pointer motion
// in screen pixels, and tablets and touchscreens (single-touch, and multi-touch by its first
// finger) as an absolute pointer on the pixel under it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform/kms/touch.h"
#include "runtime/platform/platform.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace runtime::kms {

// The XKB names of the console's layout as /etc/default/keyboard gives them; empty where unset.
struct KeyboardLayout {
  std::string model, layout, variant, options;
};
// Reads the KEY="value" lines of that file's format; a missing file gives no names.
KeyboardLayout read_keyboard_layout(const std::string& path);

// A keymap with its state, for translating keys.
class Keymap {
 public:
  // Throws PlatformError when xkbcommon cannot make even its default keymap.
  Keymap(const KeyboardLayout& names, const std::function<void(const std::string&)>& warn);

  // A key press (value 1), auto-repeat (2) or release (0) of evdev code `code`; fills `out` and
  // returns true when it is a key press the program sees.
  bool key(int code, int value, Event& out);

 private:
  struct Free {
    void operator()(xkb_context* p) const;
    void operator()(xkb_keymap* p) const;
    void operator()(xkb_state* p) const;
  };
  std::unique_ptr<xkb_context, Free> context_;
  std::unique_ptr<xkb_keymap, Free> keymap_;
  std::unique_ptr<xkb_state, Free> state_;
};

class Input {
 public:
  Input(int width, int height, const std::function<void(const std::string&)>& warn);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // True when a keyboard can be read; else why not, where a device was refused.
  bool has_keyboard() const { return keymap_ != nullptr; }
  const std::string& refused() const { return refused_; }
  // The devices' descriptors, to wait on.
  const std::vector<int>& fds() const { return fds_; }
  // Reads everything pending and appends what the program sees.
  void read(std::deque<Event>& out);

 private:
  struct Device {
    int fd = -1;
    bool keyboard = false;
    bool absolute = false;
    // Positions from the multi-touch slots rather than ABS_X and ABS_Y (whose emulation by the
    // kernel follows whichever finger is oldest, jumping to another when the first lifts).
    bool multitouch = false;
    // Of the axes read: ABS_X and ABS_Y, or the slots' positions.
    int abs_min[2] = {0, 0};
    int abs_max[2] = {0, 0};
    // The last ABS_X and ABS_Y: the kernel sends an axis only when it changes.
    int abs_value[2] = {0, 0};
    bool abs_moved = false;
    bool dropped = false;  // events lost (SYN_DROPPED): the rest of the frame is not to be trusted
    Slots slots;
  };
  void absolute_moved(const Device& d, int x, int y);
  void read_device(Device& d, std::deque<Event>& out);

  std::unique_ptr<Keymap> keymap_;
  std::vector<Device> devices_;
  std::vector<int> fds_;
  std::string refused_;  // the first device that could not be opened, and why
  int width_;
  int height_;
  float x_;
  float y_;
  bool moved_ = false;
};

}  // namespace runtime::kms
