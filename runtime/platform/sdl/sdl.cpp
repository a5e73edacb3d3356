// SDL2 backend: window, renderer, events translated to virtual-key codes, paced presents.
#include "runtime/platform/sdl/sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "base/keys.h"
#include "runtime/platform/sdl/sdl_keys.h"
#include "runtime/platform/sdl/sdl_x11.h"
#include "runtime/system/clock.h"

namespace runtime {
namespace {

// SDL's drivers that put a window on a screen someone sees. The others (offscreen, dummy, evdev:
// the dummy driver with evdev's keys) draw nowhere, and a test run on one would pass unseen, its
// `shown` answered by the frame clock as if the frames had reached a panel.
bool driver_shows(const std::string& driver) {
  for (const char* seen : {"x11", "wayland", "kmsdrm", "directfb", "rpi", "vivante"}) {
    if (SDL_strcasecmp(driver.c_str(), seen) == 0) return true;
  }
  return false;
}

// With no display, SDL would quietly fall back to an offscreen driver and the program would run
// unseen; so the driver is chosen from what the session offers, and only a driver the user asks
// for by SDL_VIDEODRIVER is taken as it is, if it shows its window somewhere.
std::vector<std::string> candidate_drivers(bool wayland, bool unseen_allowed) {
  if (const char* forced = std::getenv("SDL_VIDEODRIVER"); forced != nullptr && *forced != 0) {
    if (!unseen_allowed && !driver_shows(forced)) {
      throw PlatformError(std::string("SDL_VIDEODRIVER=") + forced +
                          ": that driver shows nothing on any screen, and the program never "
                          "run unseen (--snapshot makes an image without a display)");
    }
    return {forced};
  }
  std::vector<std::string> out;
  if (const char* w = std::getenv("WAYLAND_DISPLAY"); wayland && w != nullptr && *w != 0)
    out.emplace_back("wayland");
  if (const char* x = std::getenv("DISPLAY"); x != nullptr && *x != 0) out.emplace_back("x11");
  // The console only without a session: a session's display that cannot be reached is the
  // answer, not a picture on some console instead.
  if (out.empty()) out.emplace_back("kmsdrm");
  return out;
}

// A broken OpenGL driver makes GLX raise X errors while SDL tries the accelerated renderers, and
// Xlib's default handler then ends the process. While they are tried, X errors are ignored, so a
// broken driver is just a renderer that failed and the software renderer takes over. Xlib is
// reached through the copy SDL has loaded; with no such copy (not X11) this does nothing.
class XErrorsIgnored {
 public:
  explicit XErrorsIgnored(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    display_ = info.info.x11.display;
    lib_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (lib_ == nullptr) return;
    set_handler_ = reinterpret_cast<SetHandler>(dlsym(lib_, "XSetErrorHandler"));
    sync_ = reinterpret_cast<Sync>(dlsym(lib_, "XSync"));
    if (set_handler_ == nullptr || sync_ == nullptr) return;
    sync_(display_, 0);
    previous_ = set_handler_(ignore);
    active_ = true;
  }
  ~XErrorsIgnored() {
    if (active_) {
      sync_(display_, 0);  // errors still on their way arrive while they are ignored
      set_handler_(previous_);
    }
    if (lib_ != nullptr) dlclose(lib_);
  }
  XErrorsIgnored(const XErrorsIgnored&) = delete;
  XErrorsIgnored& operator=(const XErrorsIgnored&) = delete;

 private:
  using Handler = int (*)(Display*, void*);
  using SetHandler = Handler (*)(Handler);
  using Sync = int (*)(Display*, int);
  static int ignore(Display*, void*) { return 0; }

