// Keyboard and mouse input for end-to-end tests, sent with xdotool to one X display.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace e2e {

class Xdotool {
 public:
  explicit Xdotool(std::string display) : display_(std::move(display)) {}

  // Key names as xdotool knows them: "Escape", "Right", "2", "q", "F5", "shift+q".
  // Each call returns once xdotool has sent the events; throws std::runtime_error if it fails.
  void key(const std::vector<std::string>& keys) const;
  void key(const std::string& k) const { key(std::vector<std::string>{k}); }
  void keydown(const std::string& k) const;
  void keyup(const std::string& k) const;
  void mousemove(int x, int y) const;
  // Ids of the visible windows whose name matches (a regular expression, as xdotool takes it).
  std::vector<unsigned long> search_visible(const std::string& name) const;

  // Runs xdotool with these arguments and returns its stdout.
  std::string run(const std::vector<std::string>& args) const;

 private:
  std::string display_;
};

}  // namespace e2e
