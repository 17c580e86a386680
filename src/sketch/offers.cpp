// Fix offers: the solver's ways out of a sketch that does not solve, worded; the open sketch's offers kept
// per design generation and sketch; applying one to the open sketch or to a finished sketch of the design.
#include "tarnel_fe/sketch/offers.hpp"

#include <cmath>
#include <utility>

#include "ombric_core/sketch_mode.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/finish.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/io.hpp"
#include "tarnel_fe/sketch/readings.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::sketch {

namespace {

using ombric_sketch::model::Constraint;
using ombric_sketch::model::Sketch;
namespace fk = ombric_part::feature;

// Converts radians to degrees (180 divided by pi): an angle of 0.5236 rad comes out as about 30.
constexpr double kOfferDegrees = 57.29577951308232;
constexpr std::string_view kOfferDot = " \u00b7 ";

// The stored sketch of a sketch feature of the part; null for any other feature or id.
const Sketch* stored_sketch(const ombric_part::part::Part& part, std::uint64_t feature) {
  const auto at = part.state.find(feature);
  if (!at) return nullptr;
  const auto* kind = part.state.features[*at].kind.as<fk::FeatureKind::Sketch>();
  return kind == nullptr || !kind->sketch ? nullptr : kind->sketch.get();
}

}  // namespace

// An id the sketch does not know gives an empty string. A dimension with a value is worded as its
// quantity, a space and its reading; everything else, including a dimension without a value, falls
// through to the constraint's name.
std::string fix_words(const Sketch& sketch, std::uint64_t id) {
  const Constraint* c = sketch.constraints.get(id);
  if (c == nullptr) return {};
  if (c->is_dimension()) {
    if (const auto value = c->value()) {
      std::string out(ombric_core::sketch_mode::quantity(sketch, *c));
      out += ' ';
      // Angle values are held in radians and can be negative. The sign is dropped for the label,
      // so -1.5708 reads as 90 degrees.
      if (c->as<Constraint::Angle>() != nullptr) return out + reading("\u00b0", std::fabs(*value) * kOfferDegrees);
      if (c->as<Constraint::Radius>() != nullptr) out += "R";
      if (c->as<Constraint::Diameter>() != nullptr) out += "\u2300";
      return out + reading("mm", *value);
    }
  }
  return std::string(sketch.constraint_name(*c));
}

// Builds one label per suggestion, removals first and then the dimensions made driven, joined by
// the dot. The ids are worded against the sketch passed in, so it must be the sketch that still
// holds those constraints.
std::vector<FixOffer> fixes_of(const Sketch& sketch) {
  std::vector<FixOffer> out;
  for (auto& fix : sketch.fix_suggestions(FIX_COUNT, FIX_ITERATIONS, FIX_TOLERANCE)) {
    if (out.size() == FIX_COUNT) break;
    std::string label;
    const auto part = [&](std::string words) {
      if (!label.empty()) label += kOfferDot;
      label += words;
    };
    for (const std::uint64_t id : fix.remove) part("Remove " + fix_words(sketch, id));
    for (const std::uint64_t id : fix.make_driven) part("Make " + fix_words(sketch, id) + " driven");
    std::optional<std::string> moves;
    // Reads just the first entry of `moved`, and this must come before `fix` is moved into the
    // offer below. A zero distance leaves the text unset.
    if (!fix.moved.empty() && fix.moved.front().second > 0.0) moves = "moves " + reading("mm", fix.moved.front().second);
    out.push_back(FixOffer{.label = std::move(label), .fix = std::move(fix), .moves_text = std::move(moves)});
  }
  return out;
}

// The outcome of each call is dropped, so an id that cannot be removed or made driven does not
// stop the rest of the fix.
void apply_fix(Sketch& sketch, const ombric_sketch::fix::Fix& fix) {
  for (const std::uint64_t id : fix.remove) static_cast<void>(sketch.remove_constraint(id));
  for (const std::uint64_t id : fix.make_driven) static_cast<void>(sketch.set_driven(id, true));
}

