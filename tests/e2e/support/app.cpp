// Start-up, readiness and screen polling of a program under test.
#include "app.h"

#include "app/png.h"
#include "environment.h"
#include "support/image_assertion.h"

namespace e2e {

namespace {

// Every byte that is not a letter or digit becomes '-', so "all 18 help lines" gives
// "all-18-help-lines". Labels that differ only in punctuation or spaces end up with the same name.
std::string file_name(std::string what) {
  for (char& c : what) {
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '-';
  }
  return what;
}

// A screen kept for a look after the test, through the programs' own writer.
void save_png(const runtime::Frame& frame, const std::filesystem::path& path) {
  std::string error;
  // A failed write is recorded as a non-fatal test failure, so callers carry on and still report
  // the path they meant to write.
  if (!app::write_png(frame, path.string(), error)) ADD_FAILURE() << error;
}

}  // namespace

App::App(const Xvfb& server, const std::string& program, AppOptions options)
    : App(server.display(), program, std::move(options)) {}

// Only the window name is moved out of the options here; the body still reads the other fields.
// The process is launched last, once the input and screen members exist.
App::App(const std::string& display, const std::string& program, AppOptions options)
    : name_(std::filesystem::path(program).filename()),
      window_name_(std::move(options.window_name)),
      input_(display),
      screen_(display) {
  ProcessOptions p;
  p.argv = {program};
  p.argv.insert(p.argv.end(), options.args.begin(), options.args.end());
  p.unset_env = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"};
  p.set_env = std::move(options.env);
  // Set after the caller's environment is moved in, so a DISPLAY given in the options is
  // overridden by this one.
  p.set_env["DISPLAY"] = display;
  p.stdin_pipe = options.stdin_pipe;
  p.closed_fds = options.closed_fds;
  p.ignored_signals = options.ignored_signals;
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
  // The wait also stops when the process ends, so an early crash is reported without using up the
  // timeout. A true result therefore does not yet mean the window is visible, and the running
  // check below has to come first.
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
  // The first frame gets what remains of the timeout, but at least a second: with 20 s allowed and
  // the window found after 19.8 s, it still has 1000 ms, not 200.
  return eventually(first_frame, "first frame", std::max(left(), 1000ms));
}

testing::AssertionResult App::eventually(const ScreenPredicate& predicate, const std::string& what,
                                         std::chrono::milliseconds timeout) {
  // Kept outside the lambda so that the image saved on failure is the very frame the predicate
  // last rejected, not a later grab.
  runtime::Frame last;
  const bool ok = wait_until(
      [&] {
        last = screen_.grab();
        return predicate(last);
      },
      timeout, 10ms);
  if (ok) return testing::AssertionSuccess();
  const std::filesystem::path path = output_dir() / (file_name(what) + ".png");
  save_png(last, path);
  auto failure = testing::AssertionFailure();
  failure << "screen never showed " << what << " within " << timeout.count()
          << " ms; last screen saved as " << path.string();
  if (!process_->running())
    failure << "\n" << name_ << " has ended: " << describe(*process_->wait(0ms));
  return failure;
}

testing::AssertionResult App::shows(const runtime::Frame& expected, const std::string& what,
                                    std::chrono::milliseconds timeout) {
  runtime::Frame last;
  const bool same = wait_until(
      [&] {
        last = screen_.grab();
        return testing_support::compare_frames(last, expected).same();
      },
      timeout, 10ms);
  if (same) return same_image(last, expected, what);  // clears an earlier run's images
  auto failure = same_image(last, expected, what);
  failure << "\n(the last screen of " << timeout.count() << " ms)";
  if (!process_->running())
    failure << "\n" << name_ << " has ended: " << describe(*process_->wait(0ms));
  return failure;
}

testing::AssertionResult same_image(const runtime::Frame& actual, const runtime::Frame& expected,
                                    const std::string& what) {
  return testing_support::same_image(actual, expected, output_dir(), file_name(what));
}

std::filesystem::path App::save_screen(const std::string& name) const {
  // The name is used unchanged, without file_name(), so it must already be fit for a path.
  const std::filesystem::path path = output_dir() / (name + ".png");
  save_png(screen_.grab(), path);
  return path;
}

}  // namespace e2e
