// In-context links: sketch curves of a part that follow geometry of another part of an assembly, with the
// curves last seen there; and the kept curve text in which those curves and kept region edges are saved.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// "line x0 y0 x1 y1", "arc cx cy r start sweep", or "spline degree n k", the k knots, the n control points as
// x y pairs and, for a rational spline, its n weights; numbers in their shortest round-trip form.
std::string curve_text(const ombric_sketch::profile::Curve2& curve);
// The curve of a kept curve text cut into words; nothing for a kind, word count or number it does not take
// (every number finite) and for a spline the spline check refuses.
std::optional<ombric_sketch::profile::Curve2> parse_curve(std::span<const std::string_view> words);
// Same kind and within 1e-6 in every point, radius, angle, knot and weight (a polynomial spline's weights
// are 1); a line and its reverse differ.
bool same_curve(const ombric_sketch::profile::Curve2& a, const ombric_sketch::profile::Curve2& b);

}  // namespace ombric_part::context
