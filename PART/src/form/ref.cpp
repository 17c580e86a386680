// Pick accessors, the debug text of a pick, and the form's small builders.
#include "ombric_part/form.hpp"

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "is.hpp"
#include "ombric_part/hole_presets.hpp"

namespace ombric_part::form {

Ref::Ref(const Ref&) = default;
Ref::Ref(Ref&&) noexcept = default;
Ref& Ref::operator=(const Ref&) = default;
Ref& Ref::operator=(Ref&&) noexcept = default;
Ref::~Ref() = default;
// Compares the picks by value, including which alternative is held: a Face pick and a Body pick of
// the same face are not equal.
bool operator==(const Ref&, const Ref&) = default;

namespace {

using form_detail::is;

// Prints an optional point as "Some(...)" or "None"; the face, edge and vertex texts below all go
// through it.
std::string hint(const std::optional<Vec3>& h) { return h ? "Some(" + h->debug() + ")" : "None"; }

std::string debug(const feature::FaceRef& f) {
  // In these format strings a doubled brace prints as one literal brace, while a single pair is a
  // slot for an argument.
  return fmt::format("FaceRef {{ feature: {}, tag: {}, hint: {} }}", f.feature, f.tag, hint(f.hint));
}

// N is deduced from the array, so edges and vertices share this code whatever number of faces each
// one holds. The separator goes before every item but the first, which gives "[a, b]" with no
// trailing comma.
template <std::size_t N>
std::string faces(const std::array<feature::FaceRef, N>& fs) {
  std::string out = "[";
  for (std::size_t i = 0; i < N; ++i) out += (i == 0 ? "" : ", ") + debug(fs[i]);
  return out + "]";
}

std::string debug(const feature::EdgeRef& e) {
  return fmt::format("EdgeRef {{ faces: {}, hint: {} }}", faces(e.faces), hint(e.hint));
}

std::string debug(const feature::VertexRef& v) {
  return fmt::format("VertexRef {{ faces: {}, hint: {} }}", faces(v.faces), hint(v.hint));
}

std::string debug(const region::RegionKey& key) {
  std::string pairs;
  // The text built so far doubles as the first-item test: it is empty only before the first pair.
  // Pairs (3, 0) and (5, 1) give "(3, 0), (5, 1)", and a key without pairs prints "pairs: []".
  for (const auto& [entity, segment] : key.pairs)
    pairs += fmt::format("{}({}, {})", pairs.empty() ? "" : ", ", entity, segment);
  return "RegionKey { pairs: [" + pairs + "] }";
}

std::string debug(const ombric_sketch::plane::SketchPlane& p) {
  return fmt::format("SketchPlane {{ origin: {}, x_axis: {}, y_axis: {}, normal: {} }}", p.origin.debug(),
                     p.x_axis.debug(), p.y_axis.debug(), p.normal.debug());
}

std::string debug(const feature::Placement& p) {
  // Each alternative is matched at compile time and returns from its own branch. There is no
  // fallback after the last one, so an alternative added to Placement needs a branch here too; the
  // same holds for the other visitors in this file.
  return std::visit(
      [](const auto& k) -> std::string {
        using K = std::remove_cvref_t<decltype(k)>;
        using P = feature::Placement;
        if constexpr (is<K, P::Plane>) return "Plane(" + debug(k.plane) + ")";
        if constexpr (is<K, P::Datum>) return fmt::format("Datum({})", k.feature);
        if constexpr (is<K, P::Face>) return "Face(" + debug(k.face) + ")";
        if constexpr (is<K, P::Vertex>)
          return fmt::format("Vertex {{ vertex: {}, parallel_to: {} }}", debug(k.vertex), k.parallel_to);
      },
      p.kind);
}

std::string debug(const interface::Connector& c) {
  // The debug calls inside this generic lambda depend on the type of k. Overloads in this unnamed
  // namespace are found only if declared above the lambda, so the face, edge, vertex and plane
  // versions must stay ahead of it.
  return std::visit(
      [](const auto& k) -> std::string {
        using K = std::remove_cvref_t<decltype(k)>;
        using C = interface::Connector;
        if constexpr (is<K, C::Face>) return "Face(" + debug(k.face) + ")";
        if constexpr (is<K, C::Edge>) return "Edge(" + debug(k.edge) + ")";
        if constexpr (is<K, C::Vertex>) return "Vertex(" + debug(k.vertex) + ")";
        if constexpr (is<K, C::Plane>) return "Plane(" + debug(k.plane) + ")";
      },
      c.kind);
}

std::string debug(const feature::AxisRef& a) {
  return std::visit(
      [](const auto& k) -> std::string {
        using K = std::remove_cvref_t<decltype(k)>;
        using A = feature::AxisRef;
        if constexpr (is<K, A::Datum>) return fmt::format("Datum({})", k.feature);
        // Nests the connector's own text, for example "Along(Face(FaceRef { ... }))", which is why
        // the Connector overload comes before this one.
        if constexpr (is<K, A::Along>) return "Along(" + debug(k.connector) + ")";
        if constexpr (is<K, A::Planes>)
          return fmt::format("Planes {{ first: {}, second: {} }}", debug(k.first), debug(k.second));
        if constexpr (is<K, A::Normal>)
          return fmt::format("Normal {{ plane: {}, through: {} }}", debug(k.plane), debug(k.through));
        if constexpr (is<K, A::Points>)
          return fmt::format("Points {{ first: {}, second: {} }}", debug(k.first), debug(k.second));
      },
      a.kind);
}

}  // namespace

// Answers for a Feature pick alone. A Section pick also carries a sketch number, but that is
// returned by section().
std::optional<std::uint64_t> Ref::id() const {
  if (const auto* f = std::get_if<Feature>(&kind)) return f->id;
  return std::nullopt;
}

// A Body pick is made through one of its faces, so it answers here as well as a Face pick does. A
// FaceThickness pick does not, although it holds a face; face_thickness() reads that one.
std::optional<feature::FaceRef> Ref::face() const {
  if (const auto* f = std::get_if<Face>(&kind)) return f->face;
  if (const auto* b = std::get_if<Body>(&kind)) return b->face;
  return std::nullopt;
}

std::optional<std::pair<feature::FaceRef, double>> Ref::face_thickness() const {
  if (const auto* f = std::get_if<FaceThickness>(&kind)) return std::pair{f->face, f->thickness};
  return std::nullopt;
}

std::optional<feature::EdgeRef> Ref::edge() const {
  if (const auto* e = std::get_if<Edge>(&kind)) return e->edge;
  return std::nullopt;
}

std::optional<feature::VertexRef> Ref::vertex() const {
  if (const auto* v = std::get_if<Vertex>(&kind)) return v->vertex;
  return std::nullopt;
}

// Returns copies of the sketch number and the region key. A Region pick has a key but no sketch to
// go with it, so it yields nothing here.
std::optional<std::pair<std::uint64_t, region::RegionKey>> Ref::section() const {
  if (const auto* s = std::get_if<Section>(&kind)) return std::pair{s->sketch, s->key};
  return std::nullopt;
}

std::string Ref::debug() const {
  // Inside this member the plain name debug would find Ref::debug and hide the free functions, so
  // the calls are qualified as form::debug. That lookup also reaches the overloads in the unnamed
  // namespace above.
  return std::visit(
      [](const auto& k) -> std::string {
        using K = std::remove_cvref_t<decltype(k)>;
        if constexpr (is<K, Feature>) return fmt::format("Feature({})", k.id);
        if constexpr (is<K, Region>) return "Region(" + form::debug(k.key) + ")";
        if constexpr (is<K, Section>) return fmt::format("Section({}, {})", k.sketch, form::debug(k.key));
        if constexpr (is<K, Face>) return "Face(" + form::debug(k.face) + ")";
        if constexpr (is<K, FaceThickness>)
          return fmt::format("FaceThickness({}, {})", form::debug(k.face), base::debug(k.thickness));
        if constexpr (is<K, Edge>) return "Edge(" + form::debug(k.edge) + ")";
        if constexpr (is<K, Vertex>) return "Vertex(" + form::debug(k.vertex) + ")";
        if constexpr (is<K, Placement>) return "Placement(" + form::debug(k.placement) + ")";
        if constexpr (is<K, Axis>) return "Axis(" + form::debug(k.axis) + ")";
        if constexpr (is<K, SketchAxis>)
          return fmt::format("SketchAxis(Axis {{ origin: {}, dir: {} }})", k.axis.origin.debug(), k.axis.dir.debug());
        if constexpr (is<K, Direction>) return "Direction(" + k.direction.debug() + ")";
        if constexpr (is<K, Line>)
          return fmt::format("Line {{ origin: {}, direction: {} }}", k.origin.debug(), k.direction.debug());
        if constexpr (is<K, Point>) return "Point(" + form::debug(k.point) + ")";
        if constexpr (is<K, Body>) return "Body(" + form::debug(k.face) + ")";
      },
      kind);
}

// Builds a blank extent of the named kind, with its numbers and references still to be filled in.
// A word not listed falls through to Blind, and so does "mid_plane", which is not an extent kind
// but a separate flag handled where the forward choice is written.
feature::Extent extent(std::string_view word) {
  using E = feature::Extent;
  if (word == "next") return E::UpToNext{};
  if (word == "body") return E::UpToBody{};
  if (word == "face") return E::UpToFace{};
  if (word == "vertex") return E::UpToVertex{};
  if (word == "offset") return E::OffsetFrom{};
  if (word == "through") return E::ThroughAll{};
  return E::Blind{};
}

feature::LoftEnd loft_end(std::string_view word) {
  using L = feature::LoftEnd;
  // Along needs a direction at once, so it starts on the +Z unit vector with 0.0 for its number.
  // Unknown words end up as Free.
  if (word == "along") return L::Along{Vec3{0, 0, 1}, 0.0};
  if (word == "normal") return L::Normal{};
  return L::Free{};
}

// The tests run in order of precedence: a thread decides first, then a counterbore, then a
// countersink. A threaded hole that also has a countersink is thus still "tapped" or "pipe".
std::string_view hole_type(const cadkernel::ops::features::HoleSpec& spec) {
  if (spec.thread) {
    // The thread array is ordered pitch, major diameter, length, and pipe_thread takes the major
    // diameter first. A match in the pipe table makes it "pipe"; any other thread is "tapped".
    const auto& [pitch, major, length] = *spec.thread;
    return hole_presets::pipe_thread(major, pitch, 1e-6) != nullptr ? "pipe" : "tapped";
  }
  if (spec.counterbore) return "counterbore";
  if (spec.countersink) return "countersink";
  return "simple";
}

void set(feature::Section& section, std::span<const Ref> refs, bool flag) {
  // The section is left as it was when the flag is off, when there are no picks, or when the first
  // pick is not a Section. Later picks are not looked at: a Face followed by a Section changes
  // nothing.
  if (!flag || refs.empty()) return;
  if (const auto s = refs.front().section()) section = feature::Section{s->first, s->second};
}

}  // namespace ombric_part::form
