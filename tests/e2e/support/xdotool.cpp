// xdotool as a child process with DISPLAY set to the test's server.
#include "xdotool.h"

#include <sstream>
#include <stdexcept>

#include "process.h"

namespace e2e {

// Starts a new xdotool process for each call, which the key, mouse and search methods reach with
// their own argument lists. Only the display name is kept between calls; a key held by keydown()
// stays down on the server until keyup(). A timeout or an unexpected exit becomes an exception
// carrying the full command.
std::string Xdotool::run(const std::vector<std::string>& args) const {
  ProcessOptions o;
  o.argv = {"xdotool"};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.set_env = {{"DISPLAY", display_}};
  const RunResult r = e2e::run(std::move(o), std::chrono::seconds(20));
  std::string command = "xdotool";
  for (const auto& a : args) command += " " + a;
  // An empty status means the process was killed at the deadline; this check must precede the
  // dereferences below.
  if (!r.status) throw std::runtime_error(command + ": no answer within 20 s");
  // search exits with 1 when nothing matches; that is an answer, not a failure.
  const bool search = !args.empty() && args[0] == "search";
  if (!(r.status->exited && (r.status->code == 0 || (search && r.status->code == 1)))) {
    throw std::runtime_error(command + ": " + describe(*r.status) + ": " + r.err);
  }
  return r.out;
}

void Xdotool::key(const std::vector<std::string>& keys) const {
  std::vector<std::string> args = {"key"};
  args.insert(args.end(), keys.begin(), keys.end());
  run(args);
}

void Xdotool::keydown(const std::string& k) const { run({"keydown", k}); }
void Xdotool::keyup(const std::string& k) const { run({"keyup", k}); }

void Xdotool::mousemove(int x, int y) const {
  run({"mousemove", std::to_string(x), std::to_string(y)});
}

std::vector<unsigned long> Xdotool::search_visible(const std::string& name) const {
  // With no match the output is empty, so the loop reads nothing and an empty vector is returned.
  std::istringstream lines(run({"search", "--onlyvisible", "--name", name}));
  std::vector<unsigned long> ids;
  unsigned long id = 0;
  while (lines >> id) ids.push_back(id);
  return ids;
}

}  // namespace e2e
