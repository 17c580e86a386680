// Feature looks: the kind word and icon of each schema key, display names numbered by kind word, tree titles,
// step labels and the readout of a feature's leading value.
#include "tarnel_fe/navigator/look.hpp"

#include <array>
#include <cmath>

#include "base/panic.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/schema.hpp"

namespace tarnel_fe::navigator::look {

namespace {

// Turns a part's features into the words and icons shown for them. A feature's schema key and
// choices give a kind word, and that word, counted along the feature list, gives names such as
// "Extrude 2", from which tree titles are built. The free function name counts afresh for each
// call, while Names counts once for the whole part and then answers by id, so both have to number
// alike. A Names keeps a pointer to its part and positions in its feature list, and must be built
// again when that list changes. An id that is not in the part gives an empty result in most
// lookups, but called falls back to the part's own label.
struct KeyLook {
  std::string_view key;
  Look look;
};

// Keys with a fixed word and icon; "extrude", "revolve" and "move_body" are decided by their choices first.
constexpr std::array<KeyLook, 22> FIXED_LOOKS{{
    {"sketch", {"Sketch", "i01-sketch"}},
    {"sketch3d", {"3D Sketch", "i01-sketch"}},
    {"hole", {"Hole", "i26-hole"}},
    {"sketch_hole", {"Hole", "i26-hole"}},
    {"blend.fillet", {"Fillet", "i23-fillet"}},
    {"blend.chamfer", {"Chamfer", "i24-chamfer"}},
    {"chamfer", {"Chamfer", "i24-chamfer"}},
    {"shell", {"Shell", "i25-shell"}},
    {"shell_multi", {"Shell", "i25-shell"}},
    {"pattern.linear", {"Pattern", "i30-linear-pattern"}},
    {"grid_pattern", {"Pattern", "i30-linear-pattern"}},
    {"pattern.circular", {"Pattern", "i31-circular-pattern"}},
    {"pattern.mirror", {"Mirror", "i32-mirror"}},
    {"datum", {"Plane", "i36-plane"}},
    {"plane_through", {"Plane", "i36-plane"}},
    {"plane_angled", {"Plane", "i36-plane"}},
    {"plane_mid", {"Plane", "i36-plane"}},
    {"plane_tangent", {"Plane", "i36-plane"}},
    {"plane_normal", {"Plane", "i36-plane"}},
    {"plane_parallel", {"Plane", "i36-plane"}},
    {"point", {"Point", "n-point"}},
    {"coordinate_system", {"Coordinate System", "n-origin"}},
}};

// The name begins with the word, followed by a blank or its end.
bool led_by(std::string_view name, std::string_view word) {
  // For the word "Hole" both "Hole" and "Hole 2" pass and "Holes" does not. The size is compared
  // first, so the index after it stays in range.
  return name.starts_with(word) && (name.size() == word.size() || name[word.size()] == ' ');
}

// The pointer leads into the part's own list and lasts only while that list is unchanged.
const ombric_part::feature::Feature* look_find(const ombric_part::part::Part& part, std::uint64_t id) {
  for (const auto& feature : part.state.features) {
    if (feature.id == id) return &feature;
  }
  return nullptr;
}

// A generated name counts as no name, so such a feature is shown under its kind word and number.
bool named(const ombric_part::feature::Feature& feature) { return !feature.name.empty() && !feature.name_generated; }

// The kind word, a blank and the count.
std::string numbered(std::string_view word, std::size_t count) {
  std::string out(word);
  out += ' ';
  out += std::to_string(count);
  return out;
}

// The display name when it begins with the kind word, else "<word> · <name>".
std::string titled(std::string_view word, std::string_view shown) {
  // Keeps the word from appearing twice: "Hole 2" stays as it is, while a hole named "Rim" becomes
  // "Hole · Rim".
  if (led_by(shown, word)) return std::string(shown);
  std::string out(word);
  out += " \u00b7 ";
  out += shown;
  return out;
}

constexpr double kDegreesPerRadian = 57.29577951308232;

// A plain number: 4 decimals, more for a tiny non-zero value (capped at 12), trailing zeros dropped.
std::string look_plain(double value) {
  std::uint32_t decimals = 4;
  // True when 4 decimals would round the value to zero. Zero itself is kept out, as it has no
  // finite logarithm.
  if (value != 0 && std::abs(value) * 10000 < 0.5) {
    // Enough decimals for two significant digits: 0.000012 has a logarithm of about -4.9, its
    // floor is -5, and 1 + 5 gives 6 decimals.
    const double more = 1 - std::floor(std::log10(std::abs(value)));
    decimals = static_cast<std::uint32_t>(std::min(more, 12.0));
  }
  return props::expr::trimmed(decimals, value);
}

}  // namespace

// Keys whose word depends on a choice are tried first, then the fixed table, then the schema's
// label.
Look look(const ombric_part::feature::FeatureKind& kind) {
  const std::string_view key = kind.key();
  // A kind without this choice gives an empty optional, which is unequal to "cut", so it counts as
  // not cutting.
  const bool cut = kind.choice("mode") == std::optional<std::string_view>("cut");
  if (key == "extrude") return cut ? Look{"Cut", "i18-cut"} : Look{"Extrude", "i17-extrude"};
  if (key == "revolve") return cut ? Look{"Revolve cut", "i20-revolve-cut"} : Look{"Revolve", "i19-revolve"};
  // A move_body with another motion falls through to the later lookups.
  if (key == "move_body" && kind.choice("motion") == std::optional<std::string_view>("mirror"))
    return Look{"Mirror", "i32-mirror"};
  for (const auto& fixed : FIXED_LOOKS)
    if (fixed.key == key) return fixed.look;
  const auto* row = ombric_part::schema::feature(key);
  // A key unknown to the schema breaks a rule of the program, so it stops here instead of showing
  // a blank word.
  if (row == nullptr) base::panic("every feature kind has a schema entry");
  const std::optional<icons::IconRow> icon = icons::glyph(row->label);
  return Look{row->label, icon ? icon->name : std::string_view("m-part")};
}

// An unnamed feature gets its kind word and its rank among the features with that word, up to and
// including itself. Words are compared, not keys, so "hole" and "sketch_hole" share one count.
std::optional<std::string> name(const ombric_part::part::Part& part, std::uint64_t id) {
  const auto& features = part.state.features;
  std::size_t at = 0;
  while (at < features.size() && features[at].id != id) ++at;
  if (at == features.size()) return std::nullopt;
  const auto& feature = features[at];
  if (named(feature)) return feature.name;
  const std::string_view word = look(feature.kind).word;
  std::size_t count = 0;
  // Named features are counted too. With three extrusions of which the second is named "Rib", the
  // third is still "Extrude 3", and naming one does not renumber the others.
  for (std::size_t i = 0; i <= at; ++i)
    if (look(features[i].kind).word == word) ++count;
  return numbered(word, count);
}

Names::Names(const ombric_part::part::Part& part) : part_(&part) {
  const auto& features = part.state.features;
  names_.reserve(features.size());
  at_.reserve(features.size());
  std::unordered_map<std::string_view, std::size_t> counts;
  for (std::size_t i = 0; i < features.size(); ++i) {
    const auto& feature = features[i];
    // For a repeated id emplace keeps the first position, the same one that a search from the
    // front finds.
    at_.emplace(feature.id, i);
    const std::string_view word = look(feature.kind).word;
    // The count goes up before the name is chosen, so named features use up a number here as they
    // do in name.
    const std::size_t count = ++counts[word];
    names_.push_back(named(feature) ? feature.name : numbered(word, count));
  }
}

// The view points into the stored names and must not outlive this object.
std::optional<std::string_view> Names::of(std::uint64_t id) const {
  const auto at = at_.find(id);
  if (at == at_.end()) return std::nullopt;
  return names_[at->second];
}

// The kind is read again through the kept pointer, so the part has to be alive and its features in
// the same order as at construction.
std::optional<std::string> Names::title(std::uint64_t id) const {
  const auto at = at_.find(id);
  if (at == at_.end()) return std::nullopt;
  return titled(look(part_->state.features[at->second].kind).word, names_[at->second]);
}

std::optional<std::size_t> Names::index(std::uint64_t id) const {
  const auto at = at_.find(id);
  if (at == at_.end()) return std::nullopt;
  return at->second;
}

// With the word "Hole", "Hole 2" is returned unchanged and "Rim" gives "Hole 'Rim'".
std::string step(std::string_view word, std::string_view name) {
  if (led_by(name, word)) return std::string(name);
  std::string out(word);
  out += " '";
  out += name;
  out += '\'';
  return out;
}

std::optional<std::string> title(const ombric_part::part::Part& part, std::uint64_t id) {
  const auto* feature = look_find(part, id);
  if (feature == nullptr) return std::nullopt;
  // The name can be dereferenced because the feature was just found under this id in the same
  // part.
  return titled(look(feature->kind).word, *name(part, id));
}

std::string called(const ombric_part::part::Part& part, std::uint64_t id) {
  if (auto shown = name(part, id)) return std::move(*shown);
  return part.feature_label(id);
}

std::optional<std::string> detail(const ombric_part::part::Part& part, std::uint64_t id) {
  const auto* feature = look_find(part, id);
  if (feature == nullptr) return std::nullopt;
  return detail(*feature);
}

std::optional<std::string> detail(const ombric_part::feature::Feature& feature) {
  namespace fe = ombric_part::feature;
  namespace ex = props::expr;
  // A feature with a name of its own gets no readout.
  if (named(feature)) return std::nullopt;
  const fe::FeatureKind& kind = feature.kind;
  const std::string_view key = kind.key();
  if (key == "sketch" || key == "sketch3d") return std::nullopt;
  const fe::Extent* forward = nullptr;
  if (const auto* ends = kind.template as<fe::FeatureKind::ExtrudeEnds>()) forward = &ends->forward;
  if (const auto* thin = kind.template as<fe::FeatureKind::ThinExtrude>()) forward = &thin->forward;
  // Extrusions are described by their forward extent: a blind one by its distance, one through
  // everything in words, and the remaining kinds as "up to".
  if (forward != nullptr) {
    if (const auto* blind = std::get_if<fe::Extent::Blind>(&forward->kind)) {
      return ex::with_unit(ex::Kind::Length, blind->distance);
    }
    if (std::holds_alternative<fe::Extent::ThroughAll>(forward->kind)) return std::string("through all");
    return std::string("up to");
  }
  const std::vector<fe::Field> fields = kind.fields();
  if (fields.empty()) return std::nullopt;
  // For the other kinds the first field stands for the whole feature, so the order of the fields
  // decides what is shown.
  const fe::Field& first = fields.front();
  switch (first.unit) {
    case fe::Unit::Length: return ex::with_unit(ex::Kind::Length, first.value);
    // Radians are turned into degrees before the unit is added, so about 1.5708 reads as 90.
    case fe::Unit::Radians: return ex::with_unit(ex::Kind::Angle, first.value * kDegreesPerRadian);
    case fe::Unit::Degrees: return ex::with_unit(ex::Kind::Angle, first.value);
    default: return look_plain(first.value);
  }
}

}  // namespace tarnel_fe::navigator::look