std::vector<FixOffer> open_fixes(const state::AppState& app) {
  // 1.
  const auto* open = session(app);
  const auto* design = state::design::design(app);
  if (open == nullptr || design == nullptr) return {};
  const DocId doc = app.front_doc()->id;
  const std::uint64_t generation = design->doc.generation;
  // 2.
  auto& cell = app.sketches.memo.fixes;
  // The sketch itself is part of the key, so an edit to the open sketch misses the memo even while
  // the design's generation stays the same.
  if (cell && cell->doc == doc && cell->generation == generation && cell->sketch == open->editor.sketch) {
    return cell->offers;
  }
  // 3.
  auto offers = fixes_of(ombric_core::sketch_mode::as_rebuilt(design->part(), open->editor.sketch));
  // Replaces the single remembered entry; the memo keeps its own copy of the offers and the caller
  // gets another.
  cell = FixCache{.doc = doc, .generation = generation, .sketch = open->editor.sketch, .offers = offers};
  return offers;
}

void fix_open(state::AppState& app, std::size_t index) {
  // 1.
  const auto offers = open_fixes(app);
  // The index refers to the list as it stands now. If the offers have shrunk since it was chosen,
  // nothing happens.
  if (index >= offers.size()) return;
  const FixOffer& offer = offers[index];
  // 2.
  std::optional<ombric_part::part::Part> design;
  // Takes a copy of the part, which is needed again after the edit, when `follow_params` runs on
  // the changed session.
  if (const auto* engine = state::design::design(app)) design = engine->part();
  auto* open = session_mut(app);
  if (open == nullptr) return;
  // 3-8. The checked edit refuses with the guard's sentence or the solver's message and changes nothing.
  auto done = io::transact(
      open->editor,
      [&](Sketch& after) -> std::expected<void, std::string> {
        apply_fix(after, offer.fix);
        return {};
      },
      false);
  if (!done) {
    app.refuse(std::move(done.error()));
    return;
  }
  // Reached just after an accepted edit; a refused one has already returned with its message.
  if (design) static_cast<void>(open->follow_params(*design));
  note(app, "Fix: " + offer.label);
}

// Works on the stored sketch of a finished feature without opening it. A missing design, a feature
// that is no sketch and an index past the offers each end it silently.
void fix_finished(state::AppState& app, std::uint64_t feature, std::size_t index) {
  // 1.
  const auto* engine = state::design::design(app);
  if (engine == nullptr) return;
  const auto& part = engine->part();
  const Sketch* stored = stored_sketch(part, feature);
  // 2.
  if (stored == nullptr) return;
  const std::string name = state::design::display_name(part, feature);
  auto offers = fixes_of(ombric_core::sketch_mode::as_rebuilt(part, *stored));
  if (index >= offers.size()) return;
  const FixOffer offer = std::move(offers[index]);
  // 3.
  const std::string label = "Fix " + name + ": " + offer.label;
  // 4-6. The fixed sketch is written back as a finish writes an edited sketch: links kept consistent,
  // checked against the linked geometry, solved, its regions refreshed, one commit.
  Sketch fixed = *stored;
  // `fixed` is a copy, so the part's own sketch is untouched until the joined result is committed
  // through the edit step.
  apply_fix(fixed, offer.fix);
  const auto at = part.state.find(feature);
  // Neither lookup is tested here, because `stored_sketch` has already found a sketch under the
  // same id in the same part.
  const auto* kind = part.state.features[*at].kind.as<fk::FeatureKind::Sketch>();
  Joined joined{.edited = feature, .name = name, .sketch = std::move(fixed), .placement = kind->placement,
                .links = {}, .params = {}};
  // 7-8.
  const state::design::EditStep step{.label = label, .notice = state::design::news(label)};
  // `joined` is handed on as an rvalue, so the callback has it to give for one call.
  auto done = state::design::edit_part_with<std::uint64_t>(
      app, step, [&](ombric_part::part::Part& p) { return join(p, std::move(joined)); });
  // 10.
  if (!done) {
    app.toast(std::move(done.error()));
    return;
  }
  // 9.
  app.flash(name + std::string(kOfferDot) + offer.label + std::string(kOfferDot) + "\u2318Z undoes");
}

}  // namespace tarnel_fe::sketch
