// The keeping pass: a recovery entry for every document with unsaved changes, the view and health records
// of saved designs, and the session. It runs every frame and after every action, so each step first
// compares cheap marks: nothing is hashed, built or touched on disk while nothing changed.
#include <unistd.h>

#include <atomic>

#include <fmt/core.h>

#include "../../engine/files/paths.hpp"
#include "base/hash.hpp"
#include "base/numtext.hpp"
#include "ombric_core/clock.hpp"
#include "ombric_core/export.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files/recovery.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::files {

namespace {

namespace files_ = engine::files;

// The counter of recovery entry ids; design keys keep a counter of their own.
std::atomic<std::uint64_t> entries_minted{0};

std::uint64_t now_secs() { return ombric_core::clock::unix_secs(*ombric_core::clock::system()); }

// A missing entry and an entry holding a null pointer both come back as null, so callers need one
// check for either case.
const engine::design::DesignDoc* engine_of(const AppState& state, DocId doc) {
  const auto it = state.designs.find(doc);
  return it == state.designs.end() ? nullptr : it->second.get();
}

// File payloads go through same_path, so two spellings it accepts as one path count as the same
// tab, while recovery ids must match exactly.
bool same_session_tab(const files_::Tab& a, files_::Tab::Kind kind, std::string_view payload) {
  if (a.kind != kind) return false;
  return kind == files_::Tab::Kind::File ? files_::same_path(a.payload, payload) : a.payload == payload;
}

// What a tab stands for in the session: its recovery entry, else its file, else nothing.
std::optional<std::pair<files_::Tab::Kind, const std::string*>> session_tab(const AppState& state, DocId doc) {
  const Saved* record = state.files.record(doc);
  if (record == nullptr) return std::nullopt;
  // The recovery entry comes before the path: a saved file with unsaved changes is listed by its
  // entry, so that the session leads back to the edits. The pointer returned leads into the record
  // and is good only while that record and its field stay as they are.
  if (record->recovery) return std::pair{files_::Tab::Kind::Recovery, &*record->recovery};
  if (record->path) return std::pair{files_::Tab::Kind::File, &*record->path};
  return std::nullopt;
}

// The session the tabs stand for equals the one last written; no allocation.
bool session_unchanged(const AppState& state) {
  const auto& last = state.files.last_session;
  if (!last) return false;
  std::size_t listed = 0;
  std::uint64_t active = 0;
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    const auto tab = session_tab(state, state.tabs[i].id);
    if (!tab) continue;
    // The size test has to come first, since there may be more tabs to list now than the last
    // session held, and it keeps the index in range.
    if (listed >= last->first.size() || !same_session_tab(last->first[listed], tab->first, *tab->second)) return false;
    // The active index counts listed tabs, not all tabs, and stops at the last listed one up to
    // the front. With tabs A (file), B (nothing to list) and C (file) and B in front, A sets it to
    // 0, B is skipped and C lies past the front, so it stays 0. keep_session must count the same
    // way, or the two would disagree and the session would be rewritten on every pass.
    if (i <= state.front) active = listed;
    ++listed;
  }
  // The loop alone misses tabs closed at the end of the row; comparing the counts catches them.
  return listed == last->first.size() && active == last->second;
}

void keep_session(AppState& state, const Path& app) {
  if (session_unchanged(state)) return;
  std::vector<files_::Tab> list;
  std::uint64_t active = 0;
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    const auto tab = session_tab(state, state.tabs[i].id);
    if (!tab) continue;
    // The size before the push is the index this tab is about to get.
    if (i <= state.front) active = list.size();
    list.push_back({tab->first, *tab->second});
  }
  if (!state.files.last_session && list.empty()) {
    // Only an old session is emptied; a first run leaves no file behind.
    const auto there = cadkernel::vfs::exists(files_::child(app, "session"));
    // A failed look at the disk is treated like an absent file: nothing is written, and
    // last_session stays unset.
    if (!there || !*there) return;
  }
  // The lock is taken once and its descriptor stays in state.held for later passes. If the lock
  // isn't free, nothing is written and last_session stays as it was, so a later pass tries again.
  if (!state.held.contains("session")) {
    const auto [free, fd] = files_::hold(app, "session.lock");
    if (!free) return;
    state.held["session"] = HeldEntry{fd};
  }
  // A value returned here means the write failed. The list is remembered only after a success, so
  // a failed session still counts as changed on the next pass.
  if (files_::write_session(app, list, active)) return;
  state.files.last_session = std::pair{std::move(list), active};
}

