// The complete feature a command makes, for preview and commit alike: through its form, or built here for
// the kinds no form makes (the outward shell, both chamfers, the two-direction grid pattern, the plane
// variants); and the box around a pattern's seeds.
#include <algorithm>
#include <numbers>

#include "base/convert.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "ombric_core/preview.hpp"
#include "ombric_part/part.hpp"
#include "reads.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace tarnel_fe::engine::command {

namespace command_feature {

namespace fk = ombric_part::feature;
using ombric_core::form::FormKind;
using ombric_core::selection::Pick;
using ombric_part::part::Part;
using Out = std::expected<fk::Feature, std::string>;
using reads::FEW_COPIES;
using reads::feature_of;
using reads::starting;

constexpr std::string_view HOLLOW = "The part is hollow already: pick the faces to leave open";
constexpr std::string_view NO_EDGES = "Pick edges or faces to bevel";
constexpr std::string_view NO_SECOND = "Pick the grid's second direction: an edge, a face or an origin axis";
// The lengths here are starting values for when nothing is typed and no reopened feature holds
// one. The shell and chamfer lengths pass through starting, and the grid spacing through
// starting_length_in with the part's units, so they are not used as raw numbers.
constexpr double SHELL_MM = 2.0;
constexpr double CHAMFER_MM = 1.0;
constexpr double SECOND_DISTANCE_MM = 2.0;
constexpr double CHAMFER_DEGREES = 45.0;
constexpr double GRID_COUNT = 3.0;
constexpr double GRID_SPACING_MM = 20.0;

// The typed value of the label, else what the reopened feature holds for it, else the starting value.
double value_or_built(const Command& command, const fk::Feature* reopened, std::string_view label, double start) {
  if (const auto typed = command.value(label)) return *typed;
  if (reopened != nullptr) {
    if (const auto stored = built(reopened->kind, label)) return *stored;
  }
  return start;
}

// The value of the label is typed, and new or not what the reopened feature holds.
bool changes(const Command& command, const fk::Feature* reopened, std::string_view label) {
  // The comparison is exact: retyping 2 over a stored 2 is no change, while 2.5 is one. An empty
  // or unreadable entry counts as unchanged, so a true answer also promises that
  // command.value(label) holds a number.
  const auto typed = command.value(label);
  if (!typed) return false;
  if (reopened == nullptr) return true;
  const auto stored = built(reopened->kind, label);
  return !stored || *stored != *typed;
}

// The kind as the reopened feature, else as the part would add it now (its next id and generated name).
Out made_of(const Command& command, const Part& part, fk::FeatureKind kind) {
  // A new feature built here is tied to the part as it stands: commit refuses it once its id is no
  // longer part.next_id, so it has to be rebuilt after other edits.
  return Command::plane_of(command.editing, part, std::move(kind), "no feature #" + std::to_string(part.next_id));
}

// Equal-distance chamfers are stored as a Blend, the two-distance and distance-and-angle ones as a
// Chamfer. Changing the type of a reopened feature can therefore change its kind while its id
// stays, which is why edges and values are read back from either kind.
Out chamfer(const Command& command, const Part& part) {
  const fk::Feature* reopened = feature_of(part, command.editing);
  std::vector<fk::EdgeRef> edges;
  // The stored edges are reused only while the user has picked nothing new and the feature is one
  // of the two kinds that hold edges. The else branch below relies on this when it dereferences
  // the Chamfer without a null check.
  const bool keeps_edges = reopened != nullptr && !command.repicked &&
                           (reopened->kind.as<fk::FeatureKind::Blend>() != nullptr ||
                            reopened->kind.as<fk::FeatureKind::Chamfer>() != nullptr);
  if (keeps_edges) {
    if (const auto* blend = reopened->kind.as<fk::FeatureKind::Blend>()) {
      edges = blend->edges;
    } else {
      edges = reopened->kind.as<fk::FeatureKind::Chamfer>()->edges;
    }
  } else {
    auto form = command.form_in(part);
    if (!form) return Out(std::unexpect, std::move(form.error()));
    edges = std::move(form->edges);
  }
  // Tested after both sources, so a reopened feature with an empty edge list is refused just like
  // a form without picks.
  if (edges.empty()) return Out(std::unexpect, std::string(NO_EDGES));
  const double distance = value_or_built(command, reopened, "Distance", starting(part, "Distance", CHAMFER_MM));
  // Only the two Chamfer kinds carry the flip; the Blend has no side to swap, so the choice has no
  // effect there.
  const bool flip = command.choice("chamfer flip") == 1;
  fk::FeatureKind kind;
  // Case 1 is two distances, case 2 a distance with an angle, and any other value falls to the
  // equal-distance Blend. The edges are moved from in whichever branch runs, so nothing after the
  // switch may read them.
  switch (command.choice("chamfer type")) {
    case 1:
      kind = fk::FeatureKind::Chamfer{
          std::move(edges), distance,
          fk::ChamferOther::Distance{
              value_or_built(command, reopened, "Distance 2", starting(part, "Distance 2", SECOND_DISTANCE_MM))},
          flip};
      break;
    case 2: {
      // A reopened angle shown and left keeps its stored radians; a typed one is in degrees.
      const auto stored = reopened != nullptr ? built(reopened->kind, "Angle") : std::nullopt;
      double radians = CHAMFER_DEGREES * (std::numbers::pi / 180.0);
      if (changes(command, reopened, "Angle")) {
        // The dereference holds because changes answers true only for a typed value. Typing 30
        // gives 30 * pi / 180, about 0.524 radians.
        radians = *command.value("Angle") * (std::numbers::pi / 180.0);
      } else if (stored) {
        radians = *stored;
      }
      kind = fk::FeatureKind::Chamfer{std::move(edges), distance, fk::ChamferOther::Angle{radians}, flip};
      break;
    }
    default: kind = fk::FeatureKind::Blend{fk::BlendKind::Chamfer, std::move(edges), distance}; break;
  }
  auto made = made_of(command, part, std::move(kind));
  if (!made) return made;
  // Formulas typed here are bound after the commit; a changed value ends the old bindings.
  if (changes(command, reopened, "Distance") || changes(command, reopened, "Distance 2") ||
      changes(command, reopened, "Angle"))
    made->bindings.clear();
  return made;
}

Out outward_shell(const Command& command, const Part& part) {
  const fk::Feature* reopened = feature_of(part, command.editing);
  // A reopened outward shell left unpicked keeps its open faces: no form reads them back from it.
  const auto* stored = reopened != nullptr && !command.repicked ? reopened->kind.as<fk::FeatureKind::ShellMulti>()
                                                                 : nullptr;
  std::vector<fk::FaceRef> open;
  if (stored != nullptr) {
    open = stored->open;
  } else {
    auto form = command.form_in(part);
    if (!form) return Out(std::unexpect, std::move(form.error()));
    open = std::move(form->faces);
  }
  // The list of open faces is passed on without a check, even when empty; the thickness follows
  // the usual order of typed, stored, then starting value.
  const double thickness = value_or_built(command, reopened, "Thickness", starting(part, "Thickness", SHELL_MM));
  return made_of(command, part, fk::FeatureKind::ShellMulti{std::move(open), thickness, {}, true});
}

// Builds whatever the form can make itself. Holes need their own two paths because the form hands
// back only a kind for them, which made_of then turns into a feature with an id.
Out through_form(const Command& command, const Part& part) {
  auto form = command.form_in(part);
  if (!form) return Out(std::unexpect, std::move(form.error()));
  // The empty error is a placeholder: each branch below either assigns made or returns its own
  // error.
  Out made = Out(std::unexpect, std::string());
  if (form->kind != FormKind::Hole) {
    // With a position sketch the hole is built directly from the clicked positions, leaving the
    // part untouched. commit_hole does not come this way for such a hole: it applies the form to
    // the part instead.
    made = ombric_core::preview::feature(*form, part);
  } else if (form->position_sketch && form->plane) {
    auto kind = form->clicked_hole(ombric_core::form::row_positions(form->positions, form->row));
    if (!kind) return Out(std::unexpect, std::move(kind.error()));
    made = made_of(command, part, std::move(*kind));
  } else {
    auto kind = form->build(part);
    if (!kind) return Out(std::unexpect, std::move(kind.error()));
    made = made_of(command, part, std::move(kind->first));
  }
  if (!made) return made;
  if (command.title == "Extrude") command.start_at(made->kind, part);
  // The generated flag travels with the name, so a reopened feature keeps both together. A new one
  // is left nameless on purpose: commit fills an empty name with the one the add generates, and a
  // name left here would be kept in its place.
  if (const fk::Feature* reopened = feature_of(part, command.editing)) {
    made->name = reopened->name;
    made->name_generated = reopened->name_generated;
  } else {
    made->name.clear();
  }
  return made;
}

// The second direction of a grid: the target's axis, not made unit length; none for any other target.
std::optional<cadkernel::math::Vec3> second_direction(const Part& part, const std::optional<Item>& target) {
  // The result is used as it comes for the direction of the second run, and each refusal here ends
  // as the one sentence asking for a second direction.
  if (!target) return std::nullopt;
  if (const auto* axis = std::get_if<Item::Axis>(&target->value)) return axis->axis.unit();
  // A feature serves as a direction only through an axis in its result; the z of that axis frame
  // is the direction.
  if (const auto* feature = std::get_if<Item::Feature>(&target->value)) {
    const auto* result = reads::result_of(part, feature->id);
    if (result == nullptr || !result->axis) return std::nullopt;
    return result->axis->z;
  }
  const Pick* pick = reads::pick_in(*target);
  // A vertex is turned away before the axis is looked up, since a single point gives no direction.
  if (pick == nullptr || std::holds_alternative<Pick::Vertex>(pick->value)) return std::nullopt;
  const auto picked = ombric_core::form::PickedAxis::of(part, *pick);
  if (!picked) return std::nullopt;
  return picked->direction;
}

}  // namespace command_feature

