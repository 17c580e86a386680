// Region keys (making, writing and reading them), finding a feature's region by key, its kernel profile with
// the sketch's tags, and moving a region in its plane.
#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "base/quote.hpp"
#include "cadkernel/topo/naming.hpp"
#include "base/decimal.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/region.hpp"

namespace ombric_part::region {

namespace {

using KeyEntry = std::pair<std::uint64_t, std::uint32_t>;
using ombric_sketch::profile::ClosedWire;
using ombric_sketch::profile::Curve2;

// Segment tags of a side start past the kernel's cap tags.
constexpr std::uint64_t REGION_SIDE_TAG_BASE = 10;
// Both cap tags lie below the side base, so a whole edge of entity 0, tagged 10, stays apart from
// them.
constexpr std::uint64_t REGION_START_CAP = 1;
constexpr std::uint64_t REGION_END_CAP = 2;

// Makes a key independent of the order in which edges are met: (7,0), (3,1), (7,0) becomes (3,1),
// (7,0). Sorting has to come first, because unique drops only neighbouring repeats.
RegionKey sorted_key(std::vector<KeyEntry> pairs) {
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  return RegionKey{std::move(pairs)};
}

}  // namespace

// Segment 0 keeps the plain sum, so entity 5 gives 15; segment 2 of the same entity gives
// salted_tag(2, 15), which tells the pieces of one entity apart.
std::uint64_t side_tag(const ProfileEdge& edge) {
  const std::uint64_t c = edge.entity + REGION_SIDE_TAG_BASE;  // wraps past 2^64
  return edge.segment == 0 ? c : cadkernel::topo::naming::salted_tag(edge.segment, c);
}

namespace {

// One tag per edge in edge order, so that position alone ties a tag to its side.
std::vector<std::uint64_t> side_tags(std::span<const ProfileEdge> edges) {
  std::vector<std::uint64_t> tags;
  tags.reserve(edges.size());
  for (const auto& e : edges) tags.push_back(side_tag(e));
  return tags;
}

// The shift comes before the flip: (1, 2) moved by (3, 1) and mirrored gives (4, -3), whereas
// flipping first would give (4, -1).
Vec2 moved_point(Vec2 p, double s, double dx, double dy) { return {p.x + dx, s * (p.y + dy)}; }

Curve2 moved_curve(const Curve2& curve, double s, double dx, double dy) {
  if (const auto* line = curve.as<Curve2::Line>())
    return Curve2::Line{moved_point(line->start, s, dx, dy), moved_point(line->end, s, dx, dy)};
  // Mirroring in the x axis negates angles, so an arc from 0.5 sweeping 1 becomes one from -0.5
  // sweeping -1; the radius is unaffected.
  if (const auto* arc = curve.as<Curve2::Arc>())
    return Curve2::Arc{moved_point(arc->centre, s, dx, dy), arc->radius, s * arc->start_angle, s * arc->sweep};
  // Works on a copy. Moving the control points moves the whole spline, and the untouched knots
  // keep each parameter at its corresponding point.
  Curve2::Spline spline = std::get<Curve2::Spline>(curve.kind);
  for (auto& p : spline.spline.control_points) p = moved_point(p, s, dx, dy);
  return spline;
}

}  // namespace

RegionKey key_of(std::span<const ProfileEdge> edges) {
  std::vector<KeyEntry> pairs;
  pairs.reserve(edges.size());
  for (const auto& e : edges) pairs.emplace_back(e.entity, e.segment);
  return sorted_key(std::move(pairs));
}

// Every id counts as a whole entity, piece 0, so the result equals key_of only for a region whose
// edges are all unsplit.
RegionKey key_of_entities(std::span<const std::uint64_t> ids) {
  std::vector<KeyEntry> pairs;
  pairs.reserve(ids.size());
  for (const std::uint64_t id : ids) pairs.emplace_back(id, 0);
  return sorted_key(std::move(pairs));
}

// Piece 0 is left out of the text: (3,0), (5,2) is written "3,5.2". The empty key becomes "-" so
// that it still has a visible form, which parse_key reads back.
std::string key_text(const RegionKey& key) {
  if (key.pairs.empty()) return "-";
  std::string out;
  for (const auto& [entity, piece] : key.pairs) {
    if (!out.empty()) out += ',';
    out += piece == 0 ? fmt::format("{}", entity) : fmt::format("{}.{}", entity, piece);
  }
  return out;
}

std::expected<RegionKey, std::string> parse_key(std::string_view text) {
  if (text == "-") return RegionKey{};
  std::vector<KeyEntry> pairs;
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    // Without a comma the position is npos and substr takes all that remains, which makes this the
    // last part; the dot below works the same way.
    const std::string_view part = rest.substr(0, comma);
    const std::size_t dot = part.find('.');
    const auto entity = base::parse_whole<std::uint64_t>(part.substr(0, dot));
    // A missing dot means piece 0, mirroring how key_text leaves it out.
    const auto piece = dot == std::string_view::npos ? std::optional<std::uint32_t>(0)
                                                     : base::parse_whole<std::uint32_t>(part.substr(dot + 1));
    if (!entity || !piece) return std::unexpected("Invalid region key " + base::debug_quoted(text));
    pairs.emplace_back(*entity, *piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // Passes a copy, since the pairs as read are compared with the sorted key next.
  RegionKey key = sorted_key(pairs);
  // Refuses "5,3" and "3,3" rather than quietly reordering or merging them.
  if (key.pairs != pairs)
    return std::unexpected("Region key " + base::debug_quoted(text) + " is not sorted and unique");
  return key;
}

// Matches on the exact key, with no search for a similar region. The pointer refers into the
// caller's span and lasts only as long as those regions do.
std::expected<const Region*, std::string> select(std::span<const Region> regions, const RegionKey& key) {
  const char* reason = "the sketch has no closed profile now";
  if (!regions.empty()) {
    for (const auto& r : regions)
      if (r.key == key) return &r;
    reason = "no profile in the sketch clearly takes its place";
  }
  return std::unexpected(fmt::format(
      "reference lost: the sketch profile this feature used is gone, and {}; pick the profile again", reason));
}

// The first region gets the fixed tags 1 and 2; others derive theirs from the key, so that caps of
// different regions can be told apart and stay the same while the key does.
std::array<std::uint64_t, 2> cap_tags(const RegionKey& key, bool first) {
  if (first) return {REGION_START_CAP, REGION_END_CAP};
  using cadkernel::topo::naming::salted_tag;
  std::uint64_t h = 0;
  for (const auto& [entity, piece] : key.pairs) {
    // Each step salts with the previous result, so order matters and the key's sorting is relied
    // on. For (3,0), (5,2) the salts are 3, then 5, then 2; piece 0 adds no step.
    h = salted_tag(entity, h);
    if (piece != 0) h = salted_tag(piece, h);
  }
  return {salted_tag(REGION_START_CAP, h), salted_tag(REGION_END_CAP, h)};
}

cadkernel::Result<cadkernel::profile::Profile> profile(const Region& region,
                                                       const ombric_sketch::plane::SketchPlane& plane, bool first) {
  auto made = bridge::to_kernel_profile(plane, region.outer.edges, region.holes);
  if (!made) return made;
  std::vector<std::vector<std::uint64_t>> tags;
  tags.reserve(1 + region.holes.size());
  // Outer loop first, then the holes in their own order, the same order in which they were handed
  // to to_kernel_profile.
  tags.push_back(side_tags(region.outer.edges));
  for (const auto& hole : region.holes) tags.push_back(side_tags(hole.edges));
  // Moves the profile out of made, so from here on only tagged may be used.
  auto tagged = std::move(*made).with_tags(std::move(tags));
  if (!tagged) return tagged;
  const auto caps = cap_tags(region.key, first);
  tagged->start_cap_tag = caps[0];
  tagged->end_cap_tag = caps[1];
  return tagged;
}

// Here t runs from 0 at the start of the curve to 1 at its end, whatever the curve type.
Vec2 point_at(const Curve2& curve, double t) {
  if (const auto* line = curve.as<Curve2::Line>())
    return {line->start.x + t * (line->end.x - line->start.x), line->start.y + t * (line->end.y - line->start.y)};
  if (const auto* arc = curve.as<Curve2::Arc>()) {
    const double a = arc->start_angle + t * arc->sweep;
    return {arc->centre.x + arc->radius * std::cos(a), arc->centre.y + arc->radius * std::sin(a)};
  }
  const auto& s = curve.as<Curve2::Spline>()->spline;
  // Maps t onto the knot range: with knots from 2 to 6, t = 0.25 evaluates the spline at 3.
  return s.point(s.knots.front() + t * (s.knots.back() - s.knots.front()));
}

// Entity, segment and edge order carry over, so side tags stay the same. Mirroring reverses the
// direction in which the loop turns.
std::vector<ProfileEdge> moved_edges(std::span<const ProfileEdge> edges, bool mirrored, double dx, double dy) {
  const double s = mirrored ? -1.0 : 1.0;
  std::vector<ProfileEdge> out;
  out.reserve(edges.size());
  for (const auto& e : edges) out.push_back({moved_curve(e.curve, s, dx, dy), e.entity, e.segment});
  return out;
}

Region moved(const Region& region, bool mirrored, double dx, double dy) {
  Region out;
  // The key names sketch entities, not positions, so the moved region keeps it and is still found
  // by select.
  out.key = region.key;
  out.outer.edges = moved_edges(region.outer.edges, mirrored, dx, dy);
  out.holes.reserve(region.holes.size());
  for (const auto& hole : region.holes) out.holes.push_back(ClosedWire{moved_edges(hole.edges, mirrored, dx, dy)});
  return out;
}

}  // namespace ombric_part::region
