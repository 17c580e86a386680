// Pick accessors and the form's small builders.
#include "ombric_part/form.hpp"

#include "ombric_part/hole_presets.hpp"

namespace ombric_part::form {

std::optional<std::uint64_t> Ref::id() const {
  if (const auto* f = std::get_if<Feature>(&kind)) return f->id;
  return std::nullopt;
}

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

std::optional<std::pair<std::uint64_t, region::RegionKey>> Ref::section() const {
  if (const auto* s = std::get_if<Section>(&kind)) return std::pair{s->sketch, s->key};
  return std::nullopt;
}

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
  if (word == "along") return L::Along{Vec3{0, 0, 1}, 0.0};
  if (word == "normal") return L::Normal{};
  return L::Free{};
}

std::string_view hole_type(const cadkernel::ops::features::HoleSpec& spec) {
  if (spec.thread) {
    const auto& [pitch, major, length] = *spec.thread;
    return hole_presets::pipe_thread(major, pitch, 1e-6) != nullptr ? "pipe" : "tapped";
  }
  if (spec.counterbore) return "counterbore";
  if (spec.countersink) return "countersink";
  return "simple";
}

void set(feature::Section& section, std::span<const Ref> refs, bool flag) {
  if (!flag || refs.empty()) return;
  if (const auto s = refs.front().section()) section = feature::Section{s->first, s->second};
}

}  // namespace ombric_part::form
