// The open sketch's inspector content: chip, hint, moves, dimensions, relations and the armed tool.
#include "tarnel_fe/sketch/subject.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/view.hpp"
#include "ombric_sketch/relation.hpp"
#include "ombric_sketch/solver.hpp"
#include "tarnel_fe/sketch/keys.hpp"
#include "tarnel_fe/sketch/names.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"

namespace tarnel_fe::sketch::props {

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Tool;
using ombric_sketch::solver::Definition;
namespace freedom = ombric_sketch::freedom;

Definition definition_of(const Editor& editor) {
  // A sketch with no points and no entities counts as empty whatever the solver's report says.
  if (editor.sketch.points.empty() && editor.sketch.entities.empty()) return Definition::Empty{};
  return editor.report.definition();
}

}  // namespace

// Words the click that follows the points already placed. It tells one placed point from any other
// count, so it is meant for a gesture under way; hint_of uses the command's own prompt while
// nothing is placed.
std::string_view tool_step(Tool tool, std::size_t placed) {
  const bool one = placed == 1;
  switch (tool) {
    case Tool::CenterpointArc:
      return one ? "click where the arc starts" : "click where the arc ends";
    case Tool::ThreePointArc:
      return one ? "click the arc's other end" : "click a point the arc passes through";
    case Tool::StraightSlot:
    case Tool::CenterSlot:
      return one ? "click the other end's centre" : "click to set the width";
    case Tool::ArcSlot:
      return "click to set the width";
    default:
      return "click the next point";
  }
}

