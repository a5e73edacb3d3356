// Program paths come from CMake as compile definitions, one per program this build has.
#include "environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

namespace e2e {
namespace {

// Finds what a test needs outside its own code: built programs, tools on PATH, an output folder
// and copies another user can read. The table of programs is filled once from compile definitions,
// so program_built() and program_path() always agree, and a program left out of the build has no
// entry. Settings from outside come from environment variables, read afresh on each call. A
// missing program throws, while missing tools come back as text, so that the caller can choose
// between skipping and failing.
const std::map<std::string, std::string>& programs() {
  static const std::map<std::string, std::string> built = {
#ifdef OSTIV_E2E_PROGRAM_ostiv23
      {"ostiv23", OSTIV_E2E_PROGRAM_ostiv23},
#endif
#ifdef OSTIV_E2E_PROGRAM_ostiv
      {"ostiv", OSTIV_E2E_PROGRAM_ostiv},
#endif
  };
  return built;
}

bool on_path(const std::string& tool) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry would otherwise test the bare tool name, relative to the current folder.
    if (dir.empty()) continue;
    if (access((std::filesystem::path(dir) / tool).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

bool program_built(const std::string& name) { return programs().contains(name); }

std::string program_path(const std::string& name) {
  const auto it = programs().find(name);
  if (it == programs().end()) throw std::runtime_error("this build has no program " + name);
  return it->second;
}

std::filesystem::path output_dir() {
  const char* override_dir = std::getenv("OSTIV_E2E_OUTPUT");
  // An override that is set but empty counts as unset.
  std::filesystem::path dir = override_dir != nullptr && *override_dir != 0
                                  ? std::filesystem::path(override_dir)
                                  : std::filesystem::path(OSTIV_E2E_OUTPUT_DIR);
  // Outside a running test there is no test info, and the base folder itself is returned.
  if (const auto* info = testing::UnitTest::GetInstance()->current_test_info()) {
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
      // Parameterized tests have slashes in their names, which would make nested folders:
      // Sizes/Screen.Draws/0 becomes Sizes_Screen.Draws_0.
      if (c == '/') c = '_';
    }
    dir /= name;
  }
  std::filesystem::create_directories(dir);
  return dir;
}

std::string missing_tools(std::initializer_list<Tool> tools) {
  std::string missing;
  int count = 0;
  for (const Tool& tool : tools) {
    if (on_path(tool.command)) continue;
    missing += (missing.empty() ? "" : ", ") + std::string(tool.command) + " (Debian package " +
               tool.package + ")";
    ++count;
  }
  if (missing.empty()) return missing;
  return missing + (count == 1 ? " is" : " are") +
         " missing; install with bash scripts/setup.sh --test";
}

bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && (std::string(ci) == "true" || std::string(ci) == "1");
}

std::string copy_program_for_other_user(const std::filesystem::path& program,
                                        const std::filesystem::path& folder) {
  const auto target = folder / program.filename();
  // A copy already in the folder is kept as it is, so several calls may share one folder, but a
  // rebuilt program needs a fresh one.
  if (!std::filesystem::exists(target)) {
    std::filesystem::copy_file(program, target);
    std::filesystem::permissions(target, std::filesystem::perms(0755));
  }
  return target.string();
}

std::string sanitizer_options_for_other_user(const std::filesystem::path& folder) {
  const char* options = std::getenv("LSAN_OPTIONS");
  if (options == nullptr) return "";
  std::string text = options;
  const std::string key = "suppressions=";
  const auto at = text.find(key);
  if (at == std::string::npos) return text;
  const auto from = at + key.size();
  const auto to = text.find(':', from);
  const std::filesystem::path file = text.substr(from, to == std::string::npos ? to : to - from);
  const auto copy = folder / "lsan.supp";
  std::error_code failed;
  std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, failed);
  if (failed) return text;
  std::filesystem::permissions(copy, std::filesystem::perms(0644), failed);
  // With "suppressions=/root/a.supp:exitcode=23", `from` is 13 and `to` is 25, so just the 12
  // characters of the path are replaced and the options after the colon stay.
  return text.replace(from, file.string().size(), copy.string());
}

}  // namespace e2e
