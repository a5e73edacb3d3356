// The editions this build has, by name, for the stream tools.
#pragma once

#include <string>

#include "base/text.h"
#include "tests/fuzz/runner.h"
#include "tests/fuzz/stream.h"

namespace fuzz {

std::string edition_names();  // "full|compact"
bool has_edition(const std::string& name);
Outcome run_edition(const std::string& name, const Stream& stream, runtime::TextService& text,
                    const Trace& trace = {});

}  // namespace fuzz
