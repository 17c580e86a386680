// Structural texts of sources, mate ends, patterns and cuts, down to the part references they hold.
#include "records_text.hpp"

#include <type_traits>

#include "ombric_assembly/debug.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_assembly::debug {

namespace {

// The writer is called once per item, in order, and separators go only between items: ids 4 and 9
// give "[4, 9]", an empty list gives "[]".
template <class T, class F>
std::string list_of(std::span<const T> items, F&& write) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += write(items[i]);
  }
  return out + "]";
}

// The base of the other reference texts: edges and vertices are written as lists of these, so a
// change in its form shows up in them and in the connectors and placements built on them.
std::string face_ref(const ombric_part::feature::FaceRef& f) {
  return Record("FaceRef")
      .field("feature", u64(f.feature))
      .field("tag", u64(f.tag))
      .field("hint", option(f.hint, vec3))
      .finish();
}

// An edge is named by the faces it refers to, not by an id of its own, hence the nested list.
std::string edge_ref(const ombric_part::feature::EdgeRef& e) {
  return Record("EdgeRef")
      .field("faces", list_of(std::span<const ombric_part::feature::FaceRef>(e.faces), face_ref))
      .field("hint", option(e.hint, vec3))
      .finish();
}

// Has the same fields as an edge reference; only the record name tells the two texts apart.
std::string vertex_ref(const ombric_part::feature::VertexRef& v) {
  return Record("VertexRef")
      .field("faces", list_of(std::span<const ombric_part::feature::FaceRef>(v.faces), face_ref))
      .field("hint", option(v.hint, vec3))
      .finish();
}

// Feature and index together name the body, so both are written; source() uses this for the part
// of a design.
std::string body_key(const ombric_part::feature::BodyKey& k) {
  return Record("BodyKey").field("feature", u64(k.feature)).field("index", u64(k.index)).finish();
}

std::string pattern_kind(const model::PatternKind& k) {
  using K = model::PatternKind;
  // The alternatives are told apart at compile time, and each needs its own branch: one without a
  // match would reach the end of the function with no string to return. The same holds for the
  // other visitors in this namespace.
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_same_v<T, K::Linear>)
          return Record("Linear")
              .field("direction", vec3(v.direction))
              .field("spacing", f64(v.spacing))
              .field("count", u64(v.count))
              .finish();
        if constexpr (std::is_same_v<T, K::Circular>)
          return Record("Circular")
              .field("origin", vec3(v.origin))
              .field("axis", vec3(v.axis))
              .field("angle", f64(v.angle))
              .field("count", u64(v.count))
              .finish();
        if constexpr (std::is_same_v<T, K::Mirror>)
          return Record("Mirror").field("origin", vec3(v.origin)).field("normal", vec3(v.normal)).finish();
        if constexpr (std::is_same_v<T, K::Sketch>)
          return Record("Sketch").field("instance", u64(v.instance)).field("feature", u64(v.feature)).finish();
        if constexpr (std::is_same_v<T, K::Feature>)
          return Record("Feature").field("instance", u64(v.instance)).field("feature", u64(v.feature)).finish();
        // The one kind that holds a part reference: its edge is written out in full through
        // edge_ref, while Sketch and Feature give just two numbers.
        if constexpr (std::is_same_v<T, K::Curve>)
          return Record("Curve")
              .field("instance", u64(v.instance))
              .field("edge", edge_ref(v.edge))
              .field("count", u64(v.count))
              .field("spacing", f64(v.spacing))
              .field("align", flag(v.align))
              .finish();
      },
      k.kind);
}

// A profile by its counts: the sketch's own records are many and not for reading.
std::string sketch_summary(const ombric_sketch::model::Sketch& s) {
  // Two profiles with equal counts give the same text even if their geometry differs, so this text
  // can't be used to tell whether a sketch has changed.
  return Record("Sketch")
      .field("points", u64(s.points.size()))
      .field("entities", u64(s.entities.size()))
      .field("constraints", u64(s.constraints.size()))
      .finish();
}

}  // namespace

// Shared by paths, seeds, skips and cut targets, so all of them read alike; the order of the list
// is kept.
std::string ids(std::span<const std::uint64_t> list) { return list_of(list, u64); }

std::string vec3(const model::Vec3& v) { return v.debug(); }

// Writes all three axes, although y is not part of the test by which a solved frame counts as
// moved.
std::string frame(const model::Frame& f) {
  return Record("Frame").field("o", vec3(f.o)).field("x", vec3(f.x)).field("y", vec3(f.y)).field("z", vec3(f.z)).finish();
}

