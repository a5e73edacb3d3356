// Linux: the native Wayland backend in a Wayland session, SDL2 on X11 otherwise or when Wayland
// cannot start, the native KMS backend on a bare console; fontconfig and FreeType text.
#include <cstdlib>
#include <string>

#include "app/native.h"
#include "runtime/platform/text/text_freetype.h"
#ifdef OSTIV_BACKEND_SDL
#include "runtime/platform/sdl/sdl.h"
#endif
#ifdef OSTIV_BACKEND_WAYLAND
#include "runtime/platform/wayland/wayland.h"
#endif
#ifdef OSTIV_BACKEND_KMS
#include "runtime/platform/kms/kms.h"
#endif

namespace app {
namespace {

enum class Backend { Wayland, Sdl, Kms };

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The backends OSTIV_BACKEND may name; any other value is refused before a backend is tried.
struct Choice {
  const char* name;
  Backend backend;
};
constexpr Choice kChoices[] = {
    {"wayland", Backend::Wayland}, {"sdl", Backend::Sdl}, {"kms", Backend::Kms}};

const Choice* choice_named(const std::string& name) {
  for (const Choice& c : kChoices) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// The backends to try, in order, and the variable that chose them (empty when the session did).
// OSTIV_BACKEND (wayland, sdl or kms) picks one; SDL_VIDEODRIVER names a driver: its "wayland"
// means the native Wayland backend, which takes the place of SDL's own, and its "kmsdrm" the
// native KMS backend, which needs no GPU driver as SDL's does. Without either, a Wayland session
// goes to the native backend first, an X session to SDL, and with neither WAYLAND_DISPLAY nor
// DISPLAY there is no display server to ask for a window: the program draws on the console's KMS
// device itself.
struct Candidates {
  std::vector<Backend> backends;
  std::string chosen_by;  // "OSTIV_BACKEND=kms", for messages
};

Candidates candidate_backends() {
  const std::string chosen = environment("OSTIV_BACKEND");
  if (const Choice* c = choice_named(chosen)) return {{c->backend}, "OSTIV_BACKEND=" + chosen};
  const std::string driver = environment("SDL_VIDEODRIVER");
  const std::string by_driver = "SDL_VIDEODRIVER=" + driver;
  if (driver == "wayland") return {{Backend::Wayland}, by_driver};
  if (driver == "kmsdrm") return {{Backend::Kms}, by_driver};
  if (!driver.empty()) return {{Backend::Sdl}, by_driver};
  if (!environment("WAYLAND_DISPLAY").empty()) return {{Backend::Wayland, Backend::Sdl}, ""};
  if (!environment("DISPLAY").empty()) return {{Backend::Sdl}, ""};
#ifdef OSTIV_BACKEND_KMS
  return {{Backend::Kms}, ""};
#else
  return {{Backend::Sdl}, ""};
#endif
}

// Runs `open` on each backend in turn; the first that starts wins. When none does, the error
// says why each failed, and which variable asked for the backend where one did. A display that
// is not there is not a backend failing.
template <class Result, class Open>
Result first_that_starts(const Open& open) {
  const Candidates candidates = candidate_backends();
  std::string failures;
  for (const Backend b : candidates.backends) {
    try {
      return open(b, candidates.chosen_by);
    } catch (const runtime::NoSuchDisplay&) {
      throw;
    } catch (const runtime::PlatformError& e) {
      failures += (failures.empty() ? "" : "; ") + std::string(e.what());
    }
  }
  if (!candidates.chosen_by.empty() && failures.find(candidates.chosen_by) == std::string::npos) {
    const std::string none = "no display to draw on: ";
    failures = failures.rfind(none, 0) == 0 ? "no display to draw on (" + candidates.chosen_by +
                                                  "): " + failures.substr(none.size())
                                            : candidates.chosen_by + ": " + failures;
  }
  throw runtime::PlatformError(failures);
}

[[noreturn, maybe_unused]] void not_built(const char* what) {
  throw runtime::PlatformError(std::string("this build has no ") + what + " backend");
}

#ifdef OSTIV_BACKEND_SDL
runtime::SdlOptions sdl_options(const NativeOptions& o) {
#ifdef OSTIV_BACKEND_WAYLAND
  // SDL's own Wayland driver only when asked for by OSTIV_BACKEND=sdl: the native one has it.
  const bool sdl_wayland = environment("OSTIV_BACKEND") == "sdl";
#else
  const bool sdl_wayland = true;
#endif
  return {o.display, o.program, o.warn, sdl_wayland};
}
#endif

}  // namespace

std::string backend_choice_problem() {
  const std::string chosen = environment("OSTIV_BACKEND");
  if (chosen.empty() || choice_named(chosen) != nullptr) return {};
  return "OSTIV_BACKEND=" + chosen + " names no backend (use wayland, sdl or kms, or unset it)";
}

std::unique_ptr<runtime::Platform> open_native_platform(const NativeOptions& options) {
  using Result = std::unique_ptr<runtime::Platform>;
  return first_that_starts<Result>([&](Backend b, const std::string& chosen_by) -> Result {
    switch (b) {
      case Backend::Wayland:
#ifdef OSTIV_BACKEND_WAYLAND
        return runtime::open_wayland_platform({options.display, options.program, options.warn});
#else
        not_built("Wayland");
#endif
      case Backend::Kms:
#ifdef OSTIV_BACKEND_KMS
        return runtime::open_kms_platform(
            {options.display, options.program, options.warn, chosen_by});
#else
        not_built("KMS");
#endif
      case Backend::Sdl:
        break;
    }
#ifdef OSTIV_BACKEND_SDL
    return runtime::open_sdl_platform(sdl_options(options));
#else
    not_built("SDL");
#endif
  });
}

std::vector<runtime::DisplayInfo> list_native_displays(const NativeOptions& options) {
  using Result = std::vector<runtime::DisplayInfo>;
  return first_that_starts<Result>([&](Backend b, const std::string& chosen_by) -> Result {
    switch (b) {
      case Backend::Wayland:
#ifdef OSTIV_BACKEND_WAYLAND
        return runtime::list_wayland_displays({options.display, options.program, options.warn});
#else
        not_built("Wayland");
#endif
      case Backend::Kms:
#ifdef OSTIV_BACKEND_KMS
        return runtime::list_kms_displays(
            {options.display, options.program, options.warn, chosen_by});
#else
        not_built("KMS");
#endif
      case Backend::Sdl:
        break;
    }
#ifdef OSTIV_BACKEND_SDL
    return runtime::list_sdl_displays(sdl_options(options));
#else
    not_built("SDL");
#endif
  });
}

std::unique_ptr<runtime::TextService> make_native_text(
    std::function<void(const std::string&)> warn) {
  return std::make_unique<runtime::FreeTypeText>(std::move(warn));
}

}  // namespace app
