// What the card asks of the subsystems that build its panels: the armed command's form, and the subject
// dispatch with the light model's panels (the document, parts, feature rows, faces, edges and standard
// planes), several picks and the assembly's Insert, Measure and picks-on-parts panels. The 3D sketch mode's
// report, the feature panel's broken-feature sentence, the assembly facts' problems and the subject panels of
// sketch mode, Inspect and assembly editing come with their subsystems; until then they answer nothing and
// the dispatch shows its own panels.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "base/utf8.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/model/icon.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/design.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/props/forms.hpp"
#include "tarnel_fe/props/readout.hpp"
#include "tarnel_fe/props/subjects.hpp"
#include "tarnel_fe/props/table.hpp"
#include "tarnel_fe/props/typing.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace tarnel_fe::props {

Panel subject_panel(const state::AppState& app, Mem& mem) { return subjects::subject(app, mem); }

namespace subjects {

std::optional<Panel> design_panel(const state::AppState&, Mem&) { return std::nullopt; }
std::optional<Panel> sketch_panel(const state::AppState&) { return std::nullopt; }
std::optional<Panel> inspect_panel(const state::AppState&) { return std::nullopt; }
std::optional<Panel> asm_panel(const state::AppState&) { return std::nullopt; }
std::optional<std::pair<std::string, std::string>> placing(const state::AppState&) { return std::nullopt; }
std::vector<props::Item> placed_items(const state::AppState&) { return {}; }
std::optional<std::vector<std::string>> asm_measured(const state::AppState&) { return std::nullopt; }

}  // namespace subjects

std::shared_ptr<const ombric_part::part::Part> design::with_param_edits(const state::AppState&) { return nullptr; }

Panel form_panel(const state::AppState& app, Mem& mem) {
  const auto* doc = app.front_doc();
  if (doc == nullptr || !doc->armed) return {};
  return forms::form(app, *doc->armed, mem);
}

std::optional<Sketch3Report> sketch3_report(const state::AppState&) { return std::nullopt; }

bool insert_here(const state::AppState&) { return false; }

bool mating_here(const state::AppState&) { return false; }

std::optional<std::string> broken_why(const state::AppState&, std::uint64_t) { return std::nullopt; }

std::optional<std::string> asm_problem(const state::AppState&) { return std::nullopt; }

}  // namespace tarnel_fe::props

