// How the compact edition's sweep skips its own failing statements without swallowing the end of
// the program or a failure of a key handler nested inside it.
#pragma once

#include <exception>
#include <utility>

#include "runtime/platform/platform.h"

namespace compact {

// A key handler that ran inside another one failed. Not a std::exception, so the sweep that
// called DoEvents cannot skip it; the outermost handler turns it back into the original error.
struct NestedHandlerFailure {
  std::exception_ptr error;
};

// Runs one statement; a std::exception it throws is dropped and the caller goes on with the next
// statement. runtime::EndProgram and NestedHandlerFailure pass through, and so does a display
// backend's failure (runtime::PlatformError): that is no statement's failure but the end of the
// run, which must not wait for the sweep's last step.
template <typename Statement>
void skip_failure(Statement&& statement) {
  try {
    std::forward<Statement>(statement)();
  } catch (const runtime::PlatformError&) {
    throw;
  } catch (const std::exception&) {
  }
}

// Runs a key handler's body. `depth` counts the handlers running; a failure in a nested one
// travels up as NestedHandlerFailure and leaves the outermost one as the error it was, so it
// ends the program like any unguarded failure.
template <typename Body>
void run_handler(int& depth, Body&& body) {
  struct Depth {
    int& d;
    explicit Depth(int& value) : d(value) { ++d; }
    ~Depth() { --d; }
  } guard(depth);
  try {
    std::forward<Body>(body)();
  } catch (const std::exception&) {
    if (depth > 1) throw NestedHandlerFailure{std::current_exception()};
    throw;
  } catch (const NestedHandlerFailure& failure) {
    if (depth > 1) throw;
    std::rethrow_exception(failure.error);
  }
}

}  // namespace compact
