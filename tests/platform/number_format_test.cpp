// The user's decimal separator as the Linux backend reads it from the locale environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "runtime/system/locale.h"

namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back after it.
class ScopedEnv {
 public:
  void set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first call for a name saves its old value. The test sets LANG once per case, and
    // saving each time would restore the value of an earlier case instead of the one from before
    // the test.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      // The text is copied now because a later setenv or unsetenv may invalidate the pointer from
      // getenv; nullopt records that the variable was unset.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// A German locale, made once in the build folder: Debian ships none compiled.
fs::path comma_locales() {
  const fs::path dir = fs::current_path() / "test-locales";
  if (!fs::exists(dir / "de_DE.UTF-8")) {
    fs::create_directories(dir);
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' 2>&1";
    // localedef can exit nonzero for mere warnings and still write the locale, so the folder
    // decides; an empty path tells the caller that none was made.
    if (std::system(command.c_str()) != 0 && !fs::exists(dir / "de_DE.UTF-8")) return {};
  }
  return dir;
}

TEST(NumberFormat, DecimalSeparatorComesFromTheNumericLocale) {
  const fs::path locales = comma_locales();
  ASSERT_FALSE(locales.empty()) << "localedef could not make de_DE.UTF-8 (package locales)";
  ScopedEnv env;
  // glibc searches LOCPATH for compiled locales, so de_DE.UTF-8 is found without being installed.
  env.set("LOCPATH", locales.string());
  env.set("LC_ALL", std::nullopt);
  env.set("LC_NUMERIC", std::nullopt);

  struct Case {
    const char* what;
    std::optional<std::string> lang, lc_numeric, lc_all;
    std::string expected;
  };
  // LC_ALL wins over LC_NUMERIC, which wins over LANG: LANG de_DE.UTF-8 with LC_NUMERIC C gives a
  // point.
  const Case cases[] = {
      {"German LANG", "de_DE.UTF-8", std::nullopt, std::nullopt, ","},
      {"LC_NUMERIC over LANG", "C", "de_DE.UTF-8", std::nullopt, ","},
      {"LC_NUMERIC=C over a German LANG", "de_DE.UTF-8", "C", std::nullopt, "."},
      {"LC_ALL over everything", "de_DE.UTF-8", "de_DE.UTF-8", "C", "."},
      {"nothing set", std::nullopt, std::nullopt, std::nullopt, "."},
      {"a locale that is not installed", "xx_YY.UTF-8", std::nullopt, std::nullopt, "."},
  };
  for (const Case& c : cases) {
    // Each case sets all three, unset ones included, so nothing carries over from the case before.
    env.set("LANG", c.lang);
    env.set("LC_NUMERIC", c.lc_numeric);
    env.set("LC_ALL", c.lc_all);
    EXPECT_EQ(runtime::decimal_separator(), c.expected) << c.what;
  }
}

}  // namespace
