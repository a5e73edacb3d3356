#!/usr/bin/env python3
"""Prints every benchmark figure as one table, each beside the yardstick measured in the same run.

Inputs: the JSON that Google Benchmark executables wrote (--benchmark_format=json) and the JSON
records process_probe wrote (one object per line).
"""

import argparse
import json
import re
import statistics
import sys

MIB = 1024 * 1024

# Targets of in-process benchmarks, as the largest ratio to their yardstick that meets them:
# a regular expression on the benchmark's name without its size, e.g. r"^BM_Idle$": 0.5.
# A benchmark with no entry is shown with no target.
# In-process targets, as the largest ratio to the plain fill of a frame of the same size.
BENCHMARK_TARGETS = {
    r"^BM_Idle$": 0.01,               # nothing changed: no compositing at all
    r"^BM_CrosshairMove$": 0.05,      # only the changed strips recomposed
    r"^BM_BackgroundPreset$": 1.2,
    r"^BM_DimmingTick$": 0.01,        # the runtime's own cost of a one-colour frame
    r"^BM_CompactSweepStep$": 0.01,
    r"^BM_patterndraw$": 3.0,
    r"^BM_pattern_presented$": 1.5,   # grid drawn and composed into the presented frame
}
# Absolute targets, in nanoseconds: key to frame ready, at most a tenth of a 60 Hz frame.
BENCHMARK_ABSOLUTE = {r"^BM_KeyToFrame$": 1e9 / 60 / 10,
                      r"^BM_ControlState$": 1e9 / 60 / 10,
                      r"^BM_ControlKeysToFrame$": 1e9 / 60 / 10}

START_TARGET = 1.5  # start to first frame, times the yardstick's
IDLE_TARGET = 0.005  # of one core
PACE_TOLERANCE = 0.02  # steps per frame within 2 % of one
MEMORY_HEADROOM = 16 * MIB  # besides two frames

TO_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def size_text(width, height):
    return f"{width}x{height}"


def time_text(ns):
    for unit, scale in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= scale:
            return f"{ns / scale:.3g} {unit}"
    return f"{ns:.3g} ns"


def ratio_text(r):
    return "-" if r is None else f"{r:.3f}"


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, size, measured, yardstick, ratio, target, met):
        met_text = "-" if met is None else ("yes" if met else "no")
        self.rows.append([figure, size, measured, yardstick, ratio_text(ratio), target, met_text])

    def failed(self, figure, size, error):
        self.rows.append([figure, size, "failed: " + error.splitlines()[0][:60], "-", "-", "-", "no"])

    def print(self, out):
        header = ["figure", "size", "measured", "yardstick", "ratio", "target", "met"]
        widths = [max(len(r[i]) for r in [header] + self.rows) for i in range(len(header))]

        def line(cells):
            return "| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + " |"

        print(line(header), file=out)
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|", file=out)
        for r in self.rows:
            print(line(r), file=out)


# Google Benchmark --------------------------------------------------------------------------------


def split_name(run_name):
    """'BM_Idle/1920/1080' -> ('BM_Idle', (1920, 1080)); options such as real_time are dropped."""
    parts = run_name.split("/")
    words, numbers = [parts[0]], []
    for p in parts[1:]:
        value = p.split(":", 1)[-1]  # named arguments, "w:1920"
        if re.fullmatch(r"\d+", value) and not re.match(r"(repeats|iterations|threads|min_time)", p):
            numbers.append(int(value))
        elif not re.match(r"(real_time|process_time|manual_time|repeats|iterations|threads|min_time|min_warmup_time)", p):
            words.append(p)
    size = tuple(numbers[-2:]) if len(numbers) >= 2 else None
    return "/".join(words), size


def is_yardstick(name):
    return "yardstick" in name.lower() or name == "BM_plain_fill"


