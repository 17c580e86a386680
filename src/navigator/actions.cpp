// The navigator's dispatcher and state: its actions on the front tab, Esc and ⏎, opening examples and new
// designs, renames, and the parts a model record shows while features are rolled back or suppressed.
#include "tarnel_fe/navigator/actions.hpp"

#include <algorithm>
#include <type_traits>

#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/model/starters.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/navigator/folders.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/navigator/start.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::navigator::actions {

namespace {

namespace sel = ombric_core::selection::item;
using state::AppState;
using NA = NavAction;

// In a body key's feature field, this value says that the key's index is a display part of the
// model record, not a body made by a feature with that id.
constexpr std::uint64_t kWholePart = ~std::uint64_t{0};

// Row kinds that make parts: Extrude, Revolve, Mirror and Part.
bool nav_makes_parts(model::FeatureKind kind) {
  using K = model::FeatureKind;
  return kind == K::Extrude || kind == K::Revolve || kind == K::Mirror || kind == K::Part;
}

// The index of a kind in the navigator action's variant.
template <class T, class... Ts>
constexpr std::size_t nav_index_in(const std::variant<Ts...>*) {
  // One flag for each alternative, in the variant's order; the first true one gives the index.
  constexpr bool same[] = {std::is_same_v<T, Ts>...};
  for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
    if (same[i]) return i;
  }
  // A type that is not an alternative yields the number of alternatives, an index no held value
  // has.
  return sizeof...(Ts);
}
// Case labels for the switch in apply. They come from the types, so reordering the variant's
// alternatives needs no change there.
template <class T>
constexpr std::size_t kNav = nav_index_in<T>(static_cast<const NA::Value*>(nullptr));

// Removes the value when the list holds it and appends it otherwise, so a list changed only
// through here holds no value twice.
template <class T>
void nav_toggle(std::vector<T>& list, const T& value) {
  const auto at = std::ranges::find(list, value);
  if (at != list.end()) {
    list.erase(at);
  } else {
    list.push_back(value);
  }
}

// The front assembly's placed part at exactly that path; none without its engine's facts.
const engine::asm_::PartFact* nav_placed(const AppState& app, const std::vector<std::uint64_t>& path) {
  const auto* engine = state::asm_::asm_(app);
  if (engine == nullptr) return nullptr;
  const auto* part = engine->facts.part(path);
  // The path is compared once more, so an answer for any other path counts as no part.
  return part != nullptr && part->path == path ? part : nullptr;
}

std::string nav_trimmed(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t from = 0, to = text.size();
  while (from < to && blank(text[from])) ++from;
  while (to > from && blank(text[to - 1])) --to;
  // Text made of blanks alone leaves both ends equal and gives an empty string, which rename
  // ignores.
  return text.substr(from, to - from);
}

// The start view is up: the flag is set, nothing is armed, the tab is in Part or Assembly mode and nothing
// is selected.
bool start_view_up(const AppState& app) {
  const auto* doc = app.front_doc();
  return app.ui.start_card && doc != nullptr && !doc->armed &&
         (doc->mode == state::document::Mode::Part || doc->mode == state::document::Mode::Assembly) &&
         doc->selection.empty();
}

// The front tab's model record when the tab is not a part design.
model::Model* record_of(AppState& app) {
  auto* doc = app.front_doc();
  if (doc == nullptr || state::design::design(app) != nullptr) return nullptr;
  return &doc->model;
}

void mark_edited(AppState& app) {
  if (auto* doc = app.front_doc()) doc->edited = true;
}

