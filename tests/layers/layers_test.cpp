// The layers of the source tree: each file includes only its own layer and the ones below it,
// and only the backends include a platform's headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Bottom to top. The runtime's plain value types (colours, geometry, frames, key codes, glyph
// runs) are what the Platform interface speaks in, so they sit below the backends.
enum Layer { kValues, kPlatform, kRuntime, kCore, kApp, kEdition, kNone };

const std::vector<std::string> kValueHeaders = {
    "runtime/color.h", "runtime/geometry.h", "runtime/frame.h", "runtime/keys.h", "runtime/text.h"};

Layer layer_of(const std::string& path) {
  for (const auto& value : kValueHeaders) {
    if (path == value) return kValues;
  }
  if (path.rfind("runtime/platform/", 0) == 0) return kPlatform;
  if (path.rfind("runtime/", 0) == 0) return kRuntime;
  if (path.rfind("core/", 0) == 0) return kCore;
  if (path.rfind("app/", 0) == 0) return kApp;
  if (path.rfind("full/", 0) == 0 || path.rfind("compact/", 0) == 0) return kEdition;
  return kNone;
}

std::string edition_of(const std::string& path) { return path.substr(0, path.find('/')); }

struct Include {
  std::string file;
  int line;
  std::string target;
  bool system;
};

std::vector<Include> includes_below(const fs::path& root, const std::vector<std::string>& dirs) {
  static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Include> out;
  for (const auto& dir : dirs) {
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path());
      std::string text;
      int number = 0;
      while (std::getline(in, text)) {
        ++number;
        std::smatch m;
        if (std::regex_search(text, m, directive)) {
          out.push_back({fs::relative(entry.path(), root).generic_string(), number, m[2].str(),
                         m[1].str() == "<"});
        }
      }
    }
  }
  return out;
}

TEST(Layers, EveryIncludePointsDownOrSideways) {
  const fs::path root = OSTIV_SOURCE_DIR;
  const auto found = includes_below(root, {"runtime", "core", "app", "full", "compact"});
  ASSERT_GT(found.size(), 50u) << "the scan found too few includes; is the source tree there?";
  for (const auto& inc : found) {
    if (inc.system) continue;
    const Layer from = layer_of(inc.file);
    const Layer to = layer_of(inc.target);
    EXPECT_NE(to, kNone) << inc.file << ":" << inc.line << " includes \"" << inc.target
                         << "\", which is in no layer";
    EXPECT_LE(to, from) << inc.file << ":" << inc.line << " includes \"" << inc.target
                        << "\" from a higher layer";
    if (from == kEdition && to == kEdition) {
      EXPECT_EQ(edition_of(inc.file), edition_of(inc.target))
          << inc.file << ":" << inc.line << ": one edition includes the other";
    }
  }
}

TEST(Layers, OnlyBackendsIncludeAPlatformsHeaders) {
  const std::regex native(
      R"(^(SDL2?/|SDL\.h|SDL_|windows\.h|win[a-z]*\.h|dwmapi|shellscalingapi|timeapi|emscripten|ft2build|freetype/|fontconfig/|X11/|xf86drm|xkbcommon/|linux/(kd|vt|input)))");
  const fs::path root = OSTIV_SOURCE_DIR;
  for (const auto& inc : includes_below(root, {"runtime", "core", "app", "full", "compact"})) {
    if (!inc.system || !std::regex_search(inc.target, native)) continue;
    EXPECT_EQ(layer_of(inc.file), kPlatform)
        << inc.file << ":" << inc.line << " includes <" << inc.target
        << ">, a platform header, outside runtime/platform/";
  }
}

// <windows.h> comes in one way, through win32_api.h, which undoes its RGB macro; a Win32 header
// taken in before it would bring <windows.h> first and let that macro rewrite the runtime's RGB.
TEST(Layers, WindowsHeadersComeAfterTheOneWin32Header) {
  const std::regex win32(R"(^(windows\.h|win[a-z]*\.h|dwmapi\.h|shellscalingapi\.h|timeapi\.h)$)",
                         std::regex::icase);
  const std::string api = "runtime/platform/win32_api.h";
  std::map<std::string, bool> api_seen;
  int win32_files = 0;
  for (const auto& inc : includes_below(OSTIV_SOURCE_DIR, {"runtime"})) {
    if (!inc.system && inc.target == api) api_seen[inc.file] = true;
    if (!inc.system || !std::regex_search(inc.target, win32)) continue;
    if (inc.file == api) {
      ++win32_files;
      continue;
    }
    EXPECT_NE(inc.target, "windows.h")
        << inc.file << ":" << inc.line << " includes <windows.h>; include \"" << api << "\"";
    EXPECT_TRUE(api_seen[inc.file]) << inc.file << ":" << inc.line << " includes <" << inc.target
                                    << "> before \"" << api << "\"";
  }
  EXPECT_EQ(win32_files, 1) << api << " should include <windows.h> once";
}

}  // namespace
