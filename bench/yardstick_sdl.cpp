// yardstick_sdl: the least a program can do to own the screen the way ostiv23 and ostiv do; its
// start-up time, memory and idle load are what the programs' figures are measured against.
// Key A runs a bare red ramp, one present per step, to show how fast the display takes frames.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Fills the whole streaming texture with black (or a red) through a lock, so no pixel buffer of the
// program's own adds to its memory, and shows it.
bool present(SDL_Renderer* renderer, SDL_Texture* texture, int height, int red = 0) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return false;
  const std::size_t bytes = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height);
  if (red == 0) {
    std::memset(pixels, 0, bytes);
  } else {
    auto* p = static_cast<Uint32*>(pixels);
    std::fill(p, p + bytes / 4, static_cast<Uint32>(red) << 16);
  }
  SDL_UnlockTexture(texture);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
  return true;
}

// Red up from 1 to 255 and down to 0, 255 shown twice as at the turn of the programs' ramps,
// then black; Esc or a quit on the way ends the program.
bool ramp(SDL_Renderer* renderer, SDL_Texture* texture, int height) {
  for (int step = 1; step <= 512; ++step) {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
      if (e.type == SDL_QUIT) return false;
      if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) return false;
    }
    present(renderer, texture, height, step <= 256 ? std::min(step, 255) : std::max(0, 511 - step));
  }
  return true;
}

int fail(const char* what) {
  std::fprintf(stderr, "yardstick_sdl: %s: %s\n", what, SDL_GetError());
  SDL_Quit();
  return 1;
}

}  // namespace

int main(int, char**) {
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("cannot start video");

  SDL_Rect bounds{};
  SDL_GetDisplayBounds(0, &bounds);
  const Uint32 flags = SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS |
                       SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
  SDL_Window* window = SDL_CreateWindow("yardstick", SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, bounds.w, bounds.h, flags);
  if (window == nullptr) return fail("cannot open a window");
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) return fail("cannot draw in the window");

  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer, &width, &height);
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                           SDL_TEXTUREACCESS_STREAMING, width, height);
  if (texture == nullptr || !present(renderer, texture, height)) {
    return fail("cannot show a frame");
  }

  // Idle as the programs idle: asleep in the event queue until something arrives.
  bool running = true;
  while (running) {
    SDL_Event e;
    if (SDL_WaitEvent(&e) == 0) break;
    if (e.type == SDL_QUIT) running = false;
    if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) running = false;
    if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_A) {
      running = ramp(renderer, texture, height);
    }
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
      present(renderer, texture, height);
    }
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
