// The model tree's row list: the assembly's document row, Parameters, Origin and its planes, then a
// drawing's sheet or a part's features (with folders, the rollback bar and the provisional row) and parts,
// and the filter pass over the whole list.
#include <algorithm>
#include <cctype>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "ombric_core/browser.hpp"
#include "ombric_core/form.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/model/icon.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/navigator/folders.hpp"
#include "tarnel_fe/navigator/tree.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/summary.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent_more.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::navigator::tree {

namespace {

namespace sel = ombric_core::selection::item;
using actions::Target;
using actions::TreeGroup;
using ombric_core::form::FormKind;
using state::document::Document;

// A mesh of the model record as a body item: no feature, the mesh's index.
sel::Item tree_mesh_item(std::size_t mesh) {
  // No feature index can be expected at the maximum 64-bit value, so it stands for "no feature"
  // and the item is told apart by the mesh index alone. That index is narrowed to 32 bits.
  return sel::Item::Body{{std::numeric_limits<std::uint64_t>::max(), static_cast<std::uint32_t>(mesh)}};
}

Meta tree_readout(std::string text) { return Meta{Meta::Readout{std::move(text)}}; }

// Shared start of the section headings. The caller still sets the disclosure, and the icon and
// readout where it wants them.
Row tree_section(std::string title, std::uint8_t section, TreeGroup group) {
  Row row;
  row.kind = RowKind::Section;
  row.title = std::move(title);
  row.section = section;
  row.target = Target{Target::Group{group}};
  return row;
}

// Being in folded_groups does not mean closed for every group. Parameters and Origin start closed
// and a listed group is open, while Parts and Sheet start open and a listed group is closed.
// Callers therefore use the result with opposite signs, and a new group has to pick its side.
bool tree_listed(const actions::DocNav& nav, TreeGroup group) {
  return std::ranges::find(nav.folded_groups, group) != nav.folded_groups.end();
}

// Shown while the sketch is not fully defined.
std::string tree_chip(std::size_t dof) { return std::to_string(dof) + " DOF"; }

// "A0" to "A4" from the larger side of the sheet in millimetres.
std::string tree_paper(float longer) {
  // Each limit sits 1 mm under the long side of the ISO size (1189, 841, 594, 420), so a length
  // that falls slightly short keeps its name. A 420 x 297 sheet passes 419 and reads A3, while 297
  // passes none and reads A4, as does anything smaller.
  const char digit = longer >= 1188 ? '0' : longer >= 840 ? '1' : longer >= 593 ? '2' : longer >= 419 ? '3' : '4';
  return std::string("A") + digit;
}

std::string tree_lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is required because std::tolower is undefined for negative values,
  // which bytes above 127 are where char is signed. Folding goes byte by byte, so letters that
  // take several bytes in UTF-8 are not folded as letters.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result is a view into the caller's text, so that text must outlive it. A text of spaces
// alone comes back empty, which rows() counts as no filter.
std::string_view tree_trimmed(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The first source present wins: the part, then the assembly's facts, then the model record. The
// part branch assigns the list while the others append, so the caller has to pass an empty vector
// for all three to behave alike.
void tree_params(const Source& source, std::vector<Row>& out) {
  if (source.part != nullptr) {
    out = design::param_rows(*source.part);
    return;
  }
  if (source.assembly && source.assembly->facts != nullptr) {
    const auto& params = source.assembly->facts->params;
    for (std::size_t i = 0; i < params.size(); ++i) {
      // These rows get no pick or target, unlike the model record's parameters below.
      Row row;
      row.kind = RowKind::Parameter;
      row.title = params[i].name;
      std::string text = design::param_value(params[i].value);
      if (params[i].key) text = "\u2605 " + text;
      row.meta = tree_readout(std::move(text));
      row.id = i;
      row.icon = "n-parameter";
      row.depth = 1;
      out.push_back(std::move(row));
    }
    return;
  }
  const auto& params = source.doc->model.params;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const auto& param = params[i];
    Row row;
    row.kind = RowKind::Parameter;
    row.title = param.name;
    std::string text = state::agent_more::num(param.value);
    // Only lengths and angles carry a unit; any other measure shows the bare number.
    if (param.measure == model::ParamMeasure::Length) text += " mm";
    if (param.measure == model::ParamMeasure::Angle) text += "\u00b0";
    row.meta = tree_readout(std::move(text));
    // The pick names the parameter while row.id holds its position, so the two must not be swapped
    // for each other.
    row.pick = sel::Item{sel::Item::Parameter{param.name}};
    row.target = Target{Target::Pick{*row.pick}};
    row.id = i;
    row.icon = "n-parameter";
    row.depth = 1;
    out.push_back(std::move(row));
  }
}

void tree_origin(const Source& source, bool open, std::vector<Row>& out) {
  const Document& doc = *source.doc;
  const bool assembly = doc.model.kind == model::ModelKind::Assembly;
  const bool sheet = doc.model.sheet.has_value();
  using viewport::nav::PlaneMode;
  const PlaneMode mode = doc.camera.plane_mode;
  const bool bare = source.part != nullptr && source.part->state.features.empty();
  // Auto draws the planes only while a part exists and has no features yet. Without a part, bare
  // is false and Auto leaves them off.
  const bool planes_on = mode == PlaneMode::On || (mode == PlaneMode::Auto && bare);
  Row head = tree_section(assembly ? "Origin & planes" : "Origin", 1, TreeGroup::Origin);
  head.icon = "n-origin";
  head.open = open ? Disclosure::Open : Disclosure::Closed;
  // Outside drawings the heading is marked hidden while the planes are off as a whole. The plane
  // rows below then leave their own mark unset, which keeps "all off" distinct from "this one
  // off".
  head.hidden = !sheet && !planes_on;
  out.push_back(std::move(head));
  if (!open) return;
  struct PlaneRow {
    std::string_view title;
    std::uint8_t bit;
  };
  // The row order differs from the bit order in the camera's hidden_planes: row 0 (Front) uses bit
  // 1 and row 1 (Top) uses bit 0. The id, pick and target use the row index, and only the
  // visibility test uses the bit.
  constexpr PlaneRow kPlanes[] = {{"Front plane", 1}, {"Top plane", 0}, {"Right plane", 2}};
  for (std::uint8_t i = 0; i < 3; ++i) {
    Row row;
    row.kind = RowKind::Plane;
    row.title = std::string(kPlanes[i].title);
    row.icon = "i36-plane";
    row.id = i;
    row.pick = sel::Item{sel::Item::Plane{
        sel::PlaneItem::Standard{ombric_core::form::StandardPlane(static_cast<ombric_core::form::StandardPlane::Value>(i))}}};
    row.target = Target{Target::Plane{i}};
    row.depth = 1;
    if (!sheet) {
      // The shift binds tighter than the mask, so this reads one bit. With hidden_planes at 2,
      // Front gives 2 >> 1 & 1 = 1 and is off, while Top gives 2 >> 0 & 1 = 0 and stays on.
      const bool off = (doc.camera.hidden_planes >> kPlanes[i].bit & 1U) != 0;
      row.shown = planes_on && !off ? Visibility::Drawn : Visibility::NotDrawn;
      row.hidden = planes_on && off;
    }
    out.push_back(std::move(row));
  }
}

// A part design's features (or the model record's rows), the bar and the provisional row, then the parts.
void tree_part(const Source& source, const actions::DocNav& nav, bool filtering, std::vector<Row>& out) {
  const Document& doc = *source.doc;
  const ombric_part::part::Part* part = source.part;
  std::vector<Row> features;
  std::vector<Row> parts;
  std::vector<folders::Shown> shown;
  std::size_t rollback = 0;
  if (part != nullptr) {
    const std::size_t count = part->state.features.size();
    // Place of the bar: a drag in progress comes first, held to the feature count, then the part's
    // own rollback if it lies in range, otherwise the end of the list.
    if (nav.rollback_drag) {
      rollback = std::min(*nav.rollback_drag, count);
    } else if (part->state.rollback && *part->state.rollback <= count) {
      rollback = static_cast<std::size_t>(*part->state.rollback);
    } else {
      rollback = count;
    }
    const design::Gathered gathered(*part);
    // This limit ignores the drag. With 5 features, a stored rollback of 3 and the bar dragged to
    // 4, the feature states are still worked out against 3, while the rolled-back flag passed
    // below follows 4.
    const std::size_t limit = part->state.rollback ? std::min<std::size_t>(*part->state.rollback, count) : count;
    features.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const auto state = ombric_core::browser::state(*part, i, limit);
      auto row = design::feature_row(gathered, static_cast<design::RowCode>(state.value.index()),
                                     part->state.features[i].id, i >= rollback, source.idle);
      // A feature may yield no row, so a position in this list need not equal the feature's index.
      // The folder and editing lookups further down go by row.id instead.
      if (row) features.push_back(std::move(*row));
    }
    design::nest_positions(gathered, features, rollback);
    for (const auto& info : part->parts()) parts.push_back(design::part_row(*part, info));
    shown = folders::shown(*part);
  } else {
    const std::size_t count = doc.model.features.size();
    rollback = std::min(nav.rollback_drag.value_or(doc.model.rollback), count);
    features.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      // The index stays below the feature count, so feature_row returns a value here and can be
      // dereferenced.
      features.push_back(*feature_row(doc, i));
      if (i >= rollback) features.back().dim = true;
    }
    for (std::size_t i = 0; i < doc.model.parts.size(); ++i) {
      const auto& mesh = doc.model.parts[i];
      Row row;
      row.kind = RowKind::ModelPart;
      row.title = mesh.name;
      row.icon = "m-part";
      row.id = i;
      row.pick = tree_mesh_item(i);
      row.target = Target{Target::Pick{*row.pick}};
      row.dim = !actions::built(doc.model, i);
      row.hidden = !mesh.shown;
      if (!mesh.label.empty()) row.meta = tree_readout(mesh.label);
      row.depth = 1;
      parts.push_back(std::move(row));
    }
  }

  // Folder of each member feature, and whether each folder has had its row.
  std::unordered_map<std::uint64_t, std::size_t> folder_of;
  // Stays empty for the model record, since folders are read only from a part. The loop below then
  // finds no folder for any row.
  std::vector<bool> headed(shown.size(), false);
  for (std::size_t f = 0; f < shown.size(); ++f) {
    // emplace keeps the first entry, so a feature listed in two folders belongs to the earlier
    // one.
    for (const std::uint64_t id : shown[f].features) folder_of.emplace(id, f);
  }
  const auto folded = [&](const folders::Shown& folder) {
    // A filter opens every folder, because the filter pass can only match rows that were put in
    // the list. Folding is remembered by name, so folders with equal names fold together.
    return !filtering &&
           std::ranges::find(nav.folded_folders, folder.name) != nav.folded_folders.end();
  };
  // Dereferences part without a check, which holds because a folder can only come from the branch
  // where part is set.
  const auto folder_row = [&](const folders::Shown& folder) {
    Row row;
    row.kind = RowKind::Folder;
    row.title = folder.name;
    row.id = folder.index;
    row.meta = tree_readout(std::to_string(folder.features.size()));
    row.icon = "t-folder";
    row.target = Target{Target::Folder{folder.name}};
    row.open = folded(folder) ? Disclosure::Closed : Disclosure::Open;
    // The folder is stale only when all of its features are found and suppressed; an id that is
    // not found counts against it. An empty list would pass all_of, but a folder gets its row only
    // when one of its members is reached.
    const bool muted = std::ranges::all_of(folder.features, [&](std::uint64_t id) {
      const auto at = part->state.find(id);
      return at && part->state.features[*at].suppressed;
    });
    if (muted) row.status = Status::Stale;
    return row;
  };

  const std::size_t total = features.size();
  for (std::size_t p = 0; p < total; ++p) {
    // The bar goes in before the row at this position, and before the folded-folder skip below, so
    // it still appears when that row is hidden in a folder. With three rows and a rollback of 1
    // the order is row 0, any provisional row, the bar, row 1, row 2.
    if (p == rollback) rollback_rows(doc, source.dof, true, out);
    Row& row = features[p];
    if (row.kind == RowKind::Feature && source.editing && row.id == *source.editing) {
      row.editing = true;
      row.note = "(editing)";
      // The chip replaces whatever readout the row had; at zero degrees of freedom the readout
      // stays.
      if (source.dof && *source.dof > 0) row.meta = Meta{Meta::Chip{tree_chip(*source.dof)}};
    }
    if (row.kind == RowKind::Feature) {
      if (const auto at = folder_of.find(row.id); at != folder_of.end()) {
        const folders::Shown& folder = shown[at->second];
        // The folder's row is emitted just before its first listed member. Members further down
        // keep their place in the feature order and do not bring a second folder row.
        if (!headed[at->second]) {
          headed[at->second] = true;
          out.push_back(folder_row(folder));
        }
        if (folded(folder)) continue;
        // Adds to the depth the row already has, so any indentation set earlier is kept inside the
        // folder.
        ++row.depth;
      }
    }
    out.push_back(std::move(row));
  }
  // Covers a bar at or past the end, which the loop does not reach. With no features, the bar
  // appears only if there is a provisional row to put above it.
  if (rollback >= total) rollback_rows(doc, source.dof, total > 0, out);

  const std::size_t n = parts.size();
  Row head = tree_section("Parts (" + std::to_string(n) + ")", 2, TreeGroup::Parts);
  head.bare = true;
  const bool open = filtering || !tree_listed(nav, TreeGroup::Parts);
  // An empty group gets no disclosure, which also keeps the filter pass from holding this heading
  // back for children.
  head.open = n == 0 ? Disclosure::None : open ? Disclosure::Open : Disclosure::Closed;
  out.push_back(std::move(head));
  if (!open) return;
  for (Row& row : parts) out.push_back(std::move(row));
  // Placeholders for the parts the armed command will add, at least one, numbered on from the
  // existing ones. With 2 parts and new_parts at 3 they read Part 3, Part 4 and Part 5. A closed
  // Parts group has already returned above, so they are left out there.
  if (doc.armed && state::document::Armed::on(*doc.armed, "New part") && doc.provisional()) {
    const std::size_t k = std::max<std::size_t>(source.new_parts, 1);
    for (std::size_t i = 1; i <= k; ++i) {
      Row row;
      row.kind = RowKind::NewPart;
      row.title = "Part " + std::to_string(n + i);
      row.icon = "m-part";
      row.note = "(new)";
      row.fresh = true;
      row.depth = 1;
      out.push_back(std::move(row));
    }
  }
}

