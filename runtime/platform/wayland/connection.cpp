// Connecting to the compositor, binding its globals and reading what it says about its outputs.
#include "runtime/platform/wayland/connection.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace runtime::wayland {
namespace {

// Binds a global at the highest version both sides know, capped at what this code handles.
template <class T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
        std::uint32_t offered, std::uint32_t wanted) {
  // Binding above the offered version is a protocol error, and binding above the wanted one could
  // bring events the listeners have no entry for. Offered 6 and wanted 4 binds 4; offered 3 binds
  // 3.
  return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

// Quarter turns, flipped or not, swap the sides; a half turn or a plain flip keeps them.
bool turned(int transform) {
  return transform == WL_OUTPUT_TRANSFORM_90 || transform == WL_OUTPUT_TRANSFORM_270 ||
         transform == WL_OUTPUT_TRANSFORM_FLIPPED_90 ||
         transform == WL_OUTPUT_TRANSFORM_FLIPPED_270;
}

// Modes arrive as the panel scans them, before the transform: 1920 x 1080 turned by 90 degrees
// comes out as 1080 x 1920.
DisplayMode transformed(DisplayMode m, int transform) {
  if (turned(transform)) std::swap(m.width, m.height);
  return m;
}

// wl_output: the mode in device pixels, the integer scale, and name and description (version 4).
void output_geometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                     std::int32_t, const char* make, const char* model, std::int32_t transform) {
  auto& o = *static_cast<Output*>(data);
  o.transform = transform;
  o.make_model = std::string(make != nullptr ? make : "") + " " + (model != nullptr ? model : "");
}
void output_mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                 std::int32_t height, std::int32_t refresh_mhz) {
  auto& o = *static_cast<Output*>(data);
  // The refresh rate comes in thousandths of a hertz: 59940 becomes 59.94.
  const DisplayMode mode{width, height, refresh_mhz / 1000.0};
  // One mode can carry both flags, so they are tested separately.
  if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) o.current = mode;
  if ((flags & WL_OUTPUT_MODE_PREFERRED) != 0) o.preferred = mode;
  // The areas are compared in long long so that the products cannot overflow an int. Of modes with
  // equal area the first announced stays.
  if (static_cast<long long>(width) * height >
      static_cast<long long>(o.largest.width) * o.largest.height) {
    o.largest = mode;
  }
}
void output_done(void* data, wl_output*) {
  auto& o = *static_cast<Output*>(data);
  o.done = true;
  // The done event ends a batch of changes. A reader that kept the earlier number can tell by it
  // that another batch has come in.
  ++o.generation;
}
void output_scale(void* data, wl_output*, std::int32_t factor) {
  // A factor below 1 counts as 1, so the scale stays positive.
  static_cast<Output*>(data)->scale = std::max(1, factor);
}
void output_name(void* data, wl_output*, const char* name) {
  static_cast<Output*>(data)->name = name;
}
void output_description(void* data, wl_output*, const char* description) {
  static_cast<Output*>(data)->description = description;
}
const wl_output_listener output_listener = {output_geometry, output_mode, output_done,
                                            output_scale,    output_name, output_description};

