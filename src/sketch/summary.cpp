// The definition chip, the dimension rows, the open sketch's degrees of freedom and the finished sketch's
// summary.
#include "tarnel_fe/sketch/summary.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <variant>

#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/view.hpp"
#include "ombric_sketch/solver.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/dimension_names.hpp"
#include "tarnel_fe/sketch/finish.hpp"
#include "tarnel_fe/sketch/names.hpp"
#include "tarnel_fe/sketch/readings.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::sketch::props {

namespace {

using ombric_sketch::editor::Editor;
using ombric_sketch::solver::Definition;

// Points count as well as entities, so a sketch with one loose point is still judged for its
// definition, while an empty one gets neither a chip nor a degree count.
bool holds_anything(const Editor& editor) {
  return !editor.sketch.points.empty() || !editor.sketch.entities.empty();
}

// A new dimension's entry, when one is open.
std::optional<ombric_sketch::editor::host::DimensionEntry> placing(const Editor& editor) {
  // An entry that edits an existing dimension is dropped here: that dimension already has its own
  // row and name.
  auto entry = editor.dimension_entry();
  if (!entry || entry->existing) return std::nullopt;
  return entry;
}

// "1 line", "3 lines".
std::string counted(std::size_t n, std::string_view word) {
  return n == 1 ? fmt::format("1 {}", word) : fmt::format("{} {}s", n, word);
}

}  // namespace

// An empty result means no chip at all. A dof of 3 reads "Under-defined · 3 DOF"; one id in
// conflict reads "Over-defined · 1 conflict", two read "2 conflicts".
std::optional<Chip> chip(const Definition& definition) {
  return std::visit(
      [](const auto& kind) -> std::optional<Chip> {
        using K = std::remove_cvref_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, Definition::Empty>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<K, Definition::FullyDefined>) {
          return Chip{Tone::Defined, "Fully defined"};
        } else if constexpr (std::is_same_v<K, Definition::UnderDefined>) {
          // A dof of 0 on an under-defined sketch leaves the number out instead of showing "0
          // DOF"; degrees_of_freedom() withholds it by the same rule.
          if (kind.dof == 0) return Chip{Tone::Under, "Under-defined"};
          return Chip{Tone::Under, fmt::format("Under-defined \u00b7 {} DOF", kind.dof)};
        } else if constexpr (std::is_same_v<K, Definition::Conflicting>) {
          const std::size_t k = kind.ids.size();
          return Chip{Tone::Over, fmt::format("Over-defined \u00b7 {} conflict{}", k, k == 1 ? "" : "s")};
        } else {
          // Whatever kind is left lands here, so a kind added to Definition would read "Doesn't
          // solve" until it gets its own branch.
          return Chip{Tone::Over, "Doesn't solve"};
        }
      },
      definition.kind);
}

// The ids are passed in the order of the view's rows, which dimensions() relies on to pair names
// with rows in one pass. A dimension still being placed has no constraint id, so it goes in as a
// separate pointer into the local entry.
Names dimension_names(const Editor& editor) {
  const auto view = editor.sketch_view();
  std::vector<std::uint64_t> ids;
  ids.reserve(view->dimensions.size());
  for (const auto& row : view->dimensions) ids.push_back(row.constraint);
  const auto entry = placing(editor);
  return names_in(editor.sketch, ids, entry ? &entry->dimension : nullptr);
}

// With existing false the id is ignored and the name without a key is taken, which is the
// dimension being placed.
std::optional<std::string> dimension_name(const Editor& editor, bool existing, std::uint64_t id) {
  Names names = dimension_names(editor);
  const auto found = std::ranges::find_if(names, [&](const auto& entry) {
    return existing ? entry.first == std::optional<std::uint64_t>(id) : !entry.first.has_value();
  });
  if (found == names.end()) return std::nullopt;
  return std::move(found->second);
}

