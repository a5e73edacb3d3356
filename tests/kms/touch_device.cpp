// A touchscreen for the KMS test machine, made through uinput inside it: "multi" (protocol B
// slots, as most panels are) or "single" (ABS_X and ABS_Y with BTN_TOUCH), both axes 0 to MAX.
// Each line written to FIFO is one frame of events, as words "AXIS VALUE": slot, id, x, y (the
// slot's or, single-touch, the device's position) and touch (BTN_TOUCH), ended by SYN_REPORT;
// "quit" removes the device. Once a writer has closed FIFO and its frames are sent, "ok" is
// written to FIFO.ack, which the writer reads: the events have reached every reader of the
// device by then. Built static, so the machine needs nothing for it.
//   ostiv-touch-device multi|single MAX FIFO
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

int device = -1;

void fail(const char* what) {
  std::fprintf(stderr, "ostiv-touch-device: %s: %s\n", what, std::strerror(errno));
  std::exit(1);
}

void send(int type, int code, int value) {
  input_event e{};
  e.type = static_cast<__u16>(type);
  e.code = static_cast<__u16>(code);
  e.value = value;
  if (write(device, &e, sizeof e) != static_cast<ssize_t>(sizeof e)) fail("write");
}

void axis(int code, int min, int max) {
  uinput_abs_setup a{};
  a.code = static_cast<__u16>(code);
  a.absinfo.minimum = min;
  a.absinfo.maximum = max;
  if (ioctl(device, UI_ABS_SETUP, &a) < 0) fail("UI_ABS_SETUP");
  if (ioctl(device, UI_SET_ABSBIT, code) < 0) fail("UI_SET_ABSBIT");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: ostiv-touch-device multi|single MAX FIFO\n");
    return 2;
  }
  const bool multi = std::strcmp(argv[1], "multi") == 0;
  const int max = std::atoi(argv[2]);
  const char* fifo = argv[3];
  const std::string ack = std::string(fifo) + ".ack";
  if (mkfifo(fifo, 0600) < 0 && errno != EEXIST) fail("mkfifo");
  if (mkfifo(ack.c_str(), 0600) < 0 && errno != EEXIST) fail("mkfifo");

  device = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
  if (device < 0) fail("/dev/uinput");
  ioctl(device, UI_SET_EVBIT, EV_SYN);
  ioctl(device, UI_SET_EVBIT, EV_KEY);
  ioctl(device, UI_SET_KEYBIT, BTN_TOUCH);
  ioctl(device, UI_SET_EVBIT, EV_ABS);
  ioctl(device, UI_SET_PROPBIT, INPUT_PROP_DIRECT);
  axis(ABS_X, 0, max);
  axis(ABS_Y, 0, max);
  if (multi) {
    axis(ABS_MT_SLOT, 0, 9);
    axis(ABS_MT_TRACKING_ID, 0, 65535);
    axis(ABS_MT_POSITION_X, 0, max);
    axis(ABS_MT_POSITION_Y, 0, max);
  }
  uinput_setup setup{};
  std::snprintf(setup.name, sizeof setup.name, "ostiv test touchscreen");
  setup.id.bustype = BUS_VIRTUAL;
  setup.id.vendor = 0x1234;
  setup.id.product = multi ? 2 : 1;
  if (ioctl(device, UI_DEV_SETUP, &setup) < 0) fail("UI_DEV_SETUP");
  if (ioctl(device, UI_DEV_CREATE) < 0) fail("UI_DEV_CREATE");

  // Each writer opens the FIFO, writes its lines and closes it; then the next one comes.
  char line[512];
  while (true) {
    FILE* in = std::fopen(fifo, "r");
    if (in == nullptr) fail(fifo);
    while (std::fgets(line, sizeof line, in) != nullptr) {
      if (std::strncmp(line, "quit", 4) == 0) {
        ioctl(device, UI_DEV_DESTROY);
        return 0;
      }
      char* rest = line;
      char name[16];
      int value = 0;
      int used = 0;
      bool any = false;
      while (std::sscanf(rest, "%15s %d%n", name, &value, &used) == 2) {
        rest += used;
        const std::string_view n = name;
        if (n == "touch") {
          send(EV_KEY, BTN_TOUCH, value);
        } else if (n == "slot" && multi) {
          send(EV_ABS, ABS_MT_SLOT, value);
        } else if (n == "id" && multi) {
          send(EV_ABS, ABS_MT_TRACKING_ID, value);
        } else if (n == "x") {
          send(EV_ABS, multi ? ABS_MT_POSITION_X : ABS_X, value);
        } else if (n == "y") {
          send(EV_ABS, multi ? ABS_MT_POSITION_Y : ABS_Y, value);
        } else {
          std::fprintf(stderr, "ostiv-touch-device: unknown word %s\n", name);
          continue;
        }
        any = true;
      }
      if (any) send(EV_SYN, SYN_REPORT, 0);
    }
    std::fclose(in);
    FILE* done = std::fopen(ack.c_str(), "w");
    if (done == nullptr) fail(ack.c_str());
    std::fputs("ok\n", done);
    std::fclose(done);
  }
}
