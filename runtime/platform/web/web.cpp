// Web backend: the page's script (web/page.js) keeps the canvas sized in device pixels and
// queues key and pointer events; this side polls them, waits on animation frames and timeouts
// through Asyncify, and draws each frame's background and patches into the canvas.
#include "runtime/platform/web/web.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace runtime {
namespace {

// The page's side of each call is in web/page.js; these only pass values across. clang-format
// does not know JavaScript, so it leaves them alone.
// clang-format off

// Fills out[0..7] with kind, key, shift, ctrl, x, y, width, height of the next event; returns
// false when none is queued. Kinds: 0 key, 1 pointer, 2 resize, 3 display change (key the
// device-pixel ratio in thousandths, x the rotation in degrees). Sizes are the canvas' as it is
// when the event is taken.
EM_JS(int, ostiv_poll, (int* out), {
  const v = Module.page.nextEvent();
  if (!v) return 0;
  HEAP32.set(v, out >> 2);
  return 1;
});
EM_JS(int, ostiv_pending, (), { return Module.page.events.length; });
// Puts the canvas' width and height in out[0..1], which the program takes as known: a display
// change back to them is no change.
EM_JS(void, ostiv_take_size, (int* out), {
  HEAP32.set(Module.page.takeSize(), out >> 2);
});
EM_JS(int, ostiv_size_known, (), { return Module.page.width > 0 ? 1 : 0; });
// Counts the times the page has sized the canvas, which clears it.
EM_JS(int, ostiv_canvas_sized, (), { return Module.page.sized; });
EM_JS(double, ostiv_refresh_hz, (), { return Module.page.refreshHz(); });
EM_JS(double, ostiv_screen_width, (), { return Math.round(screen.width * devicePixelRatio); });
EM_JS(double, ostiv_screen_height, (), { return Math.round(screen.height * devicePixelRatio); });
// Returns once the page has sized the canvas, straight from the browser's report of its size, so
// that the first frame is drawn in the frame that sized the canvas.
EM_JS(void, ostiv_wait_size, (), {
  Asyncify.handleSleep(function(wake) { Module.page.waitSize(wake); });
});

// Returns at the next animation frame, with the frame open: what is drawn before the program
// waits again is what that frame shows.
EM_JS(void, ostiv_wait_frame, (), {
  Asyncify.handleSleep(function(wake) { Module.page.waitFrame(wake); });
});
// Returns when an event is queued, or after `ms` milliseconds (never, for a negative `ms`), or,
// with `by_frame`, at the next animation frame, with the frame open.
EM_JS(void, ostiv_wait_event, (double ms, int by_frame), {
  Asyncify.handleSleep(function(wake) { Module.page.waitEvent(wake, ms, by_frame); });
});
// True while the program runs inside an animation frame nothing has been drawn in yet.
EM_JS(int, ostiv_frame_open, (), { return Module.page.frameOpen ? 1 : 0; });
// True, once per frame, while such a frame is open: it claims the frame for the program's pace.
EM_JS(int, ostiv_claim_frame, (), { return Module.page.claimFrame() ? 1 : 0; });

EM_JS(void, ostiv_fill, (int x, int y, int w, int h, int rgb), {
  Module.page.fill(x, y, w, h, rgb);
});
// Puts the w x h RGBA pixels at `data` onto the canvas at (x, y).
EM_JS(void, ostiv_put, (const void* data, int x, int y, int w, int h), {
  Module.page.put(HEAPU8.subarray(data, data + w * h * 4), x, y, w, h);
});
EM_JS(void, ostiv_presented, (), { Module.page.presented(); });
EM_JS(void, ostiv_cursor, (int crosshair), { Module.page.setCursor(crosshair); });
EM_JS(void, ostiv_title, (const char* title), { Module.page.setTitle(UTF8ToString(title)); });
EM_JS(void, ostiv_ended, (const char* error), { Module.page.ended(UTF8ToString(error)); });
EM_JS(void, ostiv_console, (const char* line), { console.log(UTF8ToString(line)); });
EM_JS(void, ostiv_palette_key, (int vk, const char* name, const char* what, int repeats), {
  Module.page.paletteKey(vk, UTF8ToString(name), UTF8ToString(what), repeats !== 0);
});

// clang-format on

class WebPlatform final : public Platform {
 public:
  WebPlatform() {
    if (ostiv_size_known() == 0) ostiv_wait_size();
    int size[2];
    ostiv_take_size(size);
    width_ = size[0];
    height_ = size[1];
    const double hz = ostiv_refresh_hz();
    hz_ = hz > 1 ? hz : 60.0;
  }

  int width() const override { return width_; }
  int height() const override { return height_; }
  double refresh_hz() const override { return hz_; }
  DisplayMode native_mode() const override {
    return {static_cast<int>(ostiv_screen_width()), static_cast<int>(ostiv_screen_height()), hz_};
  }
  // Every present waits for the browser's next animation frame.
  bool paces_presents() const override { return true; }

  Time now() const override {
    return Time(static_cast<long long>(std::llround(emscripten_get_now() * 1e6)));
  }

