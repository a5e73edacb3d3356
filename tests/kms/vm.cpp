// The test machine's QEMU process, its agent and its monitor.
#include "vm.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/png_reader.h"

namespace kms_vm {
namespace {

using Clock = std::chrono::steady_clock;

// Retried every 50 ms, because QEMU makes its sockets only some time after the process starts.
// Each attempt uses a new descriptor and closes it on failure; the one returned belongs to the
// caller. A deadline that has already passed throws without an attempt.
int connect_unix(const std::filesystem::path& path, Clock::time_point deadline) {
  while (Clock::now() < deadline) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("no QEMU socket at " + path.string());
}

// Waits for input on `fd` until `deadline`; false when none came.
bool readable(int fd, Clock::time_point deadline) {
  // The cast drops fractions, so less than a whole millisecond left counts as timed out. The check
  // below also keeps a negative number from poll, which would take it as waiting without limit.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  // A hangup or an error also makes poll return more than 0; the caller's recv then finds out that
  // the other end is gone.
  return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
}

void send_all(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // send may take only part of the text, so the loop goes on from what was taken. With
    // MSG_NOSIGNAL a closed socket is an error here instead of a SIGPIPE that would end the test
    // process.
    const ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("the test machine's socket closed");
    done += static_cast<std::size_t>(n);
  }
}

// Collects six bits per character and gives out a byte as soon as eight are there. "TWE=" brings
// 18 bits: "M" after the second character, "a" after the third, and the two bits left over are
// dropped.
std::vector<unsigned char> base64_decode(const std::string& text) {
  std::vector<unsigned char> out;
  unsigned value = 0;
  int bits = 0;
  for (const char c : text) {
    int d = -1;
    if (c >= 'A' && c <= 'Z') d = c - 'A';
    if (c >= 'a' && c <= 'z') d = c - 'a' + 26;
    if (c >= '0' && c <= '9') d = c - '0' + 52;
    if (c == '+') d = 62;
    if (c == '/') d = 63;
    // Padding and line breaks carry no bits and are skipped, as is any other character outside the
    // alphabet.
    if (d < 0) continue;
    // Bits already given out are not cleared: they move up and off the top of the unsigned value,
    // and the mask below picks just the eight wanted.
    value = (value << 6) | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((value >> bits) & 0xff));
    }
  }
  return out;
}

runtime::Frame read_ppm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  in >> magic >> width >> height >> max;
  // The header's last number is followed by one whitespace byte, which >> leaves unread. Without
  // this the pixels would start one byte early and the colours would be shifted.
  in.get();
  // This also catches a file that is missing or empty: magic then stays empty.
  if (magic != "P6" || width <= 0 || height <= 0 || max != 255) {
    throw std::runtime_error("not a screendump: " + path.string());
  }
  runtime::Frame frame(width, height);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size()));
    if (!in) throw std::runtime_error("a screendump ends early: " + path.string());
    runtime::Pixel* out = frame.row(y);
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = &row[static_cast<std::size_t>(x) * 3];
      // Packed as 0xRRGGBB with the top byte zero: 255, 128, 0 becomes 0xff8000.
      out[x] = (runtime::Pixel{p[0]} << 16) | (runtime::Pixel{p[1]} << 8) | p[2];
    }
  }
  return frame;
}

}  // namespace

std::string Answer::err_text() const {
  std::string text;
  for (const auto& line : err) text += line + "\n";
  return text;
}