namespace tarnel_fe::props::subjects {

namespace {

namespace ac = state::action;
namespace sel = ombric_core::selection;
using model::geom::Mesh3;
using state::document::Document;

constexpr std::string_view kSjLooks[] = {"Steel", "Slate", "Sand", "Frost", "Graphite", "Olive"};
// The smallest length a normal is divided by.
constexpr double kSjTiny = 1.0 / 8388608.0;

using SjV3 = std::array<double, 3>;

SjV3 sj_sub(const model::geom::P3& a, const model::geom::P3& b) { return {double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]}; }
SjV3 sj_cross(const SjV3& a, const SjV3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double sj_len(const SjV3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The triangle's corners when all its indices lie in the vertex list.
const model::geom::Tri* sj_tri(const Mesh3& mesh, std::size_t t) {
  const auto& tri = mesh.triangles[t];
  const std::size_t n = mesh.positions.size();
  if (tri[0] >= n || tri[1] >= n || tri[2] >= n) return nullptr;
  return &tri;
}

std::string sj_look_name(std::uint8_t code) { return std::string(kSjLooks[code <= 1 ? 0 : std::min<std::size_t>(code - 1, 5)]); }

Act sj_select(sel::item::Item item) { return Act::app(ac::Select{std::move(item)}); }

std::optional<std::size_t> sj_body_part(const model::Model& model, const Item& item) {
  const auto* b = std::get_if<Item::Body>(&item.value);
  if (b == nullptr || b->key.feature != std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  if (b->key.index >= model.parts.size()) return std::nullopt;
  return b->key.index;
}

// The part and face a face pick of the light model names.
std::optional<std::pair<std::size_t, std::uint32_t>> sj_face_pick(const model::Model& model, const Item& item) {
  const auto* p = std::get_if<Item::Pick>(&item.value);
  if (p == nullptr) return std::nullopt;
  const auto* f = std::get_if<sel::Pick::Face>(&p->pick.value);
  if (f == nullptr || f->face.feature >= model.parts.size() || f->face.tag > 0xffffffffull) return std::nullopt;
  return std::pair{static_cast<std::size_t>(f->face.feature), static_cast<std::uint32_t>(f->face.tag)};
}

std::optional<std::uint8_t> sj_plane(const Item& item) {
  const auto* p = std::get_if<Item::Plane>(&item.value);
  if (p == nullptr) return std::nullopt;
  const auto* s = std::get_if<sel::item::PlaneItem::Standard>(&p->plane.value);
  if (s == nullptr) return std::nullopt;
  switch (s->plane.value) {
    case ombric_core::form::StandardPlane::Front:
      return 1;
    case ombric_core::form::StandardPlane::Top:
      return 0;
    case ombric_core::form::StandardPlane::Right:
      return 2;
  }
  return std::nullopt;
}

constexpr std::string_view kSjPlaneTitles[] = {"Top plane", "Front plane", "Right plane"};
constexpr std::string_view kSjPlaneNormals[] = {"+Z", "\u2212Y", "+X"};

std::string sj_label(const state::AppState& app, const Item& item) {
  return state::design::pick_label(app, item).value_or("");
}

// The icon of the design feature the item names; "m-part" without one.
std::string_view sj_design_icon(const state::AppState& app, const Item& item) {
  const auto* dd = state::design::design(app);
  const auto id = state::document::feature_of(item);
  if (dd == nullptr || !id) return "m-part";
  const auto at = dd->part().state.find(*id);
  if (!at) return "m-part";
  return navigator::look::look(dd->part().state.features[*at].kind).icon;
}

// Rows of measure lines: "key: value" lines as key-value rows, others as text.
void sj_lines(std::vector<Row>& rows, std::span<const std::string> lines) {
  for (const auto& line : lines) {
    const auto at = line.find(": ");
    if (at == std::string::npos) {
      rows.push_back(Row{Row::Text{line}});
    } else {
      rows.push_back(Row::kv(std::string_view(line).substr(0, at), std::string_view(line).substr(at + 2)));
    }
  }
}

std::vector<engine::asm_::mate::Pick> sj_mate_picks(const Document& doc) {
  std::vector<engine::asm_::mate::Pick> picks;
  for (const auto& item : doc.selection)
    if (const auto* p = std::get_if<Item::OccurrencePick>(&item.value)) picks.push_back({p->path, p->connector});
  return picks;
}

Panel sj_measure_panel(const state::AppState& app, const Document& doc, const engine::asm_::AsmDoc& asm_doc) {
  Panel panel;
  const auto picks = sj_mate_picks(doc);
  panel.subject.title = "Measure";
  panel.icon = "i42-measure";
  panel.subject.hint = std::string(measure_hint(picks.size()));
  std::vector<props::Item> listed;
  for (const auto& pick : picks) {
    const auto* fact = asm_doc.facts.part(pick.path);
    if (fact == nullptr) continue;
    listed.push_back(props::Item{Act{}, asm_doc.pick_readout(pick.path, pick.reference).value_or(""), fact->label,
                                 std::nullopt, "i42-measure"});
  }
  if (!listed.empty()) panel.sections.push_back(Section::new_("Picks", {Row{Row::List{std::move(listed)}}}));
  if (const auto lines = asm_measured(app)) {
    std::vector<Row> rows;
    sj_lines(rows, *lines);
    panel.sections.push_back(Section::new_("Measure", std::move(rows)));
  }
  return panel;
}

Panel sj_picks_panel(const state::AppState& app, const Document& doc, const engine::asm_::AsmDoc& asm_doc) {
  Panel panel;
  const auto picks = sj_mate_picks(doc);
  if (picks.size() == 1) {
    panel.subject.title = asm_doc.pick_readout(picks[0].path, picks[0].reference).value_or("");
  } else {
    panel.subject.title = app.seams.picked ? app.seams.picked(app).value_or("") : "";
  }
  const auto mate = app.seams.suggested_mate ? app.seams.suggested_mate(app) : std::nullopt;
  panel.subject.hint = mate                ? "Press **M** to mate them as " + *mate
                       : picks.size() == 1 ? "Pick a face or edge on a second part, then press **M**"
                                           : "Pick a face or edge on each part";
  std::vector<std::string> lines;
  for (auto& [key, value] : asm_doc.measure(picks)) lines.push_back(key + ": " + value);
  if (!lines.empty()) {
    std::vector<Row> rows;
    sj_lines(rows, lines);
    panel.sections.push_back(Section::new_("Measure", std::move(rows)));
  }
  const bool edges = !picks.empty() && std::ranges::all_of(doc.selection, [](const Item& item) {
    return !std::holds_alternative<Item::OccurrencePick>(item.value) || item.kind() == sel::item::ItemKind::Edge;
  });
  panel.icon = picks.size() == 2 ? "i42-measure" : edges ? "i02-line" : "i36-plane";
  return panel;
}

}  // namespace

// ---- dispatch ----

Panel subject(const state::AppState& app, Mem& mem) {
  const Document* doc = app.front_doc();
  if (doc == nullptr) return {};
  const auto& model = doc->model;
  const auto& picks = doc->selection;
  // 1. Sketch mode.
  if (doc->mode == state::document::kSketchMode) {
    if (app.design_editors.new_param && state::design::design(app) != nullptr) {
      Panel panel = document(app, mem, false, 0);
      std::erase_if(panel.sections, [](const Section& s) { return s.key != "parameters"; });
      return panel;
    }
    if (auto panel = sketch_panel(app)) return std::move(*panel);
    return several(app, picks);
  }
  // 2. An assembly: when its own steps give nothing, the design's panels follow.
  if (const auto* asm_doc = state::asm_::asm_(app)) {
    const std::string_view verb = doc->armed ? std::string_view(doc->armed->command) : std::string_view();
    const bool on_parts =
        std::ranges::any_of(picks, [](const Item& i) { return std::holds_alternative<Item::OccurrencePick>(i.value); });
    if (verb == "Insert" && insert_here(app))
      return insert(placing(app), app.seams.insert_sentence ? app.seams.insert_sentence(app).value_or("") : "",
                    placed_items(app));
    if (verb == "Mate" && mating_here(app)) {
      if (auto panel = asm_panel(app)) return std::move(*panel);
    } else if (app.seams.measuring && app.seams.measuring(app)) {
      return sj_measure_panel(app, *doc, *asm_doc);
    } else if (on_parts && !picks.empty()) {
      return sj_picks_panel(app, *doc, *asm_doc);
    } else if (auto panel = asm_panel(app)) {
      return std::move(*panel);
    }
  }
  // 4. The Inspect overlay.
  if (doc->mode == state::document::kPartMode && !doc->armed && doc->inspect) {
    if (auto panel = inspect_panel(app)) return std::move(*panel);
    return several(app, picks);
  }
  // 3. The design's own panel, else by the selection.
  if (auto panel = design_panel(app, mem)) return std::move(*panel);
  if (picks.empty()) return document(app, mem, false, 0);
  if (picks.size() >= 2) return several(app, picks);
  const Item& item = picks.front();
  if (const auto* p = std::get_if<Item::Parameter>(&item.value)) {
    const auto at = std::ranges::find(model.params, p->name, &model::Param::name);
    if (at != model.params.end())
      return document(app, mem, true, static_cast<std::size_t>(at - model.params.begin()));
    const auto& ed = app.design_editors;
    const auto* dd = state::design::design(app);
    if (!ed.new_param && !ed.params_shown && !ed.new_config && dd != nullptr && !ed.renaming_config) {
      if (auto panel = design::parameter(dd->part(), app, p->name)) return std::move(*panel);
    }
    return document(app, mem, false, 0);
  }
  if (const auto* f = std::get_if<Item::Feature>(&item.value); f != nullptr && f->id < model.features.size())
    return feature(*doc, static_cast<std::size_t>(f->id));
  if (const auto part_index = sj_body_part(model, item)) return part(*doc, *part_index);
  if (const auto face = sj_face_pick(model, item)) return face_panel(model.parts, face->first, face->second);
  if (const auto edge = edge_of(model, item)) return edge_panel(model.parts, edge->first, edge->second);
  if (const auto plane = sj_plane(item)) return plane_panel(*plane);
  return several(app, picks);
}

Panel several(const state::AppState& app, std::span<const Item> items) {
  const Document* doc = app.front_doc();
  static const model::Model kNoModel;
  const model::Model& model = doc != nullptr ? doc->model : kNoModel;
  std::vector<props::Item> listed;
  listed.reserve(items.size());
  // The faces of each part, read in one pass over its mesh.
  std::vector<std::vector<std::uint32_t>> tags(model.parts.size());
  for (const auto& item : items)
    if (const auto face = sj_face_pick(model, item)) tags[face->first].push_back(face->second);
  std::vector<std::vector<Face>> faces(model.parts.size());
  for (std::size_t p = 0; p < tags.size(); ++p) {
    if (tags[p].empty()) continue;
    std::ranges::sort(tags[p]);
    const auto [first, last] = std::ranges::unique(tags[p]);
    tags[p].erase(first, last);
    faces[p] = faces_of(model.parts[p].mesh, tags[p]);
  }
  for (const auto& item : items) {
    props::Item entry;
    entry.act = sj_select(item);
    if (const auto* f = std::get_if<Item::Feature>(&item.value); f != nullptr && f->id < model.features.size()) {
      const auto& row = model.features[f->id];
      entry.label = row.title();
      entry.icon = model::icon(row.kind);
    } else if (const auto body = sj_body_part(model, item)) {
      entry.label = model.parts[*body].name;
      entry.icon = "m-part";
    } else if (const auto face = sj_face_pick(model, item)) {
      const auto& list = tags[face->first];
      const auto at = std::ranges::lower_bound(list, face->second) - list.begin();
      entry.label = faces[face->first][static_cast<std::size_t>(at)].name() + " · " + model.parts[face->first].name;
      entry.icon = "i36-plane";
    } else if (const auto edge = edge_of(model, item)) {
      entry.label = "Edge · " + model.parts[edge->first].name;
      entry.icon = "i02-line";
    } else if (const auto plane = sj_plane(item)) {
      entry.label = std::string(kSjPlaneTitles[*plane]);
      entry.icon = "i36-plane";
    } else if (const auto* p = std::get_if<Item::Parameter>(&item.value)) {
      entry.label = p->name;
      entry.icon = "n-parameter";
    } else if (std::holds_alternative<Item::Plane>(item.value) || std::holds_alternative<Item::Sketch>(item.value) ||
               std::holds_alternative<Item::Feature>(item.value)) {
      entry.label = sj_label(app, item);
      entry.icon = sj_design_icon(app, item);
    } else if (std::holds_alternative<Item::Region>(item.value)) {
      entry.label = sj_label(app, item);
      entry.icon = "i01-sketch";
    } else if (std::holds_alternative<Item::Pick>(item.value)) {
      entry.label = sj_label(app, item);
      const auto kind = item.kind();
      entry.icon = kind == sel::item::ItemKind::Face ? "i36-plane" : kind == sel::item::ItemKind::Edge ? "i02-line" : "n-point";
    } else {
      entry.label = sj_label(app, item);
      entry.icon = "m-part";
    }
    listed.push_back(std::move(entry));
  }
  Panel panel;
  panel.subject.title = listed.size() == 1 ? listed.front().label : fmt::format("{} items", listed.size());
  panel.subject.hint = "**esc** clears · ⌘-click adds or removes";
  panel.icon = listed.empty() ? std::string_view("m-part") : listed.front().icon;
  panel.sections.push_back(Section::new_("Selection", {Row{Row::List{std::move(listed)}}}));
  return panel;
}

Panel insert(const std::optional<std::pair<std::string, std::string>>& design, std::string hint,
             std::vector<props::Item> placed) {
  Panel panel;
  panel.subject.title = design ? "Insert · " + design->first : "Insert";
  panel.subject.hint = std::move(hint);
  panel.icon = "m-assembly";
  if (design) {
    std::string source;
    if (design->second.starts_with("/untitled")) {
      source = design->first + " · not saved";
    } else {
      const auto slash = design->second.find_last_of('/');
      source = base::utf8_lossy(slash == std::string::npos ? std::string_view(design->second)
                                                           : std::string_view(design->second).substr(slash + 1));
    }
    panel.sections.push_back(
        Section::new_("Part", {Row::kv("Name", design->first), Row::kv("Source", std::move(source), std::nullopt)}));
  }
  if (placed.empty()) {
    panel.sections.push_back(Section::new_("Placed", {Row::kv("Nothing yet", "")}));
  } else {
    panel.sections.push_back(Section::new_("Placed", {Row{Row::List{std::move(placed)}}}));
  }
  return panel;
}

std::string_view measure_hint(std::size_t picks) {
  if (picks == 0) return "Click a face, an edge or a corner on any part · a second measures between them · **esc** ends";
  if (picks == 1) return "Click another on any part to measure between them · **esc** ends";
  return "A click replaces the older pick · **esc** ends";
}

// ---- the document ----

Panel document(const state::AppState& app, Mem& mem, bool highlight, std::size_t index) {
  const Document* doc = app.front_doc();
  if (doc == nullptr) return {};
  const auto& model = doc->model;
  const auto& ed = app.design_editors;
  Panel panel;
  panel.subject.title = doc->name;
  panel.icon = model.kind == model::ModelKind::Assembly ? "m-assembly"
               : model.kind == model::ModelKind::Drawing ? "m-drawing"
                                                         : "m-part";
  const auto* dd = state::design::design(app);
  if (dd != nullptr) {
    const auto pending = design::with_param_edits(app);
    const ombric_part::part::Part& part = pending ? *pending : dd->part();
    std::optional<std::string> picked;
    if (doc->selection.size() == 1)
      if (const auto* p = std::get_if<Item::Parameter>(&doc->selection.front().value)) picked = p->name;
    const std::optional<std::string> focus = picked ? picked : ed.editing_param;
    const auto keys = part.key_params();
    const auto is_key = [&](std::string_view name) { return std::ranges::find(keys, name) != keys.end(); };
    const bool all = keys.empty() || ed.params_shown || ed.new_param || (focus && !is_key(*focus));
    const auto features = part.state.features.size();
    const auto parts = part.parts().size();
    panel.subject.hint = fmt::format("{} feature{} · {} part{}{}", features, features == 1 ? "" : "s", parts,
                                     parts == 1 ? "" : "s", all ? "" : " · **=** all parameters");
    const auto quantities = part.param_quantities();
    if (!all) {
      panel.sections.push_back(Section::new_(
          "Parameters", {Row{Row::Link{Act::app(ac::ToggleParams{}), fmt::format("All {} parameters", quantities.size()), "="}}}));
    } else {
      std::vector<Row> rows;
      rows.reserve(quantities.size() + 1);
      for (const auto& [name, value] : quantities)
        rows.push_back(Row{design::param_row(part, app, name, value, picked && *picked == name,
                                             is_key(name) ? KeyMark::Key : KeyMark::NotKey)});
      rows.push_back(Row{Row::AddParam{ed.new_param}});
      Section section = Section::new_("Parameters", std::move(rows));
      if (!keys.empty() && picked && ed.params_shown)
        section = Section::with_action(std::move(section), "Key only", "=", Act::app(ac::ToggleParams{}));
      panel.sections.push_back(std::move(section));
      if (const auto unused = part.unused_params(); !unused.empty()) {
        std::vector<props::Item> items;
        for (const auto& name : unused)
          items.push_back(props::Item{sj_select(Item{Item::Parameter{name}}), name, "nothing uses it", std::nullopt, "n-parameter"});
        panel.sections.push_back(Section::with_action(Section::new_("Unused", {Row{Row::List{std::move(items)}}}),
                                                      "Delete unused", "", Act::app(ac::DeleteUnusedParams{})));
      }
    }
    panel.sections.push_back(design::configurations(part, app));
    return panel;
  }
  // The light model.
  const auto drives = table::drives(model, doc->name, mem.drives);
  if (model.kind == model::ModelKind::Drawing) {
    const auto views = std::ranges::count(model.features, model::FeatureKind::View, &model::Feature::kind);
    panel.subject.hint = fmt::format("{} views · follows the model · **=** all parameters", views);
  } else {
    panel.subject.hint = fmt::format("{} features · {} parts · **=** all parameters", model.features.size(),
                                     model.parts.size());
  }
  if (highlight || ed.params_shown) {
    Act act;
    if (highlight && ed.params_shown) {
      act = Act{Act::Each{{Act::app(ac::ClearSelection{}), Act::app(ac::ToggleParams{})}}};
    } else if (highlight) {
      act = Act::app(ac::ClearSelection{});
    } else {
      act = Act::app(ac::ToggleParams{});
    }
    Row table{Row::ParamTable{table::build(app, mem, highlight ? std::optional<std::size_t>(index) : std::nullopt)}};
    panel.sections.push_back(Section::with_action(Section::new_("Parameters", {std::move(table)}), "Key only", "", std::move(act)));
  } else {
    const bool any_key = std::ranges::any_of(model.params, &model::Param::key);
    std::vector<Row> rows;
    for (std::size_t i = 0; i < model.params.size(); ++i) {
      if (any_key && !model.params[i].key) continue;
      std::optional<std::string> note;
      if (i < drives.size()) note = table::Drive::sentence(drives[i]);
      rows.push_back(Row{Row::Field{state::document::Target{state::document::target::Param{model.params[i].name}},
                                    param_spec(model.params, i, std::move(note))}});
    }
    rows.push_back(Row{Row::Link{Act::app(ac::ToggleParams{}), fmt::format("All {} parameters", model.params.size()), "="}});
    panel.sections.push_back(Section::new_("Key parameters", std::move(rows)));
  }
  if (model.sheet) {
    const auto& sheet = *model.sheet;
    std::vector<Row> rows{Row::kv("Size", expr::grouped(0, sheet.paper[0]) + " × " + expr::grouped(0, sheet.paper[1]), "mm")};
    for (const auto& [key, value] : sheet.title_block) rows.push_back(Row::kv(key, value));
    panel.sections.push_back(Section::new_("Sheet", std::move(rows)));
    std::vector<props::Item> views;
    for (std::size_t i = 0; i < model.features.size(); ++i)
      if (model.features[i].kind == model::FeatureKind::View)
        views.push_back(props::Item{sj_select(Item{Item::Feature{i}}), model.features[i].name, std::nullopt, std::nullopt,
                                    "n-projected-view"});
    if (!views.empty()) panel.sections.push_back(Section::new_("Views", {Row{Row::List{std::move(views)}}}));
  }
  if (!model.parts.empty()) {
    std::vector<props::Item> parts;
    for (std::size_t i = 0; i < model.parts.size(); ++i)
      parts.push_back(props::Item{sj_select(Item{Item::Body{{std::numeric_limits<std::uint64_t>::max(), static_cast<std::uint32_t>(i)}}}),
                                  model.parts[i].name, sj_look_name(model.parts[i].colour), std::nullopt, "m-part"});
    panel.sections.push_back(Section::new_("Parts", {Row{Row::List{std::move(parts)}}}));
  }
  std::vector<props::Item> mates;
  for (std::size_t i = 0; i < model.features.size(); ++i)
    if (model.features[i].kind == model::FeatureKind::Mate)
      mates.push_back(props::Item{sj_select(Item{Item::Feature{i}}), model.features[i].name, std::nullopt, std::nullopt, "i39-mate"});
  if (!mates.empty()) panel.sections.push_back(Section::new_("Mates", {Row{Row::List{std::move(mates)}}}));
  std::vector<Row> rows{Row::kv("Unit", "mm")};
  if (model.kind != model::ModelKind::Assembly) {
    static constexpr std::string_view kStandards[] = {"ISO, first-angle", "ASME, third-angle"};
    const auto chosen = mem.choices.find("drawings");
    const std::size_t at = chosen != mem.choices.end() && chosen->second == 1 ? 1 : 0;
    Row::Menu menu;
    menu.chosen = at;
    menu.label = "Drawings";
    menu.shown = std::string(kStandards[at]);
    for (std::size_t i = 0; i < 2; ++i) {
      menu.options.emplace_back(kStandards[i]);
      menu.acts.push_back(Act{Act::Choose{"drawings", i}});
    }
    rows.push_back(Row{std::move(menu)});
  }
  panel.sections.push_back(Section::new_("Design", std::move(rows)));
  return panel;
}

// ---- parts and feature rows ----

Panel part(const Document& doc, std::size_t index) {
  const auto& model = doc.model;
  const auto& p = model.parts[index];
  Panel panel;
  const std::size_t chosen = p.colour == 0 ? 0 : std::min<std::size_t>(p.colour - 1, 5);
  Row::Menu menu;
  menu.chosen = chosen;
  menu.label = "Colour";
  menu.shown = std::string(kSjLooks[chosen]);
  for (std::size_t i = 0; i < std::size(kSjLooks); ++i) {
    menu.options.emplace_back(kSjLooks[i]);
    menu.acts.push_back(i == chosen ? Act{} : Act::app(ac::NotYet{"Part colours"}));
  }
  panel.sections.push_back(Section::new_("Appearance", {Row{std::move(menu)}}));
  std::vector<props::Item> made;
  for (std::size_t i = 0; i < model.features.size(); ++i) {
    const auto& row = model.features[i];
    if (std::ranges::find(row.parts, index) == row.parts.end()) continue;
    made.push_back(props::Item{sj_select(Item{Item::Feature{i}}), row.title(), std::nullopt, std::nullopt, model::icon(row.kind)});
  }
  if (!made.empty()) panel.sections.push_back(Section::new_("Made by", {Row{Row::List{std::move(made)}}}));
  const Mesh3* mesh = &p.mesh;
  panel.sections.push_back(Section::new_("Measure", measure_rows(std::span(&mesh, 1))));
  panel.subject.title = p.name;
  panel.subject.hint = fmt::format("{} {} · **Y** hides it", model.kind == model::ModelKind::Assembly ? "In" : "Part of", doc.name);
  panel.icon = "m-part";
  return panel;
}

Panel feature(const Document& doc, std::size_t index) {
  const auto& model = doc.model;
  const auto& row = model.features[index];
  Panel panel;
  switch (row.state) {
    case 0:
      if (index >= model.rollback) panel.subject.chip = std::pair{fields::ChipKind::Plain, std::string("Rolled back")};
      break;
    case 1:
      panel.subject.chip = std::pair{fields::ChipKind::Error, std::string("Broken")};
      panel.alarm = true;
      break;
    case 2:
      panel.subject.chip = std::pair{fields::ChipKind::Warning, std::string("Warning")};
      break;
    default:
      panel.subject.chip = std::pair{fields::ChipKind::Plain, std::string("Suppressed")};
      break;
  }
  std::vector<Row> rows{Row::kv("Kind", model::word(row.kind)),
                        Row::kv("Step", fmt::format("{} of {}", index + 1, model.features.size()))};
  std::vector<const Mesh3*> meshes;
  std::string names;
  for (const std::size_t p : row.parts) {
    if (p >= model.parts.size()) continue;
    if (!names.empty()) names += ", ";
    names += model.parts[p].name;
    meshes.push_back(&model.parts[p].mesh);
  }
  if (!meshes.empty()) rows.push_back(Row::kv(row.kind == model::FeatureKind::Part ? "Part" : "Changes", names));
  if (row.source) rows.push_back(Row::kv("Profile", *row.source));
  for (const auto& [name, value] : row.values) {
    const auto kind = expr::of_name(name);
    if (kind == expr::Kind::Length) {
      rows.push_back(Row::kv(name, expr::length_digits(value), std::string(expr::length_suffix())));
    } else {
      rows.push_back(Row::kv(name, expr::with_unit(kind, value)));
    }
  }
  if (!row.options.empty()) {
    std::string words;
    for (const auto& w : row.options) words += (words.empty() ? "" : " · ") + w;
    rows.push_back(Row::kv("Options", words));
  }
  if (!row.note.empty()) rows.push_back(Row::kv("Note", row.note));
  panel.sections.push_back(Section::new_("Feature", std::move(rows)));
  if (row.kind != model::FeatureKind::Sketch && !meshes.empty())
    panel.sections.push_back(Section::new_("Measure", measure_rows(meshes)));
  if (row.kind == model::FeatureKind::Sketch) {
    for (std::size_t i = index + 1; i < model.features.size(); ++i) {
      const auto& later = model.features[i];
      if (later.kind == model::FeatureKind::Sketch || later.parts != row.parts) continue;
      panel.sections.push_back(Section::new_(
          "Used by", {Row{Row::List{{props::Item{sj_select(Item{Item::Feature{i}}), later.title(), std::nullopt,
                                                 std::nullopt, model::icon(later.kind)}}}}}));
      break;
    }
  }
  panel.subject.title = row.name;
  panel.subject.hint = "**⏎** edits it · **⌫** deletes it";
  panel.icon = model::icon(row.kind);
  return panel;
}

std::vector<Row> measure_rows(std::span<const Mesh3* const> meshes) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  SjV3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
  double volume = 0;
  for (const Mesh3* mesh : meshes) {
    SjV3 mlo{0, 0, 0}, mhi{0, 0, 0};
    if (!mesh->positions.empty()) {
      mlo = {inf, inf, inf};
      mhi = {-inf, -inf, -inf};
      for (const auto& p : mesh->positions)
        for (std::size_t k = 0; k < 3; ++k) {
          mlo[k] = std::min(mlo[k], double(p[k]));
          mhi[k] = std::max(mhi[k], double(p[k]));
        }
    }
    for (std::size_t k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], mlo[k]);
      hi[k] = std::max(hi[k], mhi[k]);
    }
    double sum = 0;
    for (std::size_t t = 0; t < mesh->triangles.size(); ++t) {
      const auto* tri = sj_tri(*mesh, t);
      if (tri == nullptr) continue;
      const auto& a = mesh->positions[(*tri)[0]];
      const auto& b = mesh->positions[(*tri)[1]];
      const auto& c = mesh->positions[(*tri)[2]];
      const SjV3 bc = sj_cross({double(b[0]), double(b[1]), double(b[2])}, {double(c[0]), double(c[1]), double(c[2])});
      sum += double(a[0]) * bc[0] + double(a[1]) * bc[1] + double(a[2]) * bc[2];
    }
    volume += std::abs(sum) / 6.0;
  }
  std::string size;
  for (std::size_t k = 0; k < 3; ++k) {
    const double extent = meshes.empty() ? 0.0 : hi[k] - lo[k];
    if (k > 0) size += " × ";
    size += expr::length_digits(extent);
  }
  return {Row::kv("Size", std::move(size), "mm"), Row::kv("Volume", expr::grouped(1, volume / 1000.0), "cm³")};
}