// Writes the entry of an edited document whose version moved.
void keep_entry(AppState& state, std::size_t tab, const Path& app) {
  // keep_recovery calls this only when the document has a record, is edited, and its current mark
  // differs from the kept one; the record is used below without a null check because of that.
  const DocId doc = state.tabs[tab].id;
  Saved* record = state.files.record(doc);
  const bool assembly = state.assemblies.contains(doc);
  const auto part = assembly ? nullptr : current(state, doc);
  if (!assembly && !part) return;

  const bool fresh = !record->recovery;
  // An entry that exists is written again under its own id; a new id goes into the record only
  // once its first write has succeeded.
  const std::string id = fresh ? mint() : *record->recovery;
  files_::Entry entry;
  entry.title = state.tabs[tab].name;
  // A known path outranks the stored origin, so the entry of a filed document names its file.
  entry.origin = record->path ? files_::Origin{files_::FromFile{*record->path}} : record->origin;
  entry.saved = record->saved_hash;
  entry.at = now_secs();
  entry.place = record->place;
  entry.disk = record->disk_hash;
  entry.key = state.registry.of_tab(doc);
  // The lock is taken before anything is written under the id, and once per id. The descriptor is
  // stored as it comes, which is why drop_recovery tests for a negative one before closing it.
  if (!state.held.contains(id)) state.held[id] = HeldEntry{files_::hold_recovery(app, id).second};

  if (assembly) {
    // The result has two layers: an empty outer value means nothing was written and there is no
    // error to show, a filled inner value is the error text, and an empty inner value means
    // success.
    const auto written = asm_::keep_asm(state, doc, app, id, entry);
    // keep_asm gets the state to change, so the record pointer taken earlier isn't relied on
    // afterwards and may now be null.
    record = state.files.record(doc);
    // A new id that got nothing lets go of its lock and folder: the next pass makes another.
    if ((!written || *written) && fresh) drop_recovery(state, app, id);
    if (!written) return;
    if (*written) {
      recovery_failed(state, **written);
    } else if (record != nullptr) {
      record->recovery = id;
      // Matching marks are what make keep_recovery skip this document until its next change. The
      // failure paths leave kept_mark alone, so the write is tried again on the next pass.
      record->kept_mark = record->current_mark;
    }
    return;
  }
  if (auto error = files_::write_recovery(app, id, entry, part->text(true))) {
    if (fresh) drop_recovery(state, app, id);
    recovery_failed(state, *error);
    return;
  }
  // kept_pictures tells which pictures lie in one particular entry. Under a new id, which includes
  // a record that had none, the list is emptied so that the new entry gets the full set.
  if (record->recovery != id) record->kept_pictures.clear();
  for (const auto& [name, bytes] : record->pictures) {
    if (record->kept_pictures.contains(name)) continue;
    static const cadkernel::vfs::Bytes kNone;
    // A picture without bytes is written as an empty one. A name is noted only after a successful
    // write, so a failed picture is tried again the next time this entry is written.
    if (!files_::write_recovery_picture(app, id, name, bytes ? *bytes : kNone)) record->kept_pictures.insert(name);
  }
  record->recovery = id;
  record->kept_mark = record->current_mark;
  // Forgetting the last failure lets the same error text show a toast again if it comes back after
  // this success.
  state.files.last_recovery_failure.reset();
}