void tree_drawing(const Source& source, const actions::DocNav& nav, bool filtering, std::vector<Row>& out) {
  const Document& doc = *source.doc;
  Row head = tree_section("Sheet 1", 4, TreeGroup::Sheet);
  head.icon = "m-drawing";
  const bool open = filtering || !tree_listed(nav, TreeGroup::Sheet);
  head.open = open ? Disclosure::Open : Disclosure::Closed;
  std::string paper;
  if (doc.model.sheet) paper = tree_paper(std::max(doc.model.sheet->paper[0], doc.model.sheet->paper[1]));
  head.meta = tree_readout(std::move(paper));
  out.push_back(std::move(head));
  if (!open) return;
  for (std::size_t i = 0; i < doc.model.features.size(); ++i) {
    out.push_back(*feature_row(doc, i));
    // The depth makes these rows children of the sheet heading, which the filter pass relies on to
    // bring the heading along.
    out.back().depth = 1;
  }
}

// Keeps the matching rows plus the heading above them. An expandable row at depth 0 that fails the
// test is held in pending, and is emitted only once a deeper row under it is kept. For "top",
// Origin is held, Front plane is dropped, Top plane matches and brings Origin in ahead of it, and
// Right plane is dropped. A heading that matches by itself does not bring its children.
std::vector<Row> tree_filter(std::vector<Row> rows, const actions::DocNav& nav) {
  const std::string_view typed = tree_trimmed(nav.filter);
  const std::string q = tree_lower(typed);
  std::vector<Row> kept;
  std::optional<Row> pending;
  for (Row& row : rows) {
    // These are skipped before pending is touched. The bar can stand between a folder's row and
    // its later members, and must not make the folder's row be forgotten.
    if (row.kind == RowKind::Pending || row.kind == RowKind::NewPart || row.kind == RowKind::RollbackBar) continue;
    // A new row at depth 0 ends the previous group, so a heading without kept children is dropped
    // here.
    if (row.depth == 0) pending.reset();
    const bool matches = q.empty() || tree_lower(row.title).find(q) != std::string::npos;
    // A status on an expandable row at depth 0 does not count by itself; such a row comes in
    // through a failing child.
    const bool failing = (row.status == Status::Failed || row.status == Status::Warning) && (row.depth > 0 || row.open == Disclosure::None);
    if (matches && (!nav.failing_only || failing)) {
      if (row.depth > 0 && pending) {
        kept.push_back(std::move(*pending));
        pending.reset();
      }
      kept.push_back(std::move(row));
    } else if (row.depth == 0 && row.open != Disclosure::None) {
      pending = std::move(row);
    }
  }
  // The pass runs only with a filter text or failing_only set, so a blank text here means the
  // failing filter found nothing. With both set, the message quotes the text as typed, without its
  // outer spaces.
  if (kept.empty()) {
    Row message;
    message.kind = RowKind::Message;
    message.title = typed.empty() ? std::string("No failing rows")
                                  : "Nothing matches \u201c" + std::string(typed) + "\u201d";
    kept.push_back(std::move(message));
  }
  return kept;
}

