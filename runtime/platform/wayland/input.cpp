// Keyboard, pointer and touchscreen of one seat. Keys held when the window gains the keyboard, keys
// before a keymap and events for other surfaces are all ignored rather than trusted.
#include "runtime/platform/wayland/input.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>

#include "runtime/platform/xkb/keys.h"

namespace runtime::wayland {
namespace {

// XKB keycodes are the kernel's evdev codes plus 8: the A key, evdev 30, is 38. No real key thus
// has code 0, which leaves 0 free to mean that no key is held.
constexpr std::uint32_t kEvdevOffset = 8;

Input& self(void* data) { return *static_cast<Input*>(data); }

}  // namespace

float device_pixel(wl_fixed_t v, double scale) {
  return pixel_under(wl_fixed_to_double(v) * scale, scale / 512.0);
}

Input::Input(const Connection& connection, Seat& seat, wl_surface* window, Emit emit, Clock now)
    : connection_(connection),
      seat_(seat),
      window_(window),
      emit_(std::move(emit)),
      now_(std::move(now)),
      xkb_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
  // The seat has a single callback slot, so a second Input on the same seat would take it over.
  // Capabilities that arrived while connecting raised no call, hence the direct one below.
  seat_.changed = [this] { capabilities(); };
  capabilities();
}

// The Seat belongs to the Connection and must outlive this object; clearing the callback keeps a
// later capability event from calling into a destroyed Input.
Input::~Input() { seat_.changed = nullptr; }

