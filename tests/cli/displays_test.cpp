// The display options against a real X server of their own (Xvfb): the listing, and a display
// index the server does not have.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "process.h"

namespace {

using testing_support::run_process;

// An Xvfb server on a free display number, found through -displayfd; stopped on destruction.
class Xvfb {
 public:
  explicit Xvfb(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      // It reports probing for a free display number on stderr; the test needs none of that.
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
             "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    std::string number;
    ssize_t n = 0;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) {
      number.append(buf, static_cast<std::size_t>(n));
      if (number.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(Displays, ListingAndAMissingDisplay) {
  Xvfb x("1280x1024x24");
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  const std::vector<std::string> unset = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  const std::vector<std::string> set = {"DISPLAY=" + x.display()};

  const auto list = run_process({OSTIV23_BINARY, "--list-displays"}, unset, set);
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out.rfind("0  ", 0), 0u) << list.out;
  EXPECT_NE(list.out.find("  1280x1024  "), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find('\n'), list.out.size() - 1) << "one display, one line: " << list.out;

  const auto missing = run_process({OSTIV23_BINARY, "--display", "1"}, unset, set);
  EXPECT_EQ(missing.status, 2) << missing.err;
  EXPECT_NE(missing.err.find("--display 1"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("usage: ostiv23"), std::string::npos) << missing.err;
}

TEST(Displays, NoDisplayAtAllIsStatusOne) {
  const auto r = run_process({OSTIV23_BINARY, "--list-displays"}, {"DISPLAY", "WAYLAND_DISPLAY"},
                             {"SDL_VIDEODRIVER=x11"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(r.err.rfind("ostiv23: no display", 0), 0u) << r.err;
}

}  // namespace
