// Binds edition names to the programs; the compact edition joins when its library is built.
#include "tests/fuzz/editions.h"

#include "full/ostiv23.h"
#ifdef OSTIV_HAVE_COMPACT
#include "compact/ostiv.h"
#endif

namespace fuzz {

std::string edition_names() {
#ifdef OSTIV_HAVE_COMPACT
  return "full|compact";
#else
  return "full";
#endif
}

bool has_edition(const std::string& name) {
#ifdef OSTIV_HAVE_COMPACT
  if (name == "compact") return true;
#endif
  return name == "full";
}

Outcome run_edition(const std::string& name, const Stream& stream, runtime::TextService& text,
                    const Trace& trace) {
#ifdef OSTIV_HAVE_COMPACT
  if (name == "compact") return run_stream<compact::Ostiv>(stream, text, trace);
#endif
  (void)name;
  return run_stream<full::Ostiv>(stream, text, trace);
}

}  // namespace fuzz
