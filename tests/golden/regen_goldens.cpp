// Writes every golden scene as <dir>/<name>.png with the programs' own PNG writer; run through
// scripts/regen-goldens.sh.
#include <cstdio>
#include <string>

#include "app/png.h"
#include "golden/scenes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: regen_goldens DIR\n");
    return 2;
  }
  for (const golden::Scene& scene : golden::scenes()) {
    const std::string path = std::string(argv[1]) + "/" + scene.name + ".png";
    std::string error;
    if (!app::write_png(scene.render(), path, error)) {
      std::fprintf(stderr, "regen_goldens: %s\n", error.c_str());
      return 1;
    }
    std::printf("wrote %s\n", path.c_str());
  }
  return 0;
}
