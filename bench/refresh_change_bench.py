#!/usr/bin/env python3
"""The ramp's pace after the display's refresh rate changes under it, beside a fresh start at
that rate: Xorg's dummy driver, its output at 1600x1200, switched 60 -> 85 -> 60 Hz by xrandr
while the A ramp runs. Steps are counted from the screen (the root window's pixel, read as fast
as the server answers), not from the program. Needs root (Xorg) and the dummy driver; prints one
line a figure. Usage: refresh_change_bench.py PROGRAM [SECONDS]"""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

CONFIG = """Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0 - 1000.0
  VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 1600 1200
  EndSubSection
EndSection
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
EndSection
"""


class Screen:
    """One pixel of the root window through Xlib, as the panel would show it."""

    def __init__(self, display):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError("cannot open " + display)
        self.root = self.x.XDefaultRootWindow(self.display)

    def rgb(self, px, py):
        image = self.x.XGetImage(self.display, self.root, px, py, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        # XImage: int width, height, xoffset, format; char *data. 32 bits a pixel, BGRX.
        data = ctypes.cast(image, ctypes.POINTER(ctypes.c_void_p))[2]
        b, g, r = ctypes.string_at(data, 3)
        # What XDestroyImage does for an image Xlib made: its data, then itself.
        self.x.XFree(data)
        self.x.XFree(image)
        return r, g, b


class Ramp:
    """Places each colour seen on the A ramp: red, green, blue each up 0..255 and down again,
    512 steps a component (the bound shown twice), in steps of one."""

    def __init__(self):
        self.first = None
        self.index = None
        self.steps = 0
        self.unseen = 0

    def see(self, rgb):
        r, g, b = rgb
        lit = [(0, r), (1, g), (2, b)]
        lit = [(c, v) for c, v in lit if v > 0]
        if len(lit) > 1:
            return
        component, value = lit[0] if lit else (None, 0)
        if self.index is None:
            # A colour alone does not say whether its component rises or falls: the first two
            # colours seen do, and counting starts at the second.
            if component is None:
                return
            if self.first is None or self.first == (component, value):
                self.first = (component, value)
                return
            falling = component == self.first[0] and value < self.first[1]
            self.index = 512 * component + (511 - value if falling else value)
            return
        before = self.index
        cycle = 3 * 512
        # The nearest place ahead that shows this colour: rising or falling in its component.
        places = []
        if component is None:
            places = [511, 1023, 1535]
        else:
            places = [512 * component + value, 512 * component + 511 - value]
        ahead = min((p - before) % cycle for p in places)
        if ahead == 0:
            return
        # The bound is shown for two steps (places 0 and 256 of each component's 512): the
        # second is no change to see.
        holds = sum(1 for i in range(before + 1, before + ahead) if i % 256 == 0)
        self.index = (before + ahead) % cycle
        self.steps += ahead
        self.unseen += ahead - 1 - holds


def start_xorg(folder):
    config = os.path.join(folder, "dummy.conf")
    with open(config, "w") as f:
        f.write(CONFIG)
    read, write = os.pipe()
    xorg = subprocess.Popen(["Xorg", "-config", config, "-noreset", "-nolisten", "tcp", "-ac",
                             "-logfile", os.path.join(folder, "xorg.log"), "-displayfd",
                             str(write)], pass_fds=[write], stderr=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise RuntimeError("Xorg did not start; see " + folder + "/xorg.log")
        number += chunk
    os.close(read)
    return xorg, ":" + number.decode().strip()


def xrandr(display, *args):
    subprocess.run(["xrandr", "--display", display, *args], check=True)


def pace(screen, seconds):
    """Steps a second over `seconds`, and the steps never seen on the screen."""
    ramp = Ramp()
    first = None
    last = None
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        rgb = screen.rgb(533, 400)
        now = time.monotonic()
        steps = ramp.steps
        ramp.see(rgb)
        if ramp.index is not None and first is None:
            first = (now, ramp.steps)
        if ramp.steps != steps:
            last = (now, ramp.steps)
        time.sleep(0.0005)
    if first is None or last is None or last[0] <= first[0]:
        return 0.0, 0
    return (last[1] - first[1]) / (last[0] - first[0]), ramp.unseen


class Run:
    def __init__(self, program, display, rate):
        xrandr(display, "--output", "DUMMY0", "--mode", "1600x1200", "--rate", rate)
        time.sleep(0.5)
        env = dict(os.environ, DISPLAY=display)
        for name in ("WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "OSTIV_BACKEND"):
            env.pop(name, None)
        self.p = subprocess.Popen([program, "--control", "--frame-stats"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=env, text=True, bufsize=1)
        self.ask("state")
        time.sleep(1.0)
        self.ask("keys A")
        time.sleep(0.5)

    def ask(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()
        answer = self.p.stdout.readline().strip()
        if not answer.startswith("ok"):
            raise RuntimeError(line + ": " + answer)
        return answer

    def end(self):
        try:
            self.ask("quit")
            _, err = self.p.communicate(timeout=20)
        finally:
            if self.p.poll() is None:
                self.p.kill()
        return err


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
    name = os.path.basename(program)
    if os.geteuid() != 0 or shutil.which("Xorg") is None:
        print(f"{name}: refresh change pace: skipped (needs root and Xorg's dummy driver)")
        return
    folder = tempfile.mkdtemp(prefix="ostiv-refresh-bench-")
    xorg, display = start_xorg(folder)
    try:
        screen = Screen(display)
        fresh = {}
        for rate in ("60", "85"):
            run = Run(program, display, rate)
            fresh[rate] = pace(screen, seconds)
            run.end()
        run = Run(program, display, "60")
        changed = {"60": pace(screen, seconds)}
        for rate in ("85", "60"):
            xrandr(display, "--output", "DUMMY0", "--mode", "1600x1200", "--rate", rate)
            time.sleep(0.5)
            changed[rate + " again" if rate in changed else rate] = pace(screen, seconds)
        report = run.end()
    finally:
        xorg.terminate()
        xorg.wait(20)
        shutil.rmtree(folder, ignore_errors=True)
    for label, rate in (("60", "60"), ("85", "85"), ("60 again", "60")):
        steps, unseen = changed[label]
        print(f"{name}: ramp at {rate} Hz after {'start' if label == '60' else 'a change'}: "
              f"{steps:.1f} steps/s, {unseen} never seen "
              f"(fresh start at {rate} Hz: {fresh[rate][0]:.1f} steps/s, {fresh[rate][1]} never "
              f"seen)")
    paced = [line for line in report.splitlines() if line.startswith(("refresh rate:",
                                                                       "frames paced by"))]
    print(f"{name}: its report after 60 -> 85 -> 60 Hz: " + "; ".join(paced))


if __name__ == "__main__":
    main()
