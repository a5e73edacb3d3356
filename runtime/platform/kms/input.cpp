// evdev keyboards and mice read directly, keys translated through xkbcommon.
#include "runtime/platform/kms/input.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "runtime/platform/xkb/keys.h"

namespace runtime::kms {
namespace {

// Opens the kernel's event devices, sorts them by their capability bits into keyboards, relative
// pointers and absolute ones, and turns their events into the program's. A keymap is built only
// when some device is a keyboard, and has_keyboard rests on that. Reading drains each device in
// turn: key presses are queued at once, while motion from every pointer gathers in one shared
// position, sent as a single MouseMove when a frame ends with SYN_REPORT. A device that has gone
// is marked with descriptor -1 and leaves the list only after the pass over all devices.
constexpr std::size_t kLongs = (KEY_MAX + 1 + LONG_BIT - 1) / LONG_BIT;
using Bits = std::array<unsigned long, kLongs>;

// The kernel packs the bits into longs: with 64-bit longs, BTN_TOUCH (330) is bit 10 of word 5. n
// must lie in 0..KEY_MAX.
bool has(const Bits& bits, int n) {
  return (bits[static_cast<std::size_t>(n) / LONG_BIT] >> (n % LONG_BIT)) & 1UL;
}

// Type 0 asks for the event types themselves, any other type for its codes. The array is sized for
// keys, the largest set, so it fits them all.
Bits bits_of(int fd, int type) {
  Bits bits{};
  // When the call fails the bits stay zero, so the device counts as having none of these codes.
  ioctl(fd, EVIOCGBIT(type, sizeof bits), bits.data());
  return bits;
}

// "value", 'value' or value, as a shell reads an assignment without expansions.
std::string unquote(std::string v) {
  while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t')) v.pop_back();
  // The length test keeps a lone quote from matching itself as both ends. Trailing blanks are gone
  // by now, so "us" followed by a carriage return still loses its quotes.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// xkbcommon's own diagnostics are for its developers; a layout it cannot make gets the program's
// one line instead.
void no_log(xkb_context*, xkb_log_level, const char*, va_list) {}

input_absinfo abs_info(int fd, int axis) {
  input_absinfo info{};
  ioctl(fd, EVIOCGABS(axis), &info);
  return info;
}

// The slots at most a multi-touch screen is followed in: more fingers than that at once are
// more than a hand.
constexpr int kMaxSlots = 32;

// A multi-touch screen's slots as the device has them now.
void read_slots(int fd, Slots& slots) {
  // The maximum is the highest slot index, hence the 1 added: 9 means 10 slots, 63 is cut to 32,
  // and a failed query (0) still gives one slot.
  const int count = std::clamp(abs_info(fd, ABS_MT_SLOT).maximum + 1, 1, kMaxSlots);
  auto values = [&](int code) {
    // EVIOCGMTSLOTS fills a code followed by one value per slot.
    std::vector<std::int32_t> buffer(static_cast<std::size_t>(count) + 1, 0);
    buffer[0] = code;
    // A device that does not answer is taken to have no finger down: tracking id -1 in each slot.
    if (ioctl(fd, EVIOCGMTSLOTS(buffer.size() * sizeof(std::int32_t)), buffer.data()) < 0) {
      std::fill(buffer.begin() + 1, buffer.end(), code == ABS_MT_TRACKING_ID ? -1 : 0);
    }
    return std::vector<int>(buffer.begin() + 1, buffer.end());
  };
  // The current slot is needed too, since the kernel sends ABS_MT_SLOT only when it changes: the
  // next events may belong to this slot without naming it.
  slots.reset(abs_info(fd, ABS_MT_SLOT).value, values(ABS_MT_TRACKING_ID),
              values(ABS_MT_POSITION_X), values(ABS_MT_POSITION_Y));
}

}  // namespace

KeyboardLayout read_keyboard_layout(const std::string& path) {
  KeyboardLayout names;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto start = line.find_first_not_of(" \t");
    // Blank lines and comments are passed over, as are lines without an equals sign below.
    if (start == std::string::npos || line[start] == '#') continue;
    const auto eq = line.find('=', start);
    if (eq == std::string::npos) continue;
    // The name must run right up to the equals sign: a blank before it, or a leading "export",
    // makes a key that matches none below. A later assignment replaces an earlier one.
    const std::string key = line.substr(start, eq - start);
    const std::string value = unquote(line.substr(eq + 1));
    if (key == "XKBMODEL") names.model = value;
    if (key == "XKBLAYOUT") names.layout = value;
    if (key == "XKBVARIANT") names.variant = value;
    if (key == "XKBOPTIONS") names.options = value;
  }
  return names;
}

void Keymap::Free::operator()(xkb_context* p) const { xkb_context_unref(p); }
void Keymap::Free::operator()(xkb_keymap* p) const { xkb_keymap_unref(p); }
void Keymap::Free::operator()(xkb_state* p) const { xkb_state_unref(p); }

Keymap::Keymap(const KeyboardLayout& names, const std::function<void(const std::string&)>& warn)
    : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
  if (context_ == nullptr) throw PlatformError("cannot start xkbcommon for the keyboard");
  // Set before any keymap is compiled, so that a failed layout prints nothing of xkbcommon's own.
  xkb_context_set_log_fn(context_.get(), no_log);
  // A null field lets xkbcommon pick its default. The pointers reach into names, which outlives
  // the calls that use them.
  auto field = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  const xkb_rule_names rules{nullptr, field(names.model), field(names.layout), field(names.variant),
                             field(names.options)};
  keymap_.reset(xkb_keymap_new_from_names(context_.get(), &rules, XKB_KEYMAP_COMPILE_NO_FLAGS));
  // An unknown layout is not fatal: the keyboard must stay usable, so the default keymap is tried,
  // and only its failure throws. The message names layout and variant together, as in
  // "de(nodeadkeys)".
  if (keymap_ == nullptr) {
    if (warn) {
      warn("the console's keyboard layout \"" + names.layout +
           (names.variant.empty() ? "" : "(" + names.variant + ")") +
           "\" is unknown to xkbcommon: keys follow its default layout");
    }
    keymap_.reset(xkb_keymap_new_from_names(context_.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS));
  }
  if (keymap_ == nullptr) {
    throw PlatformError("xkbcommon has no keyboard layouts (is xkb-data installed?)");
  }
  state_.reset(xkb_state_new(keymap_.get()));
  if (state_ == nullptr) throw PlatformError("cannot start xkbcommon for the keyboard");
}

