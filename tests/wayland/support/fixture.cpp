// Tool checks, programs on the compositor and screens compared with snapshots.
#include "fixture.h"

#include <stdexcept>

#include "environment.h"
#include "screencopy.h"
#include "support/frame_diff.h"
#include "support/image_assertion.h"
#include "support/png_reader.h"
#include "wait.h"

namespace wayland_e2e {

// Keeps one compositor in session_ and at most one program in app_, and judges an output by
// reading it back and comparing it with an expected frame. Each start function for a compositor
// drops what an earlier start left, the program before the session it was a client of. start(),
// capture() and shows() use session_ unchecked, so a compositor has to be started before them.
// snapshot() needs no session: it runs the program by itself and reads the PNG it wrote.
Sway& WaylandTest::start_sway(int outputs, const std::vector<std::string>& config) {
  app_.reset();
  session_.reset();
  host_.reset();
  auto sway = std::make_unique<Sway>(outputs, config);
  // The reference stays valid after the move below: only the owner changes, the object stays where
  // it is.
  Sway& s = *sway;
  session_ = std::move(sway);
  return s;
}

Sway& WaylandTest::start_nested_sway(int outputs, const std::vector<std::string>& config) {
  app_.reset();
  host_ = std::move(session_);
  // The cast gives null both for an empty session_ and for a Weston, so either ends in the
  // logic_error.
  const auto* host = dynamic_cast<const Sway*>(host_.get());
  if (host == nullptr) throw std::logic_error("start_nested_sway needs start_sway first");
  auto sway = std::make_unique<Sway>(outputs, config, host);
  Sway& s = *sway;
  session_ = std::move(sway);
  return s;
}

Weston& WaylandTest::start_weston(int width, int height) {
  app_.reset();
  session_.reset();
  host_.reset();
  auto weston = std::make_unique<Weston>(width, height);
  Weston& w = *weston;
  session_ = std::move(weston);
  return w;
}

e2e::Process& WaylandTest::start(const std::string& program, std::vector<std::string> args) {
  // Without this, the new program would be started while the old Process still existed, since the
  // assignment below builds first and replaces after.
  app_.reset();
  std::vector<std::string> argv = {session_->program(program)};
  argv.insert(argv.end(), args.begin(), args.end());
  app_ = std::make_unique<e2e::Process>(session_->client(argv));
  return *app_;
}

runtime::Frame WaylandTest::snapshot(const std::string& program, int width, int height,
                                     const std::string& keys) {
  // Only the size tells files apart, as in snapshot-1024x768.png; a later snapshot of that size
  // reuses the path, after this one was read into memory.
  const auto path = e2e::output_dir() /
                    ("snapshot-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
  std::vector<std::string> argv = {e2e::program_path(program), "--snapshot", path.string(),
                                   "--size", std::to_string(width) + "x" + std::to_string(height)};
  if (!keys.empty()) {
    argv.push_back("--keys");
    argv.push_back(keys);
  }
  const auto r = e2e::run({.argv = argv}, std::chrono::seconds(30));
  EXPECT_EQ(r.status, (e2e::ExitStatus{true, 0})) << r.err;
  std::string error;
  auto frame = testing_support::read_png(path.string(), error);
  if (!frame) {
    ADD_FAILURE() << error;
    return runtime::Frame(width, height);
  }
  return *frame;
}

runtime::Frame WaylandTest::capture(int index) {
  std::string error;
  auto frame = capture_output(session_->socket_path(), index, error);
  if (!frame) {
    ADD_FAILURE() << "output " << index << " not read: " << error;
    return {};
  }
  return *frame;
}

testing::AssertionResult WaylandTest::shows(int index, const runtime::Frame& expected,
                                            const std::string& name) {
  runtime::Frame last;
  std::string error;
  const bool same = e2e::wait_until(
      [&] {
        auto frame = capture_output(session_->socket_path(), index, error);
        if (!frame) return false;
        last = std::move(*frame);
        return testing_support::compare_frames(last, expected).same();
      },
      std::chrono::seconds(10), std::chrono::milliseconds(100));
  if (same) return testing::AssertionSuccess();
  // A width of 0 means that no capture succeeded in the ten seconds. Otherwise the last frame read
  // is compared once more, which gives the report and the images.
  auto failure = last.width() == 0
                     ? testing::AssertionFailure() << name << ": output not read: " << error
                     : testing_support::same_image(last, expected, e2e::output_dir(), name);
  return failure << "\non output " << index << "\nprogram stderr:\n"
                 << (app_ ? app_->err() : "") << "\ncompositor:\n"
                 << session_->log().substr(0, 4000);
}

}  // namespace wayland_e2e