// Handles the actions that have no case of their own in apply: rollback, suppression, part
// visibility and key parameters. It uses the front tab unchecked, so a front tab must exist, which
// apply has tested before calling.
bool apply_in_record(AppState& app, const NA::Value& value) {
  auto* doc = app.front_doc();
  // With a front tab present, record is null exactly when engine is true. That is why the rollback
  // and show-all branches may use record once their engine case has returned.
  model::Model* record = record_of(app);
  const bool engine = state::design::design(app) != nullptr;
  DocNav& mine = app.nav_state.doc_mut(doc->id);
  if (const auto* roll = std::get_if<NA::RollTo>(&value)) {
    if (engine) {
      design::roll_back(app, roll->position);
      return true;
    }
    // A position past the end is clamped to mean that nothing is rolled back: with 12 rows, 20
    // becomes 12.
    record->rollback = std::min(roll->position, record->features.size());
    sync_parts(app);
  } else if (const auto* row = std::get_if<NA::ToggleSuppressRow>(&value)) {
    if (record == nullptr || row->row >= record->features.size()) return true;
    auto& feature = record->features[row->row];
    const bool suppress = feature.state != model::FeatureState::Suppressed;
    // Unsuppressing gives Fine whatever state the row had before it was suppressed; the earlier
    // state is not kept.
    feature.state = suppress ? model::FeatureState::Suppressed : model::FeatureState::Fine;
    app.toast(std::string(suppress ? "Suppressed " : "Unsuppressed ") + feature.title());
    mark_edited(app);
    sync_parts(app);
  } else if (const auto* shown = std::get_if<NA::SetPartVisible>(&value)) {
    if (record == nullptr) return true;
    if (shown->part < record->parts.size()) record->parts[shown->part].shown = shown->visible;
    // The explicit choice replaces the automatic one: once off this list, a hidden part is no
    // longer brought back by sync_parts when its feature returns.
    std::erase(mine.hidden_unbuilt, shown->part);
  } else if (const auto* only = std::get_if<NA::ShowOnlyPart>(&value)) {
    if (record == nullptr) return true;
    // An index that matches no part hides them all.
    for (std::size_t i = 0; i < record->parts.size(); ++i) record->parts[i].shown = i == only->part;
    mine.hidden_unbuilt.clear();
  } else if (std::holds_alternative<NA::ShowAll>(value)) {
    if (engine) {
      design::show_all(app);
      return true;
    }
    for (auto& part : record->parts) part.shown = true;
    mine.hidden_unbuilt.clear();
    // The loop above has also shown parts whose features are rolled back or suppressed; the sync
    // hides those again and lists them as hidden for that reason.
    sync_parts(app);
  } else if (const auto* key = std::get_if<NA::ToggleKeyParam>(&value)) {
    if (record != nullptr && key->param < record->params.size()) {
      record->params[key->param].key = !record->params[key->param].key;
    }
  }
  // An index out of range or a missing record also counts as handled, so the action goes no
  // further.
  return true;
}

}  // namespace

void DocNav::toggle_folder(const std::string& name) { nav_toggle(folded_folders, name); }

// Returns a copy and adds nothing: a document without an entry reads as the default state. Changes
// to the result are lost; use doc_mut to change the state.
DocNav NavState::doc(DocId id) const {
  for (const auto& [doc, nav] : docs) {
    if (doc == id) return nav;
  }
  return DocNav{};
}

// Adds a default entry for a document that has none yet, so the caller can write to the result at
// once.
DocNav& NavState::doc_mut(DocId id) {
  for (auto& [doc, nav] : docs) {
    if (doc == id) return nav;
  }
  return docs.emplace_back(id, DocNav{}).second;
}