Row dimension_row(const sketch::props::Dimension& d, bool renaming, bool plain) {
  if (renaming) return Row{Row::Name{Row::Renaming{}, "Name", d.name}};
  if (plain) return Row::kv(d.name, d.value_text);
  std::string value = d.formula ? *d.formula + " = " + d.value_text : d.driven ? "(" + d.value_text + ")" : d.value_text;
  return Row::kv(d.name, std::move(value), d.unit);
}

// ---- faces, edges and planes ----

std::string Face::name() const {
  if (!flat) return "Curved face";
  switch (dominant(normal)) {
    case 0:
      return "End face";
    case 1:
      return normal[1] > 0 ? "Back face" : "Front face";
    default:
      return normal[2] > 0 ? "Top face" : "Bottom face";
  }
}

std::size_t dominant(const std::array<float, 3>& n) {
  const float x = std::abs(n[0]), y = std::abs(n[1]), z = std::abs(n[2]);
  if (z >= x && z >= y) return 2;
  if (y >= x) return 1;
  return 0;
}

std::vector<Face> faces_of(const Mesh3& mesh, std::span<const std::uint32_t> tags) {
  // Slots by tag, sorted for lookup.
  std::vector<std::pair<std::uint32_t, std::size_t>> slot;
  slot.reserve(tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) slot.emplace_back(tags[i], i);
  std::ranges::sort(slot);
  const auto slot_of = [&](std::size_t t) -> std::optional<std::size_t> {
    if (t >= mesh.face_ids.size()) return std::nullopt;
    const std::uint32_t tag = mesh.face_ids[t];
    const auto at = std::ranges::lower_bound(slot, std::pair{tag, std::size_t{0}});
    if (at == slot.end() || at->first != tag) return std::nullopt;
    return at->second;
  };
  struct Sum {
    SjV3 c{};
    double area = 0;
    std::size_t count = 0;
    bool flat = true;
    SjV3 lo{}, hi{};
  };
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::vector<Sum> sums(tags.size(), Sum{{}, 0, 0, true, {inf, inf, inf}, {-inf, -inf, -inf}});
  std::vector<std::array<float, 3>> normals(tags.size());
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
      const auto s = slot_of(t);
      if (!s) continue;
      const auto* tri = sj_tri(mesh, t);
      if (tri == nullptr) continue;
      const auto& a = mesh.positions[(*tri)[0]];
      const SjV3 c = sj_cross(sj_sub(mesh.positions[(*tri)[1]], a), sj_sub(mesh.positions[(*tri)[2]], a));
      const double l = sj_len(c);
      Sum& sum = sums[*s];
      if (pass == 0) {
        for (std::size_t k = 0; k < 3; ++k) sum.c[k] += c[k];
        sum.area += l / 2;
        ++sum.count;
        for (const auto v : *tri)
          for (std::size_t k = 0; k < 3; ++k) {
            sum.lo[k] = std::min(sum.lo[k], double(mesh.positions[v][k]));
            sum.hi[k] = std::max(sum.hi[k], double(mesh.positions[v][k]));
          }
      } else {
        const double d = std::max(l, kSjTiny);
        const auto& n = normals[*s];
        if ((c[0] * n[0] + c[1] * n[1] + c[2] * n[2]) / d < 0.999) sum.flat = false;
      }
    }
    if (pass == 0) {
      for (std::size_t i = 0; i < sums.size(); ++i) {
        const double l = std::max(sj_len(sums[i].c), kSjTiny);
        normals[i] = {float(sums[i].c[0] / l), float(sums[i].c[1] / l), float(sums[i].c[2] / l)};
      }
    }
  }
  std::vector<Face> out(tags.size());
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const Sum& s = sums[i];
    if (s.count == 0) continue;
    Face& f = out[i];
    f.area = s.area;
    f.normal = normals[i];
    f.flat = s.flat;
    const std::size_t axis = dominant(f.normal);
    std::array<double, 2> ext{};
    std::size_t at = 0;
    for (std::size_t k = 0; k < 3; ++k)
      if (k != axis) ext[at++] = std::max(0.0, s.hi[k] - s.lo[k]);
    f.long_side = std::max(ext[0], ext[1]);
    f.short_side = std::min(ext[0], ext[1]);
  }
  return out;
}

