// Facts about built bodies: the whole model edge behind a picked piece, the body's problems, mass properties.
#include "ombric_part/query.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "cadkernel/integrate.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::query {

namespace {

using cadkernel::geom::curve::Curve;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// Reads a finished solid without changing it. An edge is widened by edge_pieces to the connected
// edges that share its curve and face tags; edge_facts sums length and sweep over them to choose a
// shape, and Part::edge_info does this for a resolved reference and adds a label. The whole-body
// functions turn on how many face uses an edge has: a single use marks the body open, and
// PartMass::of then fills in the area alone.
constexpr double PIECE_NEAR = 1e-6 * 10.0;
constexpr double PIECE_PARALLEL = 1e-6;
// Sweeps below this are arcs; a full turn less rounding is a circle.
constexpr double FULL_TURN_BELOW = 2.0 * cadkernel::math::PI - 1e-9;

// The cross product of unit vectors is the sine of their angle, so the limit is about 1e-6
// radians. Opposite directions also count as parallel.
bool pieces_parallel(Vec3 a, Vec3 b) { return a.unit().cross(b.unit()).length() <= PIECE_PARALLEL; }

// Compares the carrying curves only and ignores the parameter ranges, so two separate pieces of
// one line match here. Whether they touch is settled later, in edge_pieces.
bool same_curve(const Curve& e, const Curve& c) {
  if (const auto* a = e.as<Curve::Line>()) {
    const auto* b = c.as<Curve::Line>();
    // Crossing the unit direction with the offset between origins gives the distance between the
    // lines: direction (0,0,2) and offset (3,0,5) give 3, however far the origins lie apart along
    // the line.
    return b != nullptr && pieces_parallel(a->d, b->d) && a->d.unit().cross(b->o - a->o).length() <= PIECE_NEAR;
  }
  if (const auto* a = e.as<Curve::Circle>()) {
    const auto* b = c.as<Curve::Circle>();
    return b != nullptr && a->f.o.distance(b->f.o) <= PIECE_NEAR && std::fabs(a->r - b->r) <= PIECE_NEAR &&
           pieces_parallel(a->f.z, b->f.z);
  }
  if (const auto* a = e.as<Curve::Ellipse>()) {
    const auto* b = c.as<Curve::Ellipse>();
    return b != nullptr && a->f.o.distance(b->f.o) <= PIECE_NEAR && std::fabs(a->a - b->a) <= PIECE_NEAR &&
           std::fabs(a->b - b->b) <= PIECE_NEAR && pieces_parallel(a->f.z, b->f.z) && pieces_parallel(a->f.x, b->f.x);
  }
  // No geometry is compared for these kinds; the face tags and shared vertices checked in
  // edge_pieces do the narrowing.
  return c.as<Curve::Poly>() != nullptr || c.as<Curve::Nurbs>() != nullptr;
}

}  // namespace

// The table is indexed by the active alternative, so its order must follow that of the variant.
std::string_view EdgeShape::word() const {
  static constexpr std::string_view WORDS[] = {"Line", "Arc", "Circle", "Ellipse", "Curve"};
  return WORDS[value.index()];
}

std::vector<std::size_t> edge_pieces(const Solid& body, std::size_t edge) {
  const auto& start = body.edge(edge);
  // Edges on the same curve, then the tags of their faces gathered in one pass over the loops.
  constexpr std::size_t NOT_ON_CURVE = static_cast<std::size_t>(-1);
  std::vector<std::size_t> slot(body.edges.size(), NOT_ON_CURVE);
  std::size_t on_curve = 0;
  for (std::size_t c = 0; c < body.edges.size(); ++c) {
    // The picked edge gets a slot whatever same_curve answers, because its signature is looked up
    // below.
    if (c == edge || same_curve(start.curve, body.edges[c].curve)) slot[c] = on_curve++;
  }
  std::vector<std::pair<std::size_t, std::uint64_t>> tags;  // (slot, face tag)
  for (const auto& face : body.faces) {
    for (const auto& loop : face.loops) {
      for (const auto& co : loop) {
        if (co.edge < slot.size() && slot[co.edge] != NOT_ON_CURVE) tags.emplace_back(slot[co.edge], face.tag);
      }
    }
  }
  // Sorting makes the tags of a slot contiguous and ascending, so signatures compare element by
  // element. Repeats stay: a face that uses an edge twice counts twice.
  std::sort(tags.begin(), tags.end());
  // Start of each slot's tags: its face signature.
  std::vector<std::size_t> first(on_curve + 1, tags.size());
  for (std::size_t i = tags.size(); i-- > 0;) first[tags[i].first] = i;
  // Slots without tags take the start of the next slot and become empty ranges. With slots 0, 0, 2
  // in the tags and three slots, first goes from 0,3,2,3 to 0,2,2,3.
  for (std::size_t k = on_curve; k-- > 0;) first[k] = std::min(first[k], first[k + 1]);
  const auto signature_equal = [&](std::size_t a, std::size_t b) {
    if (first[a + 1] - first[a] != first[b + 1] - first[b]) return false;
    for (std::size_t i = 0; i < first[a + 1] - first[a]; ++i) {
      if (tags[first[a] + i].second != tags[first[b] + i].second) return false;
    }
    return true;
  };

  // (vertex, edge) of every continuing edge, by vertex.
  std::vector<std::pair<std::size_t, std::size_t>> ends;
  for (std::size_t c = 0; c < body.edges.size(); ++c) {
    if (slot[c] == NOT_ON_CURVE || !signature_equal(slot[c], slot[edge])) continue;
    const auto& other = body.edges[c];
    ends.emplace_back(other.v0, c);
    if (other.v1 != other.v0) ends.emplace_back(other.v1, c);
  }
  std::sort(ends.begin(), ends.end());
  std::vector<std::size_t> pieces{edge};
  std::vector<char> taken(body.edges.size(), 0);
  taken[edge] = 1;
  // The result doubles as the queue, so pieces spread outward from the picked edge, which stays
  // first.
  for (std::size_t next = 0; next < pieces.size(); ++next) {
    const auto& piece = body.edges[pieces[next]];
    for (const std::size_t v : {piece.v0, piece.v1}) {
      // Edge 0 is the smallest partner, so this lands on the first entry for the vertex.
      auto it = std::lower_bound(ends.begin(), ends.end(), std::pair<std::size_t, std::size_t>{v, 0});
      for (; it != ends.end() && it->first == v; ++it) {
        if (taken[it->second] != 0) continue;
        taken[it->second] = 1;
        pieces.push_back(it->second);
      }
    }
  }
  return pieces;
}

