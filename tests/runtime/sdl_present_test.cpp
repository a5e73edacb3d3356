// The real SDL present path on SDL's dummy video driver, which saves every presented frame as a
// BMP: each frame of random partial recompositions must reach the window exactly as composed.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "runtime/compositor.h"
#include "runtime/platform/sdl/sdl.h"
#include "support/fake_text.h"
#include "support/random_scene.h"

namespace {

namespace fs = std::filesystem;

// The dummy driver writes SDL_window<id>-<frame, 8 digits>.bmp into the working directory.
class InFolder {
 public:
  // The old working directory is saved before anything changes. If mkdtemp fails, dir_ stays empty
  // and the working directory is untouched, which the test detects through dir().
  InFolder() : old_(fs::current_path()) {
    char pattern[] = "/tmp/ostiv-sdl-XXXXXX";
    if (mkdtemp(pattern) != nullptr) dir_ = pattern;
    if (!dir_.empty()) fs::current_path(dir_);
  }
  ~InFolder() {
    // Step out of the folder before deleting it, so the process is not left in a removed working
    // directory.
    fs::current_path(old_);
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  const fs::path& dir() const { return dir_; }

 private:
  fs::path old_;
  fs::path dir_;
};

// The one BMP the last present saved; it is removed once read.
std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> take_saved_frame(const fs::path& dir) {
  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> out(nullptr, SDL_FreeSurface);
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".bmp") continue;
    SDL_Surface* loaded = SDL_LoadBMP(entry.path().c_str());
    if (loaded != nullptr) {
      // Converted to 32 bits per pixel so the caller can read rows as Uint32 whatever depth the
      // BMP had; a failed load or conversion leaves the result null.
      out.reset(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0));
      SDL_FreeSurface(loaded);
    }
    // Removal means the next call can find only a newer frame, so file names need no tracking.
    fs::remove(entry.path());
    break;
  }
  return out;
}

TEST(SdlPresent, EverySavedFrameIsTheComposedFrame) {
  const InFolder folder;
  ASSERT_FALSE(folder.dir().empty());
  // SDL picks its video driver when video starts, so this must precede open_sdl_platform.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1);
  std::unique_ptr<runtime::Platform> platform =
      runtime::open_sdl_platform({0, "sdl_test", {}, true, true});
  const int w = platform->width();
  const int h = platform->height();
  ASSERT_GT(w, 0);
  testing_support::FakeText text;
  testing_support::RandomScene scene(text, w, h, 99);
  runtime::Compositor compositor(text);
  runtime::Frame frame;
  for (int step = 0; step < 200; ++step) {
    scene.step();
    const std::vector<runtime::Rect> changed = compositor.compose(scene.form, frame);
    // Nothing is presented for an unchanged scene, so no BMP would exist to read.
    if (changed.empty()) continue;
    ASSERT_TRUE(platform->present(frame, changed)) << "step " << step;
    const auto saved = take_saved_frame(folder.dir());
    ASSERT_NE(saved, nullptr) << "no frame saved at step " << step;
    ASSERT_EQ(saved->w, w);
    ASSERT_EQ(saved->h, h);
    // The whole frame is compared, not just the changed rectangles, so a stale pixel outside them
    // fails too.
    const runtime::Pixel* composed = frame.data();
    for (int y = 0; y < h; ++y) {
      // The pitch counts bytes and may include padding, so the row offset is added before the cast
      // to Uint32.
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(saved->pixels) +
                                                        y * saved->pitch);
      for (int x = 0; x < w; ++x) {
        // The top byte of RGB888 carries no colour and is masked off.
        ASSERT_EQ(row[x] & 0xFFFFFFu, composed[static_cast<std::size_t>(y) * w + x])
            << "step " << step << " at " << x << "," << y;
      }
    }
  }
  platform.reset();
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_VIDEO_DUMMY_SAVE_FRAMES");
}

}  // namespace
