// Both editions on an X server with another keyboard layout: letters act as the layout labels
// them, as virtual-key codes do on Windows, and the digit row sets the step by position.
// xdotool sends the key that carries the keysym named, so "z" on a German layout is the key at
// the US Y position.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "base/keys.h"
#include "compact/ostiv.h"
#include "fixture.h"
#include "full/ostiv23.h"
#include "support/colours.h"
#include "support/harness.h"

namespace {

using namespace testing_support::colours;
using e2e::App;
using e2e::ExitStatus;
using runtime::Frame;
using namespace std::chrono_literals;
namespace vk = runtime::vk;

struct Edition {
  const char* program;
  // The frame the headless backend shows after the same keys: what the user must see.
  std::function<Frame(std::initializer_list<int>)> after;
  friend void PrintTo(const Edition& e, std::ostream* out) { *out << e.program; }
};

template <typename Program>
Frame headless_after(std::initializer_list<int> keys) {
  testing_support::Harness<Program> h;
  h.keys(keys);
  return h.frame();
}

class LayoutE2e : public e2e::E2eTest, public testing::WithParamInterface<Edition> {
 protected:
  // The edition on a server whose keyboard has `layout`, set before the program reads it.
  App& start_with(const std::string& layout) {
    const std::string program = e2e::program_path(GetParam().program);
    start(program);
    stop_app();
    set_layout(layout);
    App& app = start(program);
    const Frame first = GetParam().after({});
    EXPECT_TRUE(app.wait_ready(
        [&](const Frame& f) { return f.at(0, 300) == kRed && f.at(300, 0) == kRed; }));
    EXPECT_TRUE(app.shows(first, "the first screen"));
    return app;
  }
};

TEST_P(LayoutE2e, GermanZSetsTheOriginAndYTurnsTheScreenCyan) {
  App& app = start_with("de");
  app.keys({"2", "Right", "Right", "Right", "z"});
  ASSERT_TRUE(app.shows(GetParam().after({vk::digit(2), vk::Right, vk::Right, vk::Right, 'Z'}),
                        "the crosshair on column 6 with the origin there (X:0)"));
  app.key("y");
  ASSERT_TRUE(app.shows(GetParam().after({vk::digit(2), vk::Right, vk::Right, vk::Right, 'Z', 'Y'}),
                        "a cyan background"));
  EXPECT_EQ(app.grab().at(512, 384), kCyan);
}

INSTANTIATE_TEST_SUITE_P(Editions, LayoutE2e,
                         testing::Values(Edition{"ostiv23", headless_after<full::Ostiv>},
                                         Edition{"ostiv", headless_after<compact::Ostiv>}),
                         [](const auto& info) {
                           return std::string(info.param.program == std::string("ostiv") ? "Compact"
                                                                                         : "Full");
                         });

}  // namespace
