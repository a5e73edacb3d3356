// A QEMU machine with a bare Linux console for the KMS tests: boots the image that
// make_vm_image.sh made, runs commands through the agent on its second serial port, reads its
// display back with the monitor's screendump and types on its PS/2 keyboard with sendkey.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/frame.h"
#include "process.h"

namespace kms_vm {

// What a command in the machine gave: its exit status and its output, line by line.
struct Answer {
  int status = -1;
  std::vector<std::string> out;
  std::vector<std::string> err;
  std::string err_text() const;
};

// The PC (x86-64, PS/2 keyboard and mouse, the agent on the second serial port) or the arm64
// board (QEMU's virt board with -cpu max, no VGA: displays and keyboard are -devices, the agent on
// a virtio console).
enum class Arch { amd64, arm64 };

class Machine {
 public:
  // `vga` is QEMU's -vga choice ("std" is bochs-drm, "virtio" virtio-gpu; ignored on arm64);
  // `devices` are more -device arguments. Throws std::runtime_error when the machine does not
  // come up within `boot`. `memory_mib` is the machine's memory; `append` goes on the kernel's
  // command line.
  Machine(const std::filesystem::path& image, const std::filesystem::path& work,
          const std::string& vga, const std::vector<std::string>& devices,
          std::chrono::seconds boot, int memory_mib = 1024, const std::string& append = "",
          Arch arch = Arch::amd64);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Runs a shell command line in the machine to its end.
  Answer run(const std::string& command, std::chrono::seconds timeout = std::chrono::seconds(60));
  // Starts one in the background; wait() then gives its end.
  void start(const std::string& command);
  void signal(const std::string& name);  // "TERM", "INT", "HUP", "QUIT", "KILL"
  Answer wait(std::chrono::seconds timeout = std::chrono::seconds(30));

  // A display as it is scanned out now: the -vga one, or the -device with that id.
  runtime::Frame screen(const std::string& device = "");
  // A key on the keyboard (PS/2, or the arm64 board's virtio keyboard) by QEMU's name ("q", "esc",
  // "right"), held for `hold_ms`.
  void key(const std::string& name, int hold_ms = 0);
  // Unplugs the -device with that id, as a PCI hot-unplug.
  void remove_device(const std::string& id);
  // The PS/2 mouse moved by (dx, dy) pixels' worth of counts.
  void mouse_move(int dx, int dy);
  // A PNG file in the machine, brought out and read.
  runtime::Frame fetch_png(const std::string& path_in_machine);

  const std::filesystem::path& work() const { return work_; }
  std::string console_log() const;

 private:
  std::string agent_line(std::chrono::milliseconds timeout);
  void agent_send(const std::string& line);
  Answer agent_answer(std::chrono::milliseconds timeout);
  std::string monitor(const std::string& command);

  std::filesystem::path work_;
  std::unique_ptr<e2e::Process> qemu_;
  int agent_ = -1;
  int monitor_ = -1;
  std::string agent_buffer_;
  int screens_ = 0;
};

}  // namespace kms_vm