// The first direction comes from an ordinary linear pattern built through the form; its seeds, run
// and skip list are copied into the grid, and the second run is worked out here from the target
// and the second count and spacing.
std::expected<ombric_part::feature::Feature, std::string> Command::grid_feature(
    const ombric_part::part::Part& part) const {
  using namespace command_feature;
  // The copy is cut down so that the form makes a plain linear pattern: no reopened feature to
  // read back and no choice but the linear one. Anything else chosen, such as separate bodies,
  // must be read from this command and not from the copy.
  Command one_way = *this;
  one_way.editing.reset();
  one_way.choices = {{"pattern", 0}};
  const auto linear_form = one_way.form_in(part);
  if (!linear_form) return Out(std::unexpect, linear_form.error());
  const auto built_kind = linear_form->build(part);
  if (!built_kind) return Out(std::unexpect, built_kind.error());
  const auto* pattern = built_kind->first.as<fk::FeatureKind::Pattern>();
  const auto* linear = pattern != nullptr ? std::get_if<fk::Pattern::Linear>(&pattern->pattern.kind) : nullptr;
  if (linear == nullptr) return Out(std::unexpect, std::string(NO_SECOND));
  const auto along = second_direction(part, target);
  if (!along) return Out(std::unexpect, std::string(NO_SECOND));
  const fk::Feature* reopened = feature_of(part, editing);
  const auto* grid = reopened != nullptr ? reopened->kind.as<fk::FeatureKind::GridPattern>() : nullptr;
  // The count stays a double until the check below, so that a NaN or a negative entry is refused
  // before the cast to an unsigned integer. A typed 1 is refused, and with nothing typed or stored
  // it is 3.
  double count = GRID_COUNT;
  if (const auto typed = value("Count 2")) {
    count = *typed;
  } else if (grid != nullptr) {
    count = static_cast<double>(grid->second.count);
  }
  // Not at least 2, a value that is no number included.
  if (!(count >= 2.0)) return Out(std::unexpect, std::string(FEW_COPIES));
  double spacing = 0.0;
  // The order is typed, stored in the reopened grid, fitted to the seeds along this direction, and
  // last the fixed starting length. A stored spacing comes before the fitted one so that reopening
  // a grid does not move its copies.
  if (const auto typed = value("Spacing 2")) {
    spacing = *typed;
  } else if (grid != nullptr) {
    spacing = grid->second.spacing;
  } else if (const auto fitted = part.pattern_spacing(pattern->seeds, *along)) {
    spacing = *fitted;
  } else {
    spacing = ombric_core::sketch_mode::starting_length_in(part.state.meta.units, GRID_SPACING_MM);
  }
  // A count past every integer saturates; the pattern's own check refuses it.
  fk::FeatureKind::GridPattern kind{pattern->seeds,
                                    fk::PatternRun{linear->direction, linear->spacing, linear->count},
                                    fk::PatternRun{*along, spacing, base::saturating_cast<std::uint64_t>(count)},
                                    pattern->skip};
  // This uses the command's own editing id again, which the copy had dropped, so a reopened grid
  // is replaced and not added a second time.
  auto made = plane_of(editing, part, std::move(kind), NO_SECOND);
  if (made) made->separate_bodies = choice("separate") == 1;
  return made;
}

