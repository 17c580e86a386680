// What a feature refers to: the features it depends on, the parameters its numbers read, and where the
// holes of a hole row go.
#include <cmath>

#include "ombric_part/feature.hpp"
#include "ombric_part/params.hpp"
#include "ombric_part/refs_mut.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/value/names.hpp"

namespace ombric_part::feature {

namespace {

// Rows longer than this are refused before any centre is made.
constexpr std::uint64_t MAX_ROW = 10000;

}  // namespace

// Collects handles to the references the feature holds and lets features_of reduce them to feature
// ids. A sketch is read through its placement and the sources of its links, another kind through
// its own reference walk.
std::vector<std::uint64_t> Feature::dependencies() const {
  // The walks hand out writable handles; nothing here writes through them.
  auto& self = const_cast<Feature&>(*this);
  refs_mut::RefMuts refs;
  if (auto* sketch = self.kind.as<FeatureKind::Sketch>()) {
    refs = sketch->placement.refs_mut();
    for (auto& link : sketch->links) {
      if (auto* f = std::get_if<LinkSource::Face>(&link.source.kind))
        refs.push_back({&f->face});
      else if (auto* e = std::get_if<LinkSource::Edge>(&link.source.kind))
        refs.push_back({&e->edge});
    }
  } else {
    refs = self.kind.refs_mut();
    // Axes chosen as directions are stored on the feature, not in its kind, so the kind's own walk
    // does not supply them.
    for (auto& [slot, axis] : self.directions) {
      const auto more = axis.refs_mut();
      refs.insert(refs.end(), more.begin(), more.end());
    }
  }
  return refs_mut::features_of(refs);
}

std::vector<std::pair<std::string, std::string>> Feature::parameter_uses() const {
  std::vector<std::pair<std::string, std::string>> uses;
  // Gives one pair per parameter found in a binding, so a parameter read by two slots appears
  // under both names.
  for (const auto& [slot, text] : bindings)
    for (auto& param : params::names(text)) uses.emplace_back(slot, std::move(param));
  const auto* sketch = kind.as<FeatureKind::Sketch>();
  if (sketch == nullptr || !sketch->sketch) return uses;
  const auto& s = *sketch->sketch;
  for (const auto& [cid, formula] : s.expressions) {
    const auto* c = s.constraints.get(cid);
    // A formula can outlast its constraint; one whose id is no longer found is skipped.
    if (c == nullptr) continue;
    const bool dimension = std::visit(
        [](const auto& k) {
          return requires { k.value; };
        },
        c->kind);
    // Formulas attached to plain relations are ignored. For dimensions the slot is named as in
    // fields(), so constraint 7 reports its parameters under "d7".
    if (!dimension) continue;
    for (auto& param : ombric_sketch::value::names(formula))
      uses.emplace_back("d" + std::to_string(cid), std::move(param));
  }
  return uses;
}

std::expected<std::vector<Vec2>, std::string> HoleRow::centres(std::span<const Vec2> starts) const {
  if (count == 0 || !std::isfinite(spacing) || !std::isfinite(angle))
    return std::unexpected(std::string("a row needs at least one hole and a spacing"));
  // Tested before the reserve below, which multiplies the count by the number of starts.
  if (count > MAX_ROW) return std::unexpected(std::string("a row has at most 10000 holes"));
  // The middle index, which centres each row on its start. Three holes give 1 and offsets of -1, 0
  // and 1 spacings; four give 1.5 and offsets of -1.5, -0.5, 0.5 and 1.5, with no hole on the
  // start itself.
  const double m = (static_cast<double>(count) - 1.0) / 2.0;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  std::vector<Vec2> out;
  out.reserve(starts.size() * count);
  // Centres come out grouped by start, each group running along the angle from the lowest offset
  // when the spacing is positive.
  for (const Vec2 p : starts) {
    for (std::uint64_t i = 0; i < count; ++i) {
      const double t = spacing * (static_cast<double>(i) - m);
      out.push_back({p.x + t * c, p.y + t * s});
    }
  }
  return out;
}

}  // namespace ombric_part::feature