// Runs one navigator action on the front tab. The small state changes happen in the switch, edits
// of a part design go to design and folders, and the rest falls through to apply_in_record. The
// result is false only when there is no front tab; an action that finds nothing to do still
// returns true.
bool apply(AppState& app, const NavAction& action) {
  auto* doc = app.front_doc();
  if (doc == nullptr) return false;
  NavState& nav = app.nav_state;
  const NA::Value& value = action.value;
  // Looked up on demand, so the switch itself adds an entry for the document just in the cases
  // that call this.
  const auto mine = [&]() -> DocNav& { return nav.doc_mut(doc->id); };
  switch (value.index()) {
    case kNav<NA::ToggleGroup>:
      nav_toggle(mine().folded_groups, std::get<NA::ToggleGroup>(value).group);
      return true;
    case kNav<NA::FocusRow>:
      nav.cursor = std::get<NA::FocusRow>(value).item;
      nav.tree_focused = true;
      return true;
    case kNav<NA::Unfocus>:
      nav.tree_focused = false;
      return true;
    case kNav<NA::FilterTree>:
      // The navigator is shown and turned to its Model segment together with the focus request, so
      // the action also works while the navigator is hidden or shows another segment.
      app.ui.navigator_shown = true;
      app.nav_segment = state::action::NavSegment::Model;
      nav.focus_filter = true;
      return true;
    case kNav<NA::ToggleFailingOnly>:
      mine().failing_only = !mine().failing_only;
      return true;
    case kNav<NA::StartRename>: {
      const Target& target = std::get<NA::StartRename>(value).target;
      auto name = name_of(app, target);
      // A target without a name, for instance a folder that is gone, starts no rename and leaves
      // an open menu open.
      if (!name) return true;
      nav.menu.reset();
      nav.rename = Rename{std::move(*name), target, true};
      return true;
    }
    case kNav<NA::CommitRename>: {
      // Taken out of the state before the edit runs, so the rename has ended whether or not the
      // new name is accepted.
      auto taken = std::exchange(nav.rename, std::nullopt);
      if (taken) rename(app, taken->target, nav_trimmed(taken->text));
      return true;
    }
    case kNav<NA::CancelRename>:
      nav.rename.reset();
      return true;
    case kNav<NA::OpenMenu>: {
      const auto& open = std::get<NA::OpenMenu>(value);
      nav.menu = ContextMenu{open.target, open.at};
      return true;
    }
    case kNav<NA::CloseMenu>:
      nav.menu.reset();
      return true;
    case kNav<NA::ConfirmDelete>:
      // Cleared before the delete runs, so a second confirmation finds nothing to do. The first
      // member holds the ids to delete; the second, the features that use them, serves only the
      // question.
      if (auto taken = std::exchange(nav.pending_delete, std::nullopt)) {
        design::delete_now(app, std::move(taken->first));
      }
      return true;
    case kNav<NA::CancelDelete>:
      nav.pending_delete.reset();
      return true;
    case kNav<NA::DragRollback>:
      // Records only where the bar is being dragged; the model itself is rolled back by RollTo.
      mine().rollback_drag = std::get<NA::DragRollback>(value).position;
      return true;
    case kNav<NA::DeleteFeature>: {
      nav.rename.reset();
      // Delete carries no target of its own, so the feature is made the whole selection first.
      // What was selected before is not put back, unlike in DeleteMate.
      doc->selection = {Item{sel::Item::Feature{std::get<NA::DeleteFeature>(value).id}}};
      app.run(state::action::Delete{});
      return true;
    }
    case kNav<NA::Design>:
      design::apply(app, std::get<NA::Design>(value).edit);
      return true;
    case kNav<NA::Folder>:
      folders::apply(app, std::get<NA::Folder>(value).verb);
      return true;
    case kNav<NA::ToggleFolder>:
      mine().toggle_folder(std::get<NA::ToggleFolder>(value).name);
      return true;
    case kNav<NA::ToggleExpanded>:
      nav_toggle(mine().expanded, std::get<NA::ToggleExpanded>(value).id);
      return true;
    case kNav<NA::MoveFeature>: {
      const auto& move = std::get<NA::MoveFeature>(value);
      folders::move_to(app, move.id, folders::Move{move.folder, move.position});
      return true;
    }
    case kNav<NA::SyncParts>:
      sync_parts(app);
      return true;
    case kNav<NA::SetDrawerOpen>:
      nav.drawer_open = std::get<NA::SetDrawerOpen>(value).open;
      return true;
    case kNav<NA::OpenExample>:
      // With something armed or in another mode the start view cannot come up, so the palette gets
      // a prepared query instead.
      if (!doc->armed && (doc->mode == state::document::Mode::Part || doc->mode == state::document::Mode::Assembly)) {
        app.ui.start_card = true;
        nav.start_highlight = 0;
        nav.start_pop.reset();
      } else {
        app.ui.palette_query = std::string("Open Example \u00b7 ");
      }
      return true;
    case kNav<NA::HighlightExample>:
      nav.start_highlight = std::get<NA::HighlightExample>(value).index;
      return true;
    case kNav<NA::SetStartPop>:
      nav.start_pop = std::get<NA::SetStartPop>(value).pop;
      return true;
    case kNav<NA::MarkLearned>: {
      const std::uint8_t k = std::get<NA::MarkLearned>(value).lesson;
      // The lesson number comes with the action, so one past the end of the array is ignored.
      if (k < nav.learned.size()) nav.learned[k] = true;
      return true;
    }
    case kNav<NA::OpenNamed>:
      open(app, std::get<NA::OpenNamed>(value).name);
      return true;
    case kNav<NA::NewDesign>: {
      // The first untouched tab is brought to the front and reused; a new tab is opened only when
      // there is none.
      for (std::size_t i = 0; i < app.tabs.size(); ++i) {
        if (!state::files::untouched(app, app.tabs[i].id)) continue;
        app.front = i;
        app.flash(app.tabs[i].name + " is new and empty \u00b7 press S to start a sketch");
        return true;
      }
      fresh_untitled(app);
      return true;
    }
    case kNav<NA::MakeOutput>: {
      const auto& out = std::get<NA::MakeOutput>(value);
      state::files::make_output_asked(app, out.doc, out.kind, false);
      return true;
    }
    case kNav<NA::DeleteMate>: {
      // The mate alone is the selection while the delete runs; what else was picked is put back after it.
      const state::document::Item mate{state::document::Item::Mate{std::get<NA::DeleteMate>(value).mate}};
      std::vector<state::document::Item> kept = std::exchange(doc->selection, {mate});
      // Kept because doc may no longer point at this tab once the delete has run; the tab is
      // looked up again by id below.
      const DocId id = doc->id;
      app.run(state::action::Delete{});
      // The mate is taken out of the old selection too, otherwise restoring it would select a mate
      // that has been deleted.
      std::erase(kept, mate);
      if (const auto tab = app.tab_of(id)) app.tabs[*tab].selection = std::move(kept);
      return true;
    }
    default:
      // What is left are the actions that work on the model record, with the design engine taking
      // its share there.
      return apply_in_record(app, value);
  }
}