std::expected<ombric_part::feature::Feature, std::string> Command::feature(const ombric_part::part::Part& part) const {
  using namespace command_feature;
  // The order of the tests matters: a maker answers alone, then a schema form, and neither reaches
  // the hollow check or with_picks further down.
  if (maker) return maker->feature(part);
  // 1. A schema-driven command: its form's feature.
  if (form) {
    auto made_form = form_in(part);
    if (!made_form) return Out(std::unexpect, std::move(made_form.error()));
    auto made = ombric_core::preview::feature(*made_form, part);
    if (made && !made_form->editing) made->name.clear();
    return made;
  }
  // 2.
  if (hollow_already(*this, part)) return Out(std::unexpect, std::string(HOLLOW));
  // 3-5.
  Out made = Out(std::unexpect, std::string());
  // A target takes precedence over the filled alternative, so a plane with a target is angled even
  // when its slots would also fit one of the other variants.
  if (title == "Plane" && target) {
    made = angled_plane(part);
  } else if (title == "Plane" && fill.alternative >= 1 && fill.alternative <= 3) {
    // Alternatives 1, 2 and 3 are the square, mid and three-point planes; any other number falls
    // through to the form at the end.
    made = fill.alternative == 1 ? square_plane(part) : fill.alternative == 2 ? mid_plane(part) : three_point_plane(part);
  } else if (title == "Shell" && on("Outward")) {
    made = outward_shell(*this, part);
  } else if (title == "Chamfer") {
    made = chamfer(*this, part);
  } else if (title == "Pattern" && choice("pattern") == 2) {
    made = grid_feature(part);
  } else {
    made = through_form(*this, part);
  }
  if (!made) return made;
  // Every kind built in the chain above passes through here. The name made_of may have given a new
  // feature is then cleared, because commit asks the part for a name only when it finds none.
  fk::Feature finished = with_picks(std::move(*made), part);
  if (!editing) finished.name.clear();
  return finished;
}

