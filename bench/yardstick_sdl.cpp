// yardstick_sdl: the least a program can do to own the screen the way ostiv23 and ostiv do; its
// start-up time, memory and idle load are what the programs' figures are measured against.
#include <SDL.h>

#include <cstdio>
#include <cstring>

namespace {

// Fills the whole streaming texture with black through a lock, so no pixel buffer of the
// program's own adds to its memory, and shows it.
bool present_black(SDL_Renderer* renderer, SDL_Texture* texture, int height) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return false;
  std::memset(pixels, 0, static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height));
  SDL_UnlockTexture(texture);
  SDL_RenderCopy(renderer, texture, nullptr, nullptr);
  SDL_RenderPresent(renderer);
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
  if (texture == nullptr || !present_black(renderer, texture, height)) {
    return fail("cannot show a frame");
  }

  // Idle as the programs idle: asleep in the event queue until something arrives.
  bool running = true;
  while (running) {
    SDL_Event e;
    if (SDL_WaitEvent(&e) == 0) break;
    if (e.type == SDL_QUIT) running = false;
    if (e.type == SDL_KEYDOWN && e.key.keysym.scancode == SDL_SCANCODE_ESCAPE) running = false;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
      present_black(renderer, texture, height);
    }
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