// Closes one thing per press, the first that is open in the order below. With a menu open and the
// drawer out, the first press closes the menu and the second the drawer. False means that nothing
// was open here and the key is free for another use.
bool esc(AppState& app) {
  NavState& nav = app.nav_state;
  if (nav.pending_delete) {
    nav.pending_delete.reset();
  } else if (nav.menu) {
    nav.menu.reset();
  } else if (nav.rename) {
    nav.rename.reset();
  } else if (nav.start_pop) {
    nav.start_pop.reset();
  } else if (nav.drawer_open) {
    nav.drawer_open = false;
  } else if (start_view_up(app)) {
    app.ui.start_card = false;
  } else {
    return false;
  }
  return true;
}

// Answers a waiting delete before anything else, even with the start view up. Otherwise the key
// counts only in the start view, where it opens the highlighted example.
bool enter(AppState& app) {
  NavState& nav = app.nav_state;
  if (auto taken = std::exchange(nav.pending_delete, std::nullopt)) {
    design::delete_now(app, std::move(taken->first));
    return true;
  }
  if (!start_view_up(app)) return false;
  // A highlight past the last example opens nothing, yet the key still counts as used.
  if (nav.start_highlight < start::EXAMPLES.size()) open(app, std::string(start::EXAMPLES[nav.start_highlight].first));
  return true;
}

