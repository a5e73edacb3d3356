// One seat's keyboard, pointer and touchscreen: key presses through xkbcommon with the
// compositor's repeat, pointer motion and the first finger's touches in device pixels, the cursor
// shape. A seat may have none of them.
#pragma once

#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <functional>
#include <optional>

#include "runtime/platform/platform.h"
#include "runtime/platform/touch/first_finger.h"
#include "runtime/platform/wayland/connection.h"

namespace runtime::wayland {

// The device pixel under surface coordinate `v` at `scale` device pixels per surface unit, for a
// pointer and a finger alike. Coordinates come in 1/256 of a unit, so a whole device pixel may
// arrive up to half of that, times the scale, away from it.
float device_pixel(wl_fixed_t v, double scale);

class Input {
 public:
  using Emit = std::function<void(const Event&)>;
  using Clock = std::function<Time()>;
  // Follows the seat's capabilities from now on; `emit` takes every event, `now` is the
  // backend's clock for key repeat.
  Input(const Connection& connection, Seat& seat, wl_surface* window, Emit emit, Clock now);
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();

  // Device pixels per surface coordinate, as the compositor places the pointer over the window
  // now.
  void set_scale(double x, double y) {
    scale_x_ = x;
    scale_y_ = y;
  }
  void set_cursor(Cursor cursor);
  // When the held key repeats next, if one is held.
  std::optional<Time> next_repeat() const;
  // Emits the held key's repeats that are due by `now`, at most one: a program too busy to take
  // them at the compositor's rate gets fewer, never a burst.
  void repeat(Time now);

 private:
  void capabilities();
  void apply_cursor();
  void key(std::uint32_t key, std::uint32_t state);
  // The pointer or the first finger at surface position (x, y): a move to the device pixel under
  // it.
  void moved(wl_fixed_t x, wl_fixed_t y);
  void stop_repeat() { held_ = 0; }

  static const wl_keyboard_listener keyboard_listener;
  static const wl_pointer_listener pointer_listener;
  static const wl_touch_listener touch_listener;

  const Connection& connection_;
  Seat& seat_;
  wl_surface* window_;
  Emit emit_;
  Clock now_;
  Owned<wl_keyboard> keyboard_;
  Owned<wl_pointer> pointer_;
  Owned<wl_touch> touch_;
  // By wl_touch's ids; a finger that touched another surface than the window is down but
  // never leads.
  FirstFinger fingers_;
  Owned<xkb_context> xkb_;
  Owned<xkb_keymap> keymap_;
  Owned<xkb_state> state_;
  Owned<wl_cursor_theme> theme_;
  Owned<wl_surface> cursor_surface_;
  Cursor cursor_ = Cursor::Arrow;
  std::uint32_t enter_serial_ = 0;
  bool pointer_inside_ = false;
  double scale_x_ = 1;
  double scale_y_ = 1;
  // Repeat: rate in keys a second (0: none) and delay, as the compositor sets them.
  int rate_ = 25;
  Time delay_ = std::chrono::milliseconds(600);
  std::uint32_t held_ = 0;  // the xkb keycode repeating, 0 for none
  Event held_event_;
  Time next_repeat_{0};
};

}  // namespace runtime::wayland
