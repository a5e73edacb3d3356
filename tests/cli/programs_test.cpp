// The real binaries' command line: help and version on stdout, bad command lines and failed
// snapshots with their exit status and no file left behind; and every key and option named in
// both --help and the man page.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/key_names.h"
#include "e2e/support/process.h"
#include "support/png_reader.h"
#include "support/scratch_dir.h"

namespace {

using e2e::ExitStatus;
using namespace std::chrono_literals;

// Far more than any of these runs takes, even under the sanitizers.
constexpr auto kDeadline = 60s;

// One program under test, with the words its documentation must contain. The tests loop over
// these, so a new program or key is covered by adding it to programs().
struct Program {
  std::string name;
  std::string binary;  // empty when the build has no such program
  std::vector<std::string> keys;
};

// "wait:" is not an option but a form of key step. It is listed here so that the man page and help
// are searched for it too; the completion test filters it out by its missing dashes.
const std::vector<std::string> kOptions = {"--help",          "--version",  "--display",
                                           "--list-displays", "--snapshot", "--keys",
                                           "--size",          "wait:",      "--frame-stats"};

// The paths come from build macros. Paired keys such as "S/X" are one entry and must appear in the
// documentation in exactly that form.
std::vector<Program> programs() {
  return {
      {"ostiv23", OSTIV23_BINARY, {"Up",  "Down", "Left", "Right", "1",  "9",  "Z",  "K",
                                   "Q",   "W",    "E",    "R",     "T",  "Y",  "U",  "I",
                                   "S/X", "D/C",  "F/V",  "F5",    "F6", "F7", "F8", "G/B",
                                   "H/N", "J/M",  "A",    "F1",    "L",  "P",  "Esc"}},
      {"ostiv", OSTIV_BINARY, {"Up", "Down", "Left", "Right", "1",  "9", "Z",   "Q",   "W",
                               "E",  "R",    "T",    "Y",     "U",  "I", "S/X", "D/C", "F/V",
                               "F1", "F5",   "F6",   "F7",    "F8", "A", "Esc"}},
  };
}

// A file of docs/ as text; empty when it is missing.
std::string docs_file(const std::string& name) {
  // A file that cannot be opened gives no characters and so an empty string; callers have to check
  // for that.
  std::ifstream in(std::string(DOCS_DIR) + "/" + name, std::ios::binary);
  std::ostringstream read;
  read << in.rdbuf();
  return read.str();
}

// The man page's text with roff's escapes for '-' undone, so options read as typed.
std::string man_page(const std::string& name) {
  std::string text = docs_file(name + ".1");
  // Each pass searches from the start again and shortens the text by one character, so the loop
  // ends. "\-\-help" becomes "--help" after two passes.
  for (std::size_t p; (p = text.find("\\-")) != std::string::npos;) text.replace(p, 2, "-");
  return text;
}

// True if word occurs at least once with no letter or digit running into it. The word must not be
// empty, since its first and last characters are read.
bool names(const std::string& text, const std::string& word) {
  // A key must stand as a word of its own: "A" inside "Alt" does not count.
  auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  // The search resumes one character after a rejected match, so a later proper occurrence is still
  // found.
  for (std::size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) {
    // A side is checked only where the word itself has a letter or digit there. "wait:" ends in a
    // colon and so matches inside "wait:250", while "--display" is not found in "--displays"
    // because the y runs into the s.
    const bool left = p == 0 || !is_word(text[p - 1]) || !is_word(word.front());
    const std::size_t end = p + word.size();
    const bool right = end == text.size() || !is_word(text[end]) || !is_word(word.back());
    if (left && right) return true;
  }
  return false;
}

TEST(Programs, HelpAndManPageNameEveryKeyAndOption) {
  for (const Program& p : programs()) {
    const std::string man = man_page(p.name);
    // A missing page reads as empty, and stopping here gives one clear message where every word
    // would otherwise be reported as lacking.
    ASSERT_FALSE(man.empty()) << p.name << ".1 missing";
    for (const auto& word : p.keys)
      EXPECT_TRUE(names(man, word)) << p.name << ".1 lacks key " << word;
    for (const auto& word : kOptions)
      EXPECT_TRUE(names(man, word)) << p.name << ".1 lacks " << word;
    // These are the statuses the tests below expect: 0 for success, 1 for a snapshot that could
    // not be written and 2 for a bad command line.
    for (const char* status : {".B 0", ".B 1", ".B 2"}) {
      EXPECT_NE(man.find(status), std::string::npos) << p.name << ".1 lacks exit status " << status;
    }
    // The man page is checked before this, so a program left out of the build must still be
    // documented in full.
    if (p.binary.empty()) continue;
    const auto help = e2e::run({.argv = {p.binary, "--help"}}, kDeadline);
    EXPECT_EQ(help.status, (ExitStatus{true, 0})) << p.name;
    EXPECT_TRUE(help.err.empty()) << help.err;
    for (const auto& word : p.keys)
      EXPECT_TRUE(names(help.out, word)) << p.name << " --help lacks key " << word;
    for (const auto& word : kOptions)
      EXPECT_TRUE(names(help.out, word)) << p.name << " --help lacks " << word;
  }
}

// The bash completion offers exactly the key names --keys takes, and every option of --help.
TEST(Programs, BashCompletionKnowsEveryKeyNameAndOption) {
  const std::string text = docs_file("ostiv.bash-completion");
  // The names are cut out of the script's text: from just after the opening quote of the
  // assignment to the next quote. The assignment must therefore keep this exact spelling and hold
  // no quote within it.
  const std::size_t start = text.find("_ostiv_keys=\"");
  ASSERT_NE(start, std::string::npos) << "no _ostiv_keys list in ostiv.bash-completion";
  const std::size_t first = start + std::string("_ostiv_keys=\"").size();
  std::istringstream words(text.substr(first, text.find('"', first) - first));
  std::set<std::string> offered;
  for (std::string word; words >> word;) offered.insert(word);
  // "wait:" is offered beside the key names but is not one of them, so it is added by hand.
  std::set<std::string> known = {"wait:"};
  for (const app::KeyName& k : app::key_names()) known.insert(k.name);
  // Comparing sets catches both a name the completion lacks and one the parser does not know;
  // order and repeats in the script do not matter.
  EXPECT_EQ(offered, known);
  for (const auto& option : kOptions) {
    // This skips "wait:", which the comparison of key names has already covered.
    if (option.rfind("--", 0) != 0) continue;
    EXPECT_TRUE(names(text, option)) << "completion lacks " << option;
  }
  EXPECT_TRUE(names(text, "--frame-stats"));
}

TEST(Programs, VersionAndBadCommandLines) {
  for (const Program& p : programs()) {
    if (p.binary.empty()) continue;
    const auto version = e2e::run({.argv = {p.binary, "--version"}}, kDeadline);
    EXPECT_EQ(version.status, (ExitStatus{true, 0}));
    EXPECT_EQ(version.out.rfind(p.name + " 2.3.0\nCopyright (C) ", 0), 0u) << version.out;

    const auto unknown = e2e::run({.argv = {p.binary, "--frobnicate"}}, kDeadline);
    EXPECT_EQ(unknown.status, (ExitStatus{true, 2})) << p.name;
    EXPECT_TRUE(unknown.out.empty());
    EXPECT_EQ(unknown.err.rfind(p.name + ": ", 0), 0u) << unknown.err;
    // Only the text before the first line break is searched, so the option must be named in the
    // message itself and not merely somewhere in the output.
    EXPECT_NE(unknown.err.substr(0, unknown.err.find('\n')).find("--frobnicate"), std::string::npos)
        << unknown.err;
    // The leading line break in the expected text requires the hint to begin a line of its own.
    EXPECT_NE(unknown.err.find("\nTry '" + p.name + " --help' for more information.\n"),
              std::string::npos)
        << unknown.err;

    const auto malformed = e2e::run({.argv = {p.binary, "--display", "two"}}, kDeadline);
    EXPECT_EQ(malformed.status, (ExitStatus{true, 2})) << malformed.err;

    // A rig's channel and a headless snapshot exclude each other; nothing is written.
    const auto both =
        e2e::run({.argv = {p.binary, "--control", "--snapshot", "never.png"}}, kDeadline);
    EXPECT_EQ(both.status, (ExitStatus{true, 2})) << both.err;
    EXPECT_TRUE(both.out.empty());
  }
}

// GoogleTest builds a new fixture for each test, so every test starts with its own directory.
// Within a test the programs share it, which is why the snapshot test puts the program's name in
// the file name.
class ProgramSnapshot : public ::testing::Test {
 protected:
  testing_support::ScratchDir dir_{"ostiv-programs"};
};

TEST_F(ProgramSnapshot, NeedsNoDisplayAndWritesTheFrame) {
  for (const Program& p : programs()) {
    if (p.binary.empty()) continue;
    const std::string file = dir_.file(p.name + ".png");
    // SDL is told to use x11 while both display variables are removed, so opening a window would
    // fail. Success therefore shows that the snapshot is made without a display.
    const auto r =
        e2e::run({.argv = {p.binary, "--snapshot", file, "--keys", "Q Right", "--size", "320x200"},
                  .set_env = {{"SDL_VIDEODRIVER", "x11"}},
                  .unset_env = {"DISPLAY", "WAYLAND_DISPLAY"}},
                 kDeadline);
    EXPECT_EQ(r.status, (ExitStatus{true, 0})) << p.name << ": " << r.err;
    std::string error;
    const auto frame = testing_support::read_png(file, error);
    // The frame is dereferenced below, so the test cannot go on without it.
    ASSERT_TRUE(frame) << error;
    EXPECT_EQ(frame->width(), 320);
    EXPECT_EQ(frame->height(), 200);
    // One pixel stands for the background: halfway across the 320 columns and three quarters down
    // the 200 rows.
    EXPECT_EQ(frame->at(160, 150), runtime::RGB(255, 0, 0)) << p.name << ": Q made the screen red";
  }
}

TEST_F(ProgramSnapshot, BadKeyOrSizeOrPathWritesNothing) {
  for (const Program& p : programs()) {
    if (p.binary.empty()) continue;
    const std::string file = dir_.file("shot.png");
    // The misspelled name follows a valid one, so the whole key list must be refused and not just
    // the steps after the mistake.
    const auto bad_key =
        e2e::run({.argv = {p.binary, "--snapshot", file, "--keys", "Q Rigth"}}, kDeadline);
    EXPECT_EQ(bad_key.status, (ExitStatus{true, 2}));
    EXPECT_NE(bad_key.err.find("Rigth"), std::string::npos) << bad_key.err;
    const auto bad_size =
        e2e::run({.argv = {p.binary, "--snapshot", file, "--size", "1024"}}, kDeadline);
    EXPECT_EQ(bad_size.status, (ExitStatus{true, 2}));
    EXPECT_NE(bad_size.err.find("1024"), std::string::npos) << bad_size.err;
    // Checked after both bad command lines, so neither may leave even a partial or temporary file
    // behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path())) << p.name;

    // The parent folder does not exist, and the last check in this loop also requires that the
    // program has not created it.
    const std::string unwritable = (dir_.path() / "missing" / "shot.png").string();
    const auto bad_path =
        e2e::run({.argv = {p.binary, "--snapshot", unwritable, "--keys", "Q"}}, kDeadline);
    // The command line is well formed here, so the status is 1 for the failed write and not 2.
    EXPECT_EQ(bad_path.status, (ExitStatus{true, 1}));
    EXPECT_NE(bad_path.err.find(unwritable), std::string::npos) << bad_path.err;
    // The first line break must be the last character. Empty output would pass this comparison
    // too, because size() - 1 wraps to npos; the search for the path just before rules that out.
    EXPECT_EQ(bad_path.err.find('\n'), bad_path.err.size() - 1) << "one line: " << bad_path.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path())) << p.name;
  }
}

}  // namespace
