// Which finger of a touchscreen acts as the pointer, for the backends that read touches: the one
// that touched while no other was down, until it lifts.
#pragma once

#include <algorithm>
#include <optional>
#include <vector>

namespace runtime {

// Fingers that touch while the first is down move nothing (a palm or a second finger resting on
// the panel leaves the crosshair alone), and when the first lifts none of them takes over, which
// would make the crosshair jump to it: the next touch leads once every finger is off.
class FirstFinger {
 public:
  // Finger `id` touched; true when it leads.
  bool down(int id) {
    if (std::find(down_.begin(), down_.end(), id) != down_.end()) return leads(id);
    if (down_.empty()) lead_ = id;
    down_.push_back(id);
    return leads(id);
  }
  // Finger `id` found down without its touch seen (when a device is opened or lost events): it
  // never leads, and a new touch leads only once it is off too.
  void resting(int id) {
    if (std::find(down_.begin(), down_.end(), id) == down_.end()) down_.push_back(id);
  }
  void up(int id) {
    std::erase(down_, id);
    if (leads(id)) lead_.reset();
  }
  // Every finger off at once: the display system took the touches, or they were lost.
  void clear() {
    down_.clear();
    lead_.reset();
  }
  bool leads(int id) const { return lead_ == id; }

 private:
  std::vector<int> down_;
  std::optional<int> lead_;
};

}  // namespace runtime