EdgeInfo edge_facts(const Solid& body, std::size_t edge) {
  const auto pieces = edge_pieces(body, edge);
  EdgeInfo info;
  double sweep = 0.0;
  for (const std::size_t p : pieces) {
    const auto& e = body.edge(p);
    info.length += e.curve.length(e.t0, e.t1);
    sweep += std::fabs(e.t1 - e.t0);
  }
  const Curve& curve = body.edge(edge).curve;
  if (curve.as<Curve::Line>() != nullptr) {
    info.shape.value = EdgeShape::Line{};
  } else if (const auto* c = curve.as<Curve::Circle>()) {
    // Two half circles add up to a full turn and give Circle; a lone quarter gives Arc with sweep
    // PI / 2.
    if (sweep < FULL_TURN_BELOW) {
      info.shape.value = EdgeShape::Arc{c->r, c->f.o, sweep};
    } else {
      info.shape.value = EdgeShape::Circle{c->r, c->f.o};
    }
  } else if (const auto* el = curve.as<Curve::Ellipse>()) {
    info.shape.value = EdgeShape::Ellipse{std::max(el->a, el->b), std::min(el->a, el->b), el->f.o};
  } else {
    info.shape.value = EdgeShape::Curve{};
  }
  return info;
}

bool is_closed(const Solid& body) {
  if (body.faces.empty()) return false;
  for (const auto& uses : body.edge_faces()) {
    if (uses.size() == 1) return false;
  }
  return true;
}

std::vector<std::string> body_issues(const Solid& body) {
  if (body.faces.empty()) return {};
  bool open = false;
  // Openness is worked out first and handed to the validator, so a sheet body is checked as an
  // open one.
  for (const auto& uses : body.edge_faces()) open = open || uses.size() == 1;
  return cadkernel::topo::validate::check(body, open);
}

double grams_per_cubic_unit(double density, feature::LengthUnit unit) {
  const double mm = feature::mm_per_unit(unit);
  // Dividing by 1000 turns cubic millimetres into cubic centimetres. With a 10 mm unit and density
  // 2.7, one cubic unit weighs 2.7 grams.
  return density * (mm * mm * mm) / 1000.0;
}

PartMass PartMass::of(const Solid& body, double density, feature::LengthUnit unit) {
  PartMass out;
  // An open body encloses no volume, so volume, mass, centre and inertia keep their defaults.
  if (!is_closed(body)) {
    for (std::size_t f = 0; f < body.faces.size(); ++f) {
      out.area += cadkernel::integrate::face_integrals_about(body, f, Vec3{}).area;
    }
    return out;
  }
  const auto props = cadkernel::query::mass_props(body);
  const double per_unit = grams_per_cubic_unit(density, unit);
  out.volume = props.volume;
  out.mass = props.volume * per_unit;
  out.area = props.area;
  out.centre = props.centroid;
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t c = 0; c < 3; ++c) out.inertia[r][c] = props.inertia[r][c] * per_unit;
  }
  return out;
}

}  // namespace ombric_part::query

namespace ombric_part::part {

std::expected<query::EdgeInfo, std::string> Part::edge_info(const feature::EdgeRef& ref) const {
  const auto found = resolve_edge(ref);
  if (!found) return std::unexpected(found.error());
  // The indices in found are applied to the bodies of the last result, so resolve_edge must have
  // searched that same list.
  auto info = query::edge_facts((*results.back().bodies)[found->body], found->index);
  info.label = edge_label(ref);
  return info;
}

}  // namespace ombric_part::part