Machine::Machine(const std::filesystem::path& image, const std::filesystem::path& work,
                 const std::string& vga, const std::vector<std::string>& devices,
                 std::chrono::seconds boot, int memory_mib, const std::string& append, Arch arch)
    : work_(work) {
  std::filesystem::create_directories(work_);
  const auto agent = work_ / "agent.sock";
  const auto monitor_socket = work_ / "monitor.sock";
  // Socket files left by an earlier machine in the same directory go before QEMU starts, so that a
  // path found later is this machine's.
  std::filesystem::remove(agent);
  std::filesystem::remove(monitor_socket);
  const bool arm64 = arch == Arch::arm64;
  // With snapshot=on the guest's writes go to a temporary file and root.img stays as it was. The
  // monitor's wait=off lets the machine boot without waiting for a connection. With -no-reboot a
  // guest that reboots ends the process.
  e2e::ProcessOptions options{
      .argv = {
          arm64 ? "qemu-system-aarch64" : "qemu-system-x86_64", "-accel", "tcg,thread=multi",
          // Every feature of the newest CPU; on arm64 with pointer authentication's
          // implementation-defined algorithm, which TCG computes much faster than the
          // architecture's own (the board's tests take a quarter less time); the guest runs the
          // same with either.
          "-cpu", arm64 ? "max,pauth-impdef=on" : "max", "-m", std::to_string(memory_mib), "-smp",
          "2", "-kernel", (image / "vmlinuz").string(), "-initrd", (image / "initrd.img").string(),
          "-append",
          // A real PS/2 keyboard repeats a held key itself; QEMU's does not, so the kernel
          // repeats it, as it does for USB keyboards. The board's agent is on a virtio console.
          std::string("root=/dev/vda rw init=/sbin/ostiv-vm-agent quiet consoleblank=0 "
                      "vt.global_cursor_default=0 ") +
              (arm64 ? "console=ttyAMA0 ostiv.agent=/dev/hvc0"
                     : "console=ttyS0 atkbd.softrepeat=1") +
              (append.empty() ? "" : " " + append),
          "-drive", "file=" + (image / "root.img").string() + ",format=raw,if=virtio,snapshot=on",
          "-display", "none", "-serial", "file:" + (work_ / "console.log").string(), "-monitor",
          "unix:" + monitor_socket.string() + ",server=on,wait=off", "-nic", "none", "-no-reboot"}};
  const std::string agent_chardev =
      "socket,id=agent,path=" + agent.string() + ",server=on,wait=off";
  if (arm64) {
    // The virt board has one serial port: the agent talks over a virtio console instead.
    for (const std::string& arg :
         {std::string("-M"), std::string("virt"), std::string("-chardev"), agent_chardev,
          std::string("-device"), std::string("virtio-serial-pci"), std::string("-device"),
          std::string("virtconsole,chardev=agent")}) {
      options.argv.push_back(arg);
    }
  } else {
    // The order of -serial arguments numbers the ports: console.log above took the first, so the
    // agent gets the second.
    for (const std::string& arg : {std::string("-vga"), vga, std::string("-serial"),
                                   "unix:" + agent.string() + ",server=on,wait=off"}) {
      options.argv.push_back(arg);
    }
  }
  for (const std::string& device : devices) {
    options.argv.push_back("-device");
    options.argv.push_back(device);
  }
  qemu_ = std::make_unique<e2e::Process>(std::move(options));
  // One deadline covers both connections and the boot up to "@ready", so time spent on one is
  // missing for the next.
  const auto deadline = Clock::now() + boot;
  agent_ = connect_unix(agent, deadline);
  monitor_ = connect_unix(monitor_socket, deadline);
  monitor("");  // its greeting, up to the first prompt
  // Lines before "@ready" are dropped. Once the deadline has passed, agent_line gets no time to
  // wait and throws with the console's log, unless a whole line is already buffered.
  while (true) {
    const std::string line =
        agent_line(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (line == "@ready") break;
  }
}

Machine::~Machine() {
  if (agent_ >= 0) {
    // The agent may be gone already, and an exception must not leave a destructor.
    try {
      agent_send("off");
    } catch (const std::exception&) {
    }
  }
  // QEMU gets ten seconds to end by itself after "off"; then its process group is killed. The
  // sockets stay open until that is settled.
  if (qemu_ && !qemu_->wait(std::chrono::seconds(10))) qemu_->kill_group();
  if (agent_ >= 0) close(agent_);
  if (monitor_ >= 0) close(monitor_);
}

std::string Machine::console_log() const {
  std::ifstream in(work_ / "console.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One recv can bring part of a line or several lines, so what follows the first newline stays in
// agent_buffer_ for the next call. A line already buffered is returned without looking at the
// timeout.
std::string Machine::agent_line(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    const auto end = agent_buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = agent_buffer_.substr(0, end);
      agent_buffer_.erase(0, end + 1);
      // A terminal in the guest can end its lines with "\r\n"; the comparisons with "@ready" and
      // "@end" need the bare text.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (!readable(agent_, deadline)) {
      throw std::runtime_error("the test machine's agent did not answer in time; its console:\n" +
                               console_log());
    }
    char buffer[4096];
    const ssize_t n = ::recv(agent_, buffer, sizeof buffer, 0);
    if (n <= 0) throw std::runtime_error("the test machine's agent went away");
    agent_buffer_.append(buffer, static_cast<std::size_t>(n));
  }
}

void Machine::agent_send(const std::string& line) { send_all(agent_, line + "\n"); }

// Gathers the tagged lines up to "@end" into one Answer and passes over lines with no known tag.
// Without an "@exit" line the status stays -1.
Answer Machine::agent_answer(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  Answer a;
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const std::string line = agent_line(std::max(left, std::chrono::milliseconds(1)));
    if (line.rfind("@exit ", 0) == 0) a.status = std::stoi(line.substr(6));
    // An empty output line can come as "@out" without the space. For it min gives 4, the line's
    // length, and so an empty string, where substr(5) would throw. "@out hi" gives "hi".
    if (line.rfind("@out ", 0) == 0 || line == "@out")
      a.out.push_back(line.substr(std::min<std::size_t>(5, line.size())));
    if (line.rfind("@err ", 0) == 0 || line == "@err")
      a.err.push_back(line.substr(std::min<std::size_t>(5, line.size())));
    if (line == "@end") return a;
  }
}

