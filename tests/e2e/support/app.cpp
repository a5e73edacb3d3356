// Start-up, readiness and screen polling of a program under test.
#include "app.h"

#include <cstring>
#include <sstream>

#include "environment.h"
#include "png_file.h"

namespace e2e {

std::string describe_color(runtime::Color c) {
  std::ostringstream s;
  s << "RGB(" << runtime::red_of(c) << ", " << runtime::green_of(c) << ", " << runtime::blue_of(c)
    << ")";
  return s.str();
}

std::string first_difference(const runtime::Frame& actual, const runtime::Frame& expected) {
  std::ostringstream s;
  if (actual.width() != expected.width() || actual.height() != expected.height()) {
    s << "size " << actual.width() << "x" << actual.height() << ", expected " << expected.width()
      << "x" << expected.height();
    return s.str();
  }
  for (int y = 0; y < actual.height(); ++y) {
    if (std::memcmp(actual.row(y), expected.row(y), static_cast<std::size_t>(actual.width()) * 4) ==
        0) {
      continue;
    }
    for (int x = 0; x < actual.width(); ++x) {
      if (actual.at(x, y) != expected.at(x, y)) {
        s << "first difference at (" << x << ", " << y << "): " << describe_color(actual.at(x, y))
          << ", expected " << describe_color(expected.at(x, y));
        return s.str();
      }
    }
  }
  return "";
}

App::App(const Xvfb& server, const std::string& program, AppOptions options)
    : name_(std::filesystem::path(program).filename()),
      window_name_(std::move(options.window_name)),
      input_(server.display()),
      screen_(server.display()) {
  ProcessOptions p;
  p.argv = {program};
  p.argv.insert(p.argv.end(), options.args.begin(), options.args.end());
  p.unset_env = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
  p.set_env = std::move(options.env);
  p.set_env["DISPLAY"] = server.display();
  process_ = std::make_unique<Process>(std::move(p));
}

App::~App() = default;

testing::AssertionResult App::wait_ready(const ScreenPredicate& first_frame,
                                         std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const auto left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
  };
  const bool mapped = wait_until(
      [&] { return !process_->running() || !input_.search_visible(window_name_).empty(); }, timeout,
      50ms);
  if (!process_->running()) {
    return testing::AssertionFailure()
           << name_ << " ended before its window showed: " << describe(*process_->wait(0ms))
           << "\nstderr:\n"
           << process_->err();
  }
  if (!mapped) {
    return testing::AssertionFailure()
           << "no visible window named \"" << window_name_ << "\" within " << timeout.count()
           << " ms; screen saved as " << save_screen("not-mapped").string() << "\nstderr:\n"
           << process_->err();
  }
  return eventually(first_frame, "first frame", std::max(left(), 1000ms));
}

testing::AssertionResult App::eventually(const ScreenPredicate& predicate, const std::string& what,
                                         std::chrono::milliseconds timeout) {
  runtime::Frame last;
  const bool ok = wait_until(
      [&] {
        last = screen_.grab();
        return predicate(last);
      },
      timeout, 10ms);
  if (ok) return testing::AssertionSuccess();
  std::string file = what;
  for (char& c : file) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  }
  const std::filesystem::path path = output_dir() / (file + ".png");
  write_png(last, path);
  auto failure = testing::AssertionFailure();
  failure << "screen never showed " << what << " within " << timeout.count()
          << " ms; last screen saved as " << path.string();
  if (!process_->running())
    failure << "\n" << name_ << " has ended: " << describe(*process_->wait(0ms));
  return failure;
}

std::filesystem::path App::save_screen(const std::string& name) const {
  const std::filesystem::path path = output_dir() / (name + ".png");
  write_png(screen_.grab(), path);
  return path;
}

}  // namespace e2e
