// What the card asks of the subsystems that build its panels: the armed command's form, and the subject
// dispatch with the light model's panels (the document, parts, feature rows, faces, edges and standard
// planes), several picks and the assembly's Insert, Measure and picks-on-parts panels. The 3D sketch mode's
// report and the assembly facts' problems come with their subsystems; until then they answer nothing and the
// dispatch shows its own panels. An assembly tab's panels are in subjects/asm.cpp.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "base/utf8.hpp"
#include "form_items.hpp"
#include "ombric_part/part.hpp"
#include "ombric_core/browser.hpp"
#include "ombric_core/hole.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/display.hpp"
#include "ombric_part/hole_place.hpp"
#include "ombric_part/interface/units.hpp"
#include "ombric_part/query.hpp"
#include "ombric_part/refs.hpp"
#include "tarnel_fe/sketch/offers.hpp"
#include "tarnel_fe/sketch/sketch3.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/facts.hpp"
#include "tarnel_fe/engine/hole.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/engine/repair.hpp"
#include "tarnel_fe/model/icon.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/design.hpp"
#include "tarnel_fe/props/expr.hpp"
#include "tarnel_fe/props/forms.hpp"
#include "tarnel_fe/props/readout.hpp"
#include "tarnel_fe/props/subjects.hpp"
#include "tarnel_fe/props/subjects/analyses.hpp"
#include "tarnel_fe/props/subjects/asm.hpp"
#include "tarnel_fe/props/subjects/sketch.hpp"
#include "tarnel_fe/props/table.hpp"
#include "tarnel_fe/props/typing.hpp"
#include "tarnel_fe/sketch/names.hpp"
#include "tarnel_fe/sketch/summary.hpp"
#include "tarnel_fe/sketch/typed.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/state/analysis/materials.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/state/asm_mate.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/repair.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace tarnel_fe::props {

// Builds the property card's panels from the application state. subject tries sketch mode, the
// assembly, the Inspect overlay and the design in that order, then falls back to the selection; a
// step that returns none hands on to a later one. Two families of panels follow: subjects reads
// the light model's meshes and rows, while design reads the rebuilt part and its results.
// design::panel keeps its last panel in Mem under a key of identities and revisions, so whatever
// such a panel shows has to be covered by that key.
Panel subject_panel(state::AppState& app, Mem& mem) { return subjects::subject(app, mem); }

namespace subjects {

std::optional<Panel> design_panel(const state::AppState& app, Mem& mem) { return design::panel(app, mem); }
std::optional<Panel> sketch_panel(const state::AppState& app) { return sketch(sketch_facts(app)); }
std::optional<Panel> inspect_panel(state::AppState& app) { return inspect(inspect_facts(app)); }
std::optional<Panel> asm_panel(const state::AppState& app) { return asm_::subject(app); }
std::optional<std::pair<std::string, std::string>> placing(const state::AppState& app) {
  const auto* insert = state::asm_insert::active(app);
  // An active insert with nothing being placed also gives none, and insert then shows its plain
  // title without the Part section.
  if (insert == nullptr || !insert->placing) return std::nullopt;
  return std::pair{insert->placing->name, insert->placing->path};
}
std::vector<props::Item> placed_items(const state::AppState& app) {
  std::vector<props::Item> items;
  // Outside an assembly the list stays empty, which insert shows as "Nothing yet".
  if (const auto* engine = state::asm_::asm_(app)) {
    items.reserve(engine->facts.parts.size());
    for (const auto& part : engine->facts.parts) items.push_back(asm_::placed_item(part));
  }
  return items;
}
std::optional<std::vector<std::string>> asm_measured(const state::AppState& app) {
  // The result has two layers. An outer none means there is no measurement, so the Measure section
  // is left out. An inner error becomes a single line, so the reason appears in the panel where
  // the results would have been.
  auto measured = state::asm_mate::asm_measured(app);
  if (!measured) return std::nullopt;
  if (!*measured) return std::vector<std::string>{std::move(measured->error())};
  return std::move((*measured)->lines);
}

}  // namespace subjects

// Null means that no parameter edits are pending, and document then reads the design's own part.
// Otherwise the caller gets a separate part with the edits in it, and must keep the pointer for as
// long as it uses references into that part.
std::shared_ptr<const ombric_part::part::Part> design::with_param_edits(const state::AppState& app) {
  auto pending = ::tarnel_fe::sketch::with_param_edits(app);
  if (!pending) return nullptr;
  return std::make_shared<const ombric_part::part::Part>(std::move(*pending));
}

Panel form_panel(state::AppState& app, Mem& mem) {
  const auto* doc = app.front_doc();
  // Without a front document or an armed command the form is an empty panel.
  if (doc == nullptr || !doc->armed) return {};
  return forms::form(app, *doc->armed, mem);
}

std::optional<Sketch3Report> sketch3_report(const state::AppState& app) {
  namespace s3 = ::tarnel_fe::sketch::sketch3;
  auto made = s3::panel(app);
  if (!made) return std::nullopt;
  Sketch3Report out;
  out.title = std::move(made->name);
  out.hint = std::move(made->drawing);
  for (std::size_t k = 0; k < 3; ++k) out.planes[k] = std::string(made->planes[k]);
  out.plane = made->active_plane;
  // Relations and then actions go into one list of verbs. s3::code turns a button's number and
  // argument into the single code that the verb carries.
  for (const auto* list : {&made->relations, &made->actions}) {
    for (const auto& button : *list) {
      out.verbs.push_back({button.label, s3::code(button.number, button.argument), false});
    }
  }
  out.holds = std::move(made->drawn);
  out.dimensions = made->dimensions;
  out.freedom = static_cast<std::int64_t>(made->freedom);
  // made->path has two readings. When problems is set, or when the list is empty, the whole list
  // goes to out.problems; otherwise its first entry becomes out.path.
  if (!made->problems && !made->path.empty()) {
    out.path = std::move(made->path.front());
  } else {
    out.problems = std::move(made->path);
  }
  return out;
}

bool insert_here(const state::AppState& app) { return state::asm_insert::active(app) != nullptr; }

bool mating_here(const state::AppState& app) { return state::asm_mate::mating(app) != nullptr; }

std::optional<std::string> broken_why(const state::AppState& app, std::uint64_t feature) {
  const auto* design = state::design::design(app);
  if (design == nullptr) return std::nullopt;
  return design::broken_why(*design, feature);
}

std::optional<std::string> asm_problem(const state::AppState&) { return std::nullopt; }

}  // namespace tarnel_fe::props