  bool poll(Event& out) override {
    int v[8];
    if (ostiv_poll(v) == 0) return false;
    switch (v[0]) {
      case 0:
        out = Event{Event::Kind::KeyDown};
        out.key = v[1];
        out.shift = v[2] != 0;
        out.ctrl = v[3] != 0;
        return true;
      case 1:
        out = Event{Event::Kind::MouseMove};
        out.x = static_cast<float>(v[4]);
        out.y = static_cast<float>(v[5]);
        return true;
      case 3:
        // The page is on another screen, zoomed or turned, or, full screen, its display changed.
        width_ = v[6];
        height_ = v[7];
        out = Event{Event::Kind::DisplayChanged};
        out.display.native = native_mode();
        out.display.desktop = {width_, height_, hz_};
        out.display.scale = v[1] / 1000.0;
        // The browser's angle is how far the device was turned counterclockwise; the picture
        // is then turned as far the other way on the panel.
        out.display.orientation.rotation = (360 - v[4] % 360) % 360;
        return true;
      default:
        out = Event{Event::Kind::Resize};
        width_ = v[6];
        height_ = v[7];
        out.width = width_;
        out.height = height_;
        return true;
    }
  }

  // A timed wait ends at the next animation frame at the latest: timers tick at frame
  // resolution, and the frame clock's target, which only estimates the browser's frames and
  // drifts from them when they come unevenly, never makes the program sleep past one.
  bool wait(std::optional<Time> until) override {
    if (ostiv_pending() > 0) return true;
    if (!until) {
      ostiv_wait_event(-1, 0);
      return true;
    }
    if (*until > now()) ostiv_wait_event(-1, 1);
    return true;
  }

  // An animation frame that has come with nothing drawn in it is the frame the clock waits for;
  // otherwise the next one is, however late the frames come: the clock's time only estimates
  // them. The frame is claimed, so that a DoEvents or a tick with nothing new to show still
  // lasts a frame and the next waits for the frame after. Only the first frame is not waited
  // for: it is drawn at once.
  void sleep_until(Time t) override {
    if (ostiv_claim_frame() != 0 || (drawn_w_ < 0 && t <= now())) return;
    ostiv_wait_frame();
    ostiv_claim_frame();
  }

  // The page has no other thread that could have work for the program, and no control channel.
  void wake() override {}

  // Like the SDL backend: the changed parts are cleared to the background and the patches in
  // them copied, so a frame of one colour costs one fill.
  bool present(const Frame& frame, const std::vector<Rect>& changed) override {
    // The first frame is drawn at once: the page shows it at its first paint.
    if (drawn_w_ >= 0 && ostiv_frame_open() == 0) ostiv_wait_frame();
    const int sized = ostiv_canvas_sized();
    const bool cleared = sized != sized_;
    const bool resized = frame.width() != drawn_w_ || frame.height() != drawn_h_ || cleared;
    drawn_w_ = frame.width();
    drawn_h_ = frame.height();
    sized_ = sized;
    const std::vector<Rect> all{frame.bounds()};
    const Pixel back = frame.background();
    // Sizing an opaque canvas leaves it black: a black background needs no fill then.
    const bool fill = !cleared || back != 0;
    for (const Rect& area : resized ? all : changed) {
      const Rect a = intersect(area, frame.bounds());
      if (a.empty()) continue;
      if (fill) ostiv_fill(a.x, a.y, a.w, a.h, static_cast<int>(back));
      for (std::size_t i = 0; i < frame.patches().size(); ++i) {
        put(frame, i, intersect(a, frame.patches()[i]));
      }
    }
    ostiv_presented();
    return true;  // a canvas draw cannot fail short of the page itself going away
  }

  void set_cursor(Cursor cursor) override { ostiv_cursor(cursor == Cursor::Crosshair ? 1 : 0); }
  void set_title(const std::string& title) override { ostiv_title(title.c_str()); }

 private:
  // Patch `patch`'s pixels in r; later patches are put on top of earlier ones.
  void put(const Frame& frame, std::size_t patch, const Rect& r) {
    if (r.empty()) return;
    rgba_.resize(static_cast<std::size_t>(r.w) * r.h);
    for (int y = 0; y < r.h; ++y) {
      const Pixel* src = frame.patch_row(patch, r.y + y) + (r.x - frame.patches()[patch].x);
      std::uint32_t* dst = rgba_.data() + static_cast<std::size_t>(y) * r.w;
      for (int x = 0; x < r.w; ++x) {
        const Pixel p = src[x];
        // Bytes R, G, B, A in memory order.
        dst[x] = 0xff000000u | ((p & 0xffu) << 16) | (p & 0xff00u) | ((p >> 16) & 0xffu);
      }
    }
    ostiv_put(rgba_.data(), r.x, r.y, r.w, r.h);
  }

  int width_ = 0;
  int height_ = 0;
  int drawn_w_ = -1;
  int drawn_h_ = -1;
  int sized_ = 0;  // the canvas' sizing the last frame was drawn on
  double hz_ = 60.0;
  std::vector<std::uint32_t> rgba_;
};

}  // namespace

std::unique_ptr<Platform> open_web_platform() { return std::make_unique<WebPlatform>(); }

void web_program_ended(const std::string& error) { ostiv_ended(error.c_str()); }

void web_console(const std::string& line) { ostiv_console(line.c_str()); }

void web_palette_key(int vk, const std::string& name, const std::string& what, bool repeats) {
  ostiv_palette_key(vk, name.c_str(), what.c_str(), repeats ? 1 : 0);
}

}  // namespace runtime
