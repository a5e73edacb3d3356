// The glyph table the web build carries: programs drawn from it have the pixels the Linux text
// service gives them, and a damaged table is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "base/keys.h"
#include "compact/ostiv.h"
#include "full/ostiv23.h"
#include "runtime/glyph_table.h"
#include "runtime/platform/headless/headless.h"
#include "runtime/platform/text/text_freetype.h"
#include "runtime/runtime.h"

namespace {

namespace vk = runtime::vk;
using namespace std::chrono_literals;

// One run to draw: full picks the full or the compact edition, and keys are pushed together once
// the program has started.
struct Scene {
  const char* name;
  bool full;
  std::vector<int> keys;
  runtime::Time then;  // run this long after the keys
};

const std::vector<Scene> kScenes = {
    {"full start", true, {}, 0ms},
    {"full help", true, {vk::F1}, 2s},
    {"full readouts", true, {vk::Right, vk::Down, 'Z', vk::Left, vk::Up, vk::Up}, 0ms},
    {"compact start", false, {}, 0ms},
    {"compact help", false, {vk::F1}, 0ms},
};

// Runs one scene on its own 1024 by 768 headless display. The pixels are returned by value because
// the frame belongs to the local runtime, which is gone when this returns.
template <typename Program>
std::vector<runtime::Pixel> draw(runtime::TextService& text, const Scene& scene) {
  runtime::HeadlessPlatform platform(1024, 768);
  runtime::Runtime rt(platform, text);
  Program program(rt);
  rt.start(program);
  for (int k : scene.keys) platform.push_key(k);
  while (!platform.script_empty()) rt.step();
  // The extra time counts from the moment the key script is empty. With 0ms the loop body never
  // runs. On Idle the clock is taken straight to the end, since idle steps need not move it.
  const runtime::Time end = platform.now() + scene.then;
  while (platform.now() < end) {
    if (rt.step() == runtime::Runtime::Step::Idle) platform.sleep_until(end);
  }
  const runtime::Frame& f = rt.frame();
  return {f.data(), f.data() + static_cast<std::size_t>(f.width()) * f.height()};
}

// The explicit template arguments select the template above, so this overload does not call
// itself.
std::vector<runtime::Pixel> draw(runtime::TextService& text, const Scene& scene) {
  return scene.full ? draw<full::Ostiv>(text, scene) : draw<compact::Ostiv>(text, scene);
}

TEST(GlyphTable, ProgramsDrawnFromTheTableMatchTheTextService) {
  runtime::FreeTypeText freetype([](const std::string&) {});
  runtime::RecordingText recorder(freetype);
  std::vector<std::vector<runtime::Pixel>> expected;
  // This pass does two jobs: it keeps the expected pixels, in the order of kScenes, and it makes
  // the recorder note the glyphs the table is then built from. It must therefore run before
  // make_glyph_table.
  for (const Scene& s : kScenes) expected.push_back(draw(recorder, s));
  ASSERT_FALSE(recorder.seen().empty());

  const auto table = runtime::make_glyph_table(freetype, recorder.seen());
  runtime::TableText carried(table);
  for (std::size_t i = 0; i < kScenes.size(); ++i) {
    EXPECT_TRUE(draw(carried, kScenes[i]) == expected[i]) << kScenes[i].name;
  }
  EXPECT_EQ(carried.missing(), 0);

  // A code point no scene printed draws nothing and is counted.
  const runtime::FontSpec some_font = recorder.seen().begin()->first;
  // The font comes from the recorded set, so it is the code point that is lacking and not the
  // font.
  const runtime::Glyph& absent = carried.glyph(some_font, U'\u4e00');
  EXPECT_EQ(absent.advance, 0);
  EXPECT_TRUE(absent.mask.empty());
  EXPECT_EQ(carried.missing(), 1);
}

TEST(GlyphTable, DamagedTablesAreRefused) {
  runtime::FreeTypeText freetype([](const std::string&) {});
  runtime::GlyphSets wanted;
  wanted[runtime::FontSpec{"Arial", 9, false}] = {U'A', U'9'};
  const auto table = runtime::make_glyph_table(freetype, wanted);
  // The whole table must load first, or the refusals below would prove nothing about the damage.
  EXPECT_NO_THROW(runtime::TableText{table});
  // Cuts to nothing, to three bytes, to half, and to one byte short of the full length.
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, table.size() / 2, table.size() - 1}) {
    const std::vector<std::uint8_t> shorter(table.begin(), table.begin() + static_cast<long>(cut));
    EXPECT_THROW(runtime::TableText{shorter}, std::runtime_error) << cut << " bytes";
  }
  // A byte too many is refused as well, so the length must fit exactly.
  auto longer = table;
  longer.push_back(0);
  EXPECT_THROW(runtime::TableText{longer}, std::runtime_error);
  auto wrong = table;
  wrong[0] = 'X';
  EXPECT_THROW(runtime::TableText{wrong}, std::runtime_error);
}

}  // namespace