// A keyboard or pointer is given back when the seat loses it and asked for anew when it comes
// back: a virtual keyboard (wtype, a remote desktop) comes and goes with each use, and only a
// keyboard object asked for after it came gets the focus and its keys.
void Input::capabilities() {
  const bool keyboard = (seat_.capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  const bool pointer = (seat_.capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  const bool touch = (seat_.capabilities & WL_SEAT_CAPABILITY_TOUCH) != 0;
  if (keyboard && keyboard_ == nullptr) {
    keyboard_.reset(wl_seat_get_keyboard(seat_.proxy.get()));
    wl_keyboard_add_listener(keyboard_.get(), &keyboard_listener, this);
  } else if (!keyboard && keyboard_ != nullptr) {
    keyboard_.reset();
    stop_repeat();
  }
  if (pointer && pointer_ == nullptr) {
    pointer_.reset(wl_seat_get_pointer(seat_.proxy.get()));
    wl_pointer_add_listener(pointer_.get(), &pointer_listener, this);
  } else if (!pointer && pointer_ != nullptr) {
    pointer_.reset();
    pointer_inside_ = false;
  }
  if (touch && touch_ == nullptr) {
    touch_.reset(wl_seat_get_touch(seat_.proxy.get()));
    wl_touch_add_listener(touch_.get(), &touch_listener, this);
  } else if (!touch && touch_ != nullptr) {
    touch_.reset();
    fingers_.clear();
  }
}

void Input::key(std::uint32_t key, std::uint32_t state) {
  const xkb_keycode_t code = key + kEvdevOffset;
  if (state != WL_KEYBOARD_KEY_STATE_PRESSED) {
    if (code == held_) stop_repeat();
    return;
  }
  if (state_ == nullptr) return;
  Event e{Event::Kind::KeyDown};
  e.key = xkb::virtual_key(state_.get(), code);
  e.shift =
      xkb_state_mod_name_is_active(state_.get(), XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0;
  e.ctrl =
      xkb_state_mod_name_is_active(state_.get(), XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
  if (rate_ > 0 && xkb_keymap_key_repeats(keymap_.get(), code) != 0) {
    held_ = code;
    held_event_ = e;
    next_repeat_ = now_() + delay_;
  } else {
    stop_repeat();
  }
  if (e.key != 0) emit_(e);
}

std::optional<Time> Input::next_repeat() const {
  if (held_ == 0) return std::nullopt;
  return next_repeat_;
}

void Input::repeat(Time now) {
  if (held_ == 0 || now < next_repeat_) return;
  // At 25 repeats a second the period is 40 ms. The division relies on rate_ being above 0: a key
  // is held only at such a rate, and repeat_info calls stop_repeat when it becomes 0.
  const Time period = std::chrono::nanoseconds(1'000'000'000 / rate_);
  next_repeat_ += period;
  // Emits at most one event per call and drops missed ones. With a repeat due at 100 ms and a 40
  // ms period, a call at 110 schedules 140, while a call at 250 schedules 290 instead of sending a
  // burst.
  if (next_repeat_ <= now) next_repeat_ = now + period;
  if (held_event_.key != 0) emit_(held_event_);
}

void Input::moved(wl_fixed_t x, wl_fixed_t y) {
  Event e{Event::Kind::MouseMove};
  e.x = device_pixel(x, scale_x_);
  e.y = device_pixel(y, scale_y_);
  emit_(e);
}

void Input::set_cursor(Cursor cursor) {
  // Stored even when the pointer is elsewhere; the next enter event applies it.
  cursor_ = cursor;
  apply_cursor();
}

// The theme's cursor at the size of the output's integer scale; a compositor with no cursor
// theme installed keeps its own cursor.
void Input::apply_cursor() {
  if (pointer_ == nullptr || !pointer_inside_) return;
  // Rounded up so that the image is shrunk rather than enlarged: a scale of 1.5 gives 2, hence a
  // 48-pixel image shown at 24 logical pixels.
  const int scale = std::max(1, static_cast<int>(std::ceil(scale_x_)));
  if (theme_ == nullptr) {
    theme_.reset(wl_cursor_theme_load(nullptr, 24 * scale, connection_.shm()));
    if (theme_ == nullptr) return;
    cursor_surface_.reset(wl_compositor_create_surface(connection_.compositor()));
  }
  const char* name = cursor_ == Cursor::Crosshair ? "crosshair" : "left_ptr";
  wl_cursor* cursor = wl_cursor_theme_get_cursor(theme_.get(), name);
  if (cursor == nullptr) cursor = wl_cursor_theme_get_cursor(theme_.get(), "left_ptr");
  if (cursor == nullptr || cursor->image_count == 0) return;
  // Only the first image is used, so an animated cursor stands still. Its buffer belongs to the
  // theme and must not be destroyed here.
  wl_cursor_image* image = cursor->images[0];
  wl_buffer* buffer = wl_cursor_image_get_buffer(image);
  if (buffer == nullptr) return;
  wl_surface_set_buffer_scale(cursor_surface_.get(), scale);
  wl_surface_attach(cursor_surface_.get(), buffer, 0, 0);
  wl_surface_damage(cursor_surface_.get(), 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(cursor_surface_.get());
  // The compositor ignores the request unless the serial is that of the latest enter. The hotspot
  // is in surface units, so a pixel offset of 10 at scale 2 becomes 5.
  wl_pointer_set_cursor(pointer_.get(), enter_serial_, cursor_surface_.get(),
                        static_cast<std::int32_t>(image->hotspot_x) / scale,
                        static_cast<std::int32_t>(image->hotspot_y) / scale);
}

const wl_keyboard_listener Input::keyboard_listener = {
    // keymap
    [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
      Input& in = self(data);
      // The descriptor is ours to close on each path, this one included. A size of 0 has to stop
      // here because size - 1 below would wrap around.
      if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) {
        close(fd);
        return;
      }
      void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      close(fd);
      if (text == MAP_FAILED) return;
      // The last byte is the terminating null, which is not part of the keymap text.
      Owned<xkb_keymap> keymap(
          xkb_keymap_new_from_buffer(in.xkb_.get(), static_cast<const char*>(text), size - 1,
                                     XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
      munmap(text, size);
      if (keymap == nullptr) return;
      Owned<xkb_state> state(xkb_state_new(keymap.get()));
      if (state == nullptr) return;
      // Reached only when both new objects exist, so a bad keymap leaves the old pair in use. The
      // held code belonged to the old keymap, so its repeat ends.
      in.stop_repeat();
      in.state_ = std::move(state);
      in.keymap_ = std::move(keymap);
    },
    // enter: keys already held are not pressed now
    [](void* data, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {
      self(data).stop_repeat();
    },
    // leave
    [](void* data, wl_keyboard*, std::uint32_t, wl_surface*) { self(data).stop_repeat(); },
    // key
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
       std::uint32_t state) { self(data).key(key, state); },
    // modifiers
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
       std::uint32_t locked, std::uint32_t group) {
      Input& in = self(data);
      if (in.state_ != nullptr) {
        // The compositor tracks the modifiers and sends the result, so key() never updates the
        // state itself. The group goes in as the locked layout, which selects the active keyboard
        // layout.
        xkb_state_update_mask(in.state_.get(), depressed, latched, locked, 0, 0, group);
      }
    },
    // repeat_info
    [](void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
      Input& in = self(data);
      in.rate_ = std::max(0, rate);
      in.delay_ = std::chrono::milliseconds(std::max(0, delay));
      if (in.rate_ == 0) in.stop_repeat();
    },
};

const wl_pointer_listener Input::pointer_listener = {
    // enter: the pointer is somewhere over the window now, as if it had moved there
    [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
       wl_fixed_t y) {
      Input& in = self(data);
      in.pointer_inside_ = surface == in.window_;
      in.enter_serial_ = serial;
      in.apply_cursor();
      if (in.pointer_inside_) in.moved(x, y);
    },
    // leave
    [](void* data, wl_pointer*, std::uint32_t, wl_surface*) { self(data).pointer_inside_ = false; },
    // motion
    [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
      Input& in = self(data);
      if (!in.pointer_inside_) return;
      in.moved(x, y);
    },
    // button, axis, frame, axis_source, axis_stop, axis_discrete: not used
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    [](void*, wl_pointer*) {},
    [](void*, wl_pointer*, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    // axis_value120
    [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
};

// A finger moves the crosshair as the pointer does, in the same events: the first finger only
// (FirstFinger), from its touch on; lifting it moves nothing.
const wl_touch_listener Input::touch_listener = {
    // down
    [](void* data, wl_touch*, std::uint32_t, std::uint32_t, wl_surface* surface, std::int32_t id,
       wl_fixed_t x, wl_fixed_t y) {
      Input& in = self(data);
      if (surface != in.window_) {
        in.fingers_.resting(id);
        return;
      }
      if (in.fingers_.down(id)) in.moved(x, y);
    },
    // up
    [](void* data, wl_touch*, std::uint32_t, std::uint32_t, std::int32_t id) {
      self(data).fingers_.up(id);
    },
    // motion
    [](void* data, wl_touch*, std::uint32_t, std::int32_t id, wl_fixed_t x, wl_fixed_t y) {
      Input& in = self(data);
      if (in.fingers_.leads(id)) in.moved(x, y);
    },
    // frame
    [](void*, wl_touch*) {},
    // cancel: the compositor took the touches for itself (a gesture)
    [](void* data, wl_touch*) { self(data).fingers_.clear(); },
    // shape, orientation: not used
    [](void*, wl_touch*, std::int32_t, wl_fixed_t, wl_fixed_t) {},
    [](void*, wl_touch*, std::int32_t, wl_fixed_t) {},
};

}  // namespace runtime::wayland
