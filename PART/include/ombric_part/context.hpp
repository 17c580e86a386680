// In-context links: sketch curves of a part that follow geometry of another part of an assembly, with the
// curves last seen there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombric_part/feature/values.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_part::context {

enum class LinkState : std::uint8_t { Live = 0, Locked = 1, Broken = 2 };

struct External {
  std::uint64_t id = 0;      // link id
  std::uint64_t sketch = 0;  // the sketch feature the link belongs to
  LinkState state = LinkState::Live;
  std::string assembly;                   // assembly id
  std::vector<std::uint64_t> occurrence;  // occurrence path; empty when none
  std::vector<std::uint64_t> target;      // target path; empty when none
  std::string part;                       // id of the linked part
  feature::LinkSource source;
  std::vector<std::uint64_t> entities;                 // the sketch entities the link drives
  std::string path;                                    // assembly path
  std::optional<std::string> last_found;               // where the assembly was last found
  std::string reason;                                  // why the link is broken
  std::vector<ombric_sketch::profile::Curve2> curves;  // kept curves, as last seen

  friend bool operator==(const External&, const External&) = default;
};

}  // namespace ombric_part::context