// Gives the current name of a target in the front tab, which both fills the rename field and lets
// rename spot an unchanged name. A part design is asked through its engine, other tabs through the
// placed parts or the model record. No value means the target has no name to edit.
std::optional<std::string> name_of(const AppState& app, const Target& target) {
  const auto* doc = app.front_doc();
  if (doc == nullptr) return std::nullopt;
  const engine::design::DesignDoc* engine = state::design::design(app);
  if (const auto* folder = std::get_if<Target::Folder>(&target.value)) {
    if (engine == nullptr) return std::nullopt;
    const auto& folders = engine->part().state.folders.get();
    // The target holds only a folder name, so it is checked against the folders that exist now.
    if (std::ranges::none_of(folders, [&](const auto& f) { return f.name == folder->name; })) return std::nullopt;
    return folder->name;
  }
  const auto* pick = std::get_if<Target::Pick>(&target.value);
  if (pick == nullptr) return std::nullopt;
  const auto& item = pick->item.value;
  if (engine != nullptr) {
    const auto& part = engine->part();
    if (const auto* f = std::get_if<sel::Item::Feature>(&item)) return look::name(part, f->id);
    if (const auto* s = std::get_if<sel::Item::Sketch>(&item)) return look::name(part, s->id);
    if (const auto* p = std::get_if<sel::Item::Plane>(&item)) {
      // Only a datum plane belongs to a feature whose name can be read; other planes have none.
      if (const auto* d = std::get_if<sel::PlaneItem::Datum>(&p->plane.value)) return look::name(part, d->feature);
      return std::nullopt;
    }
    if (const auto* param = std::get_if<sel::Item::Parameter>(&item)) return param->name;
    return std::nullopt;
  }
  // A placed part of the front assembly: its own name, else the label it shows.
  if (const auto* occurrence = std::get_if<sel::Item::Occurrence>(&item);
      occurrence != nullptr && doc->model.kind == model::ModelKind::Assembly) {
    const auto* part = nav_placed(app, occurrence->path);
    if (part == nullptr) return std::nullopt;
    return part->name.empty() ? part->label : part->name;
  }
  const model::Model& record = doc->model;
  if (const auto* f = std::get_if<sel::Item::Feature>(&item)) {
    // In a model record the feature id is the row's index in the table, so it is checked against
    // the row count.
    if (f->id < record.features.size()) return record.features[f->id].name;
  } else if (const auto* b = std::get_if<sel::Item::Body>(&item)) {
    if (b->key.feature == kWholePart && b->key.index < record.parts.size()) return record.parts[b->key.index].name;
  }
  return std::nullopt;
}

// Renames a target in whichever store holds it: folders, the part design, the assembly engine or
// the model record.
void rename(AppState& app, const Target& target, const std::string& text) {
  // Empty text or the name it already has makes no edit and does not mark the document as edited.
  // A target without a name passes this test and is sorted out by the branches below.
  if (text.empty() || name_of(app, target) == text) return;
  auto* doc = app.front_doc();
  if (doc == nullptr) return;
  if (const auto* folder = std::get_if<Target::Folder>(&target.value)) {
    folders::rename(app, folder->name, text);
    return;
  }
  const auto* pick = std::get_if<Target::Pick>(&target.value);
  if (pick == nullptr) return;
  if (state::design::design(app) != nullptr) {
    design::rename(app, pick->item, text);
    return;
  }
  if (const auto* occurrence = std::get_if<sel::Item::Occurrence>(&pick->item.value);
      occurrence != nullptr && doc->model.kind == model::ModelKind::Assembly) {
    if (const auto* part = nav_placed(app, occurrence->path)) {
      // The path served to find the part; the rename itself goes to the assembly by the part's id.
      state::asm_::asm_part(app, part->id, state::asm_::PartAction{state::asm_::PartAction::Rename{text}});
    }
    return;
  }
  model::Model& record = doc->model;
  bool changed = false;
  if (const auto* f = std::get_if<sel::Item::Feature>(&pick->item.value)) {
    if (f->id < record.features.size()) {
      auto& row = record.features[f->id];
      row.name = text;
      // A Part row and the display part it lists first carry the same name, so renaming the row
      // renames that part too. The branch for bodies below does the same in the other direction.
      if (row.kind == model::FeatureKind::Part && !row.parts.empty() && row.parts.front() < record.parts.size()) {
        record.parts[row.parts.front()].name = text;
      }
      changed = true;
    }
  } else if (const auto* b = std::get_if<sel::Item::Body>(&pick->item.value)) {
    if (b->key.feature == kWholePart && b->key.index < record.parts.size()) {
      record.parts[b->key.index].name = text;
      // No break here: every Part row that lists this part first takes the new name.
      for (auto& row : record.features) {
        if (row.kind == model::FeatureKind::Part && !row.parts.empty() && row.parts.front() == b->key.index) {
          row.name = text;
        }
      }
      changed = true;
    }
  }
  // Stays false when the index was out of range or the item is of another kind, so such a call
  // leaves the document unmarked.
  if (changed) doc->edited = true;
}