// Health is stored by file path, so an unsaved document has none kept. The key is the hash of the
// engine's design text, the same hash open_design_file passes when it reads the record back. The
// mark moves only after a successful write.
void keep_health(AppState& state, DocId doc, const Path& app) {
  const auto* engine = engine_of(state, doc);
  Saved* record = state.files.record(doc);
  if (engine == nullptr || record == nullptr || !record->path || record->health_mark == engine->health_revision) {
    return;
  }
  const std::uint64_t key = base::hash_bytes(engine->part().design_text());
  if (!files_::write_health(app, *record->path, engine->health(), key)) record->health_mark = engine->health_revision;
}

// A hash of everything the view text is made of.
std::uint64_t view_key(const state::document::Document& doc) {
  base::Hasher h;
  const auto& cam = doc.camera;
  // These are the same six numbers, in the same order, that view_text prints. A value added to the
  // text must be added here too, or keep_view would take a changed view for an unchanged one.
  for (const float v : {cam.target.x, cam.target.y, cam.target.z, cam.azimuth, cam.elevation, cam.height}) {
    h.f64(static_cast<double>(v));
  }
  h.u64(static_cast<std::uint8_t>(cam.plane_mode));
  h.u64(cam.orthographic ? 1 : 0);
  namespace item = ombric_core::selection::item;
  for (const auto& selected : doc.selection) {
    // The kind is hashed before its content, so that feature 7 and sketch 7 give different input.
    // A kind without a branch below adds just this index.
    h.u64(selected.value.index());
    std::visit(
        [&]<class V>(const V& v) {
          if constexpr (std::is_same_v<V, item::Item::Plane>) {
            h.u64(v.plane.value.index());
            if (const auto* datum = std::get_if<item::PlaneItem::Datum>(&v.plane.value)) {
              h.u64(datum->feature);
            } else {
              h.u64(std::get<item::PlaneItem::Standard>(v.plane.value).plane.value);
            }
          } else if constexpr (std::is_same_v<V, item::Item::Feature> || std::is_same_v<V, item::Item::Sketch>) {
            h.u64(v.id);
          } else if constexpr (std::is_same_v<V, item::Item::Body>) {
            h.u64(v.key.feature);
            h.u64(v.key.index);
          } else if constexpr (std::is_same_v<V, item::Item::Parameter>) {
            h.str(v.name);
          }
        },
        selected.value);
  }
  return h.finish();
}

void append_number(std::string& out, float v) {
  out += ' ';
  out += base::display(v);
}

}  // namespace

// The process id and the seconds are in hex and the counter in decimal: process 255 at second 4096
// with the first count gives "ff-1000-1". Two ids made within one second still differ by the
// counter, and relaxed order is enough because just the uniqueness of the count matters.
std::string mint() {
  const std::uint64_t n = entries_minted.fetch_add(1, std::memory_order_relaxed) + 1;
  return fmt::format("{:x}-{:x}-{}", static_cast<std::uint64_t>(::getpid()), now_secs(), n);
}

std::shared_ptr<const ombric_part::part::Part> current(const AppState& state, DocId doc) {
  const auto it = state.designs.find(doc);
  if (it == state.designs.end() || !it->second) return nullptr;
  // Both hooks may be unset, so they are tested before the call. A sketch being drawn is joined
  // into the part, so that unfinished drawing counts as a change too; if joining gives nothing,
  // the engine's own part is used.
  if (state.seams.sketch.drawn_sketch && state.seams.sketch.with_drawn_sketch &&
      state.seams.sketch.drawn_sketch(state, doc)) {
    if (auto joined = state.seams.sketch.with_drawn_sketch(state, doc)) return joined;
  }
  // This pointer shares ownership of the whole engine document but points at its part: nothing is
  // copied, and the document stays alive as long as the caller holds the result.
  return std::shared_ptr<const ombric_part::part::Part>(it->second, &it->second->part());
}

std::optional<std::uint64_t> live(const AppState& state, DocId doc) {
  const auto part = current(state, doc);
  if (!part) return std::nullopt;
  return base::hash_bytes(part->design_text());
}

