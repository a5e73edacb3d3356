// Runs seeded event streams against one edition until enough events have been played, checking
// the state after every event; a failing stream's seed is printed for replay.
//   stream_fuzz <edition> [--seed FIRST] [--events N]   run streams FIRST, FIRST+1, … until N
//   events stream_fuzz <edition> --replay SEED                 one stream, every event traced
// OSTIV_FUZZ_SEED=SEED in the environment replays that seed the same way.
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/platform/text/text_freetype.h"
#include "runtime/system/program_thread.h"
#include "tests/fuzz/editions.h"
#include "tests/fuzz/runner.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTIV_HAVE_DEATH_CALLBACK 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define OSTIV_HAVE_DEATH_CALLBACK 1
#endif
#ifdef OSTIV_HAVE_DEATH_CALLBACK
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The stream being played, for the last words of a run that dies in a sanitizer report or a
// fatal signal. Only written between streams.
volatile std::uint64_t g_current_seed = 0;
volatile bool g_running = false;

void write_seed() {
  if (!g_running) return;
  char text[96];
  const int n = std::snprintf(text, sizeof text, "\nstream_fuzz: died in stream seed %llu\n",
                              static_cast<unsigned long long>(g_current_seed));
  if (n > 0) (void)!write(2, text, static_cast<std::size_t>(n));
}

void on_fatal_signal(int sig) {
  write_seed();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void install_last_words() {
#ifdef OSTIV_HAVE_DEATH_CALLBACK
  __sanitizer_set_death_callback(write_seed);
#endif
  // The alternate stack lets the handler run after a stack overflow.
  static char alt[1 << 16];
  stack_t ss{};
  ss.ss_sp = alt;
  ss.ss_size = sizeof alt;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_handler = on_fatal_signal;
  sa.sa_flags = SA_ONSTACK;
  for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) {
    struct sigaction old {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_DFL) sigaction(sig, &sa, nullptr);
  }
}

int usage() {
  std::fprintf(stderr, "usage: stream_fuzz <%s> [--seed FIRST] [--events N] | --replay SEED\n",
               fuzz::edition_names().c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string edition = argv[1];
  if (!fuzz::has_edition(edition)) return usage();
  std::uint64_t first = 1;
  long target = 100000;
  bool replay = false;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    if (arg == "--seed") {
      first = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--events") {
      target = std::strtol(argv[++i], nullptr, 10);
    } else if (arg == "--replay") {
      first = std::strtoull(argv[++i], nullptr, 10);
      replay = true;
    } else {
      return usage();
    }
  }
  if (const char* seed = std::getenv("OSTIV_FUZZ_SEED"); seed != nullptr && *seed != 0) {
    first = std::strtoull(seed, nullptr, 10);
    replay = true;
  }
  install_last_words();

  long warnings = 0;
  runtime::FreeTypeText text([&](const std::string&) { ++warnings; });
  int status = 0;
  runtime::run_on_program_thread([&] {
    long events = 0;
    long frames = 0;
    long streams = 0;
    int deepest = 0;
    for (std::uint64_t seed = first; replay ? streams < 1 : events < target; ++seed) {
      const fuzz::Stream stream = fuzz::generate_stream(seed);
      fuzz::Trace trace;
      if (replay) {
        std::printf("stream seed %llu: display %dx%d, %zu steps\n",
                    static_cast<unsigned long long>(seed), stream.width, stream.height,
                    stream.steps.size());
        for (const fuzz::Step& s : stream.steps)
          std::printf("  step %s\n", fuzz::describe(s).c_str());
        trace = [](const std::string& line) { std::printf("  handle %s\n", line.c_str()); };
      }
      g_current_seed = seed;
      g_running = true;
      const fuzz::Outcome o = fuzz::run_edition(edition, stream, text, trace);
      g_running = false;
      ++streams;
      events += o.events;
      frames += o.frames;
      if (o.deepest > deepest) deepest = o.deepest;
      if (!o.failure.empty()) {
        std::fprintf(stderr,
                     "stream_fuzz: %s: stream seed %llu failed: %s\n"
                     "  replay: stream_fuzz %s --replay %llu   (or OSTIV_FUZZ_SEED=%llu)\n",
                     edition.c_str(), static_cast<unsigned long long>(seed), o.failure.c_str(),
                     edition.c_str(), static_cast<unsigned long long>(seed),
                     static_cast<unsigned long long>(seed));
        status = 1;
        if (!replay) break;
      }
    }
    std::printf(
        "stream_fuzz: %s: seeds %llu … %llu: %ld streams, %ld events, %ld frames, "
        "deepest nesting %d, %s\n",
        edition.c_str(), static_cast<unsigned long long>(first),
        static_cast<unsigned long long>(first + static_cast<std::uint64_t>(streams) - 1), streams,
        events, frames, deepest, status == 0 ? "all checks held" : "FAILED");
  });
  return status;
}