// xdg-output: the logical size, and name and description where wl_output is older than 4.
void xdg_position(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void xdg_size(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
  auto& o = *static_cast<Output*>(data);
  o.logical_width = width;
  o.logical_height = height;
}
void xdg_done(void*, zxdg_output_v1*) {}
void xdg_name(void* data, zxdg_output_v1*, const char* name) {
  auto& o = *static_cast<Output*>(data);
  // The name from wl_output wins in either order: output_name() overwrites whatever is here, while
  // this fills only an empty one.
  if (o.name.empty()) o.name = name;
}
void xdg_description(void* data, zxdg_output_v1*, const char* description) {
  auto& o = *static_cast<Output*>(data);
  if (o.description.empty()) o.description = description;
}
const zxdg_output_v1_listener xdg_output_listener = {xdg_position, xdg_size, xdg_done, xdg_name,
                                                     xdg_description};

void seat_capabilities(void* data, wl_seat*, std::uint32_t capabilities) {
  auto& seat = *static_cast<Seat*>(data);
  // Stored before the callback runs, so that the callback sees the new set. The event carries the
  // full set, not a change to it, and no callback need be set yet.
  seat.capabilities = capabilities;
  if (seat.changed) seat.changed();
}
void seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener seat_listener = {seat_capabilities, seat_name};

// The compositor checks that the client is alive.
void wm_base_ping(void*, xdg_wm_base* base, std::uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener wm_base_listener = {wm_base_ping};

// libwayland's own messages: none while connecting (the error that follows says why it failed),
// then on stderr as it would print them, for protocol errors.
void silent(const char*, va_list) {}
void to_stderr(const char* format, va_list args) { std::vfprintf(stderr, format, args); }

}  // namespace

DisplayMode Output::shown_mode() const { return transformed(current, transform); }

DisplayMode Output::native_mode() const {
  // The preferred mode comes first, then the one with the largest area, then the current one; a
  // width above 0 tells that a mode was reported.
  const DisplayMode& m = preferred.width > 0 ? preferred : largest.width > 0 ? largest : current;
  return transformed(m, transform);
}

double scale_for_logical(int mode_width, int mode_height, int logical_width, int logical_height) {
  // Does a compositor at this scale make that logical side of that mode side? wlroots cuts
  // (an int from a float), others round.
  auto makes = [](int mode, int logical, double s) {
    const double exact = mode / s;
    // The small addition keeps a quotient that is whole but for floating-point error from being
    // cut to the number below. For 2560 / 1.5 both 1706 (cut) and 1707 (rounded) pass.
    return static_cast<int>(std::floor(exact + 1e-9)) == logical || std::lround(exact) == logical;
  };
  const double ratio = static_cast<double>(mode_width) / logical_width;
  for (int decimals = 0; decimals <= 3; ++decimals) {
    const double unit = std::pow(10.0, -decimals);
    // Every candidate lies between mode / (logical + 1) and mode / (logical - 1/2).
    const double low = static_cast<double>(mode_width) / (logical_width + 1);
    const double high = static_cast<double>(mode_width) / std::max(0.5, logical_width - 0.5);
    double best = 0;
    // Counting whole steps avoids the error that adding up a decimal unit would gather, and the
    // margin lets in a candidate that lies right on the upper bound.
    for (long n = static_cast<long>(std::ceil(low / unit)); n * unit <= high + 1e-12; ++n) {
      const double s = static_cast<double>(n) * unit;
      if (s <= 0 || !makes(mode_width, logical_width, s) ||
          !makes(mode_height, logical_height, s)) {
        continue;
      }
      // Several scales can fit at one step; the one nearest the width ratio is kept, and 0 stands
      // for none found yet.
      if (best == 0 || std::abs(s - ratio) < std::abs(best - ratio)) best = s;
    }
    if (best > 0) return best;
  }
  // No scale of up to three decimals fits both sides, as with 1920 x 1080 shown as 1000 x 1000:
  // the width ratio alone, 1.92, is the answer.
  return ratio;
}

int device_pixels(int logical, double scale) {
  // Rounds halves up for positive sizes, so the result can pass the mode by a pixel: 1707 at 1.5
  // is 2560.5 and becomes 2561.
  return static_cast<int>(std::lround(logical * scale));
}

double Output::effective_scale() const {
  const DisplayMode shown = shown_mode();
  // Without a logical size or a current mode there is nothing to divide, so the integer scale from
  // wl_output is used.
  if (logical_width > 0 && logical_height > 0 && shown.width > 0 && shown.height > 0) {
    return scale_for_logical(shown.width, shown.height, logical_width, logical_height);
  }
  return scale;
}

DisplayMode Output::fullscreen_cover() const {
  DisplayMode m = shown_mode();
  if (logical_width > 0 && logical_height > 0 && m.width > 0 && m.height > 0) {
    const double s = effective_scale();
    // The logical size may have been cut or rounded up, so scaling it back can miss the mode
    // either way. 1366 at 1.5 is cut to 910, which covers only 1365 device pixels; 1707 at 1.5
    // would give 2561 on a mode 2560 wide, and the minimum holds it to 2560.
    m.width = std::min(m.width, device_pixels(logical_width, s));
    m.height = std::min(m.height, device_pixels(logical_height, s));
  }
  return m;
}

std::string Output::label() const {
  if (!name.empty()) return name;
  if (!description.empty()) return description;
  return make_model;
}

Connection::Connection() {
  wl_log_set_handler_client(silent);
  // With a null name libwayland takes WAYLAND_DISPLAY, or wayland-0 when that is unset; the error
  // text below names the same one.
  display_.reset(wl_display_connect(nullptr));
  wl_log_set_handler_client(to_stderr);
  if (display_ == nullptr) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    throw PlatformError(std::string("cannot connect to the Wayland compositor ") +
                        (name != nullptr ? name : "wayland-0") + ": " + std::strerror(errno));
  }
  registry_.reset(wl_display_get_registry(display_.get()));
  static const wl_registry_listener listener = {global, global_remove};
  wl_registry_add_listener(registry_.get(), &listener, this);
  // The first roundtrip announces the globals; the next two bring every output's and seat's
  // description and the outputs' logical sizes, asked for when their globals came.
  if (!roundtrip()) throw PlatformError("the Wayland compositor closed the connection");
  // Only these three are required. The other globals may be missing, and their members then stay
  // null.
  if (compositor_ == nullptr || shm_ == nullptr || wm_base_ == nullptr) {
    throw PlatformError(
        "the Wayland compositor offers no windows (it lacks wl_compositor, wl_shm or "
        "xdg_wm_base)");
  }
  if (xdg_outputs_ != nullptr) {
    for (auto& o : outputs_) describe(*o);
  }
  if (!roundtrip() || !roundtrip()) {
    throw PlatformError("the Wayland compositor closed the connection");
  }
}

