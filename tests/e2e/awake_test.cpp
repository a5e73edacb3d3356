// Both programs keep an X server's screensaver off: one that is on when a program starts goes off,
// with a two-second timeout it never comes on while the program runs, and it comes on again once
// the program has ended. The saver tiles
// the screen with the root window's background (noblank), so its coming on shows in the pixels
// of a virtual server too; Xvfb has no DPMS to check beside it. With a session bus whose
// org.freedesktop.ScreenSaver takes inhibits (a stand-in for a desktop's), the program holds one
// for its run, in its own name, and the X server's saver stays off all the same.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "control_client.h"
#include "fixture.h"
#include "x_screen.h"
#include "xvfb.h"

namespace {

using e2e::ExitStatus;
using runtime::RGB;
using namespace std::chrono_literals;

constexpr runtime::Color kRootBackground = RGB(0, 255, 0);

// A private session bus and the stand-in service on it, both ended with the object.
class SessionBus {
 public:
  SessionBus() : daemon_({.argv = {"dbus-daemon", "--session", "--nofork", "--print-address=1"}}) {
    const bool up =
        e2e::wait_until([&] { return daemon_.out().find('\n') != std::string::npos; }, 20s);
    if (!up) throw std::runtime_error("dbus-daemon did not start: " + daemon_.err());
    address_ = daemon_.out().substr(0, daemon_.out().find('\n'));
    service_ = std::make_unique<e2e::Process>(e2e::ProcessOptions{
        .argv = {OSTIV_FAKE_SCREENSAVER}, .set_env = {{"DBUS_SESSION_BUS_ADDRESS", address_}}});
    if (!e2e::wait_until([&] { return service_->out() == "ready\n"; }, 20s)) {
      throw std::runtime_error("the stand-in screensaver did not start: " + service_->err());
    }
  }
  const std::string& address() const { return address_; }
  // What the service has said after "ready".
  std::string said() const { return service_->out().substr(6); }

 private:
  e2e::Process daemon_;
  std::string address_;
  std::unique_ptr<e2e::Process> service_;
};

struct AwakeCase {
  const char* name;
  const char* program;
  bool session_bus;
  friend void PrintTo(const AwakeCase& c, std::ostream* out) { *out << c.name; }
};

class AwakeE2e : public e2e::E2eTest, public testing::WithParamInterface<AwakeCase> {
 protected:
  void x_settings(const std::vector<std::string>& argv) {
    const auto done = e2e::run({.argv = argv, .set_env = {{"DISPLAY", server_->display()}}}, 20s);
    ASSERT_EQ(done.status, (ExitStatus{true, 0})) << argv.front() << ": " << done.err;
  }
  std::unique_ptr<e2e::Xvfb> server_;
};

TEST_P(AwakeE2e, ScreensaverGoesOffStaysOffWhileTheProgramRunsAndComesOnAfter) {
  const AwakeCase& c = GetParam();
  std::unique_ptr<SessionBus> bus;
  std::map<std::string, std::string> env;
  if (c.session_bus) {
    if (const std::string missing = e2e::missing_tools({{"dbus-daemon", "dbus-daemon"}});
        !missing.empty()) {
      if (e2e::in_ci()) FAIL() << missing;
      GTEST_SKIP() << missing;
    }
    bus = std::make_unique<SessionBus>();
    env["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
  } else {
    // SDL leaves the screensaver alone when the environment allows it; the program keeps the
    // display awake all the same.
    env["SDL_VIDEO_ALLOW_SCREENSAVER"] = "1";
  }
  server_ = std::make_unique<e2e::Xvfb>(1024, 768);
  const e2e::XScreen screen(server_->display());
  x_settings({"xsetroot", "-solid", "#00ff00"});
  x_settings({"xset", "s", "2", "0"});
  x_settings({"xset", "s", "noblank"});
  ASSERT_TRUE(e2e::wait_until([&] { return screen.screensaver_on(); }, 30s))
      << "the screensaver never came on before the program started";

  e2e::App app(
      *server_, e2e::program_path(c.program),
      {.args = {"--control"}, .env = env, .window_name = "OSTIV POSITION", .stdin_pipe = true});
  // The saver went off: the program's picture is on the screen, not the saver's tiles.
  ASSERT_TRUE(app.wait_ready([](const runtime::Frame& f) { return f.at(1000, 700) == 0; }))
      << app.err();
  e2e::ControlClient rig(app.process());
  const std::string state = rig.send("state");
  EXPECT_NE(state.find("\"kept_awake\":true"), std::string::npos) << state;
  if (bus) {
    EXPECT_EQ(bus->said(), std::string("inhibit ") + c.program + ": Display test running\n");
  }
  // Six seconds, three timeouts: the program's picture stays on the screen throughout.
  const auto end = std::chrono::steady_clock::now() + 6s;
  while (std::chrono::steady_clock::now() < end) {
    ASSERT_FALSE(screen.screensaver_on()) << "the screensaver came on while the program ran";
    ASSERT_EQ(screen.pixel(1000, 700), RGB(0, 0, 0)) << "the screen was tiled over";
    std::this_thread::sleep_for(250ms);
  }
  EXPECT_EQ(rig.send("quit"), "ok");
  ASSERT_EQ(app.wait_exit(20s), (ExitStatus{true, 0})) << app.err();
  EXPECT_EQ(app.err(), "");

  // The server's own settings hold again: two seconds, plus room for a busy machine.
  EXPECT_TRUE(e2e::wait_until([&] { return screen.screensaver_on(); }, 30s))
      << "the screensaver never came on after the program ended";
  EXPECT_EQ(screen.pixel(1000, 700), kRootBackground);
  // The program's inhibit ends with it: the service sees its holder leave the bus.
  if (bus) {
    EXPECT_TRUE(e2e::wait_until(
        [&] {
          const std::string said = bus->said();
          return said.ends_with("released\n") || said.ends_with("uninhibit\n");
        },
        10s))
        << bus->said();
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, AwakeE2e,
                         testing::Values(AwakeCase{"Full", "ostiv23", false},
                                         AwakeCase{"Compact", "ostiv", false},
                                         AwakeCase{"FullWithSessionBus", "ostiv23", true},
                                         AwakeCase{"CompactWithSessionBus", "ostiv", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