void refresh_edited(AppState& state, DocId doc) {
  const auto tab = state.tab_of(doc);
  Saved* record = state.files.record(doc);
  if (!tab || record == nullptr) return;
  if (state.assemblies.contains(doc)) {
    if (const auto found = asm_::asm_edited(state, doc)) {
      record = state.files.record(doc);
      if (record == nullptr) return;
      record->edited = found->first;
      record->current_mark = Mark{found->second, false, 0};
    }
  } else if (const auto* engine = engine_of(state, doc)) {
    const auto stamp = state.seams.sketch.drawn_sketch ? state.seams.sketch.drawn_sketch(state, doc) : std::nullopt;
    // The mark keeps "a sketch is drawn" apart from its stamp: at revision 12, no sketch gives
    // {12, false, 0} and a sketch with stamp 0 gives {12, true, 0}. The design text is hashed only
    // when the mark moved.
    const Mark now{engine->part().revision, stamp.has_value(), stamp.value_or(0)};
    if (record->current_mark != now) {
      const auto hash = live(state, doc);
      // Text is compared by hash and not by revision, so a change undone back to the saved text
      // reads as unedited. A part that can't be had counts as edited.
      record->edited = !hash || *hash != record->saved_hash;
      record->current_mark = now;
    }
  }
  // This runs even when the mark stood still, so the tab also picks up an edited flag that other
  // code set on the record.
  state.tabs[*tab].edited = record->edited;
}

// restore_view reads this text back line by line, so the words and their order here must stay in
// step with its parser.
std::string view_text(const AppState& state, std::size_t tab) {
  const auto& doc = state.tabs[tab];
  const auto& cam = doc.camera;
  std::string out = "camera";
  for (const float v : {cam.target.x, cam.target.y, cam.target.z, cam.azimuth, cam.elevation, cam.height}) {
    append_number(out, v);
  }
  out += cam.orthographic ? " true\n" : " false\n";
  using viewport::nav::PlaneMode;
  // Auto gets no line; reading such a text leaves the plane mode as it was.
  if (cam.plane_mode != PlaneMode::Auto) out += cam.plane_mode == PlaneMode::On ? "planes true\n" : "planes false\n";
  namespace item = ombric_core::selection::item;
  for (const auto& selected : doc.selection) {
    std::visit(
        [&]<class V>(const V& v) {
          if constexpr (std::is_same_v<V, item::Item::Plane>) {
            if (const auto* datum = std::get_if<item::PlaneItem::Datum>(&v.plane.value)) {
              out += "select datum " + std::to_string(datum->feature) + "\n";
            } else {
              // The plane's value is the index: 0 front, 1 top, 2 right. A value of 3 or more is
              // written as front, which keeps the index inside the array.
              static constexpr const char* kWords[] = {"front", "top", "right"};
              const auto which = std::get<item::PlaneItem::Standard>(v.plane.value).plane.value;
              out += std::string("select ") + kWords[which < 3 ? which : 0] + "\n";
            }
          } else if constexpr (std::is_same_v<V, item::Item::Feature>) {
            out += "select feature " + std::to_string(v.id) + "\n";
          } else if constexpr (std::is_same_v<V, item::Item::Sketch>) {
            out += "select sketch " + std::to_string(v.id) + "\n";
          } else if constexpr (std::is_same_v<V, item::Item::Body>) {
            out += "select body " + v.key.display() + "\n";
          } else if constexpr (std::is_same_v<V, item::Item::Parameter>) {
            out += "select parameter " + v.name + "\n";
          }
        },
        selected.value);
  }
  return out;
}

