#!/usr/bin/env python3
"""Whole-process figures of --control on a private Xvfb: from `keys` sent to the `shown` answer
in frames at 60 Hz, the round trip of `state`, and idle CPU with the channel open."""
import os
import statistics
import subprocess
import sys
import time


def start_xvfb():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp"], pass_fds=[write], stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        number += os.read(read, 16)
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    program = sys.argv[1]
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    env.pop("WAYLAND_DISPLAY", None)
    env.pop("SDL_VIDEODRIVER", None)
    p = subprocess.Popen([program, "--control"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         env=env, text=True, bufsize=1)

    def ask(line):
        p.stdin.write(line + "\n")
        p.stdin.flush()
        return p.stdout.readline().strip()

    try:
        ask("state")  # the window is up
        time.sleep(1.0)
        period = 1 / 60
        frames = []
        for i in range(60):
            time.sleep(0.05 + (i % 7) * 0.0023)  # at every phase of the frame clock
            sent = time.monotonic()
            ask("keys " + ("Q" if i % 2 == 0 else "W"))
            ask("shown")
            frames.append((time.monotonic() - sent) / period)
        # A rig's loop: each answer at once followed by the next keys.
        ask("shown")
        start = time.monotonic()
        steps = 120
        for i in range(steps):
            ask("keys " + ("Q" if i % 2 == 0 else "W"))
            ask("shown")
        loop = (time.monotonic() - start) / steps / period
        trips = []
        for _ in range(500):
            sent = time.perf_counter()
            ask("state")
            trips.append(time.perf_counter() - sent)
        before = cpu_seconds(p.pid)
        time.sleep(10)
        idle = (cpu_seconds(p.pid) - before) / 10 * 100
        ask("quit")
        p.wait(10)
    finally:
        if p.poll() is None:
            p.kill()
        xvfb.terminate()
    name = os.path.basename(program)
    frames.sort()
    print(f"{name}: keys to shown answer: median {statistics.median(frames):.2f} frames, "
          f"max {frames[-1]:.2f} frames at 60 Hz (target: at most 2)")
    print(f"{name}: keys and shown back to back: {loop:.2f} frames a step at 60 Hz "
          f"(target: 1)")
    print(f"{name}: state round trip: median {statistics.median(trips) * 1e6:.0f} us, "
          f"p99 {sorted(trips)[int(len(trips) * 0.99)] * 1e6:.0f} us")
    print(f"{name}: idle CPU with the channel open: {idle:.2f} % of a core over 10 s (target 0)")


if __name__ == "__main__":
    main()
