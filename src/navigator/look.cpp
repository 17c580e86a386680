// Feature looks: the kind word and icon of each schema key, and display names numbered by kind word.
#include "tarnel_fe/navigator/look.hpp"

#include <array>

#include "base/panic.hpp"
#include "tarnel_fe/icons.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/schema.hpp"

namespace tarnel_fe::navigator::look {

namespace {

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

// The icon the icon set gives a display word; the part icon for a word it has none for.
std::string_view icon_of_word(std::string_view word) {
  const std::optional<icons::IconRow> row = icons::glyph(word);
  return row ? row->name : std::string_view("m-part");
}

}  // namespace

Look look(const ombric_part::feature::FeatureKind& kind) {
  const std::string_view key = kind.key();
  const bool cut = kind.choice("mode") == std::optional<std::string_view>("cut");
  if (key == "extrude") return cut ? Look{"Cut", "i18-cut"} : Look{"Extrude", "i17-extrude"};
  if (key == "revolve") return cut ? Look{"Revolve cut", "i20-revolve-cut"} : Look{"Revolve", "i19-revolve"};
  if (key == "move_body" && kind.choice("motion") == std::optional<std::string_view>("mirror"))
    return Look{"Mirror", "i32-mirror"};
  for (const auto& fixed : FIXED_LOOKS)
    if (fixed.key == key) return fixed.look;
  const auto* row = ombric_part::schema::feature(key);
  if (row == nullptr) base::panic("every feature kind has a schema entry");
  return Look{row->label, icon_of_word(row->label)};
}

std::optional<std::string> name(const ombric_part::part::Part& part, std::uint64_t id) {
  const auto& features = part.state.features;
  std::size_t at = 0;
  while (at < features.size() && features[at].id != id) ++at;
  if (at == features.size()) return std::nullopt;
  const auto& feature = features[at];
  if (!feature.name.empty() && !feature.name_generated) return feature.name;
  const std::string_view word = look(feature.kind).word;
  std::size_t count = 0;
  for (std::size_t i = 0; i <= at; ++i)
    if (look(features[i].kind).word == word) ++count;
  std::string out(word);
  out += ' ';
  out += std::to_string(count);
  return out;
}

}  // namespace tarnel_fe::navigator::look