// The armed command's form starts from a plane.
bool tree_plane_form(const state::AppState& app, const engine::design::DesignDoc& design, const Document& doc) {
  if (!doc.armed) return false;
  const auto command = state::command::armed_command(*doc.armed);
  if (!command) return false;
  const auto form = command->form_in(design.part());
  if (!form) return false;
  switch (form->kind.value) {
    case FormKind::Sketch:
    case FormKind::Datum:
    case FormKind::Draft:
    case FormKind::Mirror:
    case FormKind::Split:
    case FormKind::MirrorBody:
      return true;
    case FormKind::Schema: {
      if (!form->schema || form->schema->info == nullptr) return false;
      const auto& schema = *form->schema;
      if (schema.wants_plane()) return true;
      const auto& picks = schema.info->picks;
      // The bounds test must come before the indexing, since schema.open may lie past the last
      // pick. The open pick also has to be shown under its own condition to count.
      return schema.open < picks.size() && picks[schema.open].accepts == ombric_part::schema::PickType::Plane &&
             schema.shown(picks[schema.open].shown_when);
    }
    default:
      return false;
  }
}

}  // namespace

// The result borrows the document, the part and the assembly facts by pointer from the application
// state, so it should be used before that state changes. Without a front document there is nothing
// to list and the result is empty.
std::optional<Source> source(const state::AppState& app) {
  const Document* doc = app.front_doc();
  if (doc == nullptr) return std::nullopt;
  Source out;
  out.doc = doc;
  // An assembly on its engine reads the engine's facts: its open failure, its opening job, then its parts
  // and mates; a tab whose engine is gone shows neither these nor the model record's rows.
  if (const auto* engine = state::asm_::asm_(app)) {
    AsmSource from;
    from.loaded = engine->doc != nullptr;
    from.error = engine->failed;
    // A job is reported only while the worker is busy and has not been stopped.
    if (engine->worker.busy && !engine->worker.stopped) from.job = std::pair{std::string(engine->state), engine->title};
    from.facts = &engine->facts;
    from.hint = app.hint_marker == doc->id;
    out.assembly = std::move(from);
  } else if (app.assemblies.contains(doc->id)) {
    out.assembly = AsmSource{};
  }
  if (const auto* design = state::design::design(app)) {
    out.part = &design->part();
    // Idle needs both: no rebuild running and none waiting in the queue.
    out.idle = !design->rebuild_worker.busy && !design->queued;
    out.plane_form = tree_plane_form(app, *design, *doc);
  }
  if (const auto* session = sketch::session(app)) {
    out.editing = session->feature;
    out.dof = sketch::props::degrees_of_freedom(app);
  }
  return out;
}