// Opens an example by name, trying three sources in turn: open_example, then a tab that already
// has that name, then the starter list. A name found in none of them only closes the start view.
void open(AppState& app, const std::string& name) {
  app.ui.start_card = false;
  app.nav_state.start_pop.reset();
  if (state::files::open_example(app, name)) return;
  for (std::size_t i = 0; i < app.tabs.size(); ++i) {
    if (app.tabs[i].name != name) continue;
    app.front = i;
    return;
  }
  // The list is made anew for this loop, so a model can be moved out of it without harming later
  // calls.
  for (auto& [title, model] : model::starters()) {
    if (title != name) continue;
    auto doc = state::document::Document::new_(name, std::move(model));
    // Read before the document is moved into the tabs; the tab is found again by this id at the
    // end.
    const DocId id = doc.id;
    app.demo_documents.insert(id);
    const auto* front = app.front_doc();
    if (front != nullptr && state::files::untouched(app, front->id)) {
      const std::size_t at = app.front;
      // The new tab goes in before the untouched one, which moves up by one place and is closed
      // there. With front at 2, the new tab takes 2 and the old one, now at 3, is closed. Adding
      // before closing keeps the tab list from running empty. The pointer front must not be used
      // after the insertion.
      app.tabs.insert(app.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(doc));
      app.close_tab(at + 1);
    } else {
      app.tabs.push_back(std::move(doc));
    }
    // Closing a tab can change which one is in front, so the index is looked up again.
    app.front = app.tab_of(id).value_or(0);
    return;
  }
}

// Opens an empty part design under a title that free_title derives from Untitled, with the
// navigator on its Model segment and the start view closed.
void fresh_untitled(AppState& app) {
  const std::string title = state::files::free_title(app, "Untitled");
  state::design::open_part(app, title, ombric_part::part::Part::new_());
  app.ui.navigator_shown = true;
  app.nav_segment = state::action::NavSegment::Model;
  app.ui.start_card = false;
}

// The first part-making row that lists the part decides: it must stand before the rollback bar and
// not be suppressed. In the planter shelf with the bar at 5, the bracket (part 1, made by row 4)
// is built, while its mirror image (part 2, row 6) is not.
bool built(const model::Model& model, std::size_t part) {
  bool any = false;
  for (std::size_t i = 0; i < model.features.size(); ++i) {
    const auto& row = model.features[i];
    if (!nav_makes_parts(row.kind)) continue;
    any = true;
    if (std::ranges::find(row.parts, part) == row.parts.end()) continue;
    return i < model.rollback && row.state != model::FeatureState::Suppressed;
  }
  // A model with no part-making rows at all has all its parts built. Where such rows exist, a part
  // that none of them lists counts as not built.
  return !any;
}

