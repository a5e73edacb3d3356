// Xlib reached through the copy SDL has loaded (it loads it itself, so this backend does not
// link it): focus for a bare X server, and Xlib's fatal errors in one line instead of its dump.
#include "runtime/platform/sdl/sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>
#include <dlfcn.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace runtime {
namespace {

// X_SetInputFocus: a focus request that races an unmap fails harmlessly.
constexpr unsigned char kSetInputFocus = 42;

const char* program_name() { return program_invocation_short_name; }

// Xlib allows no way back from a dead connection, and a window another client destroyed cannot
// be torn down in order: both end the program here, with one line, as Xlib would with many.
[[noreturn]] void end_with(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program_name(), message.c_str());
  std::fflush(nullptr);
  std::_Exit(1);
}

int on_io_error(Display*) {
  end_with("lost the connection to the X server (the window was killed, or the server ended)");
}

int on_error(Display* display, XErrorEvent* e) {
  if (e->request_code == kSetInputFocus && e->error_code == BadMatch) return 0;
  char text[160] = "unknown error";
  if (void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD)) {
    using GetErrorText = int (*)(Display*, int, char*, int);
    if (auto get = reinterpret_cast<GetErrorText>(dlsym(lib, "XGetErrorText"))) {
      get(display, e->error_code, text, sizeof text);
    }
    dlclose(lib);
  }
  end_with(std::string("X error ") + text + " in request " + std::to_string(e->request_code) +
           "; the window was probably closed by another program");
}

int ignore_error(Display*, XErrorEvent*) { return 0; }

// A library opened at run time and the functions taken from it; closed with its owner.
struct LoadedLibrary {
  void* lib = nullptr;

  LoadedLibrary() = default;
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;
  ~LoadedLibrary() {
    if (lib != nullptr) dlclose(lib);
  }

  template <typename F>
  bool load(F& out, const char* name) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
  }
};

}  // namespace

struct X11Session::Xlib : LoadedLibrary {
  Display* display = nullptr;
  Window window = 0;
  Window root = 0;
  bool keeps_focus = false;  // no window manager
  Atom state_atom = 0;
  enum class Coverage { Unknown, Covered, Uncovered };
  Coverage coverage = Coverage::Unknown;

  decltype(&XSetErrorHandler) set_error_handler = nullptr;
  decltype(&XSetIOErrorHandler) set_io_error_handler = nullptr;
  decltype(&XSync) sync = nullptr;
  decltype(&XFlush) flush = nullptr;
  decltype(&XInternAtom) intern_atom = nullptr;
  decltype(&XGetWindowProperty) get_window_property = nullptr;
  decltype(&XFree) free = nullptr;
  decltype(&XGetWindowAttributes) get_window_attributes = nullptr;
  decltype(&XSelectInput) select_input = nullptr;
  decltype(&XSetInputFocus) set_input_focus = nullptr;
  decltype(&XQueryPointer) query_pointer = nullptr;
  decltype(&XDefaultRootWindow) default_root_window = nullptr;
  decltype(&XMoveResizeWindow) move_resize_window = nullptr;
  decltype(&XResetScreenSaver) reset_screen_saver = nullptr;

  bool load_all() {
    lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    return lib != nullptr && load(set_error_handler, "XSetErrorHandler") &&
           load(set_io_error_handler, "XSetIOErrorHandler") && load(sync, "XSync") &&
           load(flush, "XFlush") && load(intern_atom, "XInternAtom") &&
           load(get_window_property, "XGetWindowProperty") && load(free, "XFree") &&
           load(get_window_attributes, "XGetWindowAttributes") &&
           load(select_input, "XSelectInput") && load(set_input_focus, "XSetInputFocus") &&
           load(query_pointer, "XQueryPointer") &&
           load(default_root_window, "XDefaultRootWindow") &&
           load(move_resize_window, "XMoveResizeWindow") &&
           load(reset_screen_saver, "XResetScreenSaver");
  }