bool Keymap::key(int code, int value, Event& out) {
  // xkbcommon numbers keys as X does: the kernel's code plus 8.
  const xkb_keycode_t key = static_cast<xkb_keycode_t>(code + 8);
  // The keymap decides which keys repeat, so a held Shift, for one, gives no stream of presses.
  if (value == 2 && xkb_keymap_key_repeats(keymap_.get(), key) == 0) return false;
  // Releases must reach the state too, or a modifier would stay active after it is let go. A
  // repeat is left out because its key is already down.
  if (value != 2) xkb_state_update_key(state_.get(), key, value == 0 ? XKB_KEY_UP : XKB_KEY_DOWN);
  if (value == 0) return false;
  out = Event{Event::Kind::KeyDown};
  out.key = xkb::virtual_key(state_.get(), key);
  // The query gives -1 for a modifier the keymap lacks, so only a value above 0 means active.
  out.shift =
      xkb_state_mod_name_is_active(state_.get(), XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0;
  out.ctrl =
      xkb_state_mod_name_is_active(state_.get(), XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
  // A key without a virtual code has still updated the state above; it just gives the program no
  // event.
  return out.key != 0;
}

Input::Input(int width, int height, const std::function<void(const std::string&)>& warn)
    : width_(width), height_(height), x_(width / 2.0f), y_(height / 2.0f) {
  std::vector<std::string> paths;
  std::error_code ec;
  // With the error code passed, a missing directory gives an empty list instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/input", ec)) {
    if (entry.path().filename().string().rfind("event", 0) == 0) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::string refused;
  for (const std::string& path : paths) {
    // Non-blocking mode is what ends the loop in read_device: once the queue is empty, the read
    // fails instead of waiting.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (refused.empty()) refused = path + ": " + std::strerror(errno);
      continue;
    }
    const Bits types = bits_of(fd, 0);
    const Bits keys = bits_of(fd, EV_KEY);
    const Bits rel = bits_of(fd, EV_REL);
    const Bits abs = bits_of(fd, EV_ABS);
    Device d;
    d.fd = fd;
    // Asking for both Esc and A leaves out devices with just a few keys, such as power buttons and
    // mice.
    d.keyboard = has(types, EV_KEY) && has(keys, KEY_ESC) && has(keys, KEY_A);
    const bool relative = has(types, EV_REL) && has(rel, REL_X) && has(rel, REL_Y);
    d.multitouch = has(abs, ABS_MT_SLOT) && has(abs, ABS_MT_TRACKING_ID) &&
                   has(abs, ABS_MT_POSITION_X) && has(abs, ABS_MT_POSITION_Y);
    // A device with relative axes, or one that counts as a keyboard, is never treated as absolute,
    // whatever other axes it reports.
    d.absolute = !relative && has(types, EV_ABS) && !d.keyboard &&
                 ((has(abs, ABS_X) && has(abs, ABS_Y)) || d.multitouch);
    // The ranges are needed to scale positions to pixels. The present values matter as well: a
    // first frame that brings only X must find the right Y.
    if (d.absolute) {
      const int axes[2] = {d.multitouch ? ABS_MT_POSITION_X : ABS_X,
                           d.multitouch ? ABS_MT_POSITION_Y : ABS_Y};
      for (int axis = 0; axis < 2; ++axis) {
        const input_absinfo info = abs_info(fd, axes[axis]);
        d.abs_min[axis] = info.minimum;
        d.abs_max[axis] = info.maximum;
        d.abs_value[axis] = info.value;
      }
      if (d.multitouch) read_slots(fd, d.slots);
    }
    if (!d.keyboard && !relative && !d.absolute) {
      close(fd);
      continue;
    }
    // Not grabbed: another program showing on another display reads the same keys, and the
    // console's keyboard is off meanwhile, so no key reaches the shell under it either.
    devices_.push_back(d);
    fds_.push_back(fd);
  }
  const bool any_keyboard =
      std::any_of(devices_.begin(), devices_.end(), [](const Device& d) { return d.keyboard; });
  if (any_keyboard) {
    keymap_ = std::make_unique<Keymap>(read_keyboard_layout("/etc/default/keyboard"), warn);
  }
  refused_ = refused;
}

Input::~Input() {
  for (const Device& d : devices_) {
    if (d.fd >= 0) close(d.fd);
  }
}

void Input::read(std::deque<Event>& out) {
  for (Device& d : devices_) read_device(d, out);
  // Erased only now, since the loop above holds references into the vector.
  devices_.erase(
      std::remove_if(devices_.begin(), devices_.end(), [](const Device& d) { return d.fd < 0; }),
      devices_.end());
}

void Input::read_device(Device& d, std::deque<Event>& out) {
  std::array<input_event, 64> events;
  while (true) {
    const ssize_t n = ::read(d.fd, events.data(), sizeof events);
    // An empty queue ends up here as well, and leaves the device open for the next call.
    if (n <= 0) {
      // A device unplugged meanwhile reads ENODEV for good: it stops being read.
      if (n < 0 && errno == ENODEV) {
        close(d.fd);
        // The descriptor leaves the wait list while d.fd still holds its number; setting it to -1
        // first would find nothing to remove.
        fds_.erase(std::remove(fds_.begin(), fds_.end(), d.fd), fds_.end());
        d.fd = -1;
      }
      break;
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(n) / sizeof(input_event); ++i) {
      const input_event& e = events[i];
      Event event;
      // Codes from BTN_MISC up are buttons and never reach the keymap. The key call comes last, as
      // it changes the keyboard state.
      if (e.type == EV_KEY && keymap_ != nullptr && d.keyboard && e.code < BTN_MISC &&
          keymap_->key(e.code, e.value, event)) {
        out.push_back(event);
      } else if (e.type == EV_REL && (e.code == REL_X || e.code == REL_Y)) {
        float& v = e.code == REL_X ? x_ : y_;
        const int limit = e.code == REL_X ? width_ : height_;
        // The last pixel is the limit less one: at width 1920, 1917 plus a motion of 5 stops at
        // 1919.
        v = std::clamp(v + static_cast<float>(e.value), 0.0f, static_cast<float>(limit - 1));
        moved_ = true;
      } else if (d.absolute && e.type == EV_SYN && e.code == SYN_DROPPED) {
        d.dropped = true;
      } else if (d.dropped) {
        // Until the frame ends, then the device's state as it is now.
        if (e.type == EV_SYN && e.code == SYN_REPORT) {
          d.dropped = false;
          int x = 0;
          int y = 0;
          if (d.multitouch) {
            read_slots(d.fd, d.slots);
            if (d.slots.frame(x, y)) absolute_moved(d, x, y);
          } else {
            d.abs_value[0] = abs_info(d.fd, ABS_X).value;
            d.abs_value[1] = abs_info(d.fd, ABS_Y).value;
          }
        }
      } else if (e.type == EV_ABS && d.multitouch) {
        d.slots.take(e.code, e.value);
      } else if (e.type == EV_ABS && d.absolute && (e.code == ABS_X || e.code == ABS_Y)) {
        // Only stored here; the pointer moves at SYN_REPORT, so that X and Y of one frame take
        // effect together.
        d.abs_value[e.code == ABS_X ? 0 : 1] = e.value;
        d.abs_moved = true;
      } else if (e.type == EV_KEY && d.absolute && !d.multitouch && e.code == BTN_TOUCH &&
                 e.value == 1) {
        // A touch where the last one ended brings no position: it is the last one.
        d.abs_moved = true;
      } else if (e.type == EV_SYN && e.code == SYN_REPORT && d.absolute) {
        int x = d.abs_value[0];
        int y = d.abs_value[1];
        // For a multi-touch device, frame replaces x and y with the leading finger's position and
        // tells whether there is one to report.
        if (d.multitouch ? d.slots.frame(x, y) : d.abs_moved) absolute_moved(d, x, y);
        d.abs_moved = false;
      }
      // Kept apart from the chain above, so that the same SYN_REPORT that has just set moved_ also
      // sends the move.
      if (e.type == EV_SYN && e.code == SYN_REPORT && moved_) {
        Event move{Event::Kind::MouseMove};
        move.x = x_;
        move.y = y_;
        out.push_back(move);
        moved_ = false;
      }
    }
  }
}

// A tablet's or touchscreen's position, on the pixel under it.
void Input::absolute_moved(const Device& d, int x, int y) {
  x_ = absolute_pixel(x, d.abs_min[0], d.abs_max[0], width_);
  y_ = absolute_pixel(y, d.abs_min[1], d.abs_max[1], height_);
  moved_ = true;
}

}  // namespace runtime::kms
