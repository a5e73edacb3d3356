// Writes every golden scene as <dir>/<name>.png; run through scripts/regen-goldens.sh.
#include <cstdio>
#include <string>

#include "golden/png.h"
#include "golden/scenes.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: regen_goldens DIR\n");
    return 2;
  }
  for (const golden::Scene& scene : golden::scenes()) {
    const std::string path = std::string(argv[1]) + "/" + scene.name + ".png";
    if (!golden::write_png(path, scene.render())) return 1;
    std::printf("wrote %s\n", path.c_str());
  }
  return 0;
}
