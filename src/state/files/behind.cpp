// Files changed behind the program's back: the check before a file is overwritten, its sheet and notices,
// the platform's answers for handed writes, where a document lives, and the visibility test of a body from
// view directions.
#include <cmath>

#include "../../engine/files/paths.hpp"
#include "base/hash.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/scene.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::files {

namespace {

namespace files_ = engine::files;
namespace vfs = cadkernel::vfs;

// The separator is part of the text, so the mark can be appended straight to a place or a path.
constexpr std::string_view kBehindEdited = " \u00b7 Edited";

// The result ends in a space, so the rest of a sentence can follow directly.
std::string behind_quoted(const Path& path) { return "\u201c" + files_::name_of(path) + "\u201d "; }

// Gives an empty view for an unedited document, so callers append the result without a branch. The
// view refers to a constant and needs no owner.
std::string_view behind_edited(const AppState& state, DocId doc) {
  return state.files.edited(doc) ? kBehindEdited : std::string_view();
}

}  // namespace

// Existence is asked first, then whether a hash was recorded, and only then is the whole file read
// and hashed. DiskFine therefore also covers what could not be compared: no record, no recorded
// hash, or a failed read.
DiskSays disk_says(const AppState& state, DocId doc, const Path& path) {
  // Only a missing file is gone: one whose existence cannot be told goes on to the read and the write,
  // which report their own failure.
  const auto there = vfs::exists(path);
  // The outer test asks whether the platform gave an answer at all; the inner one is the answer.
  if (there && !*there) return DiskGone{gone_why(state, path)};
  const Saved* record = state.files.record(doc);
  // With no recorded hash there is nothing to compare with, so the file is not even read.
  if (record == nullptr || !record->disk_hash) return DiskFine{};
  // The raw bytes: a replacement that is not UTF-8 is a change like any other.
  const auto bytes = vfs::read(path);
  if (!bytes) return DiskFine{};
  // The view borrows the buffer in bytes and is only valid while that lives. Just the content
  // counts: a file rewritten with the same bytes is still fine, whatever its timestamp.
  const std::string_view view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (base::hash_bytes(view) != *record->disk_hash) return DiskChanged{changed_sheet(state, doc, path)};
  return DiskFine{};
}

// Only builds the sheet; showing it is up to the caller. It serves both disk_says, before a write,
// and changed_behind, after the platform has answered for one.
Sheet changed_sheet(const AppState& state, DocId doc, const Path& path) {
  Sheet sheet;
  sheet.title = behind_quoted(path) + "changed since you opened it";
  sheet.text = "Something else changed it " + in_place(state, path) +
               ": another app, or a sync such as Dropbox or iCloud. Saving now replaces that version with yours.";
  // The buttons carry the document and not the path, so sheet_choice looks the path up again at
  // the moment of the click.
  sheet.buttons = {{"Cancel", choice::Cancel{}},
                   {"Save Anyway", choice::SaveInPlace{doc}},
                   {"Save As\u2026", choice::SaveAsFor{doc}}};
  return sheet;
}

// A handed file has no folder to name, so its sentence says "where it was"; other files get their
// place after "in".
std::string gone_why(const AppState& state, const Path& path) {
  const std::string where = files_::handed_key(path) ? "where it was" : "in " + file_place(state, path);
  return behind_quoted(path) + "is no longer " + where + " \u00b7 choose where to save it";
}

void save_gone(AppState& state, DocId doc, const Path& path, std::string sentence) {
  // A path of one component leaves no folder: the panel opens where it likes.
  const std::optional<Path> start = files_::parent_folder(path);
  // An empty Path stands for "no start folder" in the request.
  state.files.asks.push_back(ask::SaveGone{doc_title(state.tabs, doc), start.value_or(Path()), std::move(sentence)});
}

void changed_behind(AppState& state, const Path& path) {
  const auto w = take_writing(state, path);
  // A write that was not a save ends here without a sheet, and so does a save whose tab has been
  // closed since.
  if (!w || !w->save) return;
  const auto tab = state.tab_of(w->doc);
  if (!tab) return;
  // The tab comes to the front so that the sheet stands over the document it asks about.
  state.front = *tab;
  state.files.sheet = changed_sheet(state, w->doc, path);
}