// Force lifts just the one-second limit. After a write at 10.0, an unforced call at 10.4 returns
// early and one at 11.0 goes on. An unchanged key or text still ends a forced call without a
// write.
void keep_view(AppState& state, DocId doc, bool force) {
  if (!state.files.app_dir) return;
  const auto tab = state.tab_of(doc);
  Saved* record = state.files.record(doc);
  if (!tab || record == nullptr || !record->path) return;
  // Within a second of the last write only a forced write can happen, and a view made of the same things
  // as the last one is the same text: in both cases the text is not even built.
  if (record->kept_view && !force && state.now - record->kept_view->second < 1.0) return;
  const std::uint64_t key = view_key(state.tabs[*tab]);
  if (record->kept_view && key == record->kept_view_key) return;
  std::string text = view_text(state, *tab);
  if (record->kept_view && text == record->kept_view->first) {
    // Different values can print as the same text. Taking over the new key lets the next pass stop
    // at the key without building the text again.
    record->kept_view_key = key;
    return;
  }
  // On failure the old text, time and key all stay, so the view still counts as changed and is
  // tried again.
  if (files_::write_view(*state.files.app_dir, *record->path, text)) return;
  record->kept_view = std::pair{std::move(text), state.now};
  record->kept_view_key = key;
}

// The lock is released before the entry's folder is removed. The id must not be a reference to the
// key inside state.held, because it is still used after that element is erased.
void drop_recovery(AppState& state, const Path& app, const std::string& id) {
  if (const auto lock = state.held.find(id); lock != state.held.end()) {
    if (lock->second.fd >= 0) ::close(lock->second.fd);
    state.held.erase(lock);
  }
  files_::remove_recovery(app, id);
}

void recovery_failed(AppState& state, const std::string& error) {
  // A failing write is tried again on each pass, so without this test the same toast would come up
  // every frame.
  if (state.files.last_recovery_failure == error) return;
  state.toast_with("OMBRIC couldn't keep a copy of your unsaved changes \u00b7 " + error + " \u00b7 \u2318S to save them",
                   std::nullopt);
  state.files.last_recovery_failure = error;
}

void keep_recovery(AppState& state) {
  // Records of closed tabs go first.
  std::erase_if(state.files.saved, [&](const auto& entry) { return !state.tab_of(entry.first); });
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    const DocId doc = state.tabs[i].id;
    // This must come before the tests below, which rely on the edited flag and the current mark it
    // sets. It also runs without an app folder, so the tabs still show what is edited.
    refresh_edited(state, doc);
    if (!state.files.app_dir) continue;
    const Path app = *state.files.app_dir;
    if (Saved* record = state.files.record(doc)) {
      if (!record->edited) {
        // The id is taken out of the record before the entry is removed, so the session written at
        // the end of this pass no longer lists it.
        if (auto id = std::exchange(record->recovery, std::nullopt)) drop_recovery(state, app, *id);
      } else if (record->current_mark != record->kept_mark) {
        keep_entry(state, i, app);
      }
    }
    keep_view(state, doc, false);
    keep_health(state, doc, app);
  }
  // The session comes last because it names recovery ids that the loop above may just have set or
  // dropped.
  if (state.files.app_dir) keep_session(state, *state.files.app_dir);
}

void install(Seams& seams) {
  seams.files.keep_recovery = [](AppState& s) { keep_recovery(s); };
  // The hook takes a tab index where keep_view takes a document id; an index past the end is
  // ignored.
  seams.files.keep_view = [](AppState& s, std::size_t tab) {
    if (tab < s.tabs.size()) keep_view(s, s.tabs[tab].id, true);
  };
  seams.files.drop_recovery = [](AppState& s, const Path& app, const std::string& id) {
    if (!app.empty()) drop_recovery(s, app, id);
  };
  seams.files.recovery_ids = [](const Path& app) { return files_::recovery_ids(app); };
  // Done on the print check saves the front part as a 3MF package for printing.
  seams.files.print_save = [](AppState& s) { s.run(action::File{act::Export{Format::ThreeMf}}); };
  // The question the front tab's sheet asks: while it is up, an agent finds the user busy answering it.
  install_opening(seams);
}

}  // namespace tarnel_fe::state::files
