// Golden images: each scene must match its stored PNG pixel for pixel. On a mismatch the actual
// image is written next to the expected one and the first differing pixel is reported.
#include <gtest/gtest.h>

#include <cstdio>

#include "golden/png.h"
#include "golden/scenes.h"

namespace {

std::string hex(runtime::Color c) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x%02x%02x", runtime::red_of(c), runtime::green_of(c),
                runtime::blue_of(c));
  return text;
}

TEST(Golden, ScenesMatchTheirImages) {
  for (const golden::Scene& scene : golden::scenes()) {
    SCOPED_TRACE(scene.name);
    const std::string expected_path = std::string(OSTIV_GOLDEN_DIR) + "/" + scene.name + ".png";
    const std::string actual_path =
        std::string(OSTIV_GOLDEN_DIR) + "/" + scene.name + ".actual.png";
    const runtime::Frame actual = scene.render();
    const auto expected = golden::read_png(expected_path);
    bool same =
        expected && expected->width() == actual.width() && expected->height() == actual.height();
    std::string why = expected ? "size " + std::to_string(actual.width()) + "x" +
                                     std::to_string(actual.height()) + ", expected " +
                                     std::to_string(expected->width()) + "x" +
                                     std::to_string(expected->height())
                               : "no readable " + expected_path;
    for (int y = 0; same && y < actual.height(); ++y) {
      for (int x = 0; same && x < actual.width(); ++x) {
        if (actual.at(x, y) != expected->at(x, y)) {
          same = false;
          why = "first difference at (" + std::to_string(x) + ", " + std::to_string(y) +
                "): " + hex(actual.at(x, y)) + ", expected " + hex(expected->at(x, y));
        }
      }
    }
    if (same) {
      std::remove(actual_path.c_str());
    } else {
      golden::write_png(actual_path, actual);
      ADD_FAILURE() << why << "; actual image written to " << actual_path;
    }
  }
}

}  // namespace
