// The user's number format, which the readouts follow.
#pragma once

#include <string>

namespace runtime {

// The decimal separator of the user's number format; "." when the system names none.
std::string decimal_separator();

}  // namespace runtime
