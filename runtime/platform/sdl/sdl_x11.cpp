// Xlib reached through the copy SDL has loaded (it loads it itself, so this backend does not
// link it): focus for a bare X server, and Xlib's fatal errors in one line instead of its dump.
#include "runtime/platform/sdl/sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>

#include <cerrno>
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

}  // namespace

struct X11Session::Xlib {
  void* lib = nullptr;
  Display* display = nullptr;
  Window window = 0;
  Window root = 0;
  bool keeps_focus = false;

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

  ~Xlib() {
    if (lib != nullptr) dlclose(lib);
  }

  template <typename F>
  bool load(F& out, const char* name) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
  }

  bool load_all() {
    lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    return lib != nullptr && load(set_error_handler, "XSetErrorHandler") &&
           load(set_io_error_handler, "XSetIOErrorHandler") && load(sync, "XSync") &&
           load(flush, "XFlush") && load(intern_atom, "XInternAtom") &&
           load(get_window_property, "XGetWindowProperty") && load(free, "XFree") &&
           load(get_window_attributes, "XGetWindowAttributes") &&
           load(select_input, "XSelectInput") && load(set_input_focus, "XSetInputFocus") &&
           load(query_pointer, "XQueryPointer") && load(default_root_window, "XDefaultRootWindow");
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

  // PointerRoot as the revert mode: when this window goes, the keys go to whatever is under the
  // pointer rather than nowhere.
  void take_focus() {
    if (!viewable()) return;
    set_input_focus(display, window, RevertToPointerRoot, CurrentTime);
    flush(display);
  }
};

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
void X11Session::handle(const SDL_SysWMmsg& message) {
  if (x_ == nullptr || message.subsystem != SDL_SYSWM_X11) return;
  const XEvent& e = message.msg.x11.event;
  // Seen even when the program is idle and makes no request that would fail on the window.
  if (e.type == DestroyNotify && e.xdestroywindow.window == x_->window) {
    end_with("the window was destroyed by another program");
  }
  if (!x_->keeps_focus) return;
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
}

}  // namespace runtime
