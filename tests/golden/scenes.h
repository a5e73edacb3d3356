// The screens kept as golden images: each a small crop of a program's frame after some keys.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/frame.h"

namespace golden {

struct Scene {
  std::string name;  // the image is <name>.png
  std::function<runtime::Frame()> render;
};

const std::vector<Scene>& scenes();

// The part `area` of `frame`.
runtime::Frame crop(const runtime::Frame& frame, const runtime::Rect& area);

}  // namespace golden