def benchmark_results(files):
    """Per file: {(name, size): real time in ns}, from the medians when repetitions ran."""
    out = []
    for path in files:
        with open(path) as f:
            data = json.load(f)
        entries = data.get("benchmarks", [])
        medians = [e for e in entries if e.get("aggregate_name") == "median"]
        chosen = medians or [e for e in entries if e.get("run_type", "iteration") == "iteration"]
        results = {}
        for e in chosen:
            if "error_occurred" in e and e["error_occurred"]:
                results[split_name(e["run_name"])] = e.get("error_message", "error")
                continue
            ns = e["real_time"] * TO_NS[e.get("time_unit", "ns")]
            results[split_name(e.get("run_name", e["name"]))] = ns
        out.append((path, results))
    return out


def yardstick_for(size, own, everyone):
    """The yardstick of this size: from the same executable first, a fill one first."""
    for pool in (own, everyone):
        candidates = sorted(
            (n for (n, s) in pool if s == size and is_yardstick(n)),
            key=lambda n: (0 if "fill" in n.lower() else 1, n))
        for n in candidates:
            if isinstance(pool[(n, size)], float):
                return n, pool[(n, size)]
    return None, None


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


def benchmark_target(name):
    for pattern, target in BENCHMARK_TARGETS.items():
        if re.search(pattern, name):
            return target
    return None


def add_benchmarks(table, files):
    per_file = benchmark_results(files)
    everyone = {}
    for _, results in per_file:
        everyone.update(results)
    for _, results in per_file:
        # Interleaved runs report in the order they ran: rows go by name, then by size.
        ranked = sorted(results.items(), key=lambda item: (
            item[0][0].lower(), item[0][1][0] * item[0][1][1] if item[0][1] else 0))
        for (name, size), value in ranked:
            if is_yardstick(name):
                continue
            where = size_text(*size) if size else "-"
            if not isinstance(value, float):
                table.failed(name, where, value)
                continue
            ys_name, ys = yardstick_for(size, results, everyone) if size else (None, None)
            ratio = value / ys if ys else None
            absolute = next((t for p, t in BENCHMARK_ABSOLUTE.items() if re.search(p, name)), None)
            if absolute is not None:
                table.add(name, where, time_text(value), f"{time_text(absolute)} (a tenth of 60 Hz)",
                          value / absolute, f"<= {time_text(absolute)}", value <= absolute)
                continue
            target = benchmark_target(name)
            table.add(name, where, time_text(value),
                      f"{time_text(ys)} ({ys_name})" if ys else "-", ratio,
                      f"<= {target:g} x" if target is not None else "-",
                      None if target is None or ratio is None else ratio <= target)


# Whole-process figures ---------------------------------------------------------------------------


def read_records(path):
    records = []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line:
                records.append(json.loads(line))
    return records


def find(records, **match):
    for r in records:
        if all(r.get(k) == v for k, v in match.items()):
            return r
    return None


def add_start_and_memory(table, records):
    starts = [r for r in records if r["kind"] == "start" and r["subject"] != "yardstick"]
    for r in starts:
        size = size_text(r["width"], r["height"])
        ys = find(records, kind="start", subject="yardstick", width=r["width"], height=r["height"])
        for figure in ("start to first frame", "peak resident memory"):
            label = f"{figure}, {r['subject']}"
            if "error" in r:
                table.failed(label, size, r["error"])
                continue
            if ys is None or "error" in ys:
                table.failed(label, size, "yardstick: " + (ys or {}).get("error", "not measured"))
                continue
            if figure == "start to first frame":
                value = statistics.median(r["seconds"])
                base = statistics.median(ys["seconds"])
                ratio = value / base
                table.add(label, size, f"{value * 1000:.0f} ms (median of {len(r['seconds'])})",
                          f"{base * 1000:.0f} ms", ratio, f"<= {START_TARGET:g} x",
                          ratio <= START_TARGET)
            else:
                value = statistics.median(r["peak_kib"]) * 1024
                base = statistics.median(ys["peak_kib"]) * 1024
                limit = base + 2 * r["width"] * r["height"] * 4 + MEMORY_HEADROOM
                table.add(label, size, f"{value / MIB:.1f} MiB", f"{base / MIB:.1f} MiB",
                          value / base, f"<= {limit / MIB:.1f} MiB (+2 frames +16 MiB)",
                          value <= limit)