Face face_of(const Mesh3& mesh, std::uint32_t tag) { return faces_of(mesh, std::span(&tag, 1)).front(); }

std::string direction_text(const std::array<float, 3>& d) {
  static constexpr std::string_view kAxes[] = {"X", "Y", "Z"};
  for (std::size_t k = 0; k < 3; ++k)
    if (std::abs(d[k]) >= 0.999f) return fmt::format("{}{}", d[k] < 0 ? "\u2212" : "+", kAxes[k]);
  return fmt::format("{}, {}, {}", expr::length_digits(d[0]), expr::length_digits(d[1]), expr::length_digits(d[2]));
}

Panel face_panel(std::span<const model::Part> parts, std::size_t part_index, std::uint32_t tag) {
  const auto& p = parts[part_index];
  const Face face = face_of(p.mesh, tag);
  const bool axial = std::ranges::any_of(face.normal, [](float v) { return std::abs(v) >= 0.999f; });
  Panel panel;
  panel.sections.push_back(Section::new_(
      "Face", {Row::kv("Kind", face.flat ? "Planar" : "Curved"), Row::kv("In", p.name),
               Row::kv("Normal", face.flat || axial ? direction_text(face.normal) : std::string("Varies"))}));
  panel.sections.push_back(Section::new_(
      "Measure", {Row::kv("Area", expr::grouped(0, face.area), "mm²"),
                  Row::kv("Size", expr::length_digits(face.long_side) + " mm × " + expr::length_digits(face.short_side) + " mm")}));
  panel.subject.title = face.name();
  panel.subject.hint = face.flat ? "**S** sketches on it · **E** extrudes it" : "**L** rounds its edges · **⇧E** cuts";
  panel.icon = "i36-plane";
  return panel;
}

