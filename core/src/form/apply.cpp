// Applying a form to the part: the feature added or put in place of the edited one, its axis source and
// direction links, and for holes the positions, threads and teardrops, all inside one part transaction.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_core/hole.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"

namespace ombric_core::form {
namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
using FK = fk::FeatureKind;
using Applied = std::expected<std::uint64_t, std::string>;

// Matched against FeatureKind::key() as whole strings, so each entry must be spelled exactly as
// the key is: the last three carry a "pattern." prefix and the others do not. A pattern kind whose
// key is absent here has separate_bodies written as false by built_feature, even with the form's
// flag set.
constexpr std::array<std::string_view, 9> PATTERN_KEYS{"point_pattern", "table_pattern", "curve_pattern",
                                                       "grid_pattern",  "fill_pattern",  "variable_pattern",
                                                       "pattern.mirror", "pattern.linear", "pattern.circular"};
// Bound names a replacement clears before it stores the new bindings, beside the form's own numbers.
constexpr std::array<std::string_view, 9> RESET_NAMES{"distance", "distance2", "offset", "angle", "angle2",
                                                      "thickness", "pitch", "length", "twist"};

bool is_pattern(const FK& kind) { return std::ranges::find(PATTERN_KEYS, kind.key()) != PATTERN_KEYS.end(); }

// The pick slot a form kind's axis source is recorded under; none for other kinds.
std::optional<std::string_view> axis_slot(FormKind::Value kind) {
  // The returned name is the key used in the feature's directions map, so a revolve and a circular
  // pattern share "axis" while a linear pattern uses "direction".
  if (kind == FormKind::Revolve || kind == FormKind::CircularPattern) return "axis";
  if (kind == FormKind::LinearPattern) return "direction";
  return std::nullopt;
}

// Three sources decide it: the fixed names, the numbers of the schema if there is one, and the
// form's own numbers. A binding under any other name survives an edit.
bool is_reset(const Form& form, const std::string& name) {
  if (std::ranges::find(RESET_NAMES, name) != RESET_NAMES.end()) return true;
  if (form.schema && std::ranges::find(form.schema->numbers, name, &Number::name) != form.schema->numbers.end())
    return true;
  return std::ranges::find(form.numbers, name, &Number::name) != form.numbers.end();
}

// Threads and teardrops as the hole settings say, both run whatever the flags.
std::expected<void, std::string> hole_extras(const Form& form, pp::Part& part, std::uint64_t id) {
  // A false flag is passed on rather than skipping the call, so switching an option off on an
  // edited hole reaches the part too. A failure in the threads returns before the teardrops are
  // attempted.
  if (auto threads = hole::set_threads(part, id, form.hole.modelled); !threads) return threads;
  return hole::set_teardrop_for(part, id, form.hole.teardrop, form.teardrop_angle);
}

// Handles a hole with neither schema nor position sketch. An edit that leaves the centres alone
// keeps the stored FK::Hole and only refreshes its settings. Otherwise a new hole is made from the
// clicked positions and, when a to_sketch callback is given, handed to it for conversion.
Applied plain_hole(const Form& form, pp::Part& part, const HoleSketches& holes) {
  // This path does not go through Form::build, so it has to make the same prompt check itself
  // before touching the part.
  if (const auto asking = form.prompt()) return std::unexpected(std::string(*asking));
  std::optional<FK> kind;
  // Stays false only when the stored hole is reused; a hole made from the clicked positions sets
  // it.
  bool convert = false;
  if (form.editing) {
    if (const auto at = part.state.find(*form.editing)) {
      const auto* stored = part.state.features[*at].kind.as<FK::Hole>();
      // Count, order and coordinates must all agree, with no tolerance. Stored centres (0, 0), (5,
      // 0) against positions (5, 0), (0, 0) count as changed.
      const auto same_centres = [&form](const std::vector<fk::Vec2>& centres) {
        return std::ranges::equal(centres, form.positions, [](const fk::Vec2& c, const std::pair<double, double>& p) {
          return c.x == p.first && c.y == p.second;
        });
      };
      if (stored != nullptr && same_centres(stored->centers)) {
        auto placement = form.asked(form.plane);
        if (!placement) return std::unexpected(std::move(placement.error()));
        // Starting from a copy keeps the centres and whatever else the stored hole holds; just the
        // five members assigned below come from the form.
        FK::Hole kept = *stored;
        kept.placement = std::move(*placement);
        kept.spec = form.hole.spec();
        kept.up_to = form.face;
        kept.reverse = form.flip;
        kind = FK(std::move(kept));
      }
    }
  }
  if (!kind) {
    auto clicked = form.clicked_hole(form.positions);
    if (!clicked) return std::unexpected(std::move(clicked.error()));
    kind = std::move(*clicked);
    convert = true;
  }

  std::uint64_t id = 0;
  if (form.editing) {
    id = *form.editing;
    // Only the kind is replaced here, so the feature's name and bindings stay as they were.
    if (auto stored = part.modify(id, [&kind](fk::Feature& feature) { feature.kind = std::move(*kind); }); !stored)
      return std::unexpected(std::move(stored.error()));
  } else {
    auto added = part.add_bound(form.applied_name(), std::move(*kind), {});
    if (!added) return std::unexpected(std::move(added.error()));
    id = *added;
  }

  if (convert && holes.to_sketch) {
    if (auto sketch = holes.to_sketch(part, id); !sketch) return std::unexpected(std::move(sketch.error()));
    // The index is looked up after the callback has run, because the callback receives the part
    // and may have changed its feature list.
    auto at = part.index(id);
    if (!at) return std::unexpected(std::move(at.error()));
    // The lambda below dereferences the SketchHole pointer without a test, so this check must come
    // first. If the callback left another kind in place, the row is not written.
    if (part.state.features[*at].kind.as<FK::SketchHole>() != nullptr) {
      auto rowed = part.modify(id, [&form](fk::Feature& feature) { feature.kind.as<FK::SketchHole>()->row = form.row; });
      if (!rowed) return std::unexpected(std::move(rowed.error()));
    }
  }
  if (auto extras = hole_extras(form, part, id); !extras) return std::unexpected(std::move(extras.error()));
  return id;
}

// Builds first, then writes: Form::build refuses bad or missing input before the feature is added
// or replaced. The axis source, schema links and hole extras follow because each needs the
// feature's id.
Applied built_feature(const Form& form, pp::Part& part, const HoleSketches& holes) {
  auto built = form.build(part);
  if (!built) return std::unexpected(std::move(built.error()));
  auto& [kind, bound] = *built;

  std::uint64_t id = 0;
  if (form.editing) {
    id = *form.editing;
    // Worked out before the modify call, since the lambda moves the kind away.
    const bool pattern = form.pattern_flag && is_pattern(kind);
    auto replaced = part.modify(id, [&](fk::Feature& feature) {
      feature.name = form.applied_name();
      feature.kind = std::move(kind);
      feature.separate_bodies = pattern;
      // Old bindings have to go before the new ones are stored. If "distance" was bound to an
      // expression and the user now types 12, nothing new is bound under that name, and without
      // this erase the old expression would remain.
      std::erase_if(feature.bindings, [&form](const auto& entry) { return is_reset(form, entry.first); });
      for (auto& [name, text] : bound) feature.bindings.insert_or_assign(name, std::move(text));
    });
    if (!replaced) return std::unexpected(std::move(replaced.error()));
  } else {
    // Read before add_bound takes the kind by move.
    const bool pattern = is_pattern(kind);
    std::vector<std::pair<std::string, std::string>> bindings(bound.begin(), bound.end());
    auto added = part.add_bound(form.applied_name(), std::move(kind), bindings);
    if (!added) return std::unexpected(std::move(added.error()));
    id = *added;
    if (form.pattern_flag) {
      // add_bound is given only the name, kind and bindings, so the flag needs a second step. A
      // kind that is not a pattern gets false.
      auto flagged = part.modify(id, [pattern](fk::Feature& feature) { feature.separate_bodies = pattern; });
      if (!flagged) return std::unexpected(std::move(flagged.error()));
    }
  }

  if (const auto slot = axis_slot(form.kind.value)) {
    auto sourced = part.modify(id, [&form, slot](fk::Feature& feature) {
      const std::string name(*slot);
      // A chosen axis feature replaces whatever is in the slot. Without one, only a Datum entry is
      // removed, so a direction linked in another way stays.
      if (form.axis_feature) {
        feature.directions.insert_or_assign(name, fk::AxisRef::Datum{*form.axis_feature});
      } else if (const auto entry = feature.directions.find(name);
                 entry != feature.directions.end() && std::holds_alternative<fk::AxisRef::Datum>(entry->second.kind)) {
        feature.directions.erase(entry);
      }
    });
    if (!sourced) return std::unexpected(std::move(sourced.error()));
  }

  if (form.schema) {
    // Every slot the schema lists is brought into line with the form: one with a connector is
    // linked, and one without has its entry erased, so clearing a pick in an edit also clears the
    // stored link.
    for (const auto& [slot, connector] : form.schema->links()) {
      if (connector) {
        if (auto linked = part.link_direction(id, slot, fk::AxisRef::Along{*connector}); !linked)
          return std::unexpected(std::move(linked.error()));
        continue;
      }
      auto unlinked = part.modify(id, [slot](fk::Feature& feature) {
        if (const auto entry = feature.directions.find(std::string(slot)); entry != feature.directions.end())
          feature.directions.erase(entry);
      });
      if (!unlinked) return std::unexpected(std::move(unlinked.error()));
    }
  }

  if (form.kind.value == FormKind::Hole && !form.schema) {
    // Positions are written before the threads and teardrops. The callback is optional; without it
    // the position sketch is left as it is.
    if (form.position_sketch && holes.write_positions) {
      if (auto written = holes.write_positions(form, part, *form.position_sketch); !written)
        return std::unexpected(std::move(written.error()));
    }
    if (auto extras = hole_extras(form, part, id); !extras) return std::unexpected(std::move(extras.error()));
  }
  return id;
}

}  // namespace

std::expected<std::uint64_t, std::string> Form::apply(pp::Part& part, const HoleSketches& holes) const {
  return part.transaction([this, &holes](pp::Part& edited) -> Applied {
    // A schema or a position sketch sends even a hole through built_feature. The callbacks are
    // captured by reference, which relies on the transaction running the lambda before apply
    // returns.
    if (kind.value == FormKind::Hole && !schema && !position_sketch) return plain_hole(*this, edited, holes);
    return built_feature(*this, edited, holes);
  });
}

}  // namespace ombric_core::form