def add_idle(table, records):
    for r in records:
        if r["kind"] != "idle" or r["subject"] == "yardstick":
            continue
        size = size_text(r["width"], r["height"])
        label = f"idle CPU, {r['subject']} ({r['case']})"
        if "error" in r:
            table.failed(label, size, r["error"])
            continue
        ys = find(records, kind="idle", subject="yardstick", width=r["width"], height=r["height"])
        base = ys.get("core_fraction") if ys else None
        value = r["core_fraction"]
        table.add(label, size, f"{value * 100:.1f} % of a core",
                  "-" if base is None else f"{base * 100:.1f} %",
                  value / base if base else None, f"<= {IDLE_TARGET * 100:g} %",
                  value <= IDLE_TARGET)


def add_pacing(table, records, hz):
    what = {"ostiv23": "dimming", "ostiv": "sweep"}
    for r in records:
        if r["kind"] != "pacing" or r["subject"] == "yardstick":
            continue
        size = size_text(r["width"], r["height"])
        # How fast a bare SDL loop gets frames onto this screen: the most a program could show.
        ys = find(records, kind="pacing", subject="yardstick", width=r["width"], height=r["height"])
        bare = ""
        if ys and "error" not in ys and ys["seconds"] > 0:
            bare = f"; bare SDL ramp {ys['steps'] / ys['seconds']:.1f}/s"
        label = f"ramp steps per presented frame, {r['subject']} {what.get(r['subject'], 'ramp')} (A, gap 1)"
        if "error" in r:
            table.failed(label, size, r["error"])
            continue
        if r["seconds"] <= 0 or r["steps"] <= 0:
            table.failed(label, size, r.get("stopped") or "no steps seen")
            continue
        rate = r["steps"] / r["seconds"]
        note = f", {int(r['unseen'])} unseen" if r["unseen"] else ""
        note += f", stopped: {r['stopped']}" if r.get("stopped") else ""
        frames = r.get("frames", 0)
        if frames > 2 and r.get("last_step", 0) > 0:
            # The program's own count of presented frames, less its first frame and A's.
            ratio = r["last_step"] / (frames - 2)
            table.add(label, size,
                      f"{int(r['last_step'])} steps in {int(frames) - 2} presented frames; "
                      f"{rate:.1f} steps/s{note}",
                      f"pace {hz:g} Hz{bare}", ratio, f"1.00 +- {PACE_TOLERANCE * 100:g} %",
                      abs(ratio - 1.0) <= PACE_TOLERANCE and r["unseen"] == 0)
            continue
        ratio = rate / hz
        table.add(label, size, f"{rate:.1f} steps/s over {r['seconds']:.1f} s{note}",
                  f"{hz:g} frames/s{bare}", ratio, f"1.00 +- {PACE_TOLERANCE * 100:g} %",
                  abs(ratio - 1.0) <= PACE_TOLERANCE and r["unseen"] == 0)


# The web build --------------------------------------------------------------------------------


def add_web(table, path):
    """Rows web_bench.js wrote, one JSON object a line, already beside their yardsticks."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.strip():
                continue
            r = json.loads(line)
            table.add(r["figure"], r["size"], r["measured"], r["yardstick"], r["ratio"],
                      r["target"], r["met"])


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--benchmark-json", nargs="*", default=[])
    parser.add_argument("--probe-json")
    parser.add_argument("--hz", type=float, default=60.0,
                        help="the frame rate the programs pace at on a display without one")
    parser.add_argument("--cores", type=int, required=True)
    parser.add_argument("--web-json", help="records of bench/web_bench.js")
    args = parser.parse_args()

    table = Table()
    add_benchmarks(table, args.benchmark_json)
    if args.probe_json:
        records = read_records(args.probe_json)
        add_start_and_memory(table, records)
        add_idle(table, records)
        add_pacing(table, records, args.hz)
    if args.web_json:
        add_web(table, args.web_json)
    print(f"Machine: {cpu_model()}")
    print(f"Cores (nproc): {args.cores}")
    table.print(sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
