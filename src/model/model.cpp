/*
 * Looks up parameters, names features and rebuilds a model's parts and drawing sheet by calling
 * its builder function. Model::new_ first links features to sketches and sets the rollback, then
 * runs rebuild, which hands the whole model to the builder and takes over the result. Builders
 * read parameters back through value, and moved_by runs the same builder on an altered copy to see
 * which parts change. Parts are matched between builds by index alone, so a builder should emit
 * them in a stable order.
 */
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/model/icon.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>

namespace tarnel_fe::model {

namespace {

// An unsigned 32-bit number: an optional "+", then one or more digits, at most 4294967295.
bool model_is_u32_text(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  std::uint64_t v = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after every digit stops long input early, before the 64-bit accumulator can
    // overflow.
    if (v > 4294967295ull) return false;
  }
  return true;
}

bool model_takes_source(FeatureKind k) {
  return k == FeatureKind::Extrude || k == FeatureKind::Cut || k == FeatureKind::Revolve ||
         k == FeatureKind::RevolveCut;
}

// The pointer refers into the given vector and lasts only until that vector is changed. With
// duplicate names the first one wins.
const Param* model_find_param(const std::vector<Param>& params, std::string_view name) {
  const auto it = std::find_if(params.begin(), params.end(), [name](const Param& p) { return p.name == name; });
  return it == params.end() ? nullptr : &*it;
}

// Same vertex count and the same bits of every coordinate (a NaN never matches).
bool model_same_geometry(const geom::Mesh3& a, const geom::Mesh3& b) {
  if (a.positions.size() != b.positions.size()) return false;
  for (std::size_t i = 0; i < a.positions.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (!(a.positions[i][k] == b.positions[i][k])) return false;
  return true;
}

}  // namespace

std::string_view word(FeatureKind kind) {
  // Indexed by the enumeration's numeric value, so the entries must keep its order.
  static constexpr std::string_view kModelKindWords[] = {
      "Sketch", "Extrude", "Cut",   "Revolve", "Revolve cut", "Fillet", "Chamfer",     "Shell",     "Hole",
      "Mirror", "Pattern", "Plane", "Part",    "Mate",        "View",   "Front plane", "Top plane", "Right plane"};
  const auto i = static_cast<std::size_t>(kind);
  // A value outside the enumeration (read from elsewhere) still gets a word.
  return i < std::size(kModelKindWords) ? kModelKindWords[i] : "Feature";
}

std::string_view icon(FeatureKind kind) {
  static constexpr std::string_view kModelKindIcons[] = {
      "i01-sketch",  "i17-extrude", "i18-cut",          "i19-revolve", "i20-revolve-cut", "i23-fillet",
      "i24-chamfer", "i25-shell",   "i26-hole",         "i32-mirror",  "i30-linear-pattern", "i36-plane",
      "m-part",      "i39-mate",    "n-projected-view", "m-part",      "m-assembly",      "m-drawing"};
  // A value past the end is clamped to the last icon.
  return kModelKindIcons[std::min<std::size_t>(static_cast<std::size_t>(kind), std::size(kModelKindIcons) - 1)];
}

Feature Feature::new_(FeatureKind kind, std::string name, std::vector<std::size_t> parts) {
  Feature f;
  f.kind = kind;
  f.name = std::move(name);
  f.parts = std::move(parts);
  return f;
}

// A name that already reads as the kind's word, a space and a number is returned alone: a Sketch
// named "Sketch 2" stays so, while "Base" becomes "Sketch · Base". A Revolve named "Revolve cut 1"
// does get the prefix, because "cut 1" is not a number.
std::string Feature::title() const {
  const std::string_view w = word(kind);
  const std::string_view n = name;
  if (n.size() > w.size() && n.starts_with(w) && n[w.size()] == ' ' && model_is_u32_text(n.substr(w.size() + 1)))
    return name;
  return fmt::format("{} · {}", w, name);
}

Built build_nothing(const Model&) { return {}; }

std::vector<Dim3> no_dims(const Model&) { return {}; }

Model Model::new_(ModelKind kind, std::vector<Param> params, std::vector<Feature> features, Builder builder) {
  Model m;
  m.kind = kind;
  m.params = std::move(params);
  m.features = std::move(features);
  m.builder = builder;
  for (std::size_t i = 0; i < m.features.size(); ++i) {
    Feature& f = m.features[i];
    if (!model_takes_source(f.kind) || f.source) continue;
    // Walks backwards from the feature, so the nearest earlier sketch with an identical part list
    // wins. The stored source is that sketch's title, not its index.
    for (std::size_t j = i; j-- > 0;) {
      const Feature& s = m.features[j];
      if (s.kind == FeatureKind::Sketch && s.parts == f.parts) {
        f.source = s.title();
        break;
      }
    }
  }
  // Set before rebuild because the builder may read it.
  m.rollback = m.features.size();
  m.rebuild();
  return m;
}

void Model::rebuild() {
  Built built = builder ? builder(*this) : Built{};
  // The user-facing name and visibility carry over from the old part at the same index; further
  // new parts keep what the builder gave them. This must happen before parts is overwritten below.
  const std::size_t keep = std::min(parts.size(), built.parts.size());
  for (std::size_t i = 0; i < keep; ++i) {
    built.parts[i].name = std::move(parts[i].name);
    built.parts[i].shown = parts[i].shown;
  }
  parts = std::move(built.parts);
  sheet = std::move(built.sheet);
}

Box Model::bounds() const {
  constexpr float big = std::numeric_limits<float>::max();
  // Starts inverted so that the first vertex replaces both ends. If no shown part has a vertex,
  // min stays above max and an empty Box is returned.
  Box b{{big, big, big}, {-big, -big, -big}};
  for (const Part& p : parts) {
    if (!p.shown) continue;
    for (const auto& v : p.mesh.positions)
      for (int k = 0; k < 3; ++k) {
        b.min[k] = std::fmin(b.min[k], v[k]);
        b.max[k] = std::fmax(b.max[k], v[k]);
      }
  }
  if (b.min[0] > b.max[0]) return {};
  return b;
}

// Indexes beyond the feature list are dropped; an unknown name gives an empty list.
std::vector<std::size_t> Model::drives(std::string_view name) const {
  std::vector<std::size_t> out;
  if (const Param* p = model_find_param(params, name))
    for (const std::size_t i : p->drives)
      if (i < features.size()) out.push_back(i);
  return out;
}

// Finds the affected parts by trial: steps the parameter by one, rebuilds a copy and compares
// meshes. The model itself is unchanged, and parts present in only one of the builds are not
// reported.
std::vector<std::size_t> Model::moved_by(std::string_view name) const {
  std::vector<std::size_t> out;
  const Param* at = model_find_param(params, name);
  if (!at) return out;
  double s = at->value + 1;
  // Steps down when stepping up would pass the maximum: at 100 with a maximum of 100, it tries 99.
  if (!(s <= at->max)) s = std::fmax(at->value - 1, at->min);
  // The builder reads only parameters, features and rollback: a copy without parts is enough.
  Model stepped{params, features, {}, std::nullopt, builder, dims, rollback, kind};
  // The copied vector has the same order, so the offset of the original parameter finds its copy.
  Param& p = stepped.params[static_cast<std::size_t>(at - params.data())];
  p.value = std::fmin(std::fmax(s, p.min), p.max);
  const Built built = builder ? builder(stepped) : Built{};
  const std::size_t n = std::min(parts.size(), built.parts.size());
  for (std::size_t i = 0; i < n; ++i)
    if (!model_same_geometry(parts[i].mesh, built.parts[i].mesh)) out.push_back(i);
  return out;
}

float Model::value(std::string_view name) const {
  const Param* p = model_find_param(params, name);
  return p ? static_cast<float>(p->value) : 0.0f;
}

// Counts features of the kind and adds one, so two fillets give "Fillet 3", a form that title
// leaves without a prefix.
std::string next_name(const std::vector<Feature>& features, FeatureKind kind) {
  const auto count =
      std::count_if(features.begin(), features.end(), [kind](const Feature& f) { return f.kind == kind; });
  return fmt::format("{} {}", word(kind), count + 1);
}

}  // namespace tarnel_fe::model