  // The window a WINDOW property names, or 0.
  Window window_property(Window of, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    Window out = 0;
    if (get_window_property(display, of, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                            &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
      out = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) free(data);
    return out;
  }

  // An EWMH window manager names a window of its own on the root, and that window names itself;
  // a stale name left by a manager that has gone fails the second read. Errors from reading a
  // window that no longer exists are expected here and ignored.
  bool window_manager_present() {
    sync(display, False);
    const auto before = set_error_handler(ignore_error);
    const Atom check = intern_atom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window wm = window_property(root, check);
    const bool present = wm != 0 && window_property(wm, check) == wm;
    sync(display, False);
    set_error_handler(before);
    return present;
  }

  bool viewable() {
    XWindowAttributes a{};
    return get_window_attributes(display, window, &a) != 0 && a.map_state == IsViewable;
  }

  bool pointer_over_window() {
    Window root_return = 0;
    Window child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    return query_pointer(display, root, &root_return, &child, &rx, &ry, &wx, &wy, &mask) != 0 &&
           child == window;
  }

  // Whether the window manager has the window full screen: _NET_WM_STATE_FULLSCREEN in the
  // window's _NET_WM_STATE, which an EWMH window manager keeps.
  bool full_screen() {
    const Atom state = intern_atom(display, "_NET_WM_STATE", False);
    const Atom full = intern_atom(display, "_NET_WM_STATE_FULLSCREEN", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool out = false;
    if (get_window_property(display, window, state, 0, 64, False, XA_ATOM, &type, &format, &count,
                            &after, &data) == Success &&
        type == XA_ATOM && format == 32 && data != nullptr) {
      const auto* atoms = reinterpret_cast<const unsigned long*>(data);
      for (unsigned long i = 0; i < count; ++i) out = out || atoms[i] == full;
    }
    if (data != nullptr) free(data);
    return out;
  }

  // PointerRoot as the revert mode: when this window goes, the keys go to whatever is under the
  // pointer rather than nowhere.
  void take_focus() {
    if (!viewable()) return;
    set_input_focus(display, window, RevertToPointerRoot, CurrentTime);
    flush(display);
  }
};

// RandR through the copy SDL loads, or loaded here if SDL did not: the covered output's CRTC, read
// again after each RandR event.
struct X11Session::Randr : LoadedLibrary {
  int event_base = 0;
  RROutput output = 0;
  int x = 0, y = 0;  // where the output was last seen, to re-place the window on a move
  X11Session::OutputChange last;

  decltype(&XRRQueryExtension) query_extension = nullptr;
  decltype(&XRRSelectInput) select_input = nullptr;
  decltype(&XRRGetScreenResourcesCurrent) get_resources = nullptr;
  decltype(&XRRFreeScreenResources) free_resources = nullptr;
  decltype(&XRRGetOutputInfo) get_output = nullptr;
  decltype(&XRRFreeOutputInfo) free_output = nullptr;
  decltype(&XRRGetCrtcInfo) get_crtc = nullptr;
  decltype(&XRRFreeCrtcInfo) free_crtc = nullptr;

  bool load_all() {
    lib = dlopen("libXrandr.so.2", RTLD_NOW);
    return lib != nullptr && load(query_extension, "XRRQueryExtension") &&
           load(select_input, "XRRSelectInput") &&
           load(get_resources, "XRRGetScreenResourcesCurrent") &&
           load(free_resources, "XRRFreeScreenResources") && load(get_output, "XRRGetOutputInfo") &&
           load(free_output, "XRRFreeOutputInfo") && load(get_crtc, "XRRGetCrtcInfo") &&
           load(free_crtc, "XRRFreeCrtcInfo");
  }

  // Each reply freed by its own function when the scope ends.
  template <typename T>
  struct Owned {
    T* p;
    void (*free)(T*);
    Owned(T* pointer, void (*release)(T*)) : p(pointer), free(release) {}
    ~Owned() {
      if (p != nullptr) free(p);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
  };

  static double refresh_of(const XRRScreenResources& res, RRMode id) {
    for (int i = 0; i < res.nmode; ++i) {
      const XRRModeInfo& m = res.modes[i];
      if (m.id != id || m.hTotal == 0 || m.vTotal == 0) continue;
      double hz = static_cast<double>(m.dotClock) / (static_cast<double>(m.hTotal) * m.vTotal);
      if ((m.modeFlags & RR_DoubleScan) != 0) hz /= 2;
      if ((m.modeFlags & RR_Interlace) != 0) hz *= 2;
      return hz;
    }
    return 0;
  }

  // RandR turns counterclockwise, as Orientation counts.
  static Orientation orientation_of(Rotation r) {
    Orientation o;
    if ((r & RR_Rotate_90) != 0) o.rotation = 90;
    if ((r & RR_Rotate_180) != 0) o.rotation = 180;
    if ((r & RR_Rotate_270) != 0) o.rotation = 270;
    o.mirrored_x = (r & RR_Reflect_X) != 0;
    o.mirrored_y = (r & RR_Reflect_Y) != 0;
    return o;
  }

  // The output's CRTC now, or nullopt when it is disconnected or shows nothing; with `match`,
  // the first output whose CRTC has exactly that place becomes the followed one.
  struct Seen {
    int x, y;
    X11Session::OutputChange mode;
  };
  std::optional<Seen> look(Display* display, Window root, const int* match = nullptr) {
    const Owned<XRRScreenResources> res{get_resources(display, root), free_resources};
    if (!res) return std::nullopt;
    for (int i = 0; i < res->noutput; ++i) {
      const RROutput id = res->outputs[i];
      if (match == nullptr && id != output) continue;
      const Owned<XRROutputInfo> info{get_output(display, res.p, id), free_output};
      if (!info || info->connection == RR_Disconnected || info->crtc == 0) continue;
      const Owned<XRRCrtcInfo> crtc{get_crtc(display, res.p, info->crtc), free_crtc};
      if (!crtc || crtc->mode == 0) continue;
      const Seen seen{crtc->x,
                      crtc->y,
                      {false, static_cast<int>(crtc->width), static_cast<int>(crtc->height),
                       refresh_of(*res.p, crtc->mode), orientation_of(crtc->rotation)}};
      if (match != nullptr) {
        if (seen.x != match[0] || seen.y != match[1] || seen.mode.width != match[2] ||
            seen.mode.height != match[3]) {
          continue;
        }
        output = id;
      }
      return seen;
    }
    return std::nullopt;
  }
};

void X11Session::follow_output(int x, int y, int width, int height) {
  if (x_ == nullptr) return;
  auto r = std::make_unique<Randr>();
  int error_base = 0;
  if (!r->load_all() || r->query_extension(x_->display, &r->event_base, &error_base) == 0) return;
  const int place[] = {x, y, width, height};
  const auto seen = r->look(x_->display, x_->root, place);
  if (!seen) return;
  r->x = seen->x;
  r->y = seen->y;
  r->last = seen->mode;
  // SDL follows outputs that come and go with the same selection; the CRTC and screen changes
  // are added to it for this.
  r->select_input(x_->display, x_->root,
                  RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  XWindowAttributes root_attributes{};
  x_->get_window_attributes(x_->display, x_->root, &root_attributes);
  x_->select_input(x_->display, x_->root, root_attributes.your_event_mask | StructureNotifyMask);
  x_->flush(x_->display);
  randr_ = std::move(r);
}

bool X11Session::follows_output() const { return randr_ != nullptr && randr_->output != 0; }

// MIT-SCREEN-SAVER through the libXss SDL links. SDL suspends the screensaver through it too, but
// not where a session's org.freedesktop.ScreenSaver took its inhibit request, and an X server's
// own timers run apart from that service: the suspension is asked for here as well. Suspensions
// are counted per client, so SDL's and this one do not undo each other.
struct X11Session::Saver : LoadedLibrary {
  decltype(&XScreenSaverQueryExtension) query_extension = nullptr;
  decltype(&XScreenSaverQueryVersion) query_version = nullptr;
  decltype(&XScreenSaverSuspend) suspend = nullptr;

  bool load_all() {
    lib = dlopen("libXss.so.1", RTLD_NOW);
    return lib != nullptr && load(query_extension, "XScreenSaverQueryExtension") &&
           load(query_version, "XScreenSaverQueryVersion") && load(suspend, "XScreenSaverSuspend");
  }
};

bool X11Session::keep_awake() {
  if (x_ == nullptr) return false;
  auto s = std::make_unique<Saver>();
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!s->load_all() || !s->query_extension(x_->display, &event_base, &error_base) ||
      !s->query_version(x_->display, &major, &minor) || major < 1 || (major == 1 && minor < 1)) {
    return false;
  }
  s->suspend(x_->display, True);
  // A suspension leaves a saver that is already on as it is: the panel is woken for the test.
  x_->reset_screen_saver(x_->display);
  x_->flush(x_->display);
  saver_ = std::move(s);
  return true;
}

std::optional<X11Session::OutputChange> X11Session::followed() const {
  if (!follows_output()) return std::nullopt;
  return randr_->last;
}

X11Session::X11Session(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  auto x = std::make_unique<Xlib>();
  if (!x->load_all()) return;
  x->display = info.info.x11.display;
  x->window = info.info.x11.window;
  x->root = x->default_root_window(x->display);
  x->keeps_focus = !x->window_manager_present();
  x->state_atom = x->intern_atom(x->display, "_NET_WM_STATE", False);
  x->set_io_error_handler(on_io_error);
  x->set_error_handler(on_error);
  if (x->keeps_focus) {
    // Focus changes of the whole screen show on the root: the focus going to nobody is seen there.
    XWindowAttributes root_attributes{};
    x->get_window_attributes(x->display, x->root, &root_attributes);
    x->select_input(x->display, x->root, root_attributes.your_event_mask | FocusChangeMask);
    x->take_focus();
  }
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  x_ = std::move(x);
}

X11Session::~X11Session() = default;

// With no window manager nobody gives the focus back: SDL takes it once with revert-to-none, so
// when another client that held it exits, no key reaches any window again. The window takes it
// when it is mapped, entered or clicked, and whenever the focus goes to nobody while the pointer
// is over it; a client that takes the focus for itself keeps it.
std::optional<X11Session::OutputChange> X11Session::handle(const SDL_SysWMmsg& message) {
  if (x_ == nullptr || message.subsystem != SDL_SYSWM_X11) return std::nullopt;
  const XEvent& e = message.msg.x11.event;
  // SDL passes on only the RandR events it selected itself (outputs changing); a change of a
  // CRTC's mode shows as the root window's new size, which is seen here for the same reason.
  if (randr_ != nullptr && randr_->output != 0 &&
      (e.type == randr_->event_base + RRScreenChangeNotify ||
       e.type == randr_->event_base + RRNotify ||
       (e.type == ConfigureNotify && e.xconfigure.window == x_->root))) {
    return output_changed();
  }
  // Seen even when the program is idle and makes no request that would fail on the window.
  if (e.type == DestroyNotify && e.xdestroywindow.window == x_->window) {
    end_with("the window was destroyed by another program");
  }
  if (!x_->keeps_focus) {
    // A window manager may refuse full screen, take it away or give it back.
    if ((e.type == PropertyNotify && e.xproperty.window == x_->window &&
         e.xproperty.atom == x_->state_atom) ||
        (e.type == MapNotify && e.xmap.window == x_->window)) {
      judge_full_screen();
    }
    return std::nullopt;
  }
  switch (e.type) {
    case FocusIn:
      if (e.xfocus.window == x_->root &&
          (e.xfocus.detail == NotifyDetailNone || e.xfocus.detail == NotifyPointerRoot) &&
          x_->pointer_over_window()) {
        x_->take_focus();
      }
      break;
    case MapNotify:
      if (e.xmap.window == x_->window) x_->take_focus();
      break;
    case EnterNotify:
      if (e.xcrossing.window == x_->window) x_->take_focus();
      break;
    case ButtonPress:
      if (e.xbutton.window == x_->window) x_->take_focus();
      break;
    default:
      break;
  }
  return std::nullopt;
}

// Only once the window is shown: SDL writes the state itself before it maps the window, and the
// window manager's word comes after.
void X11Session::judge_full_screen() {
  if (!x_->viewable()) return;
  using Coverage = Xlib::Coverage;
  const Coverage now = x_->full_screen() ? Coverage::Covered : Coverage::Uncovered;
  if (now == x_->coverage) return;
  const Coverage before = x_->coverage;
  x_->coverage = now;
  if (now == Coverage::Covered && before == Coverage::Unknown) return;
  news_ = now == Coverage::Covered      ? FullScreenNews::Back
          : before == Coverage::Unknown ? FullScreenNews::Refused
                                        : FullScreenNews::Lost;
}

std::optional<X11Session::FullScreenNews> X11Session::full_screen_news() {
  const auto out = news_;
  news_.reset();
  return out;
}

bool X11Session::full_screen() const {
  return x_ == nullptr || x_->coverage != Xlib::Coverage::Uncovered;
}

// One change of the output shows as several RandR events (screen, CRTC, output): it is told
// once, when what the output shows differs from what was last told.
std::optional<X11Session::OutputChange> X11Session::output_changed() {
  Randr& r = *randr_;
  const auto seen = r.look(x_->display, x_->root);
  if (!seen) {
    r.output = 0;  // told once; nothing more to follow
    OutputChange lost = r.last;
    lost.lost = true;
    return lost;
  }
  const OutputChange& now = seen->mode;
  // A turn of 180 degrees or a mirror keeps the size, but the panel shows another picture.
  const bool mode_changed = now.width != r.last.width || now.height != r.last.height ||
                            std::abs(now.refresh_hz - r.last.refresh_hz) > 0.01 ||
                            !(now.orientation == r.last.orientation);
  if (!mode_changed && seen->x == r.x && seen->y == r.y) return std::nullopt;
  r.x = seen->x;
  r.y = seen->y;
  r.last = now;
  x_->move_resize_window(x_->display, x_->window, seen->x, seen->y,
                         static_cast<unsigned>(now.width), static_cast<unsigned>(now.height));
  x_->flush(x_->display);
  if (!mode_changed) return std::nullopt;
  return now;
}

}  // namespace runtime