// Builds a row from the model record, where the id is the feature's index. The dimming follows the
// record's stored rollback; tree_part adds the dragged one afterwards.
std::optional<Row> feature_row(const Document& doc, std::size_t i) {
  if (i >= doc.model.features.size()) return std::nullopt;
  const auto& feature = doc.model.features[i];
  Row row;
  row.kind = RowKind::ModelFeature;
  row.title = feature.title();
  row.id = i;
  row.icon = model::icon(feature.kind);
  row.pick = sel::Item{sel::Item::Feature{i}};
  row.target = Target{Target::Pick{*row.pick}};
  row.dim = i >= doc.model.rollback;
  switch (feature.state) {
    case model::FeatureState::Fine: row.status = Status::Fine; break;
    case model::FeatureState::Failed: row.status = Status::Failed; break;
    case model::FeatureState::Warning: row.status = Status::Warning; break;
    case model::FeatureState::Suppressed: row.status = Status::Stale; break;
  }
  if (!feature.note.empty()) row.meta = tree_readout(feature.note);
  // An unset doc.sketch equals no index, so a sketch not yet in the feature list marks no row
  // here. rollback_rows gives it a provisional row instead.
  const bool sketching = doc.mode == state::document::Mode::Sketch && doc.sketch == i;
  if (sketching || (doc.armed && doc.armed->edit == i)) {
    row.editing = true;
    row.note = "(editing)";
  }
  return row;
}

