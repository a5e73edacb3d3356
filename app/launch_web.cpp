// The programs' entry point in a browser: no command line; the page's canvas and the glyph table
// the build carries stand in for the display and the fonts.
#include <cstdio>
#include <exception>

#include "app/key_names.h"
#include "app/launch.h"
#include "runtime/glyph_table.h"
#include "runtime/platform/web/web.h"

extern const std::uint8_t kGlyphTable[];
extern const std::size_t kGlyphTableSize;

namespace app {

using namespace runtime;

int launch_program(int argc, const char* const* argv, const ProgramInfo& info,
                   const MakeProgram& make) {
  (void)argc, (void)argv;
  try {
    // The buttons of the page's key palette, named as the keys are for --keys.
    for (const PaletteKey& k : info.palette) {
      web_palette_key(k.vk, key_name(k.vk), std::string(k.what), k.repeats);
    }
    TableText text({kGlyphTable, kGlyphTableSize});
    const std::unique_ptr<Platform> platform = open_web_platform();
    Runtime rt(*platform, text);
    rt.on_display = [&info](const std::string& line) {
      web_console(std::string(info.name) + ": " + line);
    };
    const std::unique_ptr<FormProgram> program = make(rt);
    const int status = rt.run(*program);
    if (text.missing() > 0) {
      web_console(std::string(info.name) + ": warning: " + std::to_string(text.missing()) +
                  " glyphs were not in the glyph table");
    }
    web_program_ended("");
    return status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(info.name.size()), info.name.data(),
                 e.what());
    web_program_ended(e.what());
    return 1;
  }
}

}  // namespace app