void gone_behind(AppState& state, const Path& path) {
  const auto w = take_writing(state, path);
  if (!w) return;
  // Folds two cases into one: a write that was not a save and a save whose tab is gone both leave
  // tab empty. They still get a toast, but no Save As button, because there is no document left to
  // save from.
  const auto tab = w->save ? state.tab_of(w->doc) : std::nullopt;
  if (!tab) {
    state.toast_with("Couldn't save " + files_::name_of(path) + " \u00b7 it's no longer where it was", std::nullopt);
    return;
  }
  // The toast's Save As action names no document, so this one has to be the front one.
  state.front = *tab;
  std::string sentence = gone_why(state, path);
  // The sentence is used twice: the toast comes first, because the next line moves the text away.
  state.toast_with(sentence, std::pair{std::string("Save As\u2026"), action::Action{action::File{act::SaveAs{}}}});
  save_gone(state, w->doc, path, std::move(sentence));
}

// The place of a handed file is used as it stands, without "in" before it.
std::string in_place(const AppState& state, const Path& path) {
  if (files_::handed_key(path)) return file_place(state, path);
  return "in " + file_place(state, path);
}

std::string lives(const AppState& state) {
  const auto* front = state.front_doc();
  if (front == nullptr) return "Demo \u00b7 not saved";
  if (state.assemblies.contains(front->id)) {
    // The hook may be unset, so it is tested before the call. An unset hook and a hook that knows
    // no path both end at asm_lives.
    if (state.seams.assembly.asm_path) {
      if (const auto path = state.seams.assembly.asm_path(state, front->id)) return file_place(state, *path);
    }
    return asm_lives(state, front->id);
  }
  const Saved* record = state.files.record(front->id);
  if (record == nullptr || design::design_of(state, front->id) == nullptr) return "Demo \u00b7 not saved";
  // Without a path the origin decides the wording; an origin that is neither an example nor a kept
  // design is plainly "not saved".
  if (!record->path) {
    if (std::holds_alternative<files_::Example>(record->origin.from)) return "example \u00b7 not saved";
    if (std::holds_alternative<files_::FromKept>(record->origin.from)) return "only in this browser";
    return "not saved";
  }
  // A recorded place wins over one worked out from the path.
  if (record->place) return *record->place;
  return file_place(state, *record->path);
}

// Tries the recorded place, then the pack the assembly came from, then the plain wording. None of
// these needs a path, so lives and design_tip come here once they have found none.
std::string asm_lives(const AppState& state, DocId doc) {
  if (auto place = asm_web_place(state, doc)) return std::move(*place);
  const Saved* record = state.files.record(doc);
  if (record != nullptr) {
    if (const auto* pack = std::get_if<files_::FromPack>(&record->origin.from)) {
      return "from " + files_::name_of(pack->path) + " \u00b7 not saved";
    }
  }
  return "In memory \u00b7 not saved yet";
}

// A missing record and a record without a place look the same to the caller.
std::optional<std::string> asm_web_place(const AppState& state, DocId doc) {
  const Saved* record = state.files.record(doc);
  return record != nullptr ? record->place : std::nullopt;
}

// Empty means there is no record; an existing record gives a copy of its origin.
std::optional<engine::files::Origin> asm_origin(const AppState& state, DocId doc) {
  const Saved* record = state.files.record(doc);
  if (record == nullptr) return std::nullopt;
  return record->origin;
}

// With no front document this is just the Demo text, without a mark.
std::string design_place(const AppState& state) {
  std::string out = lives(state);
  if (const auto* front = state.front_doc()) out += behind_edited(state, front->id);
  return out;
}