Answer Machine::run(const std::string& command, std::chrono::seconds timeout) {
  agent_send("run " + command);
  return agent_answer(timeout);
}

void Machine::start(const std::string& command) {
  agent_send("start " + command);
  // Only the beginning has to match, so text may follow "@started". The 30 seconds count anew for
  // each line read, and other lines are dropped.
  while (agent_line(std::chrono::seconds(30)).rfind("@started", 0) != 0) {
  }
}

void Machine::signal(const std::string& name) {
  agent_send("kill " + name);
  while (agent_line(std::chrono::seconds(30)) != "@done") {
  }
}

// The answer has the same form as that of run().
Answer Machine::wait(std::chrono::seconds timeout) {
  agent_send("wait");
  return agent_answer(timeout);
}

// Sends a monitor command and reads up to the prompt that follows its output.
std::string Machine::monitor(const std::string& command) {
  // An empty command sends nothing and only reads, which the constructor uses to take the greeting
  // and its prompt off the socket. Otherwise the first real command would end at that old prompt.
  if (!command.empty()) send_all(monitor_, command + "\n");
  std::string out;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // The search covers all the text so far, as the prompt may be split between two reads.
  while (out.find("(qemu) ") == std::string::npos) {
    if (!readable(monitor_, deadline)) throw std::runtime_error("no answer to " + command);
    char buffer[4096];
    const ssize_t n = ::recv(monitor_, buffer, sizeof buffer, 0);
    if (n <= 0) throw std::runtime_error("the QEMU monitor went away");
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

runtime::Frame Machine::screen(const std::string& device) {
  // Four names are used in turn, so the latest four dumps stay in the work directory; the fifth
  // call writes screen0.ppm again.
  const auto path = work_ / ("screen" + std::to_string(screens_++ % 4) + ".ppm");
  // Without this, a screendump that failed would leave the older picture under that name to be
  // read as the new one. Now read_ppm throws instead.
  std::filesystem::remove(path);
  monitor("screendump " + path.string() + (device.empty() ? "" : " " + device));
  return read_ppm(path);
}

void Machine::key(const std::string& name, int hold_ms) {
  // With hold_ms at 0 the argument is left out and QEMU's own hold time applies.
  monitor("sendkey " + name + (hold_ms > 0 ? " " + std::to_string(hold_ms) : ""));
}

// The prompt returns once the unplug is requested; the guest completes a PCI unplug in its own
// time.
void Machine::remove_device(const std::string& id) { monitor("device_del " + id); }

void Machine::mouse_move(int dx, int dy) {
  monitor("mouse_move " + std::to_string(dx) + " " + std::to_string(dy));
}

runtime::Frame Machine::fetch_png(const std::string& path_in_machine) {
  // The agent's channel carries lines of text, so the file's bytes travel as base64 and the output
  // lines are joined before decoding.
  const Answer a = run("base64 " + path_in_machine);
  if (a.status != 0) throw std::runtime_error("no " + path_in_machine + " in the machine");
  std::string text;
  for (const auto& line : a.out) text += line;
  const auto bytes = base64_decode(text);
  const auto local = work_ / "fetched.png";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before read_png opens it. Each call overwrites the same fetched.png.
  std::ofstream(local, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::string error;
  auto frame = testing_support::read_png(local.string(), error);
  if (!frame) throw std::runtime_error(path_in_machine + ": " + error);
  return *frame;
}

}  // namespace kms_vm
