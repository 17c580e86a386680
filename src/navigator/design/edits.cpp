// The tree's edits of a part design: each one design edit step under its label, deletes that wait for a
// confirmation when other features use what goes, and the hides and deletes of the selection.
#include <algorithm>
#include <unordered_set>

#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::navigator::design {

namespace {

namespace sel = ombric_core::selection::item;
using state::AppState;
using Done = std::expected<void, std::string>;

// Null when the front tab has no design engine. The pointer leads into the engine's own part, so
// what is needed from it for a label is read before an edit runs.
const Part* design_part(const AppState& app) {
  const auto* engine = state::design::design(app);
  return engine ? &engine->part() : nullptr;
}

// The ids in their first order, repeats dropped.
std::vector<std::uint64_t> edits_once(std::vector<std::uint64_t> ids) {
  std::unordered_set<std::uint64_t> seen;
  std::erase_if(ids, [&](std::uint64_t id) { return !seen.insert(id).second; });
  return ids;
}

// For example, Hide and Bracket give Hide 'Bracket'.
std::string quoted(std::string_view verb, std::string_view name) {
  std::string out(verb);
  out += " '";
  out += name;
  out += '\'';
  return out;
}

// The feature a feature, sketch or feature-plane item names.
std::optional<std::uint64_t> named_feature(const Item& item) { return state::document::feature_of(item); }

// The body the item lies on: a body item's key, or the body of the last build holding the picked face, edge
// or vertex.
std::optional<BodyKey> body_under(const Part& part, const Item& item) {
  if (const auto* body = std::get_if<sel::Item::Body>(&item.value)) return body->key;
  const auto* pick = std::get_if<sel::Item::Pick>(&item.value);
  if (pick == nullptr || part.results.empty()) return std::nullopt;
  using ombric_core::selection::Pick;
  // Starts as an error, so a pick that is not a face, edge or vertex ends up as not found.
  std::expected<ombric_part::refs::Found, std::string> found = std::unexpected(std::string());
  if (const auto* face = std::get_if<Pick::Face>(&pick->pick.value)) found = part.resolve(face->face);
  if (const auto* edge = std::get_if<Pick::Edge>(&pick->pick.value)) found = part.resolve_edge(edge->edge);
  if (const auto* vertex = std::get_if<Pick::Vertex>(&pick->pick.value)) found = part.resolve_vertex(vertex->vertex);
  const auto& keys = part.results.back().body_keys;
  // The body number found is an index into the last build's keys; one past their end gives no
  // body.
  if (!found || found->body >= keys.size()) return std::nullopt;
  return keys[found->body];
}

}  // namespace