namespace tarnel_fe::props::subjects {

namespace {

namespace ac = state::action;
namespace sel = ombric_core::selection;
using model::geom::Mesh3;
using state::document::Document;

// Indexed by sj_look_index, whose upper limit of 5 is the last entry of this table, so the two
// have to change together.
constexpr std::string_view kSjLooks[] = {"Steel", "Slate", "Sand", "Frost", "Graphite", "Olive"};
// The smallest length a normal is divided by.
constexpr double kSjTiny = 1.0 / 8388608.0;

using SjV3 = std::array<double, 3>;

// The first operand is widened to double, so the subtraction runs in double.
SjV3 sj_sub(const model::geom::P3& a, const model::geom::P3& b) { return {double(a[0]) - b[0], double(a[1]) - b[1], double(a[2]) - b[2]}; }
SjV3 sj_cross(const SjV3& a, const SjV3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double sj_len(const SjV3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The triangle's corners when all its indices lie in the vertex list.
const model::geom::Tri* sj_tri(const Mesh3& mesh, std::size_t t) {
  // t is used unchecked, so callers keep it below the number of triangles. A null result tells
  // them to skip the triangle, since reading its corners would run past the vertex list.
  const auto& tri = mesh.triangles[t];
  const std::size_t n = mesh.positions.size();
  if (tri[0] >= n || tri[1] >= n || tri[2] >= n) return nullptr;
  return &tri;
}

// The look of a part colour: the first for the default and the first kind, then by kind.
std::size_t sj_look_index(model::PartColour colour) {
  const auto code = static_cast<std::size_t>(colour);
  // Codes 0 and 1 give 0, code 2 gives 1 and code 6 gives 5. A larger code also stops at 5, so the
  // result is a valid index of kSjLooks.
  return code <= 1 ? 0 : std::min<std::size_t>(code - 1, 5);
}
std::string sj_look_name(model::PartColour colour) { return std::string(kSjLooks[sj_look_index(colour)]); }

Act sj_select(sel::item::Item item) { return Act::app(ac::Select{std::move(item)}); }

std::optional<std::size_t> sj_body_part(const model::Model& model, const Item& item) {
  // A body of the light model carries the largest 64-bit number in place of a feature id, and its
  // index is the position in model.parts; document builds its part items that way. Other bodies
  // give none here, as does an index past the parts.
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
  // In the light model the feature field of a face holds a part index. The tag must fit 32 bits
  // because the mesh's face_ids are that wide; without the test, the cast would cut a larger tag
  // down to another face's number.
  if (f == nullptr || f->face.feature >= model.parts.size() || f->face.tag > 0xffffffffull) return std::nullopt;
  return std::pair{static_cast<std::size_t>(f->face.feature), static_cast<std::uint32_t>(f->face.tag)};
}

std::optional<viewport::scene::RefPlane> sj_plane(const Item& item) {
  const auto* p = std::get_if<Item::Plane>(&item.value);
  if (p == nullptr) return std::nullopt;
  // Planes other than the standard ones give none, and the callers then try their next reading of
  // the item.
  const auto* s = std::get_if<sel::item::PlaneItem::Standard>(&p->plane.value);
  if (s == nullptr) return std::nullopt;
  switch (s->plane.value) {
    case ombric_core::form::StandardPlane::Front:
      return viewport::scene::RefPlane::Front;
    case ombric_core::form::StandardPlane::Top:
      return viewport::scene::RefPlane::Top;
    case ombric_core::form::StandardPlane::Right:
      return viewport::scene::RefPlane::Right;
  }
  return std::nullopt;
}

// By standard plane: Top, Front, Right.
constexpr std::string_view kSjPlaneTitles[] = {"Top plane", "Front plane", "Right plane"};
constexpr std::string_view kSjPlaneNormals[] = {"+Z", "\u2212Y", "+X"};
// A value past the three planes is read as the last one, so the index stays inside both tables.
std::size_t sj_plane_index(viewport::scene::RefPlane plane) { return std::min<std::size_t>(static_cast<std::size_t>(plane), 2); }

std::string sj_label(const state::AppState& app, const Item& item) {
  // An item without a label gives an empty string, so callers can use the result directly as a
  // list entry.
  return state::design::pick_label(app, item).value_or("");
}

// The icon of the design feature the item names; "m-part" without one.
std::string_view sj_design_icon(const state::AppState& app, const Item& item) {
  const auto* dd = state::design::design(app);
  const auto id = state::document::feature_of(item);
  // An item that names no feature, or whose feature is not in the part, keeps the general part
  // icon.
  if (dd == nullptr || !id) return "m-part";
  const auto at = dd->part().state.find(*id);
  if (!at) return "m-part";
  return navigator::look::look(dd->part().state.features[*at].kind).icon;
}

// Rows of measure lines: "key: value" lines as key-value rows, others as text.
void sj_lines(std::vector<Row>& rows, std::span<const std::string> lines) {
  for (const auto& line : lines) {
    // The split is at the first ": " alone: "Ratio: 3: 4" gives the key "Ratio" and the value "3:
    // 4". The 2 below skips the separator.
    const auto at = line.find(": ");
    if (at == std::string::npos) {
      rows.push_back(Row{Row::Text{line}});
    } else {
      rows.push_back(Row::kv(std::string_view(line).substr(0, at), std::string_view(line).substr(at + 2)));
    }
  }
}

std::vector<engine::asm_::mate::Pick> sj_mate_picks(const Document& doc) {
  // Picks keep the order of the selection. Items of other kinds are left out, so the result may be
  // shorter than doc.selection.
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
  // The hint goes by the number of picks, including those whose part has no facts and which the
  // loop below leaves out of the list.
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
  // A single pick is titled by its own readout. For other numbers the bar's words are used; that
  // hook may be unset, and then the title is empty.
  if (picks.size() == 1) {
    panel.subject.title = asm_doc.pick_readout(picks[0].path, picks[0].reference).value_or("");
  } else {
    panel.subject.title = app.seams.bar.picked ? app.seams.bar.picked(app).value_or("") : "";
  }
  const auto mate = app.seams.assembly.suggested_mate ? app.seams.assembly.suggested_mate(app) : std::nullopt;
  // A suggested mate decides the hint first. Without one, the text goes by whether there is
  // exactly one pick.
  panel.subject.hint = mate                ? "Press **M** to mate them as " + *mate
                       : picks.size() == 1 ? "Pick a face or edge on a second part, then press **M**"
                                           : "Pick a face or edge on each part";
  std::vector<std::string> lines;
  // measure gives pairs of key and value. They are joined with ": " so that sj_lines, which also
  // serves ready-made lines, can take them apart again.
  for (auto& [key, value] : asm_doc.measure(picks)) lines.push_back(key + ": " + value);
  if (!lines.empty()) {
    std::vector<Row> rows;
    sj_lines(rows, lines);
    panel.sections.push_back(Section::new_("Measure", std::move(rows)));
  }
  // True when the picked connectors are edges throughout. Items that are not occurrence picks are
  // passed over. The test for an empty list is needed because all_of is true when there is nothing
  // to test.
  const bool edges = !picks.empty() && std::ranges::all_of(doc.selection, [](const Item& item) {
    return !std::holds_alternative<Item::OccurrencePick>(item.value) || item.kind() == sel::item::ItemKind::Edge;
  });
  // Two picks get the measure icon whatever their kind; with another number, the icon tells edges
  // from the rest.
  panel.icon = picks.size() == 2 ? "i42-measure" : edges ? "i02-line" : "i36-plane";
  return panel;
}

}  // namespace

// ---- dispatch ----

Panel subject(state::AppState& app, Mem& mem) {
  // model and picks below are references into this document, so no step may replace the front
  // document before the panel is returned.
  const Document* doc = app.front_doc();
  if (doc == nullptr) return {};
  const auto& model = doc->model;
  const auto& picks = doc->selection;
  // 1. Sketch mode.
  if (doc->mode == state::document::Mode::Sketch) {
    if (app.design_editors.new_param && state::design::design(app) != nullptr) {
      // Adding a parameter in sketch mode borrows the document panel and keeps its Parameters
      // section alone. The section is recognised by its key, so renaming that section in document
      // would leave this panel empty.
      Panel panel = document(app, mem, false, 0);
      std::erase_if(panel.sections, [](const Section& s) { return s.key != "parameters"; });
      return panel;
    }
    if (auto panel = sketch_panel(app)) return std::move(*panel);
    return several(app, picks);
  }
  // 2. An assembly: when its own steps give nothing, the design's panels follow.
  if (const auto* asm_doc = state::asm_::asm_(app)) {
    // Without an armed command the verb is an empty view, which matches neither of the names
    // tested below.
    const std::string_view verb = doc->armed ? std::string_view(doc->armed->command) : std::string_view();
    const bool on_parts =
        std::ranges::any_of(picks, [](const Item& i) { return std::holds_alternative<Item::OccurrencePick>(i.value); });
    if (verb == "Insert" && insert_here(app))
      return insert(placing(app),
                    app.seams.assembly.insert_sentence ? app.seams.assembly.insert_sentence(app).value_or("") : "",
                    placed_items(app));
    // While a mate is being made, the branches for measuring and for picks are not reached. If
    // asm_panel gives nothing here, control goes on to the design's panels further down.
    if (verb == "Mate" && mating_here(app)) {
      if (auto panel = asm_panel(app)) return std::move(*panel);
    } else if (state::asm_mate::measuring(app)) {
      // Measuring comes before the test for picks on parts, so with picks present the Measure
      // panel still wins over the picks panel.
      return sj_measure_panel(app, *doc, *asm_doc);
    } else if (on_parts && !picks.empty()) {
      return sj_picks_panel(app, *doc, *asm_doc);
    } else if (auto panel = asm_panel(app)) {
      return std::move(*panel);
    }
  }
  // 4. The Inspect overlay.
  if (doc->mode == state::document::Mode::Part && !doc->armed && doc->inspect) {
    // This step stands before the design's panel, so the overlay covers the selection while it is
    // on. If inspect_panel has nothing to show, the picks are listed, and the design's panel is
    // not tried.
    if (auto panel = inspect_panel(app)) return std::move(*panel);
    return several(app, picks);
  }
  // 3. The design's own panel, else by the selection.
  if (auto panel = design_panel(app, mem)) return std::move(*panel);
  if (picks.empty()) return document(app, mem, false, 0);
  if (picks.size() >= 2) return several(app, picks);
  // Exactly one item is left. The readings below are tried in turn, and an item that none of them
  // knows ends in several as a list of one.
  const Item& item = picks.front();
  if (const auto* p = std::get_if<Item::Parameter>(&item.value)) {
    // A parameter of the light model opens the document panel with its row marked. For a name that
    // is not there, the design is asked, except while a parameter or configuration editor is open:
    // those editors live in the document panel, which therefore has to stay in view.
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
  // The id is used as an index into the light model's features, so it is tested against their
  // number first.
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
  // An empty model stands in when there is no document, so the reference below can be bound in
  // both cases. Being static, it outlives the call.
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
    // The tags are sorted and freed of repeats, so that faces_of gets distinct ones and the binary
    // search further down can find a face by position. Picks 7, 3 and 7 on one part leave the tags
    // 3 and 7, and face 7 is then read from entry 1 of that part's faces.
    std::ranges::sort(tags[p]);
    const auto [first, last] = std::ranges::unique(tags[p]);
    tags[p].erase(first, last);
    faces[p] = faces_of(model.parts[p].mesh, tags[p]);
  }
  for (const auto& item : items) {
    props::Item entry;
    entry.act = sj_select(item);
    // The light model's readings are tried first and take their names from its tables. The
    // branches after Parameter go by the kind of the item and ask sj_label for the text, so an
    // item that fits no table still gets an entry.
    if (const auto* f = std::get_if<Item::Feature>(&item.value); f != nullptr && f->id < model.features.size()) {
      const auto& row = model.features[f->id];
      entry.label = row.title();
      entry.icon = model::icon(row.kind);
    } else if (const auto body = sj_body_part(model, item)) {
      entry.label = model.parts[*body].name;
      entry.icon = "m-part";
    } else if (const auto face = sj_face_pick(model, item)) {
      const auto& list = tags[face->first];
      // The tag is certain to be in the list, because the loop at the start put it there using the
      // same sj_face_pick test. lower_bound therefore lands on it exactly.
      const auto at = std::ranges::lower_bound(list, face->second) - list.begin();
      entry.label = faces[face->first][static_cast<std::size_t>(at)].name() + " · " + model.parts[face->first].name;
      entry.icon = "i36-plane";
    } else if (const auto edge = edge_of(model, item)) {
      entry.label = "Edge · " + model.parts[edge->first].name;
      entry.icon = "i02-line";
    } else if (const auto plane = sj_plane(item)) {
      entry.label = std::string(kSjPlaneTitles[sj_plane_index(*plane)]);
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
      // A pick that is neither a face nor an edge gets the point icon.
      entry.icon = kind == sel::item::ItemKind::Face ? "i36-plane" : kind == sel::item::ItemKind::Edge ? "i02-line" : "n-point";
    } else {
      entry.label = sj_label(app, item);
      entry.icon = "m-part";
    }
    listed.push_back(std::move(entry));
  }
  Panel panel;
  // Title and icon are read from listed before the section takes the list by move; after that it
  // must not be read. One entry lends the panel its own label, and other numbers show a count.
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
    // A path that starts with "/untitled" is shown as the design's name with "not saved".
    // Otherwise the last part of the path is taken: "/work/base.part" gives "base.part", and a
    // path without a slash is shown whole.
    if (design->second.starts_with("/untitled")) {
      source = design->first + " · not saved";
    } else {
      const auto slash = design->second.find_last_of('/');
      // A file name may hold bytes that are not valid UTF-8, so the text goes through utf8_lossy
      // before it is shown.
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
  // With a design, the panel is finished and returned inside the branch below. The rest of the
  // function reads the light model alone.
  const auto* dd = state::design::design(app);
  if (dd != nullptr) {
    // pending has to outlive part: when edits are waiting, the reference leads into the object it
    // owns. The rows then show the pending values, and the counts come from the same part.
    const auto pending = design::with_param_edits(app);
    const ombric_part::part::Part& part = pending ? *pending : dd->part();
    std::optional<std::string> picked;
    if (doc->selection.size() == 1)
      if (const auto* p = std::get_if<Item::Parameter>(&doc->selection.front().value)) picked = p->name;
    // The picked parameter counts first, and otherwise the one being edited. It matters below,
    // where a focused parameter that is not a key one forces the full list open so that its row
    // can be seen.
    const std::optional<std::string> focus = picked ? picked : ed.editing_param;
    const auto keys = part.key_params();
    const auto is_key = [&](std::string_view name) { return std::ranges::find(keys, name) != keys.end(); };
    // The full list is shown when there are no key parameters, when it was asked for, while a new
    // parameter is being added, or when the focused one is not a key. Otherwise a single link with
    // the total number stands for the list.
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
      // The row for adding a parameter closes the list, hence the one extra place reserved above.
      rows.push_back(Row{Row::AddParam{ed.new_param}});
      Section section = Section::new_("Parameters", std::move(rows));
      if (!keys.empty() && picked && ed.params_shown)
        section = Section::with_action(std::move(section), "Key only", "=", Act::app(ac::ToggleParams{}));
      panel.sections.push_back(std::move(section));
      // The unused parameters belong to the full list; while the list is reduced to its link they
      // are not shown. The section, with its button to delete them, is left out when there are
      // none.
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
  // The table takes the place of the key fields when a parameter is picked or the full list was
  // asked for. "Key only" has to undo whatever opened it: clear the selection, toggle the list, or
  // do both when both hold. Undoing one of two causes would leave the table open.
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
    // When no parameter is marked as key, the filter in the loop is off and the section lists the
    // whole set. Otherwise it would be empty for such a model.
    const bool any_key = std::ranges::any_of(model.params, &model::Param::key);
    std::vector<Row> rows;
    for (std::size_t i = 0; i < model.params.size(); ++i) {
      if (any_key && !model.params[i].key) continue;
      std::optional<std::string> note;
      // drives may be shorter than the parameter list; a parameter without an entry gets no note.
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
    // The item keeps the position in the full feature list, not the position among the views,
    // because a selected Feature is looked up by that index.
    for (std::size_t i = 0; i < model.features.size(); ++i)
      if (model.features[i].kind == model::FeatureKind::View)
        views.push_back(props::Item{sj_select(Item{Item::Feature{i}}), model.features[i].name, std::nullopt, std::nullopt,
                                    "n-projected-view"});
    if (!views.empty()) panel.sections.push_back(Section::new_("Views", {Row{Row::List{std::move(views)}}}));
  }
  if (!model.parts.empty()) {
    std::vector<props::Item> parts;
    // The largest 64-bit number goes into the feature field as the mark by which sj_body_part
    // later recognises a part of the light model. The index beside it is the position in
    // model.parts.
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
    // The choice is kept in mem under "drawings", the same key that the Choose acts below carry.
    // An entry of 1 selects the second standard; a missing entry or another number falls back to
    // the first.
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
  // index is used unchecked. subject gets it from sj_body_part, which has tested it against the
  // number of parts.
  const auto& p = model.parts[index];
  Panel panel;
  const std::size_t chosen = sj_look_index(p.colour);
  Row::Menu menu;
  menu.chosen = chosen;
  menu.label = "Colour";
  menu.shown = std::string(kSjLooks[chosen]);
  for (std::size_t i = 0; i < std::size(kSjLooks); ++i) {
    menu.options.emplace_back(kSjLooks[i]);
    // The current colour has an empty act and the others send NotYet, so no entry of this menu
    // sets a colour.
    menu.acts.push_back(i == chosen ? Act{} : Act::app(ac::NotYet{"Part colours"}));
  }
  panel.sections.push_back(Section::new_("Appearance", {Row{std::move(menu)}}));
  std::vector<props::Item> made;
  for (std::size_t i = 0; i < model.features.size(); ++i) {
    const auto& row = model.features[i];
    // Features list their parts by index, so the makers of a part are found by searching each list
    // for the part's own index.
    if (std::ranges::find(row.parts, index) == row.parts.end()) continue;
    made.push_back(props::Item{sj_select(Item{Item::Feature{i}}), row.title(), std::nullopt, std::nullopt, model::icon(row.kind)});
  }
  if (!made.empty()) panel.sections.push_back(Section::new_("Made by", {Row{Row::List{std::move(made)}}}));
  // measure_rows takes a span of mesh pointers. The address of this one pointer serves as a span
  // of length one.
  const Mesh3* mesh = &p.mesh;
  panel.sections.push_back(Section::new_("Measure", measure_rows(std::span(&mesh, 1))));
  panel.subject.title = p.name;
  panel.subject.hint = fmt::format("{} {} · **Y** hides it", model.kind == model::ModelKind::Assembly ? "In" : "Part of", doc.name);
  panel.icon = "m-part";
  return panel;
}

// Builds the panel for one row of the light model. index is read unchecked, so the caller tests it
// first, as subject does. The part numbers stored in the row are tested here, and those past the
// model's list are left out of both the names and the measurement.
Panel feature(const Document& doc, std::size_t index) {
  const auto& model = doc.model;
  const auto& row = model.features[index];
  Panel panel;
  switch (row.state) {
    case model::FeatureState::Fine:
      // rollback is the index of the first rolled-back row: with a rollback of 3, rows 0 to 2 get
      // no chip and row 3 does. The other states keep their own chip even past that point.
      if (index >= model.rollback) panel.subject.chip = std::pair{fields::ChipKind::Plain, std::string("Rolled back")};
      break;
    case model::FeatureState::Failed:
      panel.subject.chip = std::pair{fields::ChipKind::Error, std::string("Broken")};
      panel.alarm = true;
      break;
    case model::FeatureState::Warning:
      panel.subject.chip = std::pair{fields::ChipKind::Warning, std::string("Warning")};
      break;
    case model::FeatureState::Suppressed:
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
  // names and meshes are filled in the same loop, so this row appears when at least one of the
  // named parts exists.
  if (!meshes.empty()) rows.push_back(Row::kv(row.kind == model::FeatureKind::Part ? "Part" : "Changes", names));
  if (row.source) rows.push_back(Row::kv("Profile", *row.source));
  for (const auto& [name, value] : row.values) {
    // The kind of a value comes from its name. A length has its unit passed separately from its
    // digits, while the other kinds carry the unit in the text.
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
    // Looks for the first later feature that is not a sketch and has exactly the same list of
    // parts, and stops there. One user is shown even when several follow.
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

// Gives the common bounding box and the summed volume of the meshes, reading their coordinates as
// millimetres. The volume is worked out mesh by mesh, so space shared by two overlapping parts is
// counted twice. An empty span gives a size and volume of zero.
std::vector<Row> measure_rows(std::span<const Mesh3* const> meshes) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  SjV3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
  double volume = 0;
  for (const Mesh3* mesh : meshes) {
    // A mesh without vertices enters as a point at the origin. Infinite starting bounds would
    // otherwise pass through and give an infinite size.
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
      // The triple product a · (b × c) is six times the signed volume of the tetrahedron between
      // the origin and the triangle. Over a closed mesh, the contributions from outside the solid
      // cancel, wherever the origin lies.
      sum += double(a[0]) * bc[0] + double(a[1]) * bc[1] + double(a[2]) * bc[2];
    }
    // Taking the absolute value for one mesh at a time makes the result independent of the winding
    // and keeps one mesh from cancelling another. A cube with side 10 sums to 6000, which gives
    // 1000 mm³ here and 1 cm³ in the row.
    volume += std::abs(sum) / 6.0;
  }
  std::string size;
  for (std::size_t k = 0; k < 3; ++k) {
    // Without meshes the bounds are still at their infinite starting values, so the size is set to
    // zero instead.
    const double extent = meshes.empty() ? 0.0 : hi[k] - lo[k];
    if (k > 0) size += " × ";
    size += expr::length_digits(extent);
  }
  return {Row::kv("Size", std::move(size), "mm"), Row::kv("Volume", expr::grouped(1, volume / 1000.0), "cm³")};
}

// A dimension being renamed becomes a name field, and a plain one shows its value without a unit.
// Otherwise a formula is written before its value, as in "2*w = 20". It takes precedence over the
// brackets that mark a driven value, as in "(20)".
Row dimension_row(const sketch::props::Dimension& d, bool renaming, bool plain) {
  if (renaming) return Row{Row::Name{Row::Renaming{}, "Name", d.name}};
  if (plain) return Row::kv(d.name, d.value_text);
  std::string value = d.formula ? *d.formula + " = " + d.value_text : d.driven ? "(" + d.value_text + ")" : d.value_text;
  return Row::kv(d.name, std::move(value), d.unit);
}

// ---- faces, edges and planes ----

std::string Face::name() const {
  if (!flat) return "Curved face";
  // The name follows the dominant axis. X is an end in both directions, while Y and Z are split by
  // sign: the normal (0, -1, 0) gives "Front face" and (0, 0, 1) gives "Top face". A tilted flat
  // face takes the name of the nearest axis.
  switch (dominant(normal)) {
    case 0:
      return "End face";
    case 1:
      return normal[1] > 0 ? "Back face" : "Front face";
    default:
      return normal[2] > 0 ? "Top face" : "Bottom face";
  }
}

// Index of the largest component, with signs ignored. Ties go to Z and then to Y: (0.7, 0.7, 0)
// gives 1, and a zero vector gives 2. The result lies between 0 and 2, which the callers rely on
// when they drop that axis and fill exactly two extents.
std::size_t dominant(const std::array<float, 3>& n) {
  const float x = std::abs(n[0]), y = std::abs(n[1]), z = std::abs(n[2]);
  if (z >= x && z >= y) return 2;
  if (y >= x) return 1;
  return 0;
}

// Measures several faces in two passes over the triangles and returns them in the order of tags.
// The first pass sums areas, bounds and cross products; the second compares each triangle with the
// mean normal, which is not known until the first has ended, so the passes cannot be merged. A tag
// without triangles gives a default Face.
std::vector<Face> faces_of(const Mesh3& mesh, std::span<const std::uint32_t> tags) {
  // Slots by tag, sorted for lookup.
  std::vector<std::pair<std::uint32_t, std::size_t>> slot;
  slot.reserve(tags.size());
  for (std::size_t i = 0; i < tags.size(); ++i) slot.emplace_back(tags[i], i);
  std::ranges::sort(slot);
  const auto slot_of = [&](std::size_t t) -> std::optional<std::size_t> {
    if (t >= mesh.face_ids.size()) return std::nullopt;
    const std::uint32_t tag = mesh.face_ids[t];
    // Searching with slot 0 lands on the first pair for that tag. If a tag were given twice, the
    // later slot would receive no triangles, so the tags should be distinct, as several makes
    // them.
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
  // The bounds start the wrong way round, lower at infinity and upper at minus infinity, so that
  // the first vertex sets both.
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
        // The cross products are added without being normalised. Their length is twice the area of
        // the triangle, so large triangles weigh more and thin slivers hardly turn the mean.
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
        // 0.999 is the cosine of about 2.6 degrees, the largest tilt from the mean normal that
        // still counts as flat. One triangle beyond it marks the whole face as curved.
        if ((c[0] * n[0] + c[1] * n[1] + c[2] * n[2]) / d < 0.999) sum.flat = false;
      }
    }
    if (pass == 0) {
      for (std::size_t i = 0; i < sums.size(); ++i) {
        // The lower limit avoids a division by zero when the cross products cancel, as they do
        // around a full cylinder wall. The normal then comes out close to zero instead of
        // undefined.
        const double l = std::max(sj_len(sums[i].c), kSjTiny);
        normals[i] = {float(sums[i].c[0] / l), float(sums[i].c[1] / l), float(sums[i].c[2] / l)};
      }
    }
  }
  std::vector<Face> out(tags.size());
  for (std::size_t i = 0; i < sums.size(); ++i) {
    const Sum& s = sums[i];
    // The bounds of a slot without triangles are still infinite, so its Face is left at the
    // default values.
    if (s.count == 0) continue;
    Face& f = out[i];
    f.area = s.area;
    f.normal = normals[i];
    f.flat = s.flat;
    const std::size_t axis = dominant(f.normal);
    // The extents along the two axes other than the dominant one become the sides. A top face that
    // spans 20 in X, 40 in Y and 0 in Z gives a long side of 40 and a short side of 20. A tilted
    // face is measured by its box along the axes, not along its own edges.
    std::array<double, 2> ext{};
    std::size_t at = 0;
    for (std::size_t k = 0; k < 3; ++k)
      if (k != axis) ext[at++] = std::max(0.0, s.hi[k] - s.lo[k]);
    f.long_side = std::max(ext[0], ext[1]);
    f.short_side = std::min(ext[0], ext[1]);
  }
  return out;
}

// The address of the parameter serves as a list of one tag. front is valid because faces_of
// returns one entry per tag, whether or not the mesh has it.
Face face_of(const Mesh3& mesh, std::uint32_t tag) { return faces_of(mesh, std::span(&tag, 1)).front(); }

// A direction within 0.999 of an axis is written as a sign and a letter, so (0, 0, 1) gives "+Z".
// Other directions are written as three components. The vector is expected to have unit length,
// since the test compares single components with 0.999.
std::string direction_text(const std::array<float, 3>& d) {
  static constexpr std::string_view kAxes[] = {"X", "Y", "Z"};
  for (std::size_t k = 0; k < 3; ++k)
    if (std::abs(d[k]) >= 0.999f) return fmt::format("{}{}", d[k] < 0 ? "\u2212" : "+", kAxes[k]);
  return fmt::format("{}, {}, {}", expr::length_digits(d[0]), expr::length_digits(d[1]), expr::length_digits(d[2]));
}

Panel face_panel(std::span<const model::Part> parts, std::size_t part_index, std::uint32_t tag) {
  const auto& p = parts[part_index];
  const Face face = face_of(p.mesh, tag);
  // The mean normal of a curved face may still lie along an axis. Its direction is then shown;
  // other curved faces say "Varies".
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
  // The shape's number indexes kShapes. Without facts the index is 4, the general word "Edge", and
  // a number past the table is brought back to it as well. The length row appears only with facts.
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

Panel plane_panel(viewport::scene::RefPlane plane) {
  const std::size_t c = sj_plane_index(plane);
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
  // An edge of the light model is written with two equal sides: the feature is the part index, and
  // the tag is the edge's number in that part's mesh. When the sides differ, the item is not in
  // that form and gives none here.
  const auto& side = e->edge.faces[0];
  if (e->edge.faces[1].feature != side.feature || e->edge.faces[1].tag != side.tag) return std::nullopt;
  if (side.feature >= model.parts.size() || side.tag > 0xffffffffull) return std::nullopt;
  return std::pair{static_cast<std::size_t>(side.feature), static_cast<std::uint32_t>(side.tag)};
}

}  // namespace tarnel_fe::props::subjects

namespace tarnel_fe::props::design {

namespace ac = state::action;
namespace sel = ombric_core::selection;
using ombric_part::part::Part;
using Item = ombric_core::selection::item::Item;

// ---- the design panel ----

namespace {

// The four tables share the order of the part's length units, because dp_unit_name uses the unit's
// number as an index. A further unit needs an entry in all four and a higher limit in that
// function.
constexpr std::string_view kDpUnitNames[] = {"mm", "cm", "m", "in"};
// 2 places in mm, 3 in cm and 5 in m all show steps of 0.01 mm, so changing between those units
// does not change the precision shown.
constexpr std::uint32_t kDpLengthDecimals[] = {2, 3, 5, 4};
// The same holds for areas in the metric units: 1 place in mm², 3 in cm² and 7 in m² are steps of
// 0.1 mm².
constexpr std::uint32_t kDpAreaDecimals[] = {1, 3, 7, 4};
constexpr std::uint32_t kDpVolumeDecimals[] = {0, 1, 7, 3};

std::size_t dp_unit_index(std::string_view unit) {
  // An unknown unit word is treated as mm, so the result is a valid index of the decimals tables.
  const auto at = std::ranges::find(kDpUnitNames, unit);
  return at != std::end(kDpUnitNames) ? static_cast<std::size_t>(at - std::begin(kDpUnitNames)) : 0;
}

std::string_view dp_unit_name(const Part& part) {
  return kDpUnitNames[std::min<std::size_t>(static_cast<std::size_t>(part.state.meta.units), 3)];
}

theme::Rgba8 dp_rgba(const ombric_part::part::Rgb& c) { return theme::Rgba8{c.r, c.g, c.b, 255}; }
ac::Rgba dp_rgba_action(const ombric_part::part::Rgb& c) { return ac::Rgba{c.r, c.g, c.b, 255}; }

constexpr ombric_part::part::Rgb dp_hex(std::uint32_t v) {
  // The casts keep the lowest 8 bits after the shift: 0xB4B9BE splits into 180, 185 and 190.
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// The display mesh's triangle corners of the patches passing the test; none when the box is not finite.
template <class Test>
std::optional<std::array<double, 3>> dp_extents(const ombric_part::display::DisplayMesh& mesh, Test&& test) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  std::array<double, 3> lo{inf, inf, inf}, hi{-inf, -inf, -inf};
  const std::size_t n = mesh.positions.size();
  for (const auto& patch : mesh.faces) {
    if (!test(patch)) continue;
    // The patch's range is cut to the triangle list before it is used. A range that starts past
    // the end then runs no step.
    const std::size_t end = std::min(patch.end, mesh.triangles.size());
    for (std::size_t t = std::min(patch.first, end); t < end; ++t) {
      const auto& tri = mesh.triangles[t];
      if (tri[0] >= n || tri[1] >= n || tri[2] >= n) continue;
      for (const auto v : tri) {
        const auto& p = mesh.positions[v];
        const double c[3] = {p.x, p.y, p.z};
        for (std::size_t k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], c[k]);
          hi[k] = std::max(hi[k], c[k]);
        }
      }
    }
  }
  std::array<double, 3> out{};
  for (std::size_t k = 0; k < 3; ++k) {
    // When no triangle was accepted, the bounds are still infinite and the difference is not
    // finite. That is how a test that matches nothing becomes none instead of a size.
    out[k] = hi[k] - lo[k];
    if (!std::isfinite(out[k])) return std::nullopt;
  }
  return out;
}

const ombric_part::part::FeatureResult* dp_last(const Part& part) {
  // The last result holds the bodies after the last feature that has a result. The panels look
  // references and keys up there, and none at all means nothing has been built.
  return part.results.empty() ? nullptr : &part.results.back();
}

// Finds the body's place in the last result, the number that display patches use in their body
// field. None means that the key is not among the bodies as last rebuilt, and body then shows the
// lost panel.
std::optional<std::size_t> dp_body_position(const Part& part, const ombric_part::feature::BodyKey& key) {
  const auto* last = dp_last(part);
  if (last == nullptr || !last->bodies) return std::nullopt;
  const auto at = std::ranges::find(last->body_keys, key);
  if (at == last->body_keys.end()) return std::nullopt;
  return static_cast<std::size_t>(at - last->body_keys.begin());
}

// The selected swatch: the first whose colour is the current one, else none.
std::optional<std::size_t> dp_swatch_of(std::span<const Swatch> swatches, const std::optional<theme::Rgba8>& current) {
  for (std::size_t i = 0; i < swatches.size(); ++i)
    if (swatches[i].colour == current) return i;
  return std::nullopt;
}

// The part setting as the Act that sends it; one place builds the action, out of line.
[[gnu::noinline]] Act dp_set_part(const ombric_part::feature::BodyKey& key, ac::PartSet::Kind kind) {
  ac::SetPart set;
  set.body = key;
  set.change.kind = std::move(kind);
  return Act::app(std::move(set));
}

// "Colour": "Default" (no colour) and the swatch colours, each sending its colour through `act`; the own
// colour's swatch chosen, "Default" without one.
template <class Make>
Row::Swatches dp_defaulted(const std::optional<ombric_part::part::Rgb>& own, Make&& act) {
  Row::Swatches swatches;
  swatches.label = "Colour";
  swatches.swatches.push_back(Swatch{"Default", std::nullopt});
  swatches.acts.push_back(act(std::nullopt));
  for (const auto& [name, colour] : colours()) {
    swatches.swatches.push_back(Swatch{name, dp_rgba(colour)});
    swatches.acts.push_back(act(dp_rgba_action(colour)));
  }
  // Index 0 is the "Default" entry pushed first, and it is chosen when there is no own colour. An
  // own colour that matches no swatch leaves nothing chosen. It cannot match "Default", whose
  // colour is empty.
  swatches.chosen = own ? dp_swatch_of(swatches.swatches, dp_rgba(*own)) : std::optional<std::size_t>(0);
  return swatches;
}

}  // namespace

// Returns the named colours, followed by one look per material. A colour already in the list is
// not added again, so the earlier name wins and a colour leads to one swatch. Steel stays first,
// and body relies on that: it marks the first entry for a part without a colour of its own.
std::vector<std::pair<std::string, ombric_part::part::Rgb>> colours() {
  static constexpr std::pair<std::string_view, std::uint32_t> kNamed[] = {
      {"Steel", 0xB4B9BE}, {"Slate", 0x7A93B0},  {"Sand", 0xE0CFB7},  {"Frost", 0xC8E6FF},  {"Graphite", 0x73777F},
      {"Olive", 0xA4A280}, {"White", 0xF4F4F1},  {"Black", 0x26272B}, {"Red", 0xD23B30},    {"Orange", 0xEF7D1A},
      {"Yellow", 0xF2C92E}, {"Green", 0x3E9A4F}, {"Blue", 0x2F6FD6},  {"Purple", 0x7E4FB8}, {"Pink", 0xE57CA8},
      {"Brown", 0x8A5A3B}};
  std::vector<std::pair<std::string, ombric_part::part::Rgb>> out;
  const auto add = [&](std::string name, ombric_part::part::Rgb colour) {
    if (std::ranges::none_of(out, [&](const auto& e) { return e.second == colour; })) out.emplace_back(std::move(name), colour);
  };
  for (const auto& [name, value] : kNamed) add(std::string(name), dp_hex(value));
  for (const auto& m : state::analysis::materials()) add(std::string(m.name) + " look", m.colour);
  return out;
}

// The panel for an item whose reference no longer leads to anything in the model. The title is
// kept so that the user can see what is gone; the alarm is set, and there are no sections, since
// nothing can be measured.
Panel lost(std::string_view icon, std::string title) {
  Panel panel;
  panel.subject.title = std::move(title);
  panel.subject.hint = "Not in the model after the last rebuild";
  panel.subject.chip = std::pair{fields::ChipKind::Error, std::string("Lost")};
  panel.icon = icon;
  panel.alarm = true;
  return panel;
}

Row popup(std::string label, std::vector<std::string> options, std::optional<std::size_t> selected, std::vector<Act> acts) {
  Row::Menu menu;
  menu.label = std::move(label);
  // A missing or too large selection shows "Custom" with nothing chosen. The text is copied out
  // here, before options is moved into the menu.
  if (selected && *selected < options.size()) {
    menu.chosen = selected;
    menu.shown = options[*selected];
  } else {
    menu.shown = "Custom";
  }
  menu.options = std::move(options);
  menu.acts = std::move(acts);
  return Row{std::move(menu)};
}

// Picks rows out of the measurement by label and returns them in the order of labels, so the
// caller decides both the choice and the order. A label that the measurement lacks is passed over,
// and the result may be empty.
std::vector<Row> rows(const ombric_part::measure::Measurement& measurement, std::span<const std::string_view> labels,
                      std::string_view unit) {
  const std::size_t u = dp_unit_index(unit);
  std::vector<Row> out;
  for (const auto label : labels) {
    const auto at = std::ranges::find(measurement.rows, label, &ombric_part::measure::Row::label);
    if (at == measurement.rows.end()) continue;
    const double v = at->value;
    using K = ombric_part::measure::RowKind;
    switch (at->kind) {
      case K::Length:
        out.push_back(Row::kv(label, expr::readout(kDpLengthDecimals[u], v), std::string(unit)));
        break;
      case K::Area:
        out.push_back(Row::kv(label, expr::grouped(kDpAreaDecimals[u], v), std::string(unit) + "²"));
        break;
      case K::Volume:
        // Volumes measured in mm³ are shown in cm³, since the plain numbers would grow long: 12500
        // mm³ becomes 12.5 cm³. Other units show their own cube.
        if (unit == "mm") {
          out.push_back(Row::kv(label, expr::grouped(1, v / 1000.0), "cm³"));
        } else {
          out.push_back(Row::kv(label, expr::grouped(kDpVolumeDecimals[u], v), std::string(unit) + "³"));
        }
        break;
      case K::Mass:
        out.push_back(Row::kv(label, expr::grouped(1, v), "g"));
        break;
      case K::Angle:
        // The measured angle is in radians and the factor is 180 / π, so 1.5708 becomes 90
        // degrees.
        out.push_back(Row::kv(label, expr::with_unit(expr::Kind::Angle, v * 57.29577951308232)));
        break;
    }
  }
  return out;
}

Row dims(std::span<const double> values, std::string_view unit) {
  // The unit sets the number of decimals and is written once, after the last value. The values
  // keep the order in which they are given.
  const std::uint32_t d = kDpLengthDecimals[dp_unit_index(unit)];
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) text += (i == 0 ? "" : " × ") + expr::readout(d, values[i]);
  return Row::kv("Size", std::move(text), std::string(unit));
}

Section sketch_section(const sketch::props::Finished& finished) {
  return Section::new_("Sketch", {Row::kv("On", finished.plane), Row::kv("Contains", finished.summary)});
}

// ---- faces and edges ----

Panel face(const engine::design::DesignDoc& design, const ombric_part::feature::FaceRef& ref) {
  const Part& part = design.part();
  const std::string title = engine::design::by_part(part, part.face_label(ref), std::span(&ref, 1));
  const auto* last = dp_last(part);
  // The lookup runs on the bodies of the last result. A face that cannot be found there, or a part
  // without bodies, gets the lost panel under the same title.
  if (last == nullptr || !last->bodies) return lost("i36-plane", title);
  const auto found = ombric_part::refs::resolve_face(*last->bodies, ref);
  if (!found) return lost("i36-plane", title);
  const auto& solid = (*last->bodies)[found->body];
  const auto& f = solid.faces[found->index];
  static constexpr std::string_view kKinds[] = {"Planar", "Cylindrical", "Conical", "Spherical", "Toroidal", "Freeform"};
  const bool planar = f.surface.as<cadkernel::geom::surface::Surface::Plane>() != nullptr;
  std::array<float, 3> normal{};
  if (const auto* plane = f.surface.as<cadkernel::geom::surface::Surface::Plane>()) {
    // A reversed face points against its surface, so the plane's axis is turned round to give the
    // direction in which the face itself looks.
    const double s = f.reversed ? -1.0 : 1.0;
    normal = {float(s * plane->f.z.x), float(s * plane->f.z.y), float(s * plane->f.z.z)};
  }
  const std::string unit(dp_unit_name(part));
  Panel panel;
  panel.subject.title = title;
  panel.subject.hint = planar ? "**S** sketches on it" : "**L** rounds its edges";
  panel.icon = "i36-plane";
  // The index is tested because there may be fewer keys than bodies; the row then stays empty
  // instead of reading past the list.
  const std::string in = found->body < last->body_keys.size() ? part.part_name(last->body_keys[found->body]) : "";
  panel.sections.push_back(Section::new_(
      "Face", {Row::kv("Kind", kKinds[std::min<std::size_t>(f.surface.kind.index(), 5)]), Row::kv("In", in),
               Row::kv("Normal", planar ? subjects::direction_text(normal) : std::string("Varies"))}));
  const ombric_part::measure::MeasurePick pick(ref);
  const auto measured = part.measure(std::span(&pick, 1));
  // A failed measurement is replaced by an empty one. Its rows are then missing, and the rest of
  // the panel is still built.
  const ombric_part::measure::Measurement m = measured ? *measured : ombric_part::measure::Measurement{};
  static constexpr std::string_view kArea[] = {"Area"}, kDiameter[] = {"Diameter"};
  std::vector<Row> measure = rows(m, kArea, unit);
  // The size is read from the display mesh, so it needs a scene, and it is given for planar faces
  // alone. Patches are matched by comparing picks, so the equality of picks decides which patches
  // belong to the face.
  if (planar && design.scene) {
    const sel::Pick picked{sel::Pick::Face{ref}};
    const auto extents = dp_extents(design.scene->mesh, [&](const ombric_part::display::FacePatch& patch) {
      return patch.face && sel::Pick{sel::Pick::Face{*patch.face}} == picked;
    });
    if (extents) {
      // The axis closest to the normal is dropped and the other two extents are sorted, smaller
      // first: 40, 5 and 20 with a normal along Y give 20 × 40.
      const std::size_t drop = subjects::dominant(normal);
      std::array<double, 2> two{};
      std::size_t at = 0;
      for (std::size_t k = 0; k < 3; ++k)
        if (k != drop) two[at++] = (*extents)[k];
      std::ranges::sort(two);
      measure.push_back(dims(two, unit));
    }
  }
  for (auto& row : rows(m, kDiameter, unit)) measure.push_back(std::move(row));
  if (!measure.empty()) panel.sections.push_back(Section::new_("Measure", std::move(measure)));
  // Own colours are stored by feature and tag. A face without an entry passes none on, which marks
  // "Default".
  const auto own = part.state.face_colours.find({ref.feature, ref.tag});
  Row::Swatches swatches = dp_defaulted(
      own == part.state.face_colours.end() ? std::nullopt : std::optional(own->second),
      [&](std::optional<ac::Rgba> colour) { return Act::app(ac::SetFaceColour{ref, colour}); });
  panel.sections.push_back(Section::new_("Appearance", {Row{std::move(swatches)}}));
  return panel;
}

Panel edge(const Part& part, const ombric_part::feature::EdgeRef& ref) {
  const auto info = part.edge_info(ref);
  if (!info) return lost("i02-line", part.edge_label(ref));
  const std::string unit(dp_unit_name(part));
  const std::uint32_t d = kDpLengthDecimals[dp_unit_index(unit)];
  std::vector<Row> out{Row::kv("Kind", info->shape.word()), Row::kv("Length", expr::readout(d, info->length), unit)};
  // Arcs and circles hold a radius. Other shapes leave it unset and get no diameter row. A radius
  // of 4 is shown as a diameter of 8.
  std::optional<double> radius;
  if (const auto* arc = std::get_if<ombric_part::query::EdgeShape::Arc>(&info->shape.value)) radius = arc->radius;
  if (const auto* circle = std::get_if<ombric_part::query::EdgeShape::Circle>(&info->shape.value)) radius = circle->radius;
  if (radius) out.push_back(Row::kv("Diameter", expr::readout(d, 2 * *radius), unit));
  std::string in;
  // The part's name comes from the body of the edge's first face. When that face is not found, the
  // row is still shown, with an empty value.
  if (const auto* last = dp_last(part); last != nullptr && last->bodies) {
    if (const auto found = ombric_part::refs::resolve_face(*last->bodies, ref.faces[0]);
        found && found->body < last->body_keys.size())
      in = part.part_name(last->body_keys[found->body]);
  }
  out.push_back(Row::kv("In part", in));
  Panel panel;
  panel.subject.title = engine::design::by_part(part, info->label, ref.faces);
  panel.subject.hint = "**L** rounds it · **C** chamfers it";
  panel.icon = "i02-line";
  panel.sections.push_back(Section::new_("Edge", std::move(out)));
  return panel;
}

// ---- bodies ----

Panel body(const engine::design::DesignDoc& design, const ombric_part::feature::BodyKey& key, std::string_view tab) {
  const Part& part = design.part();
  const std::string name = part.part_name(key);
  const auto position = dp_body_position(part, key);
  if (!position) return lost("m-part", name);
  const std::string unit(dp_unit_name(part));
  // Limits the unit to the last known one before it is handed to the material functions.
  const auto unit_code = std::min(part.state.meta.units, ombric_part::feature::LengthUnit::Inch);
  Panel panel;
  // Appearance.
  const auto list = colours();
  Row::Swatches swatches;
  swatches.label = "Colour";
  for (const auto& [n, colour] : list) {
    swatches.swatches.push_back(Swatch{n, dp_rgba(colour)});
    swatches.acts.push_back(dp_set_part(key, ac::PartSet::Colour{colour}));
  }
  // This list has no "Default" entry, unlike the one from dp_defaulted. A body without a colour of
  // its own is marked at the first entry instead.
  const auto own = part.body_color(key);
  swatches.chosen = dp_swatch_of(swatches.swatches, dp_rgba(own ? *own : list.front().second));
  panel.sections.push_back(Section::new_("Appearance", {Row{std::move(swatches)}}));
  // Part.
  const auto infos = part.parts();
  const auto info = std::ranges::find(infos, key, &ombric_part::parts::PartInfo::key);
  // A body without a named entry in the part list gets no Part section, so name, material and make
  // are not offered for it.
  if (info != infos.end() && !info->name.empty()) {
    const auto materials = state::analysis::materials();
    std::vector<std::string> options;
    std::vector<Act> acts;
    for (const auto& m : materials) {
      options.emplace_back(m.name);
      acts.push_back(dp_set_part(key, ac::PartSet::Material{ombric_part::parts::Material{
                                         std::string(m.name), m.density / 1000.0 * state::analysis::cubic_factor(unit_code)}}));
    }
    // "None" is added after the materials, so its index equals materials.size(). That number is
    // chosen below for a body without a material.
    options.emplace_back("None");
    acts.push_back(dp_set_part(key, ac::PartSet::Material{std::nullopt}));
    const auto material = part.part_material(key);
    // A material whose name is not in the table leaves chosen empty, and popup then shows
    // "Custom".
    std::optional<std::size_t> chosen;
    if (!material) {
      chosen = materials.size();
    } else if (const auto at = std::ranges::find(materials, std::string_view(material->name), &state::analysis::MaterialRow::name);
               at != materials.end()) {
      chosen = static_cast<std::size_t>(at - materials.begin());
    }
    Row material_row = popup("Material", std::move(options), chosen, std::move(acts));
    // With a material set, its words replace the text that popup put in shown, including "Custom".
    // This has to come after popup, which fills that field itself.
    if (material) std::get<Row::Menu>(material_row.kind).shown = state::analysis::material_words(*material, unit_code);
    const auto make = static_cast<std::uint8_t>(info->make);
    std::vector<Act> make_acts;
    for (const auto m : {ombric_part::parts::Make::Print, ombric_part::parts::Make::Machine, ombric_part::parts::Make::Buy})
      make_acts.push_back(dp_set_part(key, ac::PartSet::Make{m}));
    // The first two make numbers are shown as they are, and a larger one as "Buy", so the menu has
    // a valid choice in each case.
    panel.sections.push_back(Section::new_(
        "Part", {Row{Row::Name{Row::PartName{key.feature, key.index}, "Name", info->name}}, std::move(material_row),
                 popup("Make", {"Print", "Machine", "Buy"}, make == 0 ? 0 : make == 1 ? 1 : 2, std::move(make_acts))}));
  }
  // Made by: the features whose results name the body, and the sketches they depend on.
  const auto& features = part.state.features;
  // The marks are kept by position in the history and read in a second loop. The list therefore
  // follows the order of the features, and a sketch used by several of them appears once.
  std::vector<bool> made(features.size(), false);
  // The result is read by the feature's index, so the loop stops at the end of the shorter list.
  for (std::size_t i = 0; i < features.size() && i < part.results.size(); ++i) {
    const auto& r = part.results[i];
    if (std::ranges::find(r.new_keys, key) == r.new_keys.end() && std::ranges::find(r.changed_keys, key) == r.changed_keys.end())
      continue;
    made[i] = true;
    // One level of dependencies is followed, and of these the sketches alone are marked. A plane
    // or another feature that the maker depends on is not listed.
    for (const auto dep : features[i].dependencies())
      if (const auto at = part.state.find(dep);
          at && std::holds_alternative<ombric_part::feature::FeatureKind::Sketch>(features[*at].kind.value))
        made[*at] = true;
  }
  std::vector<props::Item> items;
  for (std::size_t i = 0; i < features.size(); ++i) {
    if (!made[i]) continue;
    const auto& f = features[i];
    auto title = navigator::look::title(part, f.id);
    if (!title) continue;
    const bool sketch = std::holds_alternative<ombric_part::feature::FeatureKind::Sketch>(f.kind.value);
    items.push_back(props::Item{Act::app(ac::Select{sketch ? Item{Item::Sketch{f.id}} : Item{Item::Feature{f.id}}}),
                                std::move(*title), std::nullopt, std::nullopt, navigator::look::look(f.kind).icon});
  }
  if (!items.empty()) {
    Section section = Section::new_("Made by", {});
    // The number is read before the items are moved into the list.
    section.count = items.size();
    section.rows.push_back(Row{Row::List{std::move(items)}});
    panel.sections.push_back(std::move(section));
  }
  // Measure.
  std::vector<Row> measure;
  if (design.scene) {
    // Patches name their body by its position in the last result, not by its key, so the position
    // found at the start is compared here.
    const auto extents = dp_extents(design.scene->mesh, [&](const ombric_part::display::FacePatch& patch) {
      return patch.body == *position;
    });
    if (extents) measure.push_back(dims(*extents, unit));
  }
  const ombric_part::measure::MeasurePick pick(key);
  const auto measured = part.measure(std::span(&pick, 1));
  static constexpr std::string_view kWeighed[] = {"Volume", "Mass"};
  // The span covers both labels when a material is set and "Volume" alone otherwise, so a mass is
  // not shown for a body without a material.
  const std::span<const std::string_view> labels(kWeighed, part.part_material(key) ? 2 : 1);
  for (auto& row : rows(measured ? *measured : ombric_part::measure::Measurement{}, labels, unit))
    measure.push_back(std::move(row));
  if (!measure.empty()) panel.sections.push_back(Section::new_("Measure", std::move(measure)));
  const bool shown = part.is_body_visible(key);
  panel.subject.title = name;
  panel.subject.hint = fmt::format("Part of {} · **Y** {} it", tab, shown ? "hides" : "shows");
  if (!shown) panel.subject.chip = std::pair{fields::ChipKind::Plain, std::string("Hidden")};
  panel.icon = "m-part";
  return panel;
}

// ---- the panel and its cache ----

bool operator==(const Key& a, const Key& b) {
  // Two repair states match when they are the same object or when both exist and have equal
  // contents, so a separate but equal copy still finds the cached panel. keep is not compared,
  // because its use is to hold the bodies.
  const bool repair = a.repair == b.repair || (a.repair && b.repair && *a.repair == *b.repair);
  return a.item == b.item && a.tab == b.tab && repair && a.doc == b.doc && a.revision == b.revision &&
         a.mesh == b.mesh && a.bodies == b.bodies && a.health == b.health && a.just_finished == b.just_finished;
}

namespace {

// The Appearance section of a feature that touches a body; none otherwise.
std::optional<Section> dp_feature_look(const Part& part, std::uint64_t id) {
  const auto at = part.state.find(id);
  // A feature past the results has none to read. One that neither made nor changed a body has
  // nothing to colour and gets no section.
  if (!at || *at >= part.results.size()) return std::nullopt;
  const auto& r = part.results[*at];
  if (r.new_keys.empty() && r.changed_keys.empty()) return std::nullopt;
  Row::Swatches swatches = dp_defaulted(part.state.features[*at].colour, [&](std::optional<ac::Rgba> colour) {
    return Act::app(ac::SetFeatureColour{id, colour});
  });
  return Section::new_("Appearance", {Row{std::move(swatches)}});
}

const engine::facts::FeatureRow* dp_facts_row(const engine::design::DesignDoc& design, std::uint64_t id) {
  // The pointer leads into design.facts and is valid while that list is unchanged. Callers have to
  // test it for null.
  const auto row = std::ranges::find(design.facts.rows, id, &engine::facts::FeatureRow::id);
  return row == design.facts.rows.end() ? nullptr : &*row;
}

// The chip of a feature's state: none while built or without a row.
std::optional<std::pair<fields::ChipKind, std::string>> dp_state_chip(const engine::facts::FeatureRow* row) {
  if (row == nullptr) return std::nullopt;
  using RS = ombric_core::browser::RowState;
  const auto& v = row->state.value;
  const auto chip = [](fields::ChipKind kind, std::string_view text) { return std::pair{kind, std::string(text)}; };
  // The order of the tests decides. Rolled back, suppressed and inactive are reported before a
  // failure, and a failure before "Not up to date" and "Check".
  if (std::holds_alternative<RS::RolledBack>(v)) return chip(fields::ChipKind::Plain, "Rolled back");
  if (std::holds_alternative<RS::Suppressed>(v)) return chip(fields::ChipKind::Plain, "Suppressed");
  if (std::holds_alternative<RS::Inactive>(v)) return chip(fields::ChipKind::Plain, "Inactive");
  if (row->failed()) return chip(fields::ChipKind::Error, "Broken");
  if (std::holds_alternative<RS::NotUpToDate>(v)) return chip(fields::ChipKind::Plain, "Not up to date");
  if (std::holds_alternative<RS::Check>(v)) return chip(fields::ChipKind::Warning, "Check");
  return std::nullopt;
}

std::optional<Panel> dp_sketch_panel(const state::AppState& app, const engine::design::DesignDoc& design, std::uint64_t s,
                                     bool just) {
  const Part& part = design.part();
  const auto summary = sketch::props::finished(app, s);
  const auto title = navigator::look::name(part, s);
  // None makes design::panel fall back to the general feature panel for this sketch.
  if (!summary || !title) return std::nullopt;
  Panel panel;
  panel.subject.title = *title;
  panel.icon = "i01-sketch";
  const auto* row = dp_facts_row(design, s);
  const bool broken = row != nullptr && row->failed();
  panel.subject.chip = dp_state_chip(row);
  panel.alarm = broken;
  // The chip of the feature's state wins. The sketch's own chip fills the place when the state has
  // nothing to report.
  if (!panel.subject.chip) panel.subject.chip = subjects::chip_of(summary->chip);
  const auto at = part.state.find(s);
  // The feature's position is tested against the results first, since a sketch without a result
  // has no regions to read.
  const bool regions = at && *at < part.results.size() && !part.results[*at].regions.empty();
  const auto holes = part.hole_positions(s);
  // The hint goes by what can be done next: a sketch that does not solve has to be opened, regions
  // can be extruded, and hole positions can be drilled. With just set, the regions hint names the
  // extrusion first and leaves out editing.
  if (engine::command::unsolved(part, s)) {
    panel.subject.hint = "**⏎** opens it to fix it · or click a Fix row";
  } else if (regions) {
    panel.subject.hint = just ? "**⏎** or **E** extrudes it · **⇧E** cuts it" : "**⏎** edits it · **E** extrudes it · **⇧E** cuts it";
  } else if (holes && !holes->empty()) {
    panel.subject.hint = "**⏎** edits it · **H** drills a hole at each point";
  } else {
    panel.subject.hint = "**⏎** edits it";
  }
  if (broken)
    for (auto& section : broken_sections(design, s)) panel.sections.push_back(std::move(section));
  panel.sections.push_back(sketch_section(*summary));
  if (!summary->dimensions.empty()) {
    const double per_unit = ombric_part::feature::mm_per_unit(part.state.meta.units);
    std::vector<Row> dims_rows;
    for (const auto& d : summary->dimensions) {
      // A dimension without an id cannot be named by a target, and a driven one is shown for
      // reading, so both become text rows instead of fields.
      if (!d.id || d.driven) {
        dims_rows.push_back(subjects::dimension_row(d, false, false));
        continue;
      }
      fields::ValueSpec spec;
      // The key joins the sketch's id and the dimension's id, so the field stays the same one when
      // rows are added or a dimension is renamed.
      spec.key = fmt::format("sketch-dim:{}:{}", s, *d.id);
      spec.label = d.name;
      spec.kind = d.unit == "°" ? expr::Kind::Angle : expr::Kind::Length;
      spec.formula = d.formula;
      spec.value = d.value;
      // A formula is worked out again from the part's parameters, and the result replaces the
      // stored value. When that fails, the stored value stays.
      if (d.formula) {
        const auto value = ombric_part::interface::Units::sketch_value(
            part.state.meta.units, *d.formula, spec.kind == expr::Kind::Angle,
            [&](std::string_view name) -> std::optional<double> {
              const auto g = engine::params::grammar_value(part, name);
              if (!g) return std::nullopt;
              // Length parameters arrive in millimetres and are divided down to the sketch's unit:
              // with 25.4 mm per unit, 50.8 becomes 2. Other kinds pass unchanged.
              return g->first == engine::params::Kind::Length ? g->second / per_unit : g->second;
            });
        if (value) spec.value = *value;
      }
      dims_rows.push_back(Row{Row::Field{state::document::Target{state::document::target::SketchDimension{s, *d.id}}, std::move(spec)}});
    }
    Section section = Section::new_("Dimensions", std::move(dims_rows));
    section.count = section.rows.size();
    panel.sections.push_back(std::move(section));
  }
  return panel;
}

}  // namespace

// ---- broken features, repair and the feature panel ----

namespace {

// The fixes sketch mode offers for a sketch that does not solve, taken of the sketch as rebuilt with the
// design's parameter values.
std::vector<FixLine> dp_fixes_of(const Part& part, const ombric_sketch::model::Sketch& sketch) {
  std::vector<FixLine> out;
  for (auto& offer : sketch::fixes_of(ombric_core::sketch_mode::as_rebuilt(part, sketch))) {
    out.push_back(FixLine{std::move(offer.label), std::move(offer.moves_text)});
  }
  return out;
}

std::string dp_name_or_label(const Part& part, std::uint64_t id) {
  // The navigator's name is preferred, and the part's own label is used when there is none, so
  // callers get a text in both cases.
  if (auto name = navigator::look::name(part, id)) return std::move(*name);
  return part.feature_label(id);
}

// "✓ **Top face** · re-found", "✓ **3 faces** · set by you"; none without such rows.
std::optional<Row> dp_settled_rows(std::span<const state::repair::Row> rows, state::repair::State wanted,
                                   std::string_view word) {
  std::size_t count = 0;
  // Ends on the last matching row. It is read when the count is 1, where it is the sole match; for
  // larger counts the text gives the number instead.
  const state::repair::Row* one = nullptr;
  for (const auto& row : rows) {
    if (row.state != wanted) continue;
    ++count;
    one = &row;
  }
  if (count == 0) return std::nullopt;
  const std::string what = count == 1 ? one->label : fmt::format("{} faces", count);
  return Row{Row::Text{fmt::format("\u2713 **{}** \u00b7 {}", what, word)}};
}

// The first message of the feature's result; none without one.
const std::string* dp_first_message(const Part& part, std::uint64_t id) {
  const auto at = part.state.find(id);
  if (!at || *at >= part.results.size()) return nullptr;
  const auto& result = part.results[*at];
  // Warnings come before notes, so a note is returned when the result has no warnings.
  if (!result.warnings.empty()) return &result.warnings.front();
  if (!result.notes.empty()) return &result.notes.front();
  return nullptr;
}

constexpr std::string_view kDpHoleTypes[] = {"Simple", "Clearance", "Tapped", "Insert"};
constexpr std::string_view kDpSeats[] = {"None", "Countersink", "Counterbore"};

// "Hole": type, size, seat, end and callout of a hole command; none when its type or size is past the tables.
std::optional<Section> dp_hole_section(const Part& part, const engine::command::Command& command) {
  const auto units = std::min(ombric_core::sketch_mode::LENGTH, ombric_part::feature::LengthUnit::Inch);
  const engine::hole::Chosen chosen = command.hole_in(units);
  // Type and size are tested before they index the tables. Type 0 takes its diameter from the
  // command and has no entry in a size list; the other types look their size up by standard.
  if (chosen.kind >= std::size(kDpHoleTypes)) return std::nullopt;
  std::string size;
  if (chosen.kind == 0) {
    size = "\u2300" + expr::with_unit(expr::Kind::Length, chosen.diameter);
  } else {
    auto names = engine::hole::sizes(chosen.standard);
    if (chosen.size >= names.size()) return std::nullopt;
    size = std::move(names[chosen.size]);
  }
  std::vector<Row> rows;
  rows.push_back(Row::kv("Type", kDpHoleTypes[chosen.kind]));
  rows.push_back(Row::kv("Size", size));
  // A missing seat and seat 0 both give no row, so the table's "None" is not shown here. The test
  // also keeps the index inside the table.
  if (chosen.seat && (*chosen.seat == 1 || *chosen.seat == 2)) rows.push_back(Row::kv("Seat", kDpSeats[*chosen.seat]));
  // The end is decided in order: the face of "Up to…", then a depth, then through all. When "Up
  // to…" is on but its target is missing or is not a face, end_face stays null and the depth
  // decides.
  const ombric_part::feature::FaceRef* end_face = nullptr;
  if (command.on("Up to\u2026") && command.target)
    if (const auto* p = std::get_if<Item::Pick>(&command.target->value))
      if (const auto* f = std::get_if<sel::Pick::Face>(&p->pick.value)) end_face = &f->face;
  if (end_face != nullptr) {
    rows.push_back(Row::kv("End", "Up to " + part.face_label(*end_face)));
  } else if (chosen.depth) {
    rows.push_back(Row::kv("End", "Depth " + expr::with_unit(expr::Kind::Length, *chosen.depth)));
  } else {
    rows.push_back(Row::kv("End", "Through all"));
  }
  const ombric_core::hole::HoleSettings settings = chosen.settings();
  rows.push_back(Row::kv("Callout", ombric_core::hole::callout(settings.spec(), settings.units)));
  return Section::new_("Hole", std::move(rows));
}

}  // namespace

// Gives a sentence that says why a feature is broken, or none when it has no broken state, no name
// or no place in the history. The reason comes from the broken feature it depends on, from a
// sketch that does not solve, or from the message of the state, put into plain words.
std::optional<std::string> broken_why(const engine::design::DesignDoc& design, std::uint64_t feature) {
  const Part& part = design.part();
  const auto at = part.state.find(feature);
  const auto* row = dp_facts_row(design, feature);
  if (!at || row == nullptr) return std::nullopt;
  const auto name = navigator::look::name(part, feature);
  if (!name) return std::nullopt;
  using RS = ombric_core::browser::RowState;
  const auto& v = row->state.value;
  // A failure passed down from an earlier feature names its root, so the user is sent to the place
  // where the problem started instead of to a message about its effect.
  if (const auto* up = std::get_if<RS::BrokenUpstream>(&v))
    return "It uses a feature that is broken: " + dp_name_or_label(part, up->root);
  const std::string* message = nullptr;
  if (const auto* b = std::get_if<RS::Broken>(&v)) message = &b->message;
  if (const auto* b = std::get_if<RS::AlsoBroken>(&v)) message = &b->message;
  if (message == nullptr) return std::nullopt;
  // For a sketch that does not solve, a reason worked out from the sketch replaces the stored
  // message. Without sketch data there is no reason to give.
  if (engine::command::unsolved(part, feature)) {
    const auto* sketch = part.state.features[*at].kind.as<ombric_part::feature::FeatureKind::Sketch>();
    if (sketch == nullptr || !sketch->sketch) return std::nullopt;
    return *name + " " + sketch::unsolved_reason(part, *sketch->sketch);
  }
  return engine::design::plain(engine::repair::deleted_by_tree(design, *message));
}

std::optional<Section> fix_section(std::uint64_t sketch, std::span<const FixLine> fixes) {
  if (fixes.empty()) return std::nullopt;
  Row::List list;
  for (std::size_t i = 0; i < fixes.size(); ++i) {
    props::Item item;
    // The act carries the position of the fix, so the side that applies it has to see the fixes in
    // the same order. dp_fixes_of keeps the order of the offers.
    item.act = Act::app(ac::FixSketch{sketch, i});
    item.label = fixes[i].label;
    item.note = fixes[i].note;
    item.icon = "i14-relation";
    list.items.push_back(std::move(item));
  }
  return Section::new_("Fix", {Row{std::move(list)}});
}

// Gathers what a broken feature shows: the reason, and for a sketch its fixes. Either may be
// missing, so the result can be empty. feature puts these sections at the top of its panel, and
// dp_sketch_panel puts them before the sketch's own.
std::vector<Section> broken_sections(const engine::design::DesignDoc& design, std::uint64_t feature) {
  std::vector<Section> out;
  const Part& part = design.part();
  const auto at = part.state.find(feature);
  if (!at) return out;
  if (auto why = broken_why(design, feature)) out.push_back(Section::new_("Broken", {Row{Row::Text{std::move(*why)}}}));
  if (const auto* sketch = part.state.features[*at].kind.as<ombric_part::feature::FeatureKind::Sketch>();
      sketch != nullptr && sketch->sketch) {
    const auto fixes = dp_fixes_of(part, *sketch->sketch);
    if (auto fix = fix_section(feature, fixes)) out.push_back(std::move(*fix));
  }
  return out;
}

// Builds the Repair section: settled faces are summed up first, and one row follows for each face
// that still waits. It gives none when nothing waits, even if some faces were settled, and feature
// then shows its normal hint. repairing is null outside a running repair; with it, the rows also
// show the focus and the choice made so far.
std::optional<Section> repair_section(const engine::design::DesignDoc& design, std::uint64_t feature,
                                      std::span<const state::repair::Row> rows,
                                      const state::repair::Repairing* repairing) {
  std::size_t waiting = 0, offered = 0;
  for (const auto& row : rows) {
    if (!row.waits()) continue;
    ++waiting;
    // Waiting rows are counted with and without candidates: the first number decides whether there
    // is a section, the second whether the common action is offered.
    if (!row.candidates.empty()) ++offered;
  }
  if (waiting == 0) return std::nullopt;
  std::vector<Row> out;
  if (auto found = dp_settled_rows(rows, state::repair::State::Fine, "re-found")) out.push_back(std::move(*found));
  if (auto set = dp_settled_rows(rows, state::repair::State::Repaired, "set by you")) out.push_back(std::move(*set));
  // The action for several faces appears from two rows with candidates upwards. With one, that
  // row's own link is enough.
  if (offered >= 2) {
    props::Item all;
    all.act = Act::app(ac::RepairAll{feature});
    all.label = "Use the likeliest for each";
    all.note = fmt::format("{} faces", waiting);
    all.icon = "i36-plane";
    out.push_back(Row{Row::List{{std::move(all)}}});
  }
  const bool editable = engine::command::edits(design.part(), feature);
  for (const auto& row : rows) {
    if (!row.waits()) continue;
    std::string state_text(row.state == state::repair::State::Check ? "changed shape" : "missing");
    std::string_view marker;
    // The pair holds whether the row has the focus, shown by the marker in front, and the label
    // chosen so far, shown after a tick. A row that the repair does not know keeps its plain text.
    const auto in_repair = repairing != nullptr ? repairing->of_row(feature, row.key) : std::nullopt;
    if (in_repair) {
      if (in_repair->first) marker = "\u25b8 ";
      if (in_repair->second) state_text += " \u00b7 \u2713 " + *in_repair->second;
    }
    const std::string title = fmt::format("{}**{}**", marker, row.label);
    // Without candidates there is no face to link to, so the row is text that names the ways out.
    // During a repair the entry with the same feature, key and slot words them; without such an
    // entry the fixed sentence stays.
    if (row.candidates.empty()) {
      std::string ways = "no likely match \u00b7 **\u23ce** edits it to pick a face";
      if (repairing != nullptr) {
        const auto entry = std::ranges::find_if(repairing->rows, [&](const state::repair::Broken& b) {
          return b.feature == feature && b.row.key == row.key && b.row.slot == row.slot;
        });
        if (entry != repairing->rows.end()) ways = entry->ways_out(design, true, editable);
      }
      out.push_back(Row{Row::Text{fmt::format("{} \u00b7 {} \u00b7 {}", title, state_text, ways)}});
      continue;
    }
    const auto& likeliest = row.candidates.front();
    // The last argument is the index of the candidate. It is 0 because the likeliest stands first
    // in the list.
    Act use = Act::app(ac::RepairUse{feature, row.key.slot, row.key.item, row.key.hint, 0});
    // With a feature other than 0, the act is wrapped together with the candidate's face as its
    // item, so the row names the face it would use. use is moved into the box and then replaced by
    // the wrapper. With 0 the plain act is sent.
    if (likeliest.face.feature != 0)
      use = Act{Act::OnItem{Item{Item::Pick{sel::Pick{sel::Pick::Face{likeliest.face}}}}, ActBox(std::move(use))}};
    Row::TextItem link;
    link.item.act = std::move(use);
    link.item.label = "Use " + likeliest.label;
    link.item.icon = "i36-plane";
    link.text = fmt::format("{} \u00b7 {} \u00b7 {}", title, state_text, likeliest.reason);
    out.push_back(Row{std::move(link)});
  }
  Section section = Section::new_("Repair", std::move(out));
  // The count is that of the waiting faces, not of the rows, which also hold the summaries and the
  // common action.
  section.count = waiting;
  return section;
}

// Builds the panel of a design feature. Sections are inserted at the front in steps, so the order
// of those steps fixes the final order: Check, Broken, Repair, Fix, Feature, then Hole and
// Positions, with those that do not apply left out. None is returned when the feature is not in
// the part or has no name.
std::optional<Panel> feature(const state::AppState& app, std::uint64_t id, const state::repair::Repairing* repairing) {
  const auto* design = state::design::design(app);
  if (design == nullptr) return std::nullopt;
  const Part& part = design->part();
  const auto at = part.state.find(id);
  if (!at) return std::nullopt;
  const auto title = navigator::look::name(part, id);
  if (!title) return std::nullopt;
  const auto& f = part.state.features[*at];
  const navigator::look::Look look = navigator::look::look(f.kind);
  const auto* facts = dp_facts_row(*design, id);
  Panel panel;
  panel.subject.title = *title;
  panel.subject.chip = dp_state_chip(facts);
  panel.alarm = facts != nullptr && facts->failed();
  panel.icon = look.icon;

  std::vector<Row> about;
  about.push_back(Row::kv("Kind", look.word));
  about.push_back(Row::kv("Step", fmt::format("{} of {}", *at + 1, part.state.features.size())));
  if (*at < part.results.size()) {
    const auto& result = part.results[*at];
    const auto* last = dp_last(part);
    std::string changes;
    // New bodies come before changed ones. Keys that are missing from the last result are left
    // out, so the names shown are those of parts that still exist at the end of the history.
    for (const auto* keys : {&result.new_keys, &result.changed_keys})
      for (const auto& key : *keys) {
        if (last == nullptr || std::ranges::find(last->body_keys, key) == last->body_keys.end()) continue;
        if (!changes.empty()) changes += ", ";
        changes += part.part_name(key);
      }
    if (!changes.empty()) about.push_back(Row::kv("Changes", changes));
  }
  panel.sections.push_back(Section::new_("Feature", std::move(about)));

  std::vector<state::repair::Row> repair_rows;
  // The repair rows come through an optional hook. Without it the list is empty, repair_section
  // gives none, and the panel shows the normal hint.
  if (app.seams.command.engine && app.seams.command.engine->repair_rows)
    repair_rows = app.seams.command.engine->repair_rows(*design, id);
  auto repair = repair_section(*design, id, repair_rows, repairing);
  if (!repair) {
    panel.subject.hint = engine::command::edits(part, id) ? "**\u23ce** edits it \u00b7 **\u232b** deletes it"
                                                          : "**\u232b** deletes it";
  } else if (repairing == nullptr) {
    panel.subject.hint = "**Use** a face below to repair it \u00b7 **\u23ce** edits it";
  } else if (repairing->focus < repairing->rows.size() && !repairing->rows[repairing->focus].row.candidates.empty()) {
    // Reached when the focus is a valid row with candidates. A focus past the list, or on a row
    // without candidates, gets the shorter hint, since there is no face to accept.
    panel.subject.hint = "**\u23ce** uses the likeliest face \u00b7 **tab** the next \u00b7 **Done** applies the choices";
  } else {
    panel.subject.hint = "**tab** the next \u00b7 **Done** applies the choices";
  }

  if (panel.alarm) {
    auto broken = broken_sections(*design, id);
    panel.sections.insert(panel.sections.begin(), std::make_move_iterator(broken.begin()),
                          std::make_move_iterator(broken.end()));
  }
  if (repair) {
    // Repair goes right behind the Broken section when there is one and otherwise comes first. The
    // key is tested because broken_sections may return no reason, or a fix alone.
    const bool after_broken = !panel.sections.empty() && panel.sections.front().key == "broken";
    panel.sections.insert(panel.sections.begin() + (after_broken ? 1 : 0), std::move(*repair));
  }
  // The feature is turned back into its command, and the hole's settings are read from there.
  // Features that do not reopen as a hole skip both sections.
  if (const auto command = design->reopen(id); command && command->is_hole()) {
    if (auto hole = dp_hole_section(part, *command)) panel.sections.push_back(std::move(*hole));
    if (const auto plane = engine::command::places_plane(part, command->fill)) {
      Section positions = Section::new_("Positions", forms::hole_position_rows(*plane, *command, id));
      // The button is limited to features whose kind is "hole". Others that reopen as a hole show
      // their positions without it.
      if (f.kind.key() == "hole") {
        Row::Button dimension;
        dimension.act = Act::app(ac::DimensionPositions{id});
        dimension.label = "Dimension positions";
        dimension.icon = "i13-dimension";
        positions.rows.push_back(Row{std::move(dimension)});
      }
      panel.sections.push_back(std::move(positions));
    }
  }
  if (const std::string* message = dp_first_message(part, id))
    panel.sections.insert(panel.sections.begin(), Section::new_("Check", {Row{Row::Text{problem_words(*message)}}}));
  return panel;
}

// Gives the panel for a single selected item of a design, from the cache while the key is
// unchanged. Without a design, or with another number of items, it gives none, and subject goes on
// to its own panels.
std::optional<Panel> panel(const state::AppState& app, Mem& mem) {
  const auto* doc = app.front_doc();
  const auto* design = state::design::design(app);
  if (doc == nullptr || design == nullptr || doc->selection.size() != 1) return std::nullopt;
  const Item& item = doc->selection.front();
  const Part& part = design->part();
  Key key;
  key.item = item;
  key.tab = doc->name;
  key.repair = doc->repairing;
  key.doc = doc->id;
  // The revisions stand for the part, the scene and the health of the design. A change in one of
  // them makes the key differ, so the panel is built again.
  key.revision = part.revision;
  key.mesh = design->scene_revision;
  if (const auto* last = dp_last(part); last != nullptr && last->bodies) {
    // The bodies are compared by address. keep holds a share in them for as long as the key lives,
    // so the address cannot be given to other bodies and match by accident.
    key.bodies = last->bodies.get();
    key.keep = std::make_shared<const ombric_part::part::Bodies>(last->bodies);
  }
  key.health = design->health_revision;
  // A region counts for the sketch it lies in, so picking one inside a sketch that was just
  // finished still sets just_finished.
  const auto sketch_of = [](const Item& i) -> std::optional<std::uint64_t> {
    if (const auto* s = std::get_if<Item::Sketch>(&i.value)) return s->id;
    if (const auto* r = std::get_if<Item::Region>(&i.value)) return r->sketch;
    return std::nullopt;
  };
  // Holds right after a sketch was finished: the same document and sketch, no armed command,
  // sketch mode left, and an undo stack of the same length. A change in that length ends the
  // state. The flag is part of the key because it changes the hint.
  if (const auto& f = app.sketches.finished; f && f->doc == doc->id && sketch_of(item) == f->feature &&
                                            f->undo_length == app.undo_stack.size() &&
                                            doc->mode != state::document::Mode::Sketch && !doc->armed)
    key.just_finished = true;
  if (mem.design_panel && mem.design_panel->first == key) return mem.design_panel->second;
  std::optional<Panel> built;
  if (const auto* p = std::get_if<Item::Pick>(&item.value)) {
    // A pick that is neither a face nor an edge leaves built empty, so the function gives none.
    if (const auto* f = std::get_if<sel::Pick::Face>(&p->pick.value)) built = face(*design, f->face);
    if (const auto* e = std::get_if<sel::Pick::Edge>(&p->pick.value)) built = edge(part, e->edge);
  } else if (const auto id = state::document::feature_of(item);
             id && (std::holds_alternative<Item::Feature>(item.value) || std::holds_alternative<Item::Plane>(item.value))) {
    built = feature(app, *id, doc->repairing.get());
    if (built)
      if (auto look = dp_feature_look(part, *id)) built->sections.push_back(std::move(*look));
  } else if (const auto* s = std::get_if<Item::Sketch>(&item.value)) {
    built = dp_sketch_panel(app, *design, s->id, key.just_finished);
    // A sketch without a summary is shown by the general feature panel instead.
    if (!built) built = feature(app, s->id, doc->repairing.get());
  } else if (const auto* r = std::get_if<Item::Region>(&item.value)) {
    const auto summary = sketch::props::finished(app, r->sketch);
    const auto title = state::design::pick_label(app, item);
    if (summary && title) {
      Panel region;
      region.subject.title = *title;
      region.subject.hint = "**⏎** or **E** extrudes it · **⇧E** cuts it";
      region.subject.chip = subjects::chip_of(summary->chip);
      region.icon = "i01-sketch";
      region.sections.push_back(sketch_section(*summary));
      built = std::move(region);
    }
  } else if (const auto* b = std::get_if<Item::Body>(&item.value)) {
    built = body(*design, b->key, doc->name);
  }
  // A none is not stored, so it is worked out again on the next call. The key can be moved because
  // this is its last use, while the panel is copied since it is also returned.
  if (built) mem.design_panel = std::pair{std::move(key), *built};
  return built;
}

}  // namespace tarnel_fe::props::design
