// A preloaded allocator for tests: fails the n-th allocation (malloc, calloc, realloc and the
// aligned ones), or every allocation from the n-th on, so that a whole program, its libraries
// included, can be run out of memory at any point. Allocations are counted from this library's
// constructor on, so the dynamic loader's own are spared.
//
//   OSTIV_FAIL_ALLOC_AT=n       the first allocation to fail (from 1; unset: none fails)
//   OSTIV_FAIL_ALLOC_MODE=from  every allocation from the n-th fails (default: the n-th only)
//   OSTIV_COUNT_ALLOC_TO=path   at exit, the number of allocations counted is written there
//   OSTIV_ALLOC_BACKTRACE=1     the first failed allocation and a crash (SIGSEGV, SIGBUS, SIGABRT)
//                               print their backtraces to stderr
//
// Nothing here allocates: the counts are atomics, the file is written with write(2).
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long> calls{0};
long fail_at = 0;
bool fail_from = false;
const char* count_file = nullptr;
bool trace_failure = false;

void print_backtrace(const char* heading);

// True when this allocation is to fail; counts it.
bool fails() {
  if (!counting.load(std::memory_order_relaxed)) return false;
  const long n = calls.fetch_add(1, std::memory_order_relaxed) + 1;
  if (fail_at <= 0) return false;
  if (n == fail_at || (fail_from && n > fail_at)) {
    // Where the first one failed, for the evidence of which library's allocation it was.
    if (n == fail_at && trace_failure)
      print_backtrace("failing_alloc: the allocation failed here:\n");
    errno = ENOMEM;
    return true;
  }
  return false;
}

void print_backtrace(const char* heading) {
  void* frames[64];
  const int n = backtrace(frames, 64);
  if (write(2, heading, strlen(heading)) < 0) return;
  backtrace_symbols_fd(frames, n, 2);
}

// The backtrace of a crash, for the evidence of where it happened; then the crash goes on.
void on_crash(int sig) {
  print_backtrace("failing_alloc: crashed here:\n");
  signal(sig, SIG_DFL);
  raise(sig);
}

__attribute__((constructor)) void start_counting() {
  const char* at = getenv("OSTIV_FAIL_ALLOC_AT");
  const char* mode = getenv("OSTIV_FAIL_ALLOC_MODE");
  count_file = getenv("OSTIV_COUNT_ALLOC_TO");
  fail_at = at != nullptr ? strtol(at, nullptr, 10) : 0;
  fail_from = mode != nullptr && strcmp(mode, "from") == 0;
  const char* trace = getenv("OSTIV_ALLOC_BACKTRACE");
  if (trace != nullptr && strcmp(trace, "1") == 0) {
    // backtrace() loads its unwinder on first use: load it now, while memory is there.
    void* frame[1];
    backtrace(frame, 1);
    trace_failure = true;
    signal(SIGSEGV, on_crash);
    signal(SIGBUS, on_crash);
    signal(SIGABRT, on_crash);
  }
  counting.store(true);
}

__attribute__((destructor)) void report_count() {
  if (count_file == nullptr) return;
  char text[32];
  const int n = snprintf(text, sizeof text, "%ld\n", calls.load());
  const int fd = open(count_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (write(fd, text, static_cast<size_t>(n)) != n) {
    // Nothing to do: the test sees a missing or short count.
  }
  close(fd);
}

}  // namespace

extern "C" {

void* malloc(size_t size) { return fails() ? nullptr : __libc_malloc(size); }

void* calloc(size_t count, size_t size) { return fails() ? nullptr : __libc_calloc(count, size); }

void* realloc(void* block, size_t size) {
  // realloc(p, 0) frees; it allocates nothing that could fail.
  if (block != nullptr && size == 0) return __libc_realloc(block, size);
  return fails() ? nullptr : __libc_realloc(block, size);
}

void* reallocarray(void* block, size_t count, size_t size) {
  if (size != 0 && count > static_cast<size_t>(-1) / size) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, count * size);
}

void* memalign(size_t alignment, size_t size) {
  return fails() ? nullptr : __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (fails()) return ENOMEM;
  void* block = __libc_memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}

void* valloc(size_t size) { return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size); }

}  // extern "C"