namespace {

// Changes only a plain a to z at the front. Other first characters, and an empty word, come back
// as they are.
std::string upper_first(std::string_view word) {
  std::string out(word);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// The first matching state wins: an open dimension entry, then no armed tool, then a hint from the
// registered sources, then typed input or a chain, and last the tool's next click. Moving a branch
// changes which hint hides the others.
std::string hint_of(const state::AppState& app, const state::document::Document& doc, const Editor& editor,
                    const Definition& definition) {
  using ombric_sketch::editor::host::DimensionFailure;
  if (const auto entry = editor.dimension_entry()) {
    // A rejected value is left out here, so the user is told to type a value again instead of
    // being sent to the card.
    if (entry->failure && !std::holds_alternative<DimensionFailure::Rejected>(entry->failure->kind))
      return "Would over-define \u00b7 choose on the card";
    if (!entry->existing)
      if (const auto words = axes(editor, *entry))
        return upper_first(words->first) + " \u00b7 **Tab** " + std::string(words->second) + " \u00b7 **\u23ce** sets it";
    return "Type a value \u00b7 **\u23ce** sets it \u00b7 **esc** cancels";
  }
  if (!doc.armed) {
    if (std::holds_alternative<Definition::FullyDefined>(definition.kind))
      return "Fully defined \u00b7 **\u23ce** finishes " + doc.sketch_name();
    if (!std::holds_alternative<Definition::Empty>(definition.kind))
      return "Select lines to constrain, or **D** to dimension";
    return "Draw a profile \u00b7 **L R C**";
  }
  const HintSources& sources = hint_sources();
  // Calibration asks its own source and never tool_how. If the source is unset or has nothing to
  // say, the general hints below apply.
  if (editor.tool == Tool::CalibratePicture) {
    if (sources.calibrate_prompt)
      if (auto prompt = sources.calibrate_prompt(editor)) return std::move(*prompt);
  } else if (sources.tool_how) {
    if (auto how = sources.tool_how(app)) return std::move(*how);
  }
  if (editor.draw_input() || editor.chain) return "Click the next point, or type a value";
  const auto gesture = editor.gesture();
  const std::size_t placed = gesture ? gesture->points.size() : 0;
  const std::string_view step =
      placed > 0 ? tool_step(editor.tool, placed) : state::command::sketch_tool_prompt(doc.armed->command);
  return doc.armed->command + " \u00b7 " + std::string(step);
}

// Makes one row for each entity the view lists as still free, keeping the view's order.
std::vector<Move> moves_of(const Editor& editor, const ombric_sketch::editor::view::SketchView& view) {
  const auto labels = ordinals(editor);
  std::vector<Move> out;
  out.reserve(view.freedom.size());
  for (const auto& row : view.freedom) {
    const std::string* ordinal = labels.get(row.entity);
    std::string label = ordinal != nullptr ? *ordinal : row.label;
    const auto motions = editor.free_motions(1, row.entity);
    Move move;
    move.motion = motion_text(label, row.free, motions);
    move.icon = std::string(move_icon(label));
    // The label is moved away here, so the motion text and icon, which both read it, must be made
    // first.
    move.label = std::move(label);
    move.entity = row.entity;
    move.free = row.free;
    out.push_back(std::move(move));
  }
  return out;
}

// With curves or points picked, only relations touching one of them are listed. With none picked,
// the list is empty unless this document is set to show its relations.
std::vector<Relation> relations_of(const state::AppState& app, const state::document::Document& doc,
                                   const Editor& editor) {
  auto picked_entities = Editor::selected_entities(editor.selection);
  auto picked_points = Editor::selected_points(editor.selection);
  // Both lists must be sorted, because picked_in searches them with a binary search.
  std::ranges::sort(picked_entities);
  std::ranges::sort(picked_points);
  const bool picked = !picked_entities.empty() || !picked_points.empty();
  if (!picked && !app.sketches.relations_shown.contains(doc.id)) return {};
  const auto labels = ordinals(editor);
  const auto pointed = pointed_constraint(editor);
  std::vector<Relation> out;
  // Reused from one relation to the next to save allocations. The loop doesn't clear them, so it
  // relies on the calls that fill them to replace what was there.
  std::vector<std::uint64_t> entities, points;
  for (const auto& info : editor.sketch.relations()) {
    const auto* constraint = editor.sketch.constraints.get(info.id);
    if (constraint == nullptr || constraint->is_dimension()) continue;
    constraint->entity_refs_into(entities);
    constraint->point_refs_into(points);
    const auto has = [](const std::vector<std::uint64_t>& in, std::uint64_t id) {
      return std::ranges::find(in, id) != in.end();
    };
    const auto picked_in = [](const std::vector<std::uint64_t>& refs, const std::vector<std::uint64_t>& sorted) {
      return std::ranges::any_of(refs, [&](std::uint64_t id) { return std::ranges::binary_search(sorted, id); });
    };
    if (picked && !picked_in(entities, picked_entities) && !picked_in(points, picked_points)) continue;
    std::string ties;
    for (const std::uint64_t e : entities) {
      const std::string* label = labels.get(e);
      if (label == nullptr) continue;
      if (!ties.empty()) ties += ", ";
      ties += *label;
    }
    if (has(points, 0)) ties += ties.empty() ? "Origin" : ", Origin";
    if (ties.empty()) ties = "Point";
    Relation relation;
    relation.ties = std::move(ties);
    relation.icon = std::string(relation_icon(static_cast<std::uint8_t>(info.symbol)));
    relation.name = std::string(editor.sketch.constraint_name(*constraint));
    relation.id = info.id;
    relation.hovered = pointed == std::optional<std::uint64_t>(info.id);
    out.push_back(std::move(relation));
  }
  return out;
}

// The dimension the window's open value field edits, when it is one of this sketch's.
std::optional<std::uint64_t> focused_of(const state::AppState& app,
                                        const ombric_core::sketch_mode::SketchSession& session) {
  if (!app.open_value) return std::nullopt;
  const auto* target = std::get_if<state::document::target::SketchDimension>(&app.open_value->what);
  // The field may belong to a different sketch, so the feature ids must match. A session without a
  // feature never has a focused dimension.
  if (target == nullptr || !session.feature || *session.feature != target->feature) return std::nullopt;
  return target->constraint;
}

}  // namespace

// One table shared by the whole program, and callers can change it through the reference. Its
// entries may be unset, which is why hint_of tests each before calling it.
HintSources& hint_sources() {
  static HintSources sources;
  return sources;
}

// Each motion found has a long form for use alone and a short form for a list. A single rotation
// gives "turns"; several translations, a rotation and a stretching line give "moves, turns and
// stretches".
std::string motion_text(std::string_view label, std::size_t free, std::span<const freedom::Motion> motions) {
  std::size_t translations = 0, rotations = 0, sizes = 0;
  const freedom::Motion* translation = nullptr;
  for (const freedom::Motion& m : motions) {
    if (std::holds_alternative<freedom::Translate>(m)) {
      ++translations;
      translation = &m;
    } else if (std::holds_alternative<freedom::Rotate>(m)) {
      ++rotations;
    } else {
      ++sizes;
    }
  }
  std::vector<std::pair<std::string, std::string_view>> words;
  if (translations == 1) {
    // Only a lone translation can be described by its direction, so the pointer kept by the loop
    // is used just in this case.
    words.emplace_back(ombric_sketch::editor::view::motion_text(*translation).value_or("slides"), "slides");
  } else if (translations > 1) {
    words.emplace_back("moves freely", "moves");
  }
  if (rotations > 0) words.emplace_back("turns", "turns");
  if (sizes > 0) words.emplace_back("changes size", "resizes");
  // More degrees of freedom than listed motions means some of the freedom isn't covered by them.
  // With free at 3 and two motions, a line also "changes length" and another curve "changes
  // shape".
  if (free > motions.size()) {
    if (label.starts_with("Line")) {
      words.emplace_back("changes length", "stretches");
    } else {
      words.emplace_back("changes shape", "reshapes");
    }
  }
  if (words.empty()) return "can move";
  if (words.size() == 1) return words.front().first;
  std::string out;
  for (std::size_t k = 0; k + 1 < words.size(); ++k) {
    if (k > 0) out += ", ";
    out += words[k].second;
  }
  out += " and ";
  out += words.back().second;
  return out;
}

// Goes by the start of the label, so rewording the curve names also changes the icons. Unknown
// names get the general relation icon.
std::string_view move_icon(std::string_view label) {
  if (label.starts_with("Line")) return "i02-line";
  if (label.starts_with("Circle")) return "i04-circle";
  if (label.starts_with("Arc")) return "i05-arc";
  if (label.starts_with("Spline") || label.starts_with("Parabola") || label.starts_with("Conic")) return "i07-spline";
  return "i14-relation";
}

std::string_view relation_icon(std::uint8_t kind) {
  constexpr std::string_view FIRST[] = {"rel-coincident",    "rel-horizontal", "rel-vertical", "rel-fix",
                                        "rel-parallel",      "rel-perpendicular", "rel-equal", "rel-tangent"};
  // The first eight kinds index the table directly, so its order must follow the symbol values
  // that relations_of passes in. Kinds without an icon of their own share the general one.
  if (kind < 8) return FIRST[kind];
  if (kind == 11) return "rel-concentric";
  if (kind == 13) return "rel-midpoint";
  if (kind == 14) return "rel-symmetric";
  return "i14-relation";
}

// Badges take precedence over dimension labels, and a pointer that has left the view points at
// nothing.
std::optional<std::uint64_t> pointed_constraint(const Editor& editor) {
  if (editor.pointer_away) return std::nullopt;
  // Badges are laid out afresh on every ask: only a sketch with relations has any.
  const bool related = std::ranges::any_of(editor.sketch.constraints.values,
                                           [](const auto& c) { return !c.is_dimension(); });
  if (related)
    if (const auto badge = editor.marker_at(editor.pointer.x, editor.pointer.y)) return badge;
  // The labels as the cached view placed them, back in the editor's pixels.
  std::optional<std::uint64_t> found;
  double best = ombric_sketch::editor::LABEL_HIT_RADIUS;
  for (const auto& row : editor.sketch_view()->dimensions) {
    const auto at = editor.to_screen(row.label_at);
    const double d = std::hypot(at.x - editor.pointer.x, at.y - editor.pointer.y);
    // The strict comparison means a label exactly at the hit radius is missed, and of two equally
    // near labels the earlier one wins.
    if (d < best) {
      best = d;
      found = row.constraint;
    }
  }
  return found;
}

// Builds everything the inspector shows from one view and one definition, so its parts agree with
// each other. Gives nullopt when no sketch is open.
std::optional<Subject> subject(const state::AppState& app) {
  const auto* session = sketch::session(app);
  if (session == nullptr) return std::nullopt;
  const auto& doc = app.tabs[app.front];
  const Editor& editor = session->editor;
  const auto view = editor.sketch_view();
  const Definition definition = definition_of(editor);
  const bool drawing = keys::Busy::of(editor).drawing;
  const bool empty = std::holds_alternative<Definition::Empty>(definition.kind);
  Subject out;
  // While something is being drawn the usual chip gives way to a drawing note, except in an empty
  // sketch, which keeps its own chip.
  out.chip = drawing && !empty ? std::optional<Chip>(Chip{Tone::Drawing, "Drawing \u00b7 counted once placed"}) : chip(definition);
  out.hint = hint_of(app, doc, editor, definition);
  out.moves = moves_of(editor, *view);
  out.dimensions = dimensions(editor, focused_of(app, *session));
  out.relations = relations_of(app, doc, editor);
  if (doc.armed) {
    out.armed = doc.armed->command;
    if (auto rows = editor.settings(); !rows.empty()) out.settings = std::move(rows);
  }
  if (const auto* under = std::get_if<Definition::UnderDefined>(&definition.kind)) out.degrees_of_freedom = under->dof;
  // Held back during drawing for the same reason as the chip: the curve under way isn't counted
  // yet.
  out.fully_defined = std::holds_alternative<Definition::FullyDefined>(definition.kind) && !drawing;
  return out;
}

}  // namespace tarnel_fe::sketch::props