// Two picked faces of one body give its key once, and items that lie on no body are passed over.
// The keys come back in sorted order, not in the order of picking.
std::vector<BodyKey> bodies_under(const Part& part, std::span<const Item> selection) {
  std::vector<BodyKey> keys;
  for (const Item& item : selection) {
    if (auto key = body_under(part, item)) keys.push_back(*key);
  }
  // Sorting comes first because unique drops only neighbouring repeats.
  std::ranges::sort(keys);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

namespace {

std::vector<BodyKey> last_bodies(const Part& part) {
  return part.results.empty() ? std::vector<BodyKey>{} : part.results.back().body_keys;
}

// The noun is passed in its plural form, so callers use this only for counts other than one.
std::string count_of(std::size_t n, std::string_view what) { return std::to_string(n) + " " + std::string(what); }

}  // namespace

// Sketches and the features in the schema's Reference group can be shown or hidden themselves. A
// kind the schema does not know cannot.
bool carries_visibility(const ombric_part::feature::Feature& feature) {
  const std::string_view key = feature.kind.key();
  if (key == "sketch" || key == "sketch3d") return true;
  const auto* row = ombric_part::schema::feature(key);
  return row != nullptr && row->group == ombric_part::schema::MenuGroup::Reference;
}

// An entry set explicitly wins. Without one a feature is shown, except a plain sketch that another
// feature uses; a sketch3d stays shown even when used.
bool shown(const Part& part, const ombric_part::feature::Feature& feature, bool used) {
  const auto& entries = part.state.feature_visible.get();
  if (const auto entry = entries.find(feature.id); entry != entries.end()) return entry->second;
  return !(used && feature.kind.key() == "sketch");
}

// Works out whether the feature is used from its children. An id that is not in the tree gives no
// value, which differs from hidden.
std::optional<bool> shown(const Part& part, std::uint64_t id) {
  const auto at = part.state.find(id);
  if (!at) return std::nullopt;
  return shown(part, part.state.features[*at], !part.children(id).empty());
}

// Falls back to the feature's label when look has no name for it, so messages have something to
// show.
std::string name_of(const Part& part, std::uint64_t id) {
  if (auto name = look::name(part, id)) return std::move(*name);
  return part.feature_label(id);
}

// Like design_part, but tells the user when the front document is listed among the designs and
// still has no engine part. Other kinds of tab get null without a message.
const Part* edited_part(AppState& app) {
  const auto* doc = app.front_doc();
  if (doc == nullptr) return nullptr;
  if (const Part* part = design_part(app)) return part;
  if (app.designs.contains(doc->id)) app.toast(std::string(state::design::NOT_ON_KERNEL));
  return nullptr;
}

// Runs one edit under its label and turns a failure into a toast and false. Callers here pass
// lambdas that hold references to their locals, so the edit must not be kept beyond this call.
bool step(AppState& app, std::string label, const state::design::Edit& edit, std::optional<std::string> notice) {
  state::design::EditStep edit_step{.label = std::move(label)};
  edit_step.notice = std::move(notice);
  auto done = state::design::edit_part(app, edit_step, edit);
  if (done) return true;
  app.toast(std::move(done.error()));
  return false;
}

// Turns one tree edit into a step. The label is worked out from the state before the edit, so it
// says Suppress when the feature is active now.
void apply(AppState& app, const DesignEdit& edit) {
  const Part* part = edited_part(app);
  if (part == nullptr) return;
  using E = DesignEdit;
  if (const auto* toggle = std::get_if<E::ToggleSuppress>(&edit.value)) {
    const auto at = part->state.find(toggle->id);
    // An id that is not found reads as not suppressed, and the step is still tried.
    const bool suppressed = at && part->state.features[*at].suppressed;
    const std::uint64_t id = toggle->id;
    step(app, quoted(suppressed ? "Unsuppress" : "Suppress", name_of(*part, id)),
         [id, suppressed](Part& p) { return p.set_suppressed(id, !suppressed); });
  } else if (const auto* config = std::get_if<E::ToggleConfigSuppress>(&edit.value)) {
    if (!part->state.active_config) return;
    // Copied out of the state, because the edit changes that state while the lambda still reads
    // the name.
    const std::string name = *part->state.active_config;
    const std::uint64_t id = config->id;
    const bool suppressed = part->config_suppressed(name).contains(id);
    step(app, config_label(*part, id, name, !suppressed),
         [&name, id, suppressed](Part& p) { return p.set_config_suppressed(name, id, !suppressed); });
  } else if (const auto* gone = std::get_if<E::Delete>(&edit.value)) {
    // Goes through delete_, so a feature that others use is not removed without a confirmation.
    delete_(app, {gone->id});
  } else if (const auto* body = std::get_if<E::SetBodyVisible>(&edit.value)) {
    set_visible(app, quoted(body->visible ? "Show" : "Hide", part->part_name(body->key)), {{body->key, body->visible}});
  } else if (const auto* feature = std::get_if<E::SetFeatureVisible>(&edit.value)) {
    const std::pair<std::uint64_t, bool> flag{feature->id, feature->visible};
    step(app, quoted(feature->visible ? "Show" : "Hide", name_of(*part, feature->id)),
         [flag](Part& p) { return p.set_visible_many(std::span(&flag, 1)); });
  } else if (const auto* only = std::get_if<E::ShowOnlyBody>(&edit.value)) {
    // Called directly rather than through step, so its error has to be shown here.
    if (auto done = state::design::show_only_body(app, only->key); !done) app.toast(std::move(done.error()));
  }
}

void set_visible(AppState& app, std::string label, std::vector<std::pair<BodyKey, bool>> bodies) {
  step(app, std::move(label), [&bodies](Part& p) { return p.set_bodies_visible(bodies); });
}

// Sets every body of the last build to visible in one step, so hidden and shown ones alike are in
// the list.
void show_all(AppState& app) {
  const Part* part = edited_part(app);
  if (part == nullptr) return;
  std::vector<std::pair<BodyKey, bool>> bodies;
  for (const BodyKey& key : last_bodies(*part)) bodies.emplace_back(key, true);
  set_visible(app, "Show all parts", std::move(bodies));
}

// The position is the index of the first feature rolled back. With five features, 2 names the
// third one, and 5 or more means the end.
std::string roll_label(const Part& part, std::size_t position) {
  if (position >= part.state.features.size()) return "Roll forward to the end";
  return quoted("Roll back to before", name_of(part, part.state.features[position].id));
}

// For example, Suppress 'Fillet 1' in Small.
std::string config_label(const Part& part, std::uint64_t id, std::string_view config, bool suppress) {
  return quoted(suppress ? "Suppress" : "Unsuppress", name_of(part, id)) + " in " + std::string(config);
}

void roll_back(AppState& app, std::size_t position) {
  const Part* part = edited_part(app);
  if (part == nullptr) return;
  // The end is stored as no rollback instead of an index, so features added later are not cut off
  // by an old position.
  const bool end = position >= part->state.features.size();
  step(app, roll_label(*part, position), [end, position](Part& p) -> Done {
    p.set_rollback(end ? std::nullopt : std::optional<std::size_t>(position));
    return {};
  });
}

// Renames a parameter by its name or a feature by its id; an item that names neither is ignored.
void rename(AppState& app, const Item& item, const std::string& text) {
  const Part* part = edited_part(app);
  if (part == nullptr) return;
  if (const auto* param = std::get_if<sel::Item::Parameter>(&item.value)) {
    const std::string old = param->name;
    const bool done =
        step(app, "Rename '" + old + "' to '" + text + "'", [&](Part& p) { return p.rename_param(old, text); });
    if (!done) return;
    // The selection holds parameters by name, so picks under the old name must follow the rename
    // or they would point at nothing. After a failed step the old name is still right and this is
    // not reached.
    for (Item& picked : app.front_doc()->selection) {
      if (picked == item) picked = Item{sel::Item::Parameter{text}};
    }
    return;
  }
  const auto id = named_feature(item);
  if (!id) return;
  const auto at = part->index(*id);
  if (!at) {
    app.toast(at.error());
    return;
  }
  // Read before the step, since both the label and the notice need the old name.
  const std::string old = name_of(*part, *id);
  const std::size_t index = *at;
  step(
      app, quoted("Rename", old),
      [&](Part& p) -> Done {
        // The change is made on a copy of the state and handed over whole by commit, so p never
        // holds a half-changed state.
        ombric_part::part::State next = p.state;
        auto& feature = next.features.edit(index);
        feature.name = text;
        // Marks the name as given rather than generated.
        feature.name_generated = false;
        p.commit(std::move(next));
        return {};
      },
      "Renamed " + old + " to " + text);
}

// Deletes at once when no other feature uses what goes. Otherwise nothing is deleted yet: the ids
// and their users wait in pending_delete until the user confirms or cancels. Does nothing while
// the document has something armed.
void delete_(AppState& app, std::vector<std::uint64_t> ids) {
  const Part* part = design_part(app);
  const auto* doc = app.front_doc();
  if (ids.empty() || part == nullptr || doc->armed) return;
  ids = edits_once(std::move(ids));
  // One pass in tree order: a feature uses what is deleted when it refers to a deleted feature or to a
  // user found before it.
  std::unordered_set<std::uint64_t> reached(ids.begin(), ids.end());
  // Kept apart from reached, which grows as users are found; only the features really being
  // deleted are skipped.
  const std::unordered_set<std::uint64_t> deleting(ids.begin(), ids.end());
  std::vector<std::uint64_t> users;
  for (const auto& feature : part->state.features) {
    if (deleting.contains(feature.id)) continue;
    const auto uses = feature.dependencies();
    // Deleting 2 when 5 refers to 2 and 7 refers to 5 finds 5 first, then 7 through it, so both
    // are users. One pass is enough as long as features refer only to earlier ones.
    if (std::ranges::any_of(uses, [&](std::uint64_t d) { return reached.contains(d); })) {
      reached.insert(feature.id);
      users.push_back(feature.id);
    }
  }
  if (users.empty()) {
    delete_now(app, std::move(ids));
    return;
  }
  // From here on the users stand in order of id, which is also the order in which the confirmation
  // names them.
  std::ranges::sort(users);
  app.nav_state.pending_delete = PendingDelete{std::move(ids), std::move(users)};
}

// Deletes without asking, either from delete_ or after a confirmation. Only the given ids are
// removed, not the features that use them.
void delete_now(AppState& app, std::vector<std::uint64_t> ids) {
  const Part* part = design_part(app);
  if (ids.empty() || part == nullptr) return;
  // Repeats are dropped here as well, because removing the same id twice would ask for a feature
  // that has already gone.
  ids = edits_once(std::move(ids));
  // An open rename could have one of these features as its target, so it is ended first.
  app.nav_state.rename.reset();
  const std::string label =
      ids.size() == 1 ? quoted("Delete", name_of(*part, ids.front())) : "Delete " + count_of(ids.size(), "features");
  const bool done = step(app, label, [&ids](Part& p) -> Done {
    for (const std::uint64_t id : ids) {
      // The first removal that fails ends the edit with its error; step shows it, and the
      // selection is then left as it was.
      if (auto removed = p.remove(id); !removed) return removed;
    }
    return {};
  });
  if (!done) return;
  // Selected items that name a deleted feature are dropped, so the selection does not refer to
  // something gone.
  std::erase_if(app.front_doc()->selection, [&](const Item& item) {
    const auto id = named_feature(item);
    return id && std::ranges::find(ids, *id) != ids.end();
  });
}

// False when the tab is no part design or the selection names no feature, so the key can serve
// another purpose. True means only that the request was taken: the delete may be waiting for a
// confirmation.
bool delete_selection(AppState& app) {
  const auto* doc = app.front_doc();
  if (doc == nullptr || design_part(app) == nullptr) return false;
  std::vector<std::uint64_t> ids;
  for (const Item& item : doc->selection) {
    if (const auto* body = std::get_if<sel::Item::Body>(&item.value)) {
      // A body has no delete of its own; the feature named in its key goes instead. Two bodies of
      // one feature give the same id twice, which delete_ evens out.
      ids.push_back(body->key.feature);
    } else if (const auto id = named_feature(item)) {
      ids.push_back(*id);
    }
  }
  if (ids.empty()) return false;
  delete_(app, std::move(ids));
  return true;
}

// Hides the visible bodies under the selection. Only when there are none does it try the selected
// sketches and reference features, so with a body and a sketch picked, only the body is hidden.
// False means nothing could be hidden.
bool hide_selection(AppState& app) {
  const Part* part = design_part(app);
  auto* doc = app.front_doc();
  if (doc == nullptr || part == nullptr) return false;
  std::vector<BodyKey> bodies = bodies_under(*part, doc->selection);
  // Bodies already hidden are left out, so the label counts only what changes.
  std::erase_if(bodies, [&](const BodyKey& key) { return !part->is_body_visible(key); });
  if (!bodies.empty()) {
    const std::string label = bodies.size() == 1 ? quoted("Hide", part->part_name(bodies.front()))
                                                 : "Hide " + count_of(bodies.size(), "parts");
    std::vector<std::pair<BodyKey, bool>> flags;
    for (const BodyKey& key : bodies) flags.emplace_back(key, false);
    set_visible(app, label, std::move(flags));
    // The document is fetched again after the step instead of using the earlier pointer.
    app.front_doc()->selection.clear();
    return true;
  }
  std::vector<std::uint64_t> ids;
  for (const Item& item : doc->selection) {
    const auto id = named_feature(item);
    if (!id) continue;
    const auto at = part->state.find(*id);
    // The value of shown can be read directly because find has just located the same id in the
    // tree.
    if (!at || !carries_visibility(part->state.features[*at]) || !*shown(*part, *id)) continue;
    ids.push_back(*id);
  }
  ids = edits_once(std::move(ids));
  if (ids.empty()) return false;
  const std::string label =
      ids.size() == 1 ? quoted("Hide", name_of(*part, ids.front())) : "Hide " + count_of(ids.size(), "features");
  std::vector<std::pair<std::uint64_t, bool>> flags;
  for (const std::uint64_t id : ids) flags.emplace_back(id, false);
  step(app, label, [&flags](Part& p) { return p.set_visible_many(flags); });
  app.front_doc()->selection.clear();
  return true;
}

// Builds the question and its two answers for a waiting delete. One sketch used by two features
// reads: Delete 'Sketch 1'? 2 features use it and would break. The names of those users go into
// the reason. Without a part design there are no entries.
std::vector<menu::Entry> confirm_entries(const AppState& app, const PendingDelete& pending) {
  const Part* part = design_part(app);
  if (part == nullptr) return {};
  const auto& [ids, users] = pending;
  const std::string what = ids.size() == 1 ? "'" + name_of(*part, ids.front()) + "'" : count_of(ids.size(), "features");
  const std::string question = "Delete " + what + "? " + std::to_string(users.size()) + " " +
                               (users.size() == 1 ? "feature uses" : "features use") + " " +
                               (ids.size() == 1 ? "it" : "them") + " and would break";
  std::string reason;
  for (const std::uint64_t user : users) {
    if (!reason.empty()) reason += ", ";
    reason += name_of(*part, user);
  }
  namespace ac = state::action;
  // The answers are navigator actions, so they come back through the dispatcher, which settles the
  // same pending delete that the keys do.
  return {menu::Entry::dimmed(question, std::nullopt, std::move(reason)), menu::Entry::separator(),
          menu::Entry::item("Delete anyway", "\u23ce", ac::Nav{actions::NavAction::ConfirmDelete{}}),
          menu::Entry::item("Cancel", "esc", ac::Nav{actions::NavAction::CancelDelete{}})};
}

}  // namespace tarnel_fe::navigator::design
