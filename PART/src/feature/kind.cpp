// Feature kinds: copying and comparing owned sketches, schema keys, and the two building functions.
#include "ombric_part/feature/kind.hpp"

#include <array>

#include "cadkernel/topo.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "schema/entry.hpp"

namespace ombric_part::feature {
namespace {

// Gives feature kinds value semantics over sketches held by pointer, and maps each kind to its
// schema row. Copying a sketch kind clones the model behind its pointer, and equality compares the
// models rather than the addresses; a null pointer copies as null. A kind's key comes from the
// variant's index through a fixed table, except where one variant covers several schema rows and a
// field decides. The schema lookup goes through that key, so the table has to follow the order of
// the variant's alternatives.
template <class T>
std::unique_ptr<T> copied(const std::unique_ptr<T>& p) {
  return p ? std::make_unique<T>(*p) : nullptr;
}

// By value; an owner emptied by a move equals only another emptied one.
template <class T>
bool same_value(const std::unique_ptr<T>& a, const std::unique_ptr<T>& b) {
  // Equal pointers settle it without reading a sketch, and two null ones count as equal here.
  // After this line at most one side is null, and the next test turns that into false before
  // anything is dereferenced.
  if (a == b) return true;
  return a && b && *a == *b;
}

// The key of each variant by index; the patterns and the blend take theirs from a field.
constexpr std::array<std::string_view, std::variant_size_v<FeatureKind::Kind>> FIXED_KEYS = {
    "sketch",
    "derived",
    "plane_through",
    "point_pattern",
    "table_pattern",
    "curve_pattern",
    "grid_pattern",
    "fill_pattern",
    "variable_pattern",
    "thread",
    "base_flange",
    "edge_flange",
    "sketched_bend",
    "hem",
    "jog",
    "print_split",
    "chamfer",
    "vertex_chamfer",
    "scale",
    "move_body",
    "",  // body pattern: by its pattern
    "rib",
    "helix",
    "sketch3d",
    "cosmetic_thread",
    "revolve",
    "shell_multi",
    "plane_angled",
    "plane_mid",
    "plane_tangent",
    "coordinate_system",
    "path_plane",
    "plane_normal",
    "plane_parallel",
    "axis",
    "point",
    "combine",
    "indent",
    "delete_body",
    "import",
    "datum",
    "extrude",
    "extrude",
    "extrude",
    "extrude",
    "revolve",
    "",  // feature pattern: by its pattern
    "extrude",
    "",  // blend: by its kind
    "hole",
    "split",
    "sketch_hole",
    "wrap",
    "loft_guided",
    "loft",
    "sweep",
    "axis_sweep",
    "shell",
    "offset",
    "draft",
    "move_face",
    "dome",
    "full_round",
    "face_fillet",
    "variable_fillet",
    "teardrop",
    "parting_draft",
    "replace_face",
    "delete_face",
    "surface",
    "surface_extrude",
    "sew",
    "thicken",
    "surface_revolve",
    "surface_loft",
    "surface_sweep",
};

}  // namespace

// A default kind owns a default-built model, not a null pointer; null is the state a move leaves
// behind.
FeatureKind::Sketch::Sketch() : sketch(std::make_unique<ombric_sketch::model::Sketch>()) {}

FeatureKind::Sketch::Sketch(ombric_sketch::model::Sketch sketch_, Placement placement_, std::vector<Link> links_)
    : sketch(std::make_unique<ombric_sketch::model::Sketch>(std::move(sketch_))),
      placement(std::move(placement_)),
      links(std::move(links_)) {}

// The unique pointer cannot be copied, so the model is cloned by hand; later edits to one copy do
// not reach the other.
FeatureKind::Sketch::Sketch(const Sketch& other)
    : sketch(copied(other.sketch)), placement(other.placement), links(other.links) {}

FeatureKind::Sketch::Sketch(Sketch&& other) noexcept = default;

FeatureKind::Sketch& FeatureKind::Sketch::operator=(const Sketch& other) {
  // The clone is built in full as a temporary and then moved in, so an exception while copying
  // leaves this object as it was. The temporary selects the move assignment, so this does not call
  // itself.
  if (this != &other) *this = Sketch(other);
  return *this;
}

FeatureKind::Sketch& FeatureKind::Sketch::operator=(Sketch&& other) noexcept = default;

// Defined here because destroying the unique pointer needs the sketch model as a complete type.
FeatureKind::Sketch::~Sketch() = default;

bool operator==(const FeatureKind::Sketch& a, const FeatureKind::Sketch& b) {
  return same_value(a.sketch, b.sketch) && a.placement == b.placement && a.links == b.links;
}

FeatureKind::Sketch3D::Sketch3D() : sketch(std::make_unique<ombric_sketch::sketch3d::model::Sketch3>()) {}

FeatureKind::Sketch3D::Sketch3D(ombric_sketch::sketch3d::model::Sketch3 sketch_, std::vector<Link3> links_)
    : sketch(std::make_unique<ombric_sketch::sketch3d::model::Sketch3>(std::move(sketch_))), links(std::move(links_)) {}

// Clones the model for the same reason as the planar sketch kind does; the links are copied as
// plain values.
FeatureKind::Sketch3D::Sketch3D(const Sketch3D& other) : sketch(copied(other.sketch)), links(other.links) {}

FeatureKind::Sketch3D::Sketch3D(Sketch3D&& other) noexcept = default;

FeatureKind::Sketch3D& FeatureKind::Sketch3D::operator=(const Sketch3D& other) {
  if (this != &other) *this = Sketch3D(other);
  return *this;
}

FeatureKind::Sketch3D& FeatureKind::Sketch3D::operator=(Sketch3D&& other) noexcept = default;

FeatureKind::Sketch3D::~Sketch3D() = default;

bool operator==(const FeatureKind::Sketch3D& a, const FeatureKind::Sketch3D& b) {
  return same_value(a.sketch, b.sketch) && a.links == b.links;
}

FeatureKind::FeatureKind() = default;
FeatureKind::FeatureKind(const FeatureKind& other) = default;
FeatureKind::FeatureKind(FeatureKind&& other) noexcept = default;
FeatureKind& FeatureKind::operator=(const FeatureKind& other) = default;
FeatureKind& FeatureKind::operator=(FeatureKind&& other) noexcept = default;
FeatureKind::~FeatureKind() = default;

bool operator==(const FeatureKind& a, const FeatureKind& b) { return a.value == b.value; }

// The last case of each group is the fallback: a body pattern that is not circular reads as
// linear, and a feature pattern that is neither mirror nor linear reads as circular. A pattern
// kind added later needs its own test here, or it takes the fallback's key.
std::string_view FeatureKind::key() const {
  if (const auto* p = as<BodyPattern>())
    return std::holds_alternative<feature::Pattern::Circular>(p->pattern.kind) ? "body_pattern.circular"
                                                                               : "body_pattern.linear";
  if (const auto* p = as<Pattern>()) {
    if (std::holds_alternative<feature::Pattern::Mirror>(p->pattern.kind)) return "pattern.mirror";
    if (std::holds_alternative<feature::Pattern::Linear>(p->pattern.kind)) return "pattern.linear";
    return "pattern.circular";
  }
  if (const auto* b = as<Blend>()) return b->kind == BlendKind::Chamfer ? "blend.chamfer" : "blend.fillet";
  // The empty table entries belong to the kinds answered above, so they are not reached from here.
  // Several variants share a key, such as "extrude", so a key does not identify the variant. The
  // array is sized by the variant, so leaving out an entry still compiles: the later keys shift up
  // and the last one reads as empty.
  return FIXED_KEYS[value.index()];
}

const schema::FeatureInfo& FeatureKind::info() const { return schema::entry(key()); }

FeatureKind FeatureKind::sketch3d(ombric_sketch::sketch3d::model::Sketch3 sketch) {
  return Sketch3D(std::move(sketch));
}

FeatureKind FeatureKind::import(std::string source, std::vector<cadkernel::topo::Solid> solids) {
  return Import{Bodies::from(std::move(solids)), std::move(source), false};
}

}  // namespace ombric_part::feature