// Emits at most one provisional row, directly above the bar, because new work is inserted at the
// rollback position. A new sketch takes precedence over the armed command's provisional feature.
// With always false the bar depends on such a row having been added.
void rollback_rows(const Document& doc, std::optional<std::size_t> dof, bool always, std::vector<Row>& out) {
  bool pushed = false;
  if (doc.mode == state::document::Mode::Sketch && !doc.sketch) {
    Row row;
    row.kind = RowKind::Pending;
    row.title = "Sketch " + std::to_string(doc.sketch_count);
    row.icon = "i01-sketch";
    row.note = "(editing)";
    row.editing = true;
    if (dof && *dof > 0) row.meta = Meta{Meta::Chip{tree_chip(*dof)}};
    out.push_back(std::move(row));
    pushed = true;
  } else if (const auto provisional = doc.provisional()) {
    Row row;
    row.kind = RowKind::Pending;
    row.title = provisional->second;
    // Without a matching glyph the row keeps its default icon.
    if (const auto icon = icons::glyph(provisional->first)) row.icon = icon->name;
    row.note = "(new)";
    row.fresh = true;
    out.push_back(std::move(row));
    pushed = true;
  }
  if (pushed || always) {
    Row bar;
    bar.kind = RowKind::RollbackBar;
    out.push_back(std::move(bar));
  }
}