Connection::~Connection() = default;

// Listeners run inside this call, as it dispatches the events that arrive before the compositor's
// answer. A negative result means the connection failed.
bool Connection::roundtrip() { return wl_display_roundtrip(display_.get()) >= 0; }

// Null for a proxy that is not listed, such as that of an unplugged output. The pointer lasts only
// until global_remove() drops the entry.
const Output* Connection::output_of(const wl_output* proxy) const {
  for (const auto& o : outputs_) {
    if (o->proxy.get() == proxy) return o.get();
  }
  return nullptr;
}

void Connection::describe(Output& output) {
  // Makes at most one xdg-output for each output, and nothing while the manager is unknown, so it
  // can be called again whichever global comes first.
  if (output.xdg != nullptr || xdg_outputs_ == nullptr) return;
  output.xdg.reset(zxdg_output_manager_v1_get_xdg_output(xdg_outputs_.get(), output.proxy.get()));
  zxdg_output_v1_add_listener(output.xdg.get(), &xdg_output_listener, &output);
}

void Connection::global(void* data, wl_registry* registry, std::uint32_t name,
                        const char* interface, std::uint32_t version) {
  auto& self = *static_cast<Connection*>(data);
  const std::string_view i = interface;
  // Only noted: the backend never sends dma-bufs.
  if (i == "zwp_linux_dmabuf_v1") self.offers_dmabuf_ = true;
  if (i == wl_compositor_interface.name) {
    self.compositor_.reset(
        bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4));
  } else if (i == wl_shm_interface.name) {
    self.shm_.reset(bind<wl_shm>(registry, name, &wl_shm_interface, version, 1));
  } else if (i == xdg_wm_base_interface.name) {
    self.wm_base_.reset(bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 2));
    // No user data is needed: the pong goes to the object the ping came with.
    xdg_wm_base_add_listener(self.wm_base_.get(), &wm_base_listener, nullptr);
  } else if (i == wp_viewporter_interface.name) {
    self.viewporter_.reset(
        bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1));
  } else if (i == wp_fractional_scale_manager_v1_interface.name) {
    self.fractional_.reset(bind<wp_fractional_scale_manager_v1>(
        registry, name, &wp_fractional_scale_manager_v1_interface, version, 1));
  } else if (i == wp_presentation_interface.name) {
    self.presentation_.reset(
        bind<wp_presentation>(registry, name, &wp_presentation_interface, version, 1));
    static const wp_presentation_listener listener = {presentation_clock_id};
    wp_presentation_add_listener(self.presentation_.get(), &listener, &self);
  } else if (i == zxdg_output_manager_v1_interface.name) {
    self.xdg_outputs_.reset(bind<zxdg_output_manager_v1>(
        registry, name, &zxdg_output_manager_v1_interface, version, 3));
    // Outputs announced before this manager catch up here; later ones are described as they are
    // bound.
    for (auto& o : self.outputs_) self.describe(*o);
  } else if (i == wl_output_interface.name) {
    // Made on the heap because the listeners keep its address, which must not change when the list
    // grows.
    auto o = std::make_unique<Output>();
    // The numeric name is kept because a removal event carries nothing else to find the output by.
    o->global = name;
    o->proxy.reset(bind<wl_output>(registry, name, &wl_output_interface, version, 4));
    wl_output_add_listener(o->proxy.get(), &output_listener, o.get());
    self.describe(*o);
    self.outputs_.push_back(std::move(o));
  } else if (i == wl_seat_interface.name) {
    auto seat = std::make_unique<Seat>();
    seat->proxy.reset(bind<wl_seat>(registry, name, &wl_seat_interface, version, 5));
    wl_seat_add_listener(seat->proxy.get(), &seat_listener, seat.get());
    self.seats_.push_back(std::move(seat));
  } else if (i == zwp_idle_inhibit_manager_v1_interface.name) {
    self.idle_inhibit_.reset(bind<zwp_idle_inhibit_manager_v1>(
        registry, name, &zwp_idle_inhibit_manager_v1_interface, version, 1));
  }
}

// An output unplugged: it is no longer listed. The window on it goes on until the compositor
// moves or closes it.
void Connection::global_remove(void* data, wl_registry*, std::uint32_t name) {
  auto& outputs = static_cast<Connection*>(data)->outputs_;
  // The name may belong to some other kind of global; then nothing matches and nothing changes.
  // Erasing an entry also destroys its proxies.
  std::erase_if(outputs, [name](const auto& o) { return o->global == name; });
}

void Connection::presentation_clock_id(void* data, wp_presentation*, std::uint32_t clock) {
  // Presentation timestamps are read on this clock, so times compared with them must come from the
  // same one.
  static_cast<Connection*>(data)->clock_ = static_cast<clockid_t>(clock);
}

}  // namespace runtime::wayland