// Rebuilds the record, then hides the parts whose features do not count and brings back those
// hidden that way earlier. hidden_unbuilt remembers which parts were hidden here rather than by
// the user.
void sync_parts(AppState& app, DocId id) {
  const auto tab = app.tab_of(id);
  if (!tab) return;
  model::Model& record = app.tabs[*tab].model;
  DocNav& mine = app.nav_state.doc_mut(id);
  std::vector<std::size_t> hidden = std::move(mine.hidden_unbuilt);
  // Rebuilt before the loop, because it can change the parts that the loop goes through.
  record.rebuild();
  for (std::size_t j = 0; j < record.parts.size(); ++j) {
    const bool made = built(record, j);
    auto& part = record.parts[j];
    // Only a part still shown is listed, so one the user had hidden before stays hidden when its
    // feature returns.
    if (!made && part.shown) {
      part.shown = false;
      hidden.push_back(j);
    } else if (made) {
      if (const auto at = std::ranges::find(hidden, j); at != hidden.end()) {
        hidden.erase(at);
        part.shown = true;
      }
    }
  }
  // Indexes past the current number of parts stay on the list and are dealt with once such a part
  // exists again.
  mine.hidden_unbuilt = std::move(hidden);
}

void sync_parts(AppState& app) {
  if (const auto* doc = app.front_doc()) sync_parts(app, doc->id);
}

// Looks for the two mismatches that sync_parts settles, without changing anything: a built part
// still listed as hidden, or an unbuilt part still shown.
bool parts_out_of_sync(const AppState& app) {
  const auto* doc = app.front_doc();
  if (doc == nullptr) return false;
  const DocNav mine = app.nav_state.doc(doc->id);
  const model::Model& record = doc->model;
  for (std::size_t j = 0; j < record.parts.size(); ++j) {
    const bool listed = std::ranges::find(mine.hidden_unbuilt, j) != mine.hidden_unbuilt.end();
    const bool made = built(record, j);
    if ((made && listed) || (!made && record.parts[j].shown)) return true;
  }
  return false;
}

// The move operations below are declared noexcept, so an exception from moving the variant would
// end the program; this stops the build instead.
static_assert(std::is_nothrow_move_constructible_v<NavAction::Value> &&
              std::is_nothrow_move_assignable_v<NavAction::Value>);
NavAction::NavAction(const NavAction& other) = default;
NavAction::NavAction(NavAction&& other) noexcept = default;
NavAction& NavAction::operator=(const NavAction& other) = default;
NavAction& NavAction::operator=(NavAction&& other) noexcept = default;
NavAction::~NavAction() = default;
bool operator==(const NavAction& a, const NavAction& b) { return a.value == b.value; }

}  // namespace tarnel_fe::navigator::actions

namespace tarnel_fe::navigator {

// Connects the navigator to the seams through which the rest of the application calls it: the
// dispatcher, the pending delete, the part sync and four key commands.
void install(state::Seams& seams) {
  seams.navigator.nav = [](state::AppState& s, actions::NavAction a) { return actions::apply(s, a); };
  seams.navigator.cancel_delete = [](state::AppState& s) {
    // True when a delete was waiting; it is dropped, not carried out.
    return std::exchange(s.nav_state.pending_delete, std::nullopt).has_value();
  };
  seams.navigator.sync_parts = [](state::AppState& s, state::DocId id) { actions::sync_parts(s, id); };
  // Starts from a copy of the command engine installed so far, or a new one, so hooks that are
  // already set survive and holders of the old engine see no change. Replacing the engine
  // afterwards without copying it would lose the four hooks below.
  auto engine =
      std::make_shared<state::command::Engine>(seams.command.engine ? *seams.command.engine : state::command::Engine{});
  engine->nav_esc = [](state::AppState& s) { return actions::esc(s); };
  engine->nav_enter = [](state::AppState& s) { return actions::enter(s); };
  engine->nav_hide = [](state::AppState& s) { return design::hide_selection(s); };
  engine->nav_delete = [](state::AppState& s) { return design::delete_selection(s); };
  seams.command.engine = std::move(engine);
}

}  // namespace tarnel_fe::navigator
