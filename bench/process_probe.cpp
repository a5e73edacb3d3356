// process_probe: runs the programs and the SDL yardstick on private Xvfb servers and prints what
// it measured (start-up, peak memory, idle CPU, ramp pace) as JSON records on stdout.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "app/cli.h"
#include "probe_measures.h"

namespace {

using namespace std::chrono_literals;

// Turns the command line into a list of figures to take, and for each one goes through its screen
// sizes, starting one server per size and measuring the subjects on it one after another. Each
// measurement runs inside attempt, which prints a finished record or one carrying an error, so one
// failing program does not stop the others. Records go to stdout and progress notes to stderr,
// which keeps stdout parseable line by line. Text must pass through the JSON quoting here before
// it is added to a record, since records take their values as they are.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      // Bytes from 0x80 up also end here, because the test above compares them as unsigned; UTF-8
      // text passes through unchanged.
      out += c;
    }
  }
  return out + "\"";
}

// Writes the values unquoted, so it suits numbers only: 0.5 and 0.25 give [0.5, 0.25], and an
// empty vector gives []. Nine digits instead of the stream's default six keep small differences
// between runs.
template <typename T>
std::string list(const std::vector<T>& values) {
  std::ostringstream out;
  out.precision(9);
  out << "[";
  for (std::size_t i = 0; i < values.size(); ++i) out << (i ? ", " : "") << values[i];
  out << "]";
  return out.str();
}

// One JSON object per line; fields are added already formatted.
class Record {
 public:
  Record(const std::string& kind, const probe::Subject& s, const e2e::Xvfb& server) {
    add("kind", quoted(kind));
    add("subject", quoted(s.name));
    add("width", std::to_string(server.width()));
    add("height", std::to_string(server.height()));
  }
  // The value goes in unescaped, so strings need quoted() first. The first field opens the brace
  // and later ones put a comma before themselves.
  Record& add(const std::string& name, const std::string& json) {
    text_ += (text_.empty() ? "{" : ", ") + quoted(name) + ": " + json;
    return *this;
  }
  Record& number(const std::string& name, double value) {
    std::ostringstream out;
    out.precision(9);
    out << value;
    return add(name, out.str());
  }
  // The closing brace goes to the output only, so the stored text can still take fields. Flushing
  // lets a reader see each record as soon as it is measured.
  void print() const { std::cout << text_ << "}" << std::endl; }

 private:
  // An object still open at its end; copying a record therefore copies the fields added so far.
  std::string text_;
};

void note(const std::string& what) { std::cerr << "process_probe: " << what << std::endl; }

// The defaults stand for each option not given; main binds the options straight to these members.
struct Settings {
  std::vector<std::string> start_sizes{"1920x1080", "3840x2160"};
  std::vector<std::string> idle_sizes{"1920x1080"};
  std::vector<std::string> pacing_sizes{"1920x1080", "3840x2160"};
  int repeat = 7;
  int idle_ms = 10000;
  int pacing_ms = 5000;
  int settle_ms = 500;
};

struct Size {
  int width;
  int height;
};

Size to_size(const std::string& text) {
  Size s{};
  // Thrown outside attempt, so a bad size reaches main and ends the run.
  if (!app::parse_size(text, s.width, s.height)) throw std::runtime_error("bad size " + text);
  return s;
}

// Runs `measure` on `record`, printing the record with an error in place of the figure if it
// fails.
template <typename F>
void attempt(const std::string& kind, const probe::Subject& s, Record record, F&& measure) {
  // Copied before measuring, so an error record holds the identifying fields but none that measure
  // had already added.
  const Record base = record;
  try {
    measure(record);
    record.print();
  } catch (const std::exception& e) {
    note(kind + " " + s.name + ": " + e.what());
    Record failed = base;
    failed.add("error", quoted(e.what()));
    failed.print();
  }
}

void start_figures(const Settings& set, const std::vector<probe::Subject>& subjects) {
  for (const std::string& text : set.start_sizes) {
    const Size size = to_size(text);
    const e2e::Xvfb server(size.width, size.height);
    // Must come before the first subject: the yardstick is recognised by a black screen, which an
    // unpainted root would already show.
    probe::paint_root(server);
    for (const probe::Subject& s : subjects) {
      note("start-up and memory of " + s.name + " at " + text);
      attempt("start", s, Record("start", s, server), [&](Record& r) {
        // The lists are added only after all repeats succeed; if the fourth of seven start-ups
        // throws, the record holds the error and not the three earlier times.
        std::vector<double> seconds;
        std::vector<long> peak;
        for (int i = 0; i < set.repeat; ++i) {
          const probe::StartRun run =
              probe::measure_start(server, s, std::chrono::milliseconds(set.settle_ms));
          seconds.push_back(run.seconds);
          peak.push_back(run.peak_kib);
        }
        r.add("seconds", list(seconds)).add("peak_kib", list(peak));
      });
    }
  }
}

