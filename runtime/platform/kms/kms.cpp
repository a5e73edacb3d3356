// The KMS platform: the device, the console, the input devices, signals and hotplug events,
// waited on together.
#include "runtime/platform/kms/kms.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>

#include "runtime/platform/kms/console.h"
#include "runtime/platform/kms/device.h"
#include "runtime/platform/kms/input.h"
#include "runtime/platform/kms/swap_damage.h"
#include "runtime/system/clock.h"
#include "runtime/system/ending_signals.h"
#include "runtime/system/unique_fd.h"
#include "runtime/system/wakeup_fd.h"

namespace runtime {
namespace {

// The kernel's device events: a KMS card's event (a hotplug, or the card itself going away)
// means the connector may be gone.
UniqueFd open_device_events() {
  UniqueFd fd(
      socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT));
  if (!fd.valid()) return fd;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = 1;  // the kernel's own events
  if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fd.reset();
  return fd;
}

// True when one of the pending events is a KMS card's.
bool drain_device_events(int fd) {
  bool drm = false;
  char buffer[4096];
  while (true) {
    const ssize_t n = recv(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) break;
    buffer[n] = 0;
    for (const char* p = buffer; p < buffer + n; p += std::strlen(p) + 1) {
      if (std::strcmp(p, "SUBSYSTEM=drm") == 0) drm = true;
    }
  }
  return drm;
}

std::string label_of(int index, const std::string& name) {
  return "display " + std::to_string(index) + " (" + name + ")";
}

std::vector<kms::Connector> connectors(const KmsOptions& options) {
  try {
    return kms::connected_connectors();
  } catch (const PlatformError& e) {
    if (std::strstr(e.what(), "no KMS device") == nullptr) throw;
    if (!options.chosen_by.empty()) {
      throw PlatformError("no display to draw on: " + options.chosen_by +
                          " asks for the console's KMS device, and there is " + e.what() +
                          ". Unset it to use the session's display, or run it on a text console "
                          "with access to /dev/dri");
    }
    throw PlatformError(
        std::string("no display to draw on: neither WAYLAND_DISPLAY nor DISPLAY is set and "
                    "there is ") +
        e.what() +
        ". Run it in a desktop session, on a text console with access to /dev/dri, or under a "
        "virtual X server, for example: xvfb-run -s '-screen 0 1920x1080x24' " +
        options.program);
  }
}

class KmsPlatform final : public Platform {
 public:
  explicit KmsPlatform(const KmsOptions& options) {
    const auto all = connectors(options);
    if (options.display < 0 || options.display >= static_cast<int>(all.size())) {
      throw NoSuchDisplay(options.display, static_cast<int>(all.size()));
    }
    const kms::Connector& connector = all[static_cast<std::size_t>(options.display)];
    info_.index = options.display;
    info_.name = connector.name;
    info_.native = connector.preferred;
    info_.desktop = connector.preferred;
    label_ = label_of(options.display, connector.name);
    warn_ = options.warn;
    device_ = std::make_unique<kms::Device>(connector, label_);
    native_ = connector.preferred;
    input_.emplace(device_->width(), device_->height(), options.warn);
    // Without a keyboard of its own the program leaves the console's keyboard on and reads its
    // keys from the console's terminal: it can always be ended from the keyboard.
    console_.emplace(options.warn, input_->has_keyboard());
    if (!input_->has_keyboard() && warn_) {
      const std::string why = input_->refused().empty() ? "" : " (" + input_->refused() + ")";
      warn_(console_->key_fd() >= 0
                ? "no keyboard device to read" + why +
                      ": keys come through the console's terminal, Esc ends the program"
                : "no keyboard to read" + why + ": end the program with Ctrl+C or SIGTERM");
    }
    signals_.keep_blocked();
  }

  int width() const override { return device_->width(); }
  int height() const override { return device_->height(); }
  double refresh_hz() const override { return device_->refresh_hz(); }
  DisplayMode native_mode() const override { return native_; }
  bool paces_presents() const override { return device_->has_vblank(); }
  // The kernel blanks a console only in text mode, and display power is the DRM master's, which
  // the program is while it runs: nothing else can blank its picture (the test machine checks it
  // against console blanking).
  bool keeps_awake() const override { return true; }
  std::optional<Time> shown_at() const override { return shown_at_; }