// A sketch plane is written as a record inside a tuple, with its coordinates in full. The other
// kinds refer to a feature, face or vertex and give only that reference.
std::string placement(const ombric_part::feature::Placement& p) {
  using P = ombric_part::feature::Placement;
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_same_v<T, P::Plane>)
          return tuple("Plane", Record("SketchPlane")
                                    .field("origin", v.plane.origin.debug())
                                    .field("x_axis", v.plane.x_axis.debug())
                                    .field("y_axis", v.plane.y_axis.debug())
                                    .field("normal", v.plane.normal.debug())
                                    .finish());
        if constexpr (std::is_same_v<T, P::Datum>) return tuple("Datum", u64(v.feature));
        if constexpr (std::is_same_v<T, P::Face>) return tuple("Face", face_ref(v.face));
        // Needs two references, the vertex and the feature it is parallel to, so it is a record
        // with named fields where Datum and Face are plain tuples.
        if constexpr (std::is_same_v<T, P::Vertex>)
          return Record("Vertex").field("vertex", vertex_ref(v.vertex)).field("parallel_to", u64(v.parallel_to)).finish();
      },
      p.kind);
}

// Not only for reading: lose_adhoc stores this text in the document as the lost target of a plane
// connector. A change of form here changes what later edits store, while texts stored before keep
// the old form.
std::string connector(const ombric_part::interface::Connector& c) {
  using C = ombric_part::interface::Connector;
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_same_v<T, C::Face>) return tuple("Face", face_ref(v.face));
        if constexpr (std::is_same_v<T, C::Edge>) return tuple("Edge", edge_ref(v.edge));
        if constexpr (std::is_same_v<T, C::Vertex>) return tuple("Vertex", vertex_ref(v.vertex));
        if constexpr (std::is_same_v<T, C::Plane>) return tuple("Plane", placement(v.plane));
      },
      c.kind);
}

// The target is turned into text first and then set into the record beside the path. A Lost target
// has no connector any more, so the words saved when it was lost are all that can be shown.
std::string conn_ref(const model::ConnRef& end) {
  using T = model::Target;
  const auto target = std::visit(
      [](const auto& v) -> std::string {
        using K = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_same_v<K, T::Named>) return tuple("Named", text(v.name));
        if constexpr (std::is_same_v<K, T::Adhoc>) return tuple("Adhoc", connector(v.connector));
        if constexpr (std::is_same_v<K, T::Lost>) return tuple("Lost", text(v.what));
      },
      end.target.kind);
  return Record("ConnRef").field("path", ids(end.path)).field("target", target).finish();
}

// The kinds differ in their last fields: a subassembly carries its flexible flag, the two part
// kinds an optional configuration, and a design part also the key of its body.
std::string source(const model::Source& s) {
  using S = model::Source;
  return std::visit(
      [](const auto& v) -> std::string {
        using K = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_same_v<K, S::Part>)
          return Record("Part").field("id", text(v.id)).field("path", text(v.path)).field("config", option(v.config, text)).finish();
        if constexpr (std::is_same_v<K, S::Sub>)
          return Record("Sub").field("id", text(v.id)).field("path", text(v.path)).field("flexible", flag(v.flexible)).finish();
        if constexpr (std::is_same_v<K, S::DesignPart>)
          return Record("DesignPart")
              .field("id", text(v.id))
              .field("path", text(v.path))
              .field("part", body_key(v.part))
              .field("config", option(v.config, text))
              .finish();
      },
      s.kind);
}

// The seeds and the skip list are both written as plain id lists, so their field names are what
// keeps them apart.
std::string pattern(const model::ComponentPattern& p) {
  return Record("ComponentPattern")
      .field("id", u64(p.id))
      .field("name", text(p.name))
      .field("seeds", ids(p.seeds))
      .field("kind", pattern_kind(p.kind))
      .field("skip", ids(p.skip))
      .finish();
}

// The profile goes in as counts only, while plane, distance and targets are written in full. The
// series is optional and goes through option().
std::string cut(const model::AsmCut& c) {
  return Record("AsmCut")
      .field("id", u64(c.id))
      .field("name", text(c.name))
      .field("sketch", sketch_summary(c.profile()))
      .field("plane", frame(c.plane))
      .field("distance", f64(c.distance))
      .field("targets", ids(c.targets))
      .field("suppressed", flag(c.suppressed))
      .field("series", option(c.series, u64))
      .finish();
}

}  // namespace ombric_assembly::debug
