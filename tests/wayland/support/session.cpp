// Private compositors: a folder of their own under the system's temporary folder, the
// compositor as the nobody user when run as root, its clients likewise.
#include "session.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "wait.h"

namespace wayland_e2e {
namespace {

// Gives each compositor a temporary folder with a runtime folder inside it, starts it there, waits
// for its socket and removes the folder at the end. Session does the shared work; Sway and Weston
// build a command line and pass it to start(), which records the socket name and sway's IPC
// socket. client() puts those into a program's environment, so it is of use only after start() has
// found the socket. When the test runs as root, compositor and clients both switch to this user
// id, which is why folder modes and ownership matter here.
constexpr uid_t kNobody = 65534;

bool as_root() { return geteuid() == 0; }

// True once a client can connect to the socket.
bool accepts(const std::filesystem::path& path) {
  const int fd = connect_to_compositor(path);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

}  // namespace

int connect_to_compositor(const std::filesystem::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string p = socket.string();
  if (fd < 0 || p.size() >= sizeof address.sun_path) {
    if (fd >= 0) close(fd);
    return -1;
  }
  p.copy(address.sun_path, p.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

Session::Session() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ostiv-wayland-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // mkdtemp has replaced the X's in place, so pattern now holds the real folder name.
  folder_ = pattern;
  // mkdtemp creates the folder with mode 0700; the nobody user must be able to enter it to read
  // the configuration and run the copied programs.
  std::filesystem::permissions(folder_, std::filesystem::perms(0755));
  runtime_dir_ = folder_ / "runtime";
  std::filesystem::create_directory(runtime_dir_);
  std::filesystem::permissions(runtime_dir_, std::filesystem::perms(0700));
  if (as_root() && chown(runtime_dir_.c_str(), kNobody, kNobody) != 0) {
    throw std::runtime_error("cannot give the runtime folder to nobody");
  }
}

// The compositor is ended before its folder goes, since its sockets are in there. The error code
// keeps remove_all from throwing out of a destructor.
Session::~Session() {
  compositor_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> Session::as_user(std::vector<std::string> argv) const {
  if (!as_root()) return argv;
  // A change of user clears the parent-death signal the process runner sets; setpriv sets it
  // again, so that a test killed outright leaves no compositor or program behind.
  std::vector<std::string> out = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                  "--pdeathsig=SIGTERM"};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

std::filesystem::path Session::write_file(const std::string& name, const std::string& text) const {
  const auto path = folder_ / name;
  std::ofstream(path) << text;
  std::filesystem::permissions(path, std::filesystem::perms(0644));
  return path;
}

std::string Session::program(const std::string& name) {
  return copy_program(e2e::program_path(name));
}

std::string Session::copy_program(const std::filesystem::path& file) {
  return e2e::copy_program_for_other_user(file, folder_);
}

// The sanitizer builds name a suppression file in the source tree, which the compositor's user may
// not be able to read (a checkout under /root): its clients get a copy in the session's folder.
std::string Session::sanitizer_options() const {
  return e2e::sanitizer_options_for_other_user(folder_);
}

e2e::ProcessOptions Session::client(std::vector<std::string> argv) const {
  e2e::ProcessOptions o;
  o.argv = as_user(std::move(argv));
  o.set_env = {{"XDG_RUNTIME_DIR", runtime_dir_.string()},
               {"WAYLAND_DISPLAY", socket_},
               {"HOME", folder_.string()}};
  for (const auto& [k, v] : client_env_) o.set_env[k] = v;
  if (const std::string lsan = sanitizer_options(); !lsan.empty()) o.set_env["LSAN_OPTIONS"] = lsan;
  o.unset_env = {"DISPLAY", "SDL_VIDEODRIVER", "OSTIV_BACKEND"};
  return o;
}

void Session::start(std::vector<std::string> argv,
                    std::vector<std::pair<std::string, std::string>> env,
                    const std::string& socket) {
  e2e::ProcessOptions o;
  o.argv = as_user(std::move(argv));
  o.set_env = {{"XDG_RUNTIME_DIR", runtime_dir_.string()}, {"HOME", folder_.string()}};
  for (const auto& [k, v] : env) o.set_env[k] = v;
  o.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"};
  compositor_ = std::make_unique<e2e::Process>(o);
  // sway names its socket itself: the first wayland-N that appears in the runtime folder.
  const bool up = e2e::wait_until(
      [&] {
        if (!compositor_->running()) return false;
        if (!socket.empty()) {
          socket_ = socket;
        } else {
          for (const auto& entry : std::filesystem::directory_iterator(runtime_dir_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos) {
              socket_ = name;
            }
          }
        }
        return !socket_.empty() && accepts(runtime_dir_ / socket_);
      },
      std::chrono::seconds(20));
  if (!up) throw std::runtime_error("the compositor did not start: " + compositor_->err());
}

// sway makes its IPC socket after its Wayland one: on a loaded machine, a while after.
bool Session::find_ipc_socket() {
  for (const auto& [k, v] : client_env_) {
    if (k == "SWAYSOCK") return true;
  }
  for (const auto& entry : std::filesystem::directory_iterator(runtime_dir_)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("sway-ipc.", 0) == 0) {
      client_env_.emplace_back("SWAYSOCK", entry.path());
      return true;
    }
  }
  return false;
}

Sway::Sway(int outputs, const std::vector<std::string>& config, const Sway* host) {
  std::string text;
  for (const auto& line : config) text += line + "\n";
  const auto path = write_file("sway.conf", text);
  std::vector<std::pair<std::string, std::string>> env = {{"WLR_LIBINPUT_NO_DEVICES", "1"},
                                                          {"WLR_RENDERER", "pixman"}};
  if (host != nullptr) {
    env.insert(env.end(), {{"WLR_BACKENDS", "wayland"},
                           {"WLR_WL_OUTPUTS", std::to_string(outputs)},
                           {"WAYLAND_DISPLAY", host->socket_path().string()}});
  } else {
    env.insert(env.end(),
               {{"WLR_BACKENDS", "headless"}, {"WLR_HEADLESS_OUTPUTS", std::to_string(outputs)}});
  }
  start({"sway", "-c", path.string()}, env, "");
  // The configuration is applied once swaymsg answers; on a loaded machine that can take a while.
  if (!e2e::wait_until(
          [&] {
            return find_ipc_socket() &&
                   message({"-t", "get_outputs"}).status == e2e::ExitStatus{true, 0};
          },
          std::chrono::seconds(30))) {
    throw std::runtime_error("sway does not answer swaymsg: " + log());
  }
}

// Runs swaymsg as a client, so it reaches this sway through the SWAYSOCK that start() recorded. A
// failing status is returned to the caller, which lets the constructor poll with it.
e2e::RunResult Sway::message(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"swaymsg"};
  argv.insert(argv.end(), args.begin(), args.end());
  return e2e::run(client(argv), std::chrono::seconds(10));
}

bool Sway::type(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {"wtype"};
  argv.insert(argv.end(), args.begin(), args.end());
  return e2e::run(client(argv), std::chrono::seconds(20)).status == e2e::ExitStatus{true, 0};
}

Weston::Weston(int width, int height) {
  // A socket name of this test's own, in its own runtime folder.
  const std::string socket = "ostiv-weston-" + std::to_string(getpid());
  // The same name goes to weston and to start(), whose search would not match it, as it looks for
  // names beginning with wayland-. With process id 4242 it is ostiv-weston-4242.
  start({"weston", "--backend=headless-backend.so", "--use-pixman",
         "--width=" + std::to_string(width), "--height=" + std::to_string(height), "--no-config",
         "--socket=" + socket},
        {}, socket);
}

}  // namespace wayland_e2e