  Time now() const override { return clock_.now(); }

  bool poll(Event& out) override {
    collect();
    if (pending_.empty()) return false;
    out = pending_.front();
    pending_.pop_front();
    return true;
  }

  bool wait(std::optional<Time> until) override {
    collect();
    while (pending_.empty()) {
      const int timeout = wait_timeout_ms(until, now());
      if (timeout == 0) return true;
      std::vector<pollfd> fds;
      for (const int fd : input_->fds()) fds.push_back({fd, POLLIN, 0});
      if (console_->key_fd() >= 0) fds.push_back({console_->key_fd(), POLLIN, 0});
      fds.push_back({signals_.fd(), POLLIN, 0});
      if (hotplug_.get() >= 0) fds.push_back({hotplug_.get(), POLLIN, 0});
      fds.push_back({wakeup_.fd(), POLLIN, 0});
      ::poll(fds.data(), fds.size(), timeout);
      collect();
      if (wakeup_.take()) return true;
      if (!until) continue;
    }
    return true;
  }

  void sleep_until(Time t) override { clock_.sleep_until(t); }
  void wake() override { wakeup_.wake(); }

  // The back buffer last showed the frame before the last one: it is brought up to this frame by
  // rewriting what changed in either of the two presents since.
  bool present(const Frame& frame, const std::vector<Rect>& changed) override {
    // The display is gone and the run ends with that at the next event; nothing is drawn.
    if (lost_) {
      shown_at_.reset();
      return true;
    }
    if (frame.width() != device_->width() || frame.height() != device_->height()) return false;
    damage_.write(frame, changed, device_->back(), device_->stride());
    std::string error;
    const auto flip = device_->show(error);
    if (!flip) {
      // The device is gone, or the connector with it: told as every backend tells a lost
      // display, at the next event, which ends the run; this frame is not counted as failed.
      if (!device_->connected()) {
        lose();
        shown_at_.reset();
        return true;
      }
      if (!warned_ && warn_) warn_(error);
      warned_ = true;
      damage_.failed();
      return false;
    }
    damage_.flipped();
    const auto since_start = std::chrono::duration_cast<Time>(clock_.start().time_since_epoch());
    shown_at_ = Time(flip->monotonic_ns) - since_start;
    return true;
  }

  void set_cursor(Cursor) override {}
  void set_title(const std::string&) override {}

 private:
  // Takes in what the devices, the signals and the hotplug events have pending.
  void collect() {
    if (signals_.take()) pending_.push_back(Event{Event::Kind::Close});
    input_->read(pending_);
    console_->read_keys(pending_);
    if (hotplug_.get() >= 0 && drain_device_events(hotplug_.get()) && !lost_ &&
        !device_->connected()) {
      lose();
    }
  }

  void lose() {
    if (lost_) return;
    lost_ = true;
    Event e{Event::Kind::DisplayLost};
    e.display = info_;
    pending_.push_back(e);
  }

  // Declared so that they go in this order: input, then the CRTC put back, then the console's
  // modes, and the signals last. The console is taken last, once the keyboards are known.
  SteadyClock clock_;
  EndingSignals signals_;
  std::optional<kms::Console> console_;
  std::unique_ptr<kms::Device> device_;
  std::optional<kms::Input> input_;
  UniqueFd hotplug_ = open_device_events();
  WakeupFd wakeup_;  // made readable by a control channel's reader
  std::string label_;
  DisplayInfo info_;  // the display shown, as a lost display is told
  bool lost_ = false;
  DisplayMode native_;
  std::deque<Event> pending_;
  kms::SwapDamage damage_;
  std::optional<Time> shown_at_;
  std::function<void(const std::string&)> warn_;
  bool warned_ = false;
};

}  // namespace

std::unique_ptr<Platform> open_kms_platform(const KmsOptions& options) {
  return std::make_unique<KmsPlatform>(options);
}

std::vector<DisplayInfo> list_kms_displays(const KmsOptions& options) {
  std::vector<DisplayInfo> out;
  int index = 0;
  for (const kms::Connector& c : connectors(options)) {
    DisplayInfo d;
    d.index = index++;
    d.name = c.name;
    d.native = c.preferred;
    d.desktop = c.current;
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace runtime
