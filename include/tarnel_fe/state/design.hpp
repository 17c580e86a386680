// The front end's door to its part-design engines: finding a tab's engine, the per-tab view services built
// on it, and the design edit step by which every edit of a part from the interface becomes one labelled
// undo step with a notice, a record of what it broke and a rebuild. The per-frame intake of what the
// workers finished (`poll_designs`) lives here too. GUI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_part/feature/kind.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/state/design/records.hpp"

namespace tarnel_fe::state::design {

using engine::design::DesignDoc;
using document::DocId;

// One verb of a step label: imperative, past and progressive forms, each ending in a blank.
struct Verb {
  std::string_view imperative;
  std::string_view past;
  std::string_view progressive;
};
using Verbs = std::span<const Verb>;

// The verbs of design edits, and of assembly edits, in the order they are tried.
Verbs design_verbs();
Verbs assembly_verbs();
// The lists of verb lists: the design verbs alone; the assembly verbs, then the design verbs.
std::span<const Verbs> design_list();
std::span<const Verbs> mixed_list();

// The text without its quote marks: an apostrophe that opens the text or stands at either end of a word.
std::string unquoted(std::string_view text);
// The notice of a finished design edit: "Suppress 'A'" gives "Suppressed A"; a label of no known verb as is.
std::string news(std::string_view label);
// The undo-history text of a step: "Undid renaming A" from "Rename 'A'" with the lead "Undid".
std::string said_with(std::span<const Verbs> lists, std::string_view lead, std::string_view label);

// No rebuild or refine under way and nothing held back.
bool settled(const DesignDoc& engine);
// The engine still works, its preview included.
bool working(const DesignDoc& engine);
// Built up to the part's active end.
bool fully_built(const DesignDoc& engine);

// Feature ids, in row order, of the rows that failed or built with messages.
std::vector<std::uint64_t> hurt(const DesignDoc& engine);
// Feature ids, in row order, with a broken reference the user has not repaired.
std::vector<std::uint64_t> waiting(const DesignDoc& engine);

// The engines of the front tab and of a given tab; null without an entry or for an entry without one.
const DesignDoc* design(const AppState& state);
DesignDoc* design_mut(AppState& state);
DesignDoc* design_of(AppState& state, DocId id);
const DesignDoc* design_of(const AppState& state, DocId id);
// Some engine still works.
bool busy(const AppState& state);

// A new tab in front holding the engine, with the starting camera and automatic origin planes; its id.
DocId open_design(AppState& state, std::string title, std::shared_ptr<DesignDoc> engine);
// Whether the line is among the wires the 3D view shows of the sketch: what a reopened revolve takes as its axis.
bool offers_wire(const ombric_part::part::Part& part, std::uint64_t sketch, std::uint64_t line);
// Features of the design reopen in the verb commands that made them; an engine opened without a reopening
// of its own gets this one.
void reopen_in_commands(DesignDoc& engine);
// The same for a part, whose engine is made with its first rebuild submitted.
DocId open_part(AppState& state, std::string title, ombric_part::part::Part part);

// Engines for the tabs that have no entry yet: a starter design's, with its first rebuild submitted, else an
// entry without an engine ("Motor mount drawing" is also marked as a demo).
void open_designs(AppState& state);

// The display unit the formatters read, kept per thread.
ombric_part::feature::LengthUnit display_unit();
void set_display_unit(ombric_part::feature::LengthUnit unit);
// Millimetres per unit; 1 for a byte past the four units.
double unit_factor(ombric_part::feature::LengthUnit unit);
// The display unit follows the front design; the front tab's view is rescaled when its unit changed.
void follow_units(AppState& state);

// Whether origin plane 0, 1 or 2 is drawn in the front tab; showing or hiding one.
bool plane_on(const AppState& state, std::size_t plane);
void show_plane(AppState& state, std::size_t plane, bool on);

// The box of what the front tab shows: its scene's box, else before the first scene the outlines of the
// sketches on show; none when nothing is shown.
std::optional<model::Box> shown_bounds(const AppState& state);
// The shown box, else the box of the front tab's design record.
model::Box bounds(const AppState& state);
// The front design's finer mesh for a view of that many points: the model units one point covers at the
// camera's target, as a part of the shown box's diagonal, is the size the design refines towards.
void refine_view(AppState& state, std::array<float, 2> size);

// The readable label of an item selected in the front tab; none without the engine or the entry it needs.
std::optional<std::string> pick_label(const AppState& state, const ombric_core::selection::item::Item& item);

// Drops Feature, Sketch, Region and SketchEntity items of the front tab whose feature is gone.
void prune_selection(AppState& state);

// A design edit: changes the part and answers nothing or the refusal.
using Edit = std::function<std::expected<void, std::string>(ombric_part::part::Part&)>;

struct EditStep {
  // The tab; the front tab when none.
  std::optional<DocId> doc{};
  // The part step's label and author, and the application step's label (the part step's when none).
  std::string label{};
  std::string author = "you";
  std::optional<std::string> history_label{};
  // The notice when a step was made: `news(label)` when none; `quiet` shows nothing.
  std::optional<std::string> notice{};
  bool quiet = false;
  // The health record taken before the edit: the application step carries it (so that undo puts the
  // repaired marks back with the part) and no baseline of what was hurt is stored.
  std::shared_ptr<const engine::design::Health> health{};
};

// The refusal of an edit on a tab without an engine.
inline constexpr std::string_view NOT_ON_KERNEL = "This document isn't on the kernel yet";

// The design edit step: one part step, one application undo step and a notice when the model changed; a
// refused edit leaves the part as it was. Every step-making edit leaves the baseline of what was hurt.
std::expected<void, std::string> edit_part(AppState& state, const EditStep& step, const Edit& edit);

// The same, answering the edit's value.
template <class T, class F>
std::expected<T, std::string> edit_part_with(AppState& state, const EditStep& step, F&& edit) {
  std::optional<T> value;
  auto done = edit_part(state, step, [&](ombric_part::part::Part& part) -> std::expected<void, std::string> {
    auto out = edit(part);
    if (!out) return std::unexpected(std::move(out.error()));
    value = std::move(*out);
    return {};
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return std::move(*value);
}

// A feature brought in from a file, with its bound expressions and the names the file gives the bodies it
// makes, in body order (none keeps a body's own name).
struct Imported {
  std::string name;
  ombric_part::feature::FeatureKind kind;
  std::vector<std::pair<std::string, std::string>> bindings{};
  std::vector<std::optional<std::string>> part_names{};
};

// The design edit step on the tab adding the imported feature at the rollback position: each new body takes
// its name from the file unless a part already bears it, and the author is recorded as the feature's maker.
// The part step carries `label`, the application step `history`; a notice shows only when one is given.
std::expected<std::uint64_t, std::string> edit_part_in(AppState& state, DocId doc, std::string label,
                                                       std::string author, std::string history,
                                                       std::optional<std::string> notice, Imported feature);
// The design edit step on the front tab by "you" adding a finished 3D sketch, with no notice on success; a
// refusal is shown as a plain notice and answered.
std::expected<std::uint64_t, std::string> edit_part_quietly(AppState& state, std::string label,
                                                            ombric_sketch::sketch3d::model::Sketch3 sketch);

// Shows one body of the front design and hides every other body of its last build, as one design edit
// step ("Show only 'Lid'"); refused when the body is not among them.
std::expected<void, std::string> show_only_body(AppState& state, ombric_part::feature::BodyKey key);

// The immediate repairs, outside an open Repair: the likeliest candidates for every broken reference of one
// feature, or one candidate for one reference; each one undo step with a note of what it fixed.
void repair_all(AppState& state, std::uint64_t feature);
void repair_use(AppState& state, std::uint64_t feature, const repair::Key& key, std::size_t candidate);

// The display name of a feature of the part.
std::string display_name(const ombric_part::part::Part& part, std::uint64_t id);
// The notice of what an edit broke, from the rows new since the baseline; empty when nothing broke.
std::string health_news(const ombric_part::part::Part& part, const std::vector<engine::facts::FeatureRow>& rows,
                        std::span<const std::uint64_t> before);
// The notice offering Repair for features that newly wait for it.
std::string waiting_news(const ombric_part::part::Part& part, std::span<const std::uint64_t> ids);

// The commit record of Done: landed or dropped first when one is already waiting.
void store_committing(AppState& state, Committing record);
// Takes a waiting commit back when its feature cannot be made and the user has not moved on.
void land_commit(AppState& state);

// The front tab's view request, once its design is settled and fully built: fit everything, or fly to the
// part a feature made from a direction that sees it and say where it came in.
void serve_frame_request(AppState& state);
// The per-frame intake of every engine's results; true while some engine still works.
bool poll_designs(AppState& state);

// Hands the shell this module's display unit, intake, selection pruning, pick labels and history words.
void install(Seams& seams);

}  // namespace tarnel_fe::state::design

namespace tarnel_fe::state::design::framing {

// An axis-aligned box in millimetres.
struct Box {
  std::array<double, 3> min{};
  std::array<double, 3> max{};
};

// Whether a direction (azimuth, elevation in degrees) sees a point of the imported part.
using Sees = std::function<bool(const std::array<double, 3>& point, float azimuth, float elevation)>;

// The box centre and the eight points a quarter of the way from each corner to it.
std::array<std::array<double, 3>, 9> samples(const Box& box);
// The direction to frame the box from: the current one when it sees the centre, else the first listed
// one seeing the centre and at least 5 of the 9 points, else the best tested.
std::pair<float, float> direction(const Box& box, float azimuth, float elevation, const Sees& sees);
// The other part's box overlaps on all three axes strictly: 0 no, 1 partly inside, 2 inside.
int overlap(const Box& imported, const Box& other);
// The ray along the view direction of those angles, from the point moved back by four scene radii, first
// hits a face of a body the feature made; `keys` are the last build's body keys, in body order.
bool sees_feature(const ombric_core::scene::Scene& scene, std::span<const ombric_part::feature::BodyKey> keys,
                  std::uint64_t feature, const std::array<double, 3>& point, float azimuth, float elevation);
// The box centre as lengths in the design's unit, " · " between, a blank and the shown unit's word.
std::string centre_text(const Box& box, ombric_part::feature::LengthUnit design_unit,
                        ombric_part::feature::LengthUnit shown_unit);

}  // namespace tarnel_fe::state::design::framing
