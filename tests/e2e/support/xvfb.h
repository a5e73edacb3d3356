// A private virtual X server for one test: Xvfb picks a free display itself and is stopped when
// the object goes out of scope. No window manager runs on it.
#pragma once

#include <memory>
#include <string>

#include "process.h"

namespace e2e {

class Xvfb {
 public:
  // Throws std::runtime_error with Xvfb's own message when it does not come up.
  explicit Xvfb(int width = 1024, int height = 768, int depth = 24);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }  // ":N"
  int width() const { return width_; }
  int height() const { return height_; }
  // Xvfb's stderr so far, for failure messages.
  std::string log() const { return server_->err(); }

 private:
  int width_;
  int height_;
  std::string display_;
  std::unique_ptr<Process> server_;
};

}  // namespace e2e