// Builds the full list first and filters it last. An active filter therefore forces each section
// handled here open, as closed sections would hold back rows that could match. A source without a
// document gives an empty list; the helpers below dereference the document without testing it
// again.
std::vector<Row> rows(const Source& source, const actions::DocNav& nav) {
  std::vector<Row> out;
  if (source.doc == nullptr) return out;
  const Document& doc = *source.doc;
  const bool filtering = !tree_trimmed(nav.filter).empty() || nav.failing_only;
  const auto kind = doc.model.kind;

  if (kind == model::ModelKind::Assembly) {
    Row row;
    row.kind = RowKind::Document;
    row.title = doc.name;
    row.icon = "m-assembly";
    row.meta = Meta{Meta::More{}};
    row.target = Target{Target::Root{}};
    out.push_back(std::move(row));
  }

  std::vector<Row> params;
  // Built even when the section is closed, because the heading shows the count.
  tree_params(source, params);
  Row head = tree_section("Parameters", 0, TreeGroup::Params);
  head.icon = "n-parameter";
  head.meta = tree_readout(std::to_string(params.size()));
  const bool params_open = filtering || tree_listed(nav, TreeGroup::Params);
  head.open = params_open ? Disclosure::Open : Disclosure::Closed;
  out.push_back(std::move(head));
  if (params_open) {
    for (Row& row : params) out.push_back(std::move(row));
  }

  // A part whose armed command starts from a plane opens Origin regardless of the stored state, so
  // the planes are there to pick.
  const bool origin_open = filtering || tree_listed(nav, TreeGroup::Origin) || (source.part != nullptr && source.plane_form);
  tree_origin(source, origin_open, out);

  if (kind == model::ModelKind::Drawing) {
    tree_drawing(source, nav, filtering, out);
  } else if (kind == model::ModelKind::Design) {
    tree_part(source, nav, filtering, out);
  } else {
    assembly_rows(source, nav, filtering, out);
  }
  if (filtering) return tree_filter(std::move(out), nav);
  return out;
}

}  // namespace tarnel_fe::navigator::tree
