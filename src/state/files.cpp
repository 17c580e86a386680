// Lookups in the window's file state.
#include "tarnel_fe/state/files.hpp"

namespace tarnel_fe::state::files {

const Saved* Files::record(document::DocId id) const {
  const auto it = saved.find(id);
  return it == saved.end() ? nullptr : &it->second;
}

bool Files::edited(document::DocId id) const {
  const Saved* r = record(id);
  return r != nullptr && r->edited;
}

// Linux file managers: "Files" stands where macOS says "Finder".
std::string_view reveal_label() { return "Show in Files"; }

}  // namespace tarnel_fe::state::files