std::vector<Dimension> dimensions(const Editor& editor, std::optional<std::uint64_t> focused) {
  const auto view = editor.sketch_view();
  const Names names = dimension_names(editor);
  const auto entry = editor.dimension_entry();
  std::vector<Dimension> rows;
  rows.reserve(view->dimensions.size() + 1);
  // The names come in row order, skipping none of the rows' dimensions: one walk pairs them.
  auto name = names.begin();
  for (const auto& row : view->dimensions) {
    while (name != names.end() && name->first && *name->first != row.constraint) ++name;
    // A name without an id belongs to the dimension being placed, so reaching it, or running out
    // of names, ends the rows.
    if (name == names.end() || !name->first) break;
    Dimension d;
    d.id = row.constraint;
    d.name = name->second;
    ++name;
    if (const std::string* formula = editor.sketch.expressions.get(row.constraint)) d.formula = *formula;
    d.unit = row.angle ? std::string("\u00b0") : std::string(unit_word());
    d.value = row.value;
    d.driven = row.driven;
    d.conflicting = row.conflicting;
    d.editing = entry && entry->existing == std::optional<std::uint64_t>(row.constraint);
    // Must follow the lines that set unit, value and editing, since it reads all three.
    d.value_text = d.editing ? std::string(EDITING) : number(d.unit, d.value);
    d.focused = focused == std::optional<std::uint64_t>(row.constraint);
    rows.push_back(std::move(d));
  }
  // The dimension being placed is no row of the view, so it is added last, and its name is read
  // from the back of the names.
  if (entry && !entry->existing && !names.empty() && !names.back().first) {
    Dimension d;
    d.name = names.back().second;
    d.value_text = std::string(EDITING);
    d.unit = entry->unit;
    d.editing = true;
    rows.push_back(std::move(d));
  }
  return rows;
}

std::optional<std::size_t> degrees_of_freedom(const state::AppState& app) {
  const auto* session = sketch::session(app);
  if (session == nullptr || !holds_anything(session->editor)) return std::nullopt;
  // Held in a local because get_if returns a pointer into it; a temporary would leave that pointer
  // dangling.
  const Definition definition = session->editor.report.definition();
  const auto* under = std::get_if<Definition::UnderDefined>(&definition.kind);
  if (under == nullptr || under->dof == 0) return std::nullopt;
  return under->dof;
}

std::vector<std::string> kinds(const Editor& editor) {
  std::vector<std::pair<std::string, std::size_t>> seen;
  for (const std::string& label : ordinals(editor).values) {
    const std::size_t space = label.rfind(' ');
    std::string word = space == std::string::npos ? label : label.substr(0, space);
    for (char& c : word)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto found = std::ranges::find(seen, word, &std::pair<std::string, std::size_t>::first);
    if (found == seen.end()) {
      seen.emplace_back(std::move(word), 1);
    } else {
      ++found->second;
    }
  }
  std::vector<std::string> out;
  out.reserve(seen.size());
  for (const auto& [word, n] : seen) out.push_back(counted(n, word));
  return out;
}

std::optional<Finished> finished(const state::AppState& app, std::uint64_t sketch) {
  const auto* design = state::design::design(app);
  if (design == nullptr) return std::nullopt;
  const auto& part = design->part();
  // This session lives only for the call, so everything returned is put into out by value.
  const auto session = ombric_core::sketch_mode::SketchSession::begin(part, sketch);
  if (!session) return std::nullopt;
  const auto placed = frame(app, part, *session);
  if (!placed) return std::nullopt;
  const Editor& editor = session->editor;
  Finished out;
  out.plane = placed->name;
  std::string summary;
  // Each kind brings its own trailing separator because the region count always follows, as in "2
  // lines · 1 circle · 1 region". A sketch without kinds starts straight with the regions.
  for (const std::string& kind : kinds(editor)) summary += kind + " \u00b7 ";
  summary += counted(regions_in(editor.sketch), "region");
  out.summary = std::move(summary);
  out.dimensions = dimensions(editor, std::nullopt);
  if (holds_anything(editor)) out.chip = chip(editor.report.definition());
  return out;
}

}  // namespace tarnel_fe::sketch::props