void idle_figures(const Settings& set, const std::vector<probe::Subject>& subjects) {
  for (const std::string& text : set.idle_sizes) {
    const Size size = to_size(text);
    const e2e::Xvfb server(size.width, size.height);
    probe::paint_root(server);
    for (const probe::Subject& s : subjects) {
      std::vector<std::pair<std::string, std::vector<std::string>>> cases{{"started", {}}};
      // The key help is printed by a timer; once it is done, nothing may keep ticking.
      if (s.name == "ostiv23") cases.push_back({"help shown", {"F1"}});
      for (const auto& [label, keys] : cases) {
        note("idle CPU of " + s.name + " (" + label + ") at " + text);
        Record r("idle", s, server);
        // Added before attempt takes its copy, so an error record also tells which case failed.
        r.add("case", quoted(label));
        attempt("idle", s, r, [&](Record& rec) {
          // The two seconds let the effect of the keys finish before timing; with no keys that
          // wait is skipped.
          rec.number("core_fraction", probe::measure_idle(server, s, keys, 2s,
                                                          std::chrono::milliseconds(set.idle_ms)));
        });
      }
    }
  }
}

void pacing_figures(const Settings& set, const std::vector<probe::Subject>& subjects) {
  for (const std::string& text : set.pacing_sizes) {
    const Size size = to_size(text);
    const e2e::Xvfb server(size.width, size.height);
    probe::paint_root(server);
    for (const probe::Subject& s : subjects) {
      note("ramp pace of " + s.name + " at " + text);
      attempt("pacing", s, Record("pacing", s, server), [&](Record& r) {
        const probe::Pacing p =
            probe::measure_pacing(server, s, std::chrono::milliseconds(set.pacing_ms));
        // A ramp that stops early is no failure: its figures are printed with the reason in
        // "stopped", which is empty after a full sampling time. For a subject without frame_stats,
        // last_step and frames stay 0.
        r.number("steps", static_cast<double>(p.steps))
            .number("seconds", p.seconds)
            .number("unseen", static_cast<double>(p.unseen))
            .number("changes", static_cast<double>(p.changes))
            .number("last_step", static_cast<double>(p.last_step))
            .number("frames", static_cast<double>(p.frames))
            .add("stopped", quoted(p.stopped));
      });
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Measures the programs against the SDL yardstick on private Xvfb servers."};
  std::string yardstick;
  std::string full;
  std::string compact;
  // Run in the order given, so "--only idle,start" measures idle first.
  std::vector<std::string> only{"start", "idle", "pacing"};
  Settings set;
  app.add_option("--yardstick", yardstick, "the yardstick_sdl program")->required();
  app.add_option("--full", full, "the ostiv23 program")->required();
  app.add_option("--compact", compact, "the ostiv program")->required();
  app.add_option("--only", only, "which figures: start idle pacing")->delimiter(',');
  app.add_option("--start-sizes", set.start_sizes, "screen sizes for start-up and memory")
      ->delimiter(',');
  app.add_option("--idle-sizes", set.idle_sizes, "screen sizes for idle CPU")->delimiter(',');
  app.add_option("--pacing-sizes", set.pacing_sizes, "screen sizes for the ramp pace")
      ->delimiter(',');
  app.add_option("--repeat", set.repeat, "start-ups per program and size")
      ->check(CLI::Range(1, 99));
  app.add_option("--idle-ms", set.idle_ms, "idle time measured")->check(CLI::Range(100, 600000));
  app.add_option("--pacing-ms", set.pacing_ms, "ramp time sampled")->check(CLI::Range(100, 60000));
  // Returns from main on --help or a bad argument, before any server is started.
  CLI11_PARSE(app, argc, argv);

  // idle_figures compares the name "ostiv23" to add its help case, so renaming it here would
  // silently drop that case. The trailing true passes --frame-stats to the program.
  const std::vector<probe::Subject> subjects{
      {"yardstick", yardstick, probe::FirstFrame::Black},
      {"ostiv23", full, probe::FirstFrame::Crosshair, true},
      {"ostiv", compact, probe::FirstFrame::Crosshair, true},
  };
  try {
    for (const std::string& what : only) {
      if (what == "start") {
        start_figures(set, subjects);
      } else if (what == "idle") {
        idle_figures(set, subjects);
      } else if (what == "pacing") {
        pacing_figures(set, subjects);
      } else {
        // Names are checked as they are reached, so figures listed before an unknown one have
        // already been printed.
        throw std::runtime_error("unknown figure " + what);
      }
    }
  } catch (const std::exception& e) {
    // Only a server that does not start or a bad size ends the whole run.
    note(e.what());
    return 1;
  }
  // Also returned when single measurements failed; those show only in their error records and
  // notes.
  return 0;
}