  Display* display_ = nullptr;
  void* lib_ = nullptr;
  SetHandler set_handler_ = nullptr;
  Sync sync_ = nullptr;
  Handler previous_ = nullptr;
  bool active_ = false;
};

// Why a driver did not start, naming the display the session asked for where there is one: SDL's
// own words ("x11 not available") do not say which X server could not be reached.
std::string why_not(const std::string& driver, const std::string& sdl_error) {
  const char* variable = driver == "x11" ? "DISPLAY" : driver == "wayland" ? "WAYLAND_DISPLAY" : "";
  const char* value = *variable != 0 ? std::getenv(variable) : nullptr;
  if (value == nullptr || *value == 0) return driver + " (" + sdl_error + ")";
  const std::string server = driver == "x11" ? "the X server" : "the Wayland compositor";
  return server + " " + variable + "=" + value + " names cannot be reached (SDL: " + sdl_error +
         ")";
}

// Starts SDL's video on the first driver the session offers and returns its name; throws
// PlatformError, with SDL shut down again, when none starts.
std::string init_video(const SdlOptions& options) {
  // The window's X11 class and SDL's own Wayland app_id are the desktop entry's id, by which a
  // desktop finds its launcher and icon; SDL 2.26 reads them from the environment alone. A
  // user's own setting stays.
  const std::string id = desktop_id(options.program);
  setenv("SDL_VIDEO_X11_WMCLASS", id.c_str(), 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", id.c_str(), 0);
  // SDL asks a desktop's org.freedesktop.ScreenSaver for an inhibit as its video starts; these
  // are the words the desktop shows for it (SDL's own are a game's).
  SDL_SetHint(SDL_HINT_APP_NAME, options.program.c_str());
  SDL_SetHint(SDL_HINT_SCREENSAVER_INHIBIT_ACTIVITY_NAME, "Display test running");
  const std::vector<std::string> drivers =
      candidate_drivers(options.wayland, options.unseen_drivers);
  if (SDL_Init(SDL_INIT_EVENTS) != 0) throw PlatformError(std::string("SDL: ") + SDL_GetError());
  std::string tried;
  for (const std::string& driver : drivers) {
    if (SDL_VideoInit(driver.c_str()) == 0) return driver;
    tried += (tried.empty() ? "" : "; ") + why_not(driver, SDL_GetError());
  }
  SDL_Quit();
  throw PlatformError(
      "no display to draw on: " + tried +
      ". Run it in a desktop session, on a text console with access to /dev/dri, or under a "
      "virtual X server, for example: xvfb-run -s '-screen 0 1920x1080x24' " +
      options.program);
}

// Owners for what SDL hands out; each is given back by its own function.
template <typename T, void (*Free)(T*)>
struct SdlFree {
  void operator()(T* p) const { Free(p); }
};
using WindowPtr = std::unique_ptr<SDL_Window, SdlFree<SDL_Window, SDL_DestroyWindow>>;
using RendererPtr = std::unique_ptr<SDL_Renderer, SdlFree<SDL_Renderer, SDL_DestroyRenderer>>;
using TexturePtr = std::unique_ptr<SDL_Texture, SdlFree<SDL_Texture, SDL_DestroyTexture>>;
using CursorPtr = std::unique_ptr<SDL_Cursor, SdlFree<SDL_Cursor, SDL_FreeCursor>>;

// Shuts SDL down when the platform goes, or when its constructor fails after video started.
struct SdlSession {
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession() { SDL_Quit(); }
};

DisplayMode to_mode(const SDL_DisplayMode& m) {
  return {m.w, m.h, static_cast<double>(m.refresh_rate)};
}

// SDL lists a display's modes largest first, and a panel's largest mode is its native one; the
// desktop mode stands in when the driver lists none.
DisplayMode native_mode_of(int display) {
  SDL_DisplayMode mode{};
  if (SDL_GetNumDisplayModes(display) > 0 && SDL_GetDisplayMode(display, 0, &mode) == 0) {
    return to_mode(mode);
  }
  if (SDL_GetDesktopDisplayMode(display, &mode) == 0) return to_mode(mode);
  return {};
}

class SdlPlatform final : public Platform {
 public:
  explicit SdlPlatform(const SdlOptions& options)
      : warn_(options.warn), driver_(start_video(options)) {
    const int displays = SDL_GetNumVideoDisplays();
    if (options.display < 0 || options.display >= displays) {
      throw NoSuchDisplay(options.display, displays);
    }
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(options.display, &bounds);
    SDL_DisplayMode mode{};
    bool refresh_known = false;
    if (SDL_GetDesktopDisplayMode(options.display, &mode) == 0 && mode.refresh_rate > 0) {
      hz_ = mode.refresh_rate;
      refresh_known = true;
    }
    // A display that reports no refresh rate (a virtual X server) is paced by the runtime's own
    // frame clock; vsync is asked for only where there is a rate to wait for (see arm_vsync).
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, refresh_known ? "1" : "0");
    const Uint32 vsync_flag = refresh_known ? SDL_RENDERER_PRESENTVSYNC : 0;
    native_ = native_mode_of(options.display);
    const Uint32 flags = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS |
                         SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
    window_.reset(SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED_DISPLAY(options.display),
                                   SDL_WINDOWPOS_UNDEFINED_DISPLAY(options.display), bounds.w,
                                   bounds.h, flags));
    if (window_ == nullptr) {
      const std::string err = SDL_GetError();
      throw PlatformError("cannot open a window on display " + std::to_string(options.display) +
                          ": " + err);
    }
    {
      const XErrorsIgnored guard(window_.get());
      renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED | vsync_flag));
      if (renderer_ == nullptr) {
        // The window's own framebuffer must not try the accelerated drivers again.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // Drawing in software is a path of its own, not a fault: the frame report names it.
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
      }
    }
    if (renderer_ == nullptr) {
      const std::string err = SDL_GetError();
      throw PlatformError("cannot draw in the window: " + err);
    }
    x11_ = std::make_unique<X11Session>(window_.get());
    x11_->follow_output(bounds.x, bounds.y, bounds.w, bounds.h);
    // SDL's own suspension (its D-Bus inhibit and its screensaver resets) even where the user's
    // environment allows the screensaver: a test must not blank. Only X11's is checked.
    SDL_DisableScreenSaver();
    awake_ = x11_->keep_awake();
    if (!awake_ && x11_->active() && warn_) {
      warn_(
          "the X server cannot be asked to keep the display awake (no MIT-SCREEN-SAVER 1.1): "
          "it may blank it during the test");
    }
    // RandR gives the mode's exact rate (59.94, 60.32) where SDL rounds it to whole hertz.
    if (const auto followed = x11_->followed(); followed && followed->refresh_hz > 0) {
      hz_ = followed->refresh_hz;
    }
    arm_vsync();
    display_.index = options.display;
    if (const char* name = SDL_GetDisplayName(options.display)) display_.name = name;
    display_.native = native_;
    display_.desktop = {bounds.w, bounds.h, hz_};
    if (const auto followed = x11_->followed()) display_.orientation = followed->orientation;
    update_size();
    arrow_.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW));
    crosshair_.reset(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR));
    clock_.restart();
    const Uint32 wake = SDL_RegisterEvents(1);
    wake_event_ = wake != static_cast<Uint32>(-1) ? wake : static_cast<Uint32>(SDL_USEREVENT);
  }

  int width() const override { return width_; }
  int height() const override { return height_; }
  double refresh_hz() const override { return hz_; }
  DisplayMode native_mode() const override { return native_; }
  bool paces_presents() const override { return vsync_; }

  Time now() const override { return clock_.now(); }

  bool poll(Event& out) override {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      if (translate(e, out)) return true;
    }
    return false;
  }

  bool wait(std::optional<Time> until) override {
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
    if (!until) {
      SDL_WaitEvent(nullptr);
      return true;
    }
    const int ms = wait_timeout_ms(until, now());
    if (ms > 0) SDL_WaitEventTimeout(nullptr, ms);
    return true;
  }

  void sleep_until(Time t) override { clock_.sleep_until(t); }

  // SDL wakes its waiting thread for an event pushed from another; poll() drops this one.
  void wake() override {
    SDL_Event e{};
    e.type = wake_event_;
    SDL_PushEvent(&e);
  }

  // The frame is its background plus patches: the GPU clears to the background and draws the
  // patches from one texture; only what changed inside the patches is uploaded, in the patches'
  // order, so that where they overlap the texture holds the one on top.
  bool present(const Frame& frame, const std::vector<Rect>& changed) override {
    bool all = stale_;
    if (texture_ == nullptr || tex_w_ != frame.width() || tex_h_ != frame.height()) {
      texture_.reset();
      texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888,
                                       SDL_TEXTUREACCESS_STREAMING, frame.width(), frame.height()));
      tex_w_ = frame.width();
      tex_h_ = frame.height();
      if (texture_ == nullptr) return false;
      all = true;
    }
    // After a failure the texture no longer holds the last frame: the next present uploads all.
    stale_ = true;
    bool ok = true;
    auto upload = [&](std::size_t patch, const Rect& r) {
      const Rect c = intersect(r, frame.bounds());
      if (c.empty()) return;
      const SDL_Rect sr{c.x, c.y, c.w, c.h};
      const Pixel* pixels = frame.patch_row(patch, c.y) + (c.x - frame.patches()[patch].x);
      if (SDL_UpdateTexture(texture_.get(), &sr, pixels, frame.patch_stride(patch) * 4) != 0)
        ok = false;
    };
    for (std::size_t i = 0; i < frame.patches().size(); ++i) {
      const Rect& p = frame.patches()[i];
      if (all) {
        upload(i, p);
        continue;
      }
      for (const Rect& r : changed) upload(i, intersect(r, p));
    }
    const Pixel back = frame.background();
    SDL_SetRenderDrawColor(renderer_.get(), static_cast<Uint8>(back >> 16),
                           static_cast<Uint8>(back >> 8), static_cast<Uint8>(back), 255);
    if (SDL_RenderClear(renderer_.get()) != 0) ok = false;
    for (const Rect& p : frame.patches()) {
      const SDL_Rect sr{p.x, p.y, p.w, p.h};
      if (SDL_RenderCopy(renderer_.get(), texture_.get(), &sr, &sr) != 0) ok = false;
    }
    if (!ok) return false;
    SDL_RenderPresent(renderer_.get());
    stale_ = false;
    return true;
  }

  bool full_screen() const override { return x11_->full_screen(); }

  void set_cursor(Cursor cursor) override {
    SDL_SetCursor(cursor == Cursor::Crosshair ? crosshair_.get() : arrow_.get());
  }

  void set_title(const std::string& title) override {
    SDL_SetWindowTitle(window_.get(), title.c_str());
  }

  bool keeps_awake() const override { return awake_; }
  std::string renderer() const override {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer_.get(), &info) == 0 && info.name != nullptr ? info.name
                                                                                    : "";
  }

 private:
  void update_size() {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_.get(), &w, &h);
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    width_ = w;
    height_ = h;
    scale_x_ = ww > 0 ? static_cast<float>(w) / static_cast<float>(ww) : 1.0f;
    scale_y_ = wh > 0 ? static_cast<float>(h) / static_cast<float>(wh) : 1.0f;
  }

  bool translate(const SDL_Event& e, Event& out) {
    switch (e.type) {
      case SDL_QUIT:
        out = Event{Event::Kind::Close};
        return true;
      case SDL_KEYDOWN: {
        out = Event{Event::Kind::KeyDown};
        out.key = to_virtual_key(e.key.keysym.scancode, e.key.keysym.sym);
        out.shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        out.ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
        return out.key != 0;
      }
      case SDL_MOUSEMOTION:
        out = Event{Event::Kind::MouseMove};
        out.x = pixel_under(static_cast<double>(e.motion.x) * scale_x_);
        out.y = pixel_under(static_cast<double>(e.motion.y) * scale_y_);
        return true;
      case SDL_WINDOWEVENT:
        // Shown again after it was covered or moved onto a display with no copy of its pixels:
        // drawn again whole, as after a change of size.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
          out = Event{Event::Kind::Resize};
          out.width = width_;
          out.height = height_;
          return true;
        }
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
          const int old_w = width_;
          const int old_h = height_;
          update_size();
          if (old_w == width_ && old_h == height_) return false;
          out = Event{Event::Kind::Resize};
          out.width = width_;
          out.height = height_;
          return true;
        }
        return false;
      case SDL_DISPLAYEVENT:
        // Where no RandR output is followed, SDL's word for the display unplugged is taken.
        if (e.display.event == SDL_DISPLAYEVENT_DISCONNECTED && !x11_->follows_output() &&
            static_cast<int>(e.display.display) == display_.index) {
          out = Event{Event::Kind::DisplayLost};
          out.display = display_;
          return true;
        }
        return false;
      case SDL_SYSWMEVENT:
        if (const auto change = x11_->handle(*e.syswm.msg)) return display_event(*change, out);
        if (const auto news = x11_->full_screen_news()) {
          using News = X11Session::FullScreenNews;
          out = Event{*news == News::Back      ? Event::Kind::FullScreenBack
                      : *news == News::Refused ? Event::Kind::FullScreenRefused
                                               : Event::Kind::FullScreenLost};
          SDL_GetWindowSizeInPixels(window_.get(), &out.width, &out.height);
          out.display = display_;
          return true;
        }
        return false;
      default:
        return false;
    }
  }

  // The covered output changed mode or went away; the window is already on its new bounds.
  bool display_event(const X11Session::OutputChange& change, Event& out) {
    if (change.lost) {
      out = Event{Event::Kind::DisplayLost};
      out.display = display_;
      return true;
    }
    display_.desktop = {change.width, change.height, change.refresh_hz};
    display_.orientation = change.orientation;
    if (change.refresh_hz != hz_) {
      hz_ = change.refresh_hz;
      arm_vsync();
    }
    update_size();
    out = Event{Event::Kind::DisplayChanged};
    out.display = display_;
    return true;
  }

  // Presents wait for the display only where the driver swaps on its refresh. Where it cannot,
  // SDL emulates vsync by sleeping whole milliseconds at the rate it read when the renderer was
  // made: 16 ms at 60 Hz (62.5 steps a second), 11 ms at 85 Hz (90.9), and still 16 ms after a
  // change to 85 Hz. Presents that wait like that are turned back to returning at once, and the
  // runtime's frame clock paces at the display's exact rate instead. Called again after each
  // change of the rate, so that a driver's own vsync is asked for anew.
  void arm_vsync() {
    vsync_ = false;
    if (hz_ > 0 && SDL_RenderSetVSync(renderer_.get(), 1) == 0 && driver_vsync()) {
      vsync_ = true;
      return;
    }
    SDL_RenderSetVSync(renderer_.get(), 0);
  }

  // Whether the renderer's presents wait for the refresh by the driver's own means: the GL
  // renderers' context swaps on it; the software renderer never does, SDL only emulates it.
  bool driver_vsync() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_.get(), &info) != 0 ||
        (info.flags & SDL_RENDERER_PRESENTVSYNC) == 0 || info.name == nullptr) {
      return false;
    }
    const std::string name = info.name;
    if (name == "software") return false;
    if (name == "opengl" || name == "opengles2" || name == "opengles") {
      return SDL_GL_GetSwapInterval() != 0;
    }
    return true;  // Direct3D and Metal, which this backend is not built with, as they say
  }

  // Sets the hints and starts video; the session member that follows owns SDL from then on.
  static std::string start_video(const SdlOptions& options) {
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "1");
    return init_video(options);
  }

  // Declared in order of need, so they are destroyed in reverse: SDL itself goes last.
  std::function<void(const std::string&)> warn_;
  std::string driver_;
  SdlSession session_;
  WindowPtr window_;
  RendererPtr renderer_;
  TexturePtr texture_;
  CursorPtr arrow_;
  CursorPtr crosshair_;
  int tex_w_ = 0;
  int tex_h_ = 0;
  int width_ = 0;
  int height_ = 0;
  float scale_x_ = 1;
  float scale_y_ = 1;
  double hz_ = 0;  // 0: the display reports no rate
  DisplayMode native_;
  DisplayInfo display_;  // the covered display as last told
  bool vsync_ = false;
  bool stale_ = false;  // the texture misses part of the last frame
  // Pushed by wake(), dropped by poll().
  Uint32 wake_event_ = SDL_USEREVENT;
  SteadyClock clock_;
  std::unique_ptr<X11Session> x11_;
  bool awake_ = false;
};

}  // namespace

std::unique_ptr<Platform> open_sdl_platform(const SdlOptions& options) {
  return std::make_unique<SdlPlatform>(options);
}

std::vector<DisplayInfo> list_sdl_displays(const SdlOptions& options) {
  init_video(options);
  const SdlSession session;
  std::vector<DisplayInfo> out;
  const int displays = SDL_GetNumVideoDisplays();
  for (int i = 0; i < displays; ++i) {
    DisplayInfo d;
    d.index = i;
    const char* name = SDL_GetDisplayName(i);
    d.name = name != nullptr ? name : "";
    d.native = native_mode_of(i);
    SDL_DisplayMode mode{};
    d.desktop = SDL_GetDesktopDisplayMode(i, &mode) == 0 ? to_mode(mode) : d.native;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace runtime
