// A private headless Wayland compositor for one test: sway (outputs, keys through wtype,
// swaymsg) or weston (no seat at all), each with its own runtime folder and socket, run as an
// unprivileged user when the test runs as root (sway refuses root), and its clients with it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "environment.h"
#include "process.h"

namespace wayland_e2e {

inline constexpr e2e::Tool kSway{"sway", "sway"};
inline constexpr e2e::Tool kSwaymsg{"swaymsg", "sway"};
inline constexpr e2e::Tool kWtype{"wtype", "wtype"};
inline constexpr e2e::Tool kGrim{"grim", "grim"};
inline constexpr e2e::Tool kWeston{"weston", "weston"};
inline constexpr e2e::Tool kSetpriv{"setpriv", "util-linux"};

// A connected socket to the compositor at `socket` (its full path) for a client in this process,
// or -1.
int connect_to_compositor(const std::filesystem::path& socket);

class Session {
 public:
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  virtual ~Session();

  // A program run as the compositor's client: as its user, in its environment, without DISPLAY.
  e2e::ProcessOptions client(std::vector<std::string> argv) const;
  // A program this build made, copied where the compositor's user may run it.
  std::string program(const std::string& name);
  // The same for any executable file.
  std::string copy_program(const std::filesystem::path& file);
  // The socket's full path, for a client in this process (the test itself, as root).
  std::filesystem::path socket_path() const { return runtime_dir_ / socket_; }
  const std::string& socket() const { return socket_; }
  // The compositor's stderr so far, for failure messages.
  std::string log() const { return compositor_ ? compositor_->err() : ""; }
  // Sends the compositor a signal, as a user killing it would.
  void signal_compositor(int sig) const { compositor_->signal(sig); }

 protected:
  Session();
  // Starts the compositor and waits until its socket accepts clients; throws std::runtime_error
  // with its log when it does not come up.
  void start(std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> env,
             const std::string& socket);
  // Takes sway's IPC socket for the clients once it is there; false while it is not.
  bool find_ipc_socket();
  const std::filesystem::path& folder() const { return folder_; }
  // A file in the session's folder that the compositor's user may read.
  std::filesystem::path write_file(const std::string& name, const std::string& text) const;
  std::vector<std::string> as_user(std::vector<std::string> argv) const;
  std::string sanitizer_options() const;

 private:
  std::filesystem::path folder_;       // readable by all: configuration, copied programs
  std::filesystem::path runtime_dir_;  // the compositor user's own, mode 0700
  std::string socket_;
  std::vector<std::pair<std::string, std::string>> client_env_;
  std::unique_ptr<e2e::Process> compositor_;
};

// sway 1.7 headless with `outputs` outputs (HEADLESS-1, HEADLESS-2, ...) and these lines of
// configuration (output modes and scales). With a `host`, sway runs as that sway's client
// instead: its outputs (WL-1, WL-2, ...) are windows there titled "wlroots - WL-N", and closing
// one unplugs that output.
class Sway : public Session {
 public:
  Sway(int outputs, const std::vector<std::string>& config, const Sway* host = nullptr);
  // swaymsg's status and output.
  e2e::RunResult message(const std::vector<std::string>& args) const;
  // Types with wtype (its arguments as given); true when wtype ended with 0.
  bool type(const std::vector<std::string>& args) const;
};

// weston 10 headless: one output of this size, no wl_seat, presentation-time.
class Weston : public Session {
 public:
  Weston(int width, int height);
};

}  // namespace wayland_e2e