std::string design_tip(const AppState& state, DocId doc) {
  // The mark is added only to tips that name a file; the tips for unsaved documents leave it out.
  const std::string_view edited = behind_edited(state, doc);
  if (auto words = state.not_a_design_of(doc)) {
    // An assembly gets a tip built from its path instead of these words.
    if (state.assemblies.contains(doc)) {
      const auto path = state.seams.assembly.asm_path ? state.seams.assembly.asm_path(state, doc) : std::nullopt;
      if (path) return files_::shown(*path) + std::string(edited);
      return asm_lives(state, doc) + " \u00b7 \u2318S asks where";
    }
    return std::move(*words);
  }
  const Saved* record = state.files.record(doc);
  if (record != nullptr && record->path) {
    const Path& path = *record->path;
    // Handed and downloaded files must be sorted out before the last return, which shows the path
    // as a folder location. For these two the tip gives just the file name.
    if (files_::handed_key(path)) {
      return files_::name_of(path) + " on this computer \u00b7 the browser doesn't tell OMBRIC which folder" +
             std::string(edited);
    }
    if (files_::lies_under(path, "/downloaded")) {
      return "In this browser, Save downloads " + files_::name_of(path) + " \u00b7 Open\u2026 opens it again" +
             std::string(edited);
    }
    return files_::shown(path) + std::string(edited);
  }
  if (record != nullptr && std::holds_alternative<files_::Example>(record->origin.from)) {
    return "An example: this copy is yours until you close it \u00b7 \u2318S saves it where you choose";
  }
  if (record != nullptr && std::holds_alternative<files_::FromKept>(record->origin.from)) {
    return "Kept only in this browser \u00b7 \u2318S saves it to a file";
  }
  return "Not saved \u00b7 \u2318S asks where";
}

// ---- seen from a view direction ----

std::array<double, 3> view_direction(double azimuth, double elevation) {
  // The constant is rounded, so right angles miss the axes by about 5e-8; compare directions with
  // a tolerance.
  constexpr double kDegree = 0.017453292;
  const double a = azimuth * kDegree;
  const double e = elevation * kDegree;
  // The result has length 1, which seen relies on when it steps back by distance_. Azimuth 0 and
  // elevation 0 look along +y, azimuth 90 along -x, and elevation 90 straight down along -z.
  return {-std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), -std::sin(e)};
}

// Only the address of the scene is kept, so the scene must outlive this object; bodies and samples
// are owned. The position in bodies is the body index that the mesh faces carry.
SeenFrom::SeenFrom(const ombric_core::scene::Scene& scene, std::vector<BodyKey> bodies, BodyKey target,
                   std::array<double, 3> centre, std::vector<std::array<double, 3>> samples, double distance)
    : scene_(&scene),
      bodies_(std::move(bodies)),
      target_(target),
      centre_(centre),
      samples_(std::move(samples)),
      distance_(distance) {}

bool SeenFrom::seen(const std::array<double, 3>& p, const std::array<double, 3>& d) const {
  const cadkernel::math::Vec3 dir{d[0], d[1], d[2]};
  // The ray starts distance_ before the point, against the view direction: for p (0,0,0), d
  // (0,1,0) and distance 100 it starts at (0,-100,0). Whatever lies further back than that cannot
  // hide the point, so the distance has to reach past the scene.
  const cadkernel::math::Vec3 from{p[0] - distance_ * d[0], p[1] - distance_ * d[1], p[2] - distance_ * d[2]};
  const auto hits = scene_->hits_along(from, dir);
  if (hits.empty()) return false;
  const auto& faces = scene_->mesh.faces;
  // The first hit decides, taken as the nearest. A face index outside the mesh counts as not seen.
  if (hits.front().face >= faces.size()) return false;
  const std::size_t body = faces[hits.front().face].body;
  // It is enough that the first hit belongs to the target body: the hit need not be at p itself,
  // so a point on its far side still counts when the body's own front is hit. A body without a key
  // counts as not seen.
  return body < bodies_.size() && bodies_[body] == target_;
}

// The verdict on the centre and the number of visible samples stay separate. The centre is not
// part of the count, which runs from 0 to the number of samples.
std::pair<bool, std::size_t> SeenFrom::operator()(double a, double e) const {
  const auto d = view_direction(a, e);
  std::size_t count = 0;
  for (const auto& p : samples_) count += seen(p, d) ? 1 : 0;
  return {seen(centre_, d), count};
}

SeenFrom seen_from(const ombric_core::scene::Scene& scene, std::vector<BodyKey> bodies, BodyKey target,
                   std::array<double, 3> centre, std::vector<std::array<double, 3>> samples, double distance) {
  return SeenFrom(scene, std::move(bodies), target, centre, std::move(samples), distance);
}

}  // namespace tarnel_fe::state::files
