// Golden images: each scene must match its stored PNG pixel for pixel. On a mismatch the test
// counts the differing pixels, names the first with both colours and writes the actual, expected
// and difference images into the build folder (the image assertion every screen test shares).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "golden/scenes.h"
#include "support/frame_diff.h"
#include "support/image_assertion.h"
#include "support/png_reader.h"
#include "support/scratch_dir.h"

namespace golden {
// The scene's name in gtest's messages.
void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.name; }
}  // namespace golden

namespace {

namespace fs = std::filesystem;

class Golden : public ::testing::TestWithParam<golden::Scene> {};

TEST_P(Golden, MatchesItsImage) {
  const golden::Scene& scene = GetParam();
  const std::string expected_path = std::string(OSTIV_GOLDEN_DIR) + "/" + scene.name + ".png";
  // Where a failing scene leaves its images; gone once it passes again.
  const fs::path out = OSTIV_GOLDEN_OUTPUT_DIR;
  const runtime::Frame actual = scene.render();
  std::string error;
  const auto expected = testing_support::read_png(expected_path, error);
  if (!expected) {
    fs::create_directories(out);
    const fs::path kept = out / (scene.name + "-actual.png");
    std::string unsaved;
    if (!testing_support::write_png(actual, kept, unsaved)) ADD_FAILURE() << unsaved;
    FAIL() << error << "; actual image in " << kept.string()
           << " (scripts/regen-goldens.sh writes the golden images)";
  }
  EXPECT_TRUE(testing_support::same_image(actual, *expected, out, scene.name));
}

// What every golden rests on: a comparison that missed a pixel would let any scene pass.
TEST(GoldenComparison, CountsEveryDifferingPixelAndMarksItInThePicture) {
  using runtime::RGB;
  using runtime::to_pixel;
  const runtime::Color red = RGB(255, 0, 0);
  const runtime::Color magenta = RGB(255, 0, 255);
  // A frame the way the compositor leaves it, all background; and a plain one, two pixels off.
  runtime::Frame expected(4, 3);
  expected.set_layout(to_pixel(red), {});
  runtime::Frame actual(4, 3);
  actual.fill(actual.bounds(), to_pixel(red));
  actual.put(3, 0, to_pixel(RGB(1, 2, 3)));
  actual.put(0, 2, to_pixel(RGB(0, 0, 0)));

  EXPECT_TRUE(testing_support::compare_frames(expected, expected).same());
  const auto diff = testing_support::compare_frames(actual, expected);
  EXPECT_FALSE(diff.same());
  EXPECT_EQ(diff.differing, 2);
  EXPECT_EQ(testing_support::describe(diff),
            "2 pixels differ; first difference at (3, 0): RGB(1, 2, 3), expected RGB(255, 0, 0)");
  const runtime::Frame picture = testing_support::difference_image(actual, expected);
  EXPECT_EQ(picture.at(3, 0), magenta);
  EXPECT_EQ(picture.at(0, 2), magenta);
  EXPECT_EQ(picture.at(1, 1), RGB(63, 0, 0)) << "an equal pixel, dimmed";

  // A frame of another size differs as a whole; the picture covers both.
  runtime::Frame wider(5, 3);
  wider.fill(wider.bounds(), to_pixel(red));
  const auto sized = testing_support::compare_frames(wider, expected);
  EXPECT_FALSE(sized.same());
  EXPECT_EQ(testing_support::describe(sized), "size 5x3, expected 4x3");
  const runtime::Frame wide_picture = testing_support::difference_image(wider, expected);
  EXPECT_EQ(wide_picture.width(), 5);
  EXPECT_EQ(wide_picture.at(4, 1), magenta);
  EXPECT_EQ(wide_picture.at(0, 1), RGB(63, 0, 0));
}

// What a failing screen test leaves: the words, and the three images as they were, read back.
TEST(GoldenComparison, AMismatchKeepsTheThreeImagesAndAMatchClearsThem) {
  using runtime::RGB;
  using runtime::to_pixel;
  const testing_support::ScratchDir dir("ostiv-image-assertion");
  runtime::Frame expected(3, 2);
  expected.fill(expected.bounds(), to_pixel(RGB(0, 0, 255)));
  runtime::Frame actual = expected;
  actual.put(2, 1, to_pixel(RGB(9, 8, 7)));

  const auto failed = testing_support::same_image(actual, expected, dir.path(), "scene");
  EXPECT_FALSE(failed);
  EXPECT_EQ(std::string(failed.message()),
            "scene: 1 pixel differs; first difference at (2, 1): RGB(9, 8, 7), expected RGB(0, 0, "
            "255)\nactual, expected and difference images: " +
                dir.file("scene-*.png"));
  std::string error;
  const auto kept = testing_support::read_png(dir.file("scene-actual.png"), error);
  ASSERT_TRUE(kept) << error;
  EXPECT_TRUE(testing_support::compare_frames(*kept, actual).same());
  const auto wanted = testing_support::read_png(dir.file("scene-expected.png"), error);
  ASSERT_TRUE(wanted) << error;
  EXPECT_TRUE(testing_support::compare_frames(*wanted, expected).same());
  const auto marked = testing_support::read_png(dir.file("scene-difference.png"), error);
  ASSERT_TRUE(marked) << error;
  EXPECT_TRUE(
      testing_support::compare_frames(*marked, testing_support::difference_image(actual, expected))
          .same());

  EXPECT_TRUE(testing_support::same_image(expected, expected, dir.path(), "scene"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Scenes, Golden, ::testing::ValuesIn(golden::scenes()),
                         [](const ::testing::TestParamInfo<golden::Scene>& info) {
                           return info.param.name;
                         });

}  // namespace