// Only a Pattern has a box here; a GridPattern gives none. None also comes back when no seed adds
// anything, which callers must tell apart from a real box.
std::optional<cadkernel::math::BBox> seeds_box(const ombric_part::part::Part& part,
                                               const ombric_part::feature::FeatureKind& kind) {
  namespace fk = ombric_part::feature;
  const auto* pattern = kind.as<fk::FeatureKind::Pattern>();
  if (pattern == nullptr) return std::nullopt;
  std::optional<cadkernel::math::BBox> box;
  const auto add = [&box](const cadkernel::math::BBox& more) {
    if (!box) box = cadkernel::math::BBox::empty();
    box->grow(more);
  };
  for (const std::uint64_t seed : pattern->seeds) {
    const fk::Feature* feature = reads::feature_of(part, seed);
    if (feature != nullptr) {
      const auto centres = part.hole_centres(feature->kind);
      // A seed with hole centres counts as bare points, not as the body it is cut from. Centres at
      // x = 0 and x = 10 give a box 10 wide, with the hole diameters left out.
      if (centres && !centres->empty()) {
        for (const auto& centre : *centres) add(cadkernel::math::BBox{centre, centre});
        continue;
      }
    }
    // Any other seed is measured by all the bodies in its result, each box being the union of its
    // face boxes. A seed without a result or bodies is skipped and the rest still count.
    const auto* result = reads::result_of(part, seed);
    if (result == nullptr || !result->bodies) continue;
    for (const auto& body : *result->bodies) {
      cadkernel::math::BBox around = cadkernel::math::BBox::empty();
      for (std::size_t f = 0; f < body.faces.size(); ++f) around.grow(cadkernel::topo::facepoly::face_bbox(body, f));
      add(around);
    }
  }
  return box;
}

}  // namespace tarnel_fe::engine::command