Panel edge_panel(std::span<const model::Part> parts, std::size_t part_index, std::uint32_t edge) {
  static constexpr std::string_view kShapes[] = {"Line", "Arc", "Circle", "Loop", "Edge"};
  const auto& p = parts[part_index];
  const auto facts = viewport::scene::geo(p.mesh)->edge_facts(edge);
  const std::size_t shape = facts ? static_cast<std::size_t>(facts->shape) : 4;
  std::vector<Row> rows{Row::kv("Kind", kShapes[std::min<std::size_t>(shape, 4)])};
  if (facts) rows.push_back(Row::kv("Length", expr::length_digits(facts->length), "mm"));
  rows.push_back(Row::kv("In part", p.name));
  Panel panel;
  panel.sections.push_back(Section::new_("Edge", std::move(rows)));
  panel.subject.title = "Edge";
  panel.subject.hint = "**L** rounds it · **C** chamfers it";
  panel.icon = "i02-line";
  return panel;
}

Panel plane_panel(std::uint8_t code) {
  const std::size_t c = std::min<std::size_t>(code, 2);
  Panel panel;
  panel.sections.push_back(Section::new_("Plane", {Row::kv("Kind", "Origin plane"), Row::kv("Normal", kSjPlaneNormals[c])}));
  panel.subject.title = std::string(kSjPlaneTitles[c]);
  panel.subject.hint = "**S** sketches on it";
  panel.icon = "i36-plane";
  return panel;
}

std::optional<std::pair<std::size_t, std::uint32_t>> edge_of(const model::Model& model, const Item& item) {
  const auto* p = std::get_if<Item::Pick>(&item.value);
  if (p == nullptr) return std::nullopt;
  const auto* e = std::get_if<sel::Pick::Edge>(&p->pick.value);
  if (e == nullptr) return std::nullopt;
  const auto& side = e->edge.faces[0];
  if (e->edge.faces[1].feature != side.feature || e->edge.faces[1].tag != side.tag) return std::nullopt;
  if (side.feature >= model.parts.size() || side.tag > 0xffffffffull) return std::nullopt;
  return std::pair{static_cast<std::size_t>(side.feature), static_cast<std::uint32_t>(side.tag)};
}

}  // namespace tarnel_fe::props::subjects
