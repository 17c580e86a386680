// Loft entry points: sections from profiles or chains, turned to face along the loft, tangent conditions at
// the ends, centreline and guides, skinning and the validity gate.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/try.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"

namespace cadkernel::ops::freeform {

using geom::nurbs::curve::NurbsCurve;
using math::Vec3;

namespace {

// Degree of the skin across the sections.
constexpr std::size_t LOFT_DEGREE = 3;

// The remaining kinds carry no numbers checked here and pass.
bool end_finite(const LoftEnd& e) {
  if (const auto* n = std::get_if<LoftEnd::Normal>(&e.kind)) return std::isfinite(n->weight);
  if (const auto* a = std::get_if<LoftEnd::Along>(&e.kind)) return std::isfinite(a->weight) && finite(a->direction);
  return true;
}

Result<void> check_ends(const LoftOptions& o) {
  if (!end_finite(o.start) || !end_finite(o.end)) return std::unexpected(fail("loft end conditions must be finite"));
  return {};
}

// A default EndCondition, meaning no tangent is imposed, comes back for a zero weight, a direction
// too short to normalise, a missing section or any other kind of end.
EndCondition condition(const LoftEnd& e, const Section* section) {
  if (const auto* n = std::get_if<LoftEnd::Normal>(&e.kind)) {
    if (n->weight == 0.0 || !section) return {};
    return {true, section->normal(), n->weight};
  }
  if (const auto* a = std::get_if<LoftEnd::Along>(&e.kind)) {
    const double len = a->direction.length();
    if (a->weight == 0.0 || len <= tol::DIVISOR_FLOOR) return {};
    // Unit direction, so the weight alone sets the strength: (0, 0, 2) and (0, 0, 1) with weight 1
    // give the same condition.
    return {true, a->direction / len, a->weight};
  }
  return {};
}

// Loft direction at section i, or none where the section is left as it is.
std::optional<Vec3> loft_direction(const std::vector<Vec3>& centres, std::size_t i,
                                   const std::optional<NurbsCurve>& centreline) {
  // A degenerate tangent comes back empty, and the caller then leaves the section unturned.
  if (centreline) return centreline->tangent(centreline->closest_param(centres[i]));
  const std::size_t n = centres.size();
  if (n < 2) return std::nullopt;
  // The last section has no successor and looks back instead: centres at 0, 10 and 25 on a line
  // give steps of 10, 15 and 15.
  return i + 1 < n ? centres[i + 1] - centres[i] : centres[i] - centres[i - 1];
}

// The left rotation of c's segments whose start points, about c's centre, lie nearest the neighbour's.
std::size_t best_shift(const Section& c, const Section& nb) {
  const auto starts = [](const Section& s) {
    const Vec3 centre = s.centroid();
    std::vector<Vec3> out;
    out.reserve(s.segments.size());
    for (const auto& [seg, tag] : s.segments) {
      const math::Vec2 p = seg.start();
      // Taken relative to the section's own centre, so the distance between the sections does not
      // count, only how their corners are arranged around it.
      out.push_back(s.placement.apply({p.x, p.y, 0.0}) - centre);
    }
    return out;
  };
  // Both sections must have the same number of segments, as q is indexed up to p's count;
  // facing_along checks this before calling.
  const auto p = starts(c), q = starts(nb);
  const std::size_t k = p.size();
  std::size_t best = 0;
  double best_sum = 0.0;
  for (std::size_t s = 0; s < k; ++s) {
    double sum = 0.0;
    for (std::size_t j = 0; j < k; ++j) {
      const Vec3 d = p[(s + j) % k] - q[j];
      sum += d.dot(d);
    }
    // The strict comparison keeps the smallest shift on a tie, so a symmetric loop is not rotated
    // without gain.
    if (s == 0 || sum < best_sum) {
      best = s;
      best_sum = sum;
    }
  }
  return best;
}

Result<topo::Solid> skin(std::vector<Section> sections, const LoftOptions& options, std::optional<CapTags> caps) {
  // Both conditions copy what they need out of the sections, so they must be built before the
  // sections are moved into with_options. The sections have been through facing_along by now, so a
  // Normal end with positive weight points along the loft.
  const EndCondition start = condition(options.start, sections.empty() ? nullptr : &sections.front());
  const EndCondition end = condition(options.end, sections.empty() ? nullptr : &sections.back());
  auto placed = with_options(std::move(sections), options);
  BASE_TRY(placed);
  // The whole loft goes in as one run.
  const std::vector<Section> runs[] = {std::move(*placed)};
  return loft_pieces_with(runs, caps, start, end, LOFT_DEGREE);
}

}  // namespace

// Turns over each section whose normal points against the loft. The curves stay where they are in
// space; with reverse the segments also run in the opposite order, which keeps a loop's sense of
// rotation about its new normal. Turned loops are then rotated so that their segments pair with
// the neighbour's.
Result<std::vector<Section>> facing_along(std::vector<Section> sections, const std::optional<NurbsCurve>& centreline,
                                          bool reverse) {
  const std::size_t n = sections.size();
  if (n == 0) return sections;
  std::vector<Vec3> centres;
  centres.reserve(n);
  // Taken once before any turning, since turning over leaves the outlines in place.
  for (const auto& s : sections) centres.push_back(s.centroid());
  std::vector<bool> turned(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    const auto d = loft_direction(centres, i, centreline);
    // turned_over panics on a section without a plane, so such sections must be skipped here.
    if (!d || !sections[i].plane) continue;
    const double len = d->length();
    if (len <= tol::DIVISOR_FLOOR) continue;
    // Cosine of the angle between the loft and the normal: a direction of (0, 0, 10) against a
    // normal of (0, 0, -1) gives -1, and the section is turned. Near zero the sign would be
    // meaningless, so that case is refused.
    const double w = (*d / len).dot(sections[i].normal());
    if (std::fabs(w) <= tol::LINEAR)
      return std::unexpected(fail("a section's plane lies along the loft, so it can't face the next section; "
                                  "sketch each section on a plane across the loft"));
    if (w < 0.0) {
      sections[i] = sections[i].turned_over(reverse);
      turned[i] = true;
    }
  }
  if (!reverse) return sections;
  // The first unturned section is the anchor the others are aligned to. If every section was
  // turned there is none, and all keep their own starting segments.
  const auto first = std::find(turned.begin(), turned.end(), false);
  if (first == turned.end()) return sections;
  const auto f = static_cast<std::size_t>(first - turned.begin());
  std::vector<std::size_t> order;
  order.reserve(n);
  // Works outwards from the anchor so that each neighbour is settled before it is used: with n = 5
  // and f = 2 the order is 3, 4, 1, 0.
  for (std::size_t c = f + 1; c < n; ++c) order.push_back(c);
  for (std::size_t c = f; c-- > 0;) order.push_back(c);
  for (const std::size_t c : order) {
    if (!turned[c]) continue;
    const Section& nb = sections[c > f ? c - 1 : c + 1];
    auto& segs = sections[c].segments;
    // Segments pair one to one, so unequal counts leave nothing to align.
    if (segs.size() != nb.segments.size()) continue;
    const std::size_t s = best_shift(sections[c], nb);
    // Tags travel with their segments. With a best shift of 1, segment 1 becomes the first and
    // segment 0 the last.
    std::rotate(segs.begin(), segs.begin() + static_cast<std::ptrdiff_t>(s), segs.end());
  }
  return sections;
}

Result<topo::Solid> loft(std::span<const profile::Profile> profiles) { return loft_with(profiles, {}); }

// Checks holes and end conditions before any geometry is built, then faces, skins and validates. A
// solid with problems is returned as an error listing them all, not as a body.
Result<topo::Solid> loft_with(std::span<const profile::Profile> profiles, const LoftOptions& options) {
  for (const auto& p : profiles)
    if (!p.holes.empty()) return std::unexpected(fail("loft sections need one loop each"));
  BASE_TRY(check_ends(options));
  std::optional<CapTags> caps;
  // The start cap takes its tag from the first profile and the end cap from the last, read before
  // the profiles become sections.
  if (!profiles.empty()) caps = CapTags{profiles.front().start_cap_tag, profiles.back().end_cap_tag};
  std::vector<Section> sections;
  sections.reserve(profiles.size());
  for (const auto& p : profiles) {
    auto loops = sweep::split_loops(p);
    // A profile without loops becomes a section without segments instead of reading a missing
    // front.
    sections.push_back(Section::on_frame(p.frame, loops.empty() ? std::vector<sweep::TaggedPiece>{} : std::move(loops.front())));
  }
  auto facing = facing_along(std::move(sections), options.centreline, true);
  BASE_TRY(facing);
  auto solid = skin(std::move(*facing), options, caps);
  if (!solid) return solid;
  const auto problems = topo::validate::check(*solid, false);
  if (problems.empty()) return solid;
  std::string joined;
  for (const auto& p : problems) joined += (joined.empty() ? "" : "; ") + p;
  return std::unexpected(Error::failed("loft produced an invalid solid: " + joined));
}

Result<topo::Solid> loft_sheet(std::span<const profile::Chain> chains) { return loft_sheet_with(chains, {}); }

Result<topo::Solid> loft_sheet_with(std::span<const profile::Chain> chains, const LoftOptions& options) {
  // Compares the last end with the first start in sketch coordinates; a chain without segments
  // counts as open.
  const auto closed = [](const profile::Chain& c) {
    if (c.segments.empty()) return false;
    const math::Vec2 gap = c.segments.back().end() - c.segments.front().start();
    return gap.length() < tol::LINEAR;
  };
  // With no chains the loop body does not run, so front() is not reached.
  for (const auto& c : chains)
    if (closed(c) != closed(chains.front())) return std::unexpected(fail("loft chains must be all open or all closed"));
  BASE_TRY(check_ends(options));
  std::vector<Section> sections;
  sections.reserve(chains.size());
  for (const auto& c : chains) sections.push_back(Section::on_frame(c.frame, c.pieces()));
  // No reversal here: a turned chain is mirrored onto its flipped plane but keeps its segment
  // order and its start.
  auto facing = facing_along(std::move(sections), options.centreline, false);
  BASE_TRY(facing);
  // A sheet passes no cap tags, unlike the solid loft.
  auto sheet = skin(std::move(*facing), options, std::nullopt);
  if (!sheet) return sheet;
  return bodies::checked_sheet(std::move(*sheet));
}

}  // namespace cadkernel::ops::freeform
