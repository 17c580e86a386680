// Opening documents: a design file into a tab with its view, health, hole choices and records; assemblies
// and packs up to the assembly engine; and the small services every way of opening shares.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "../../engine/files/paths.hpp"
#include "base/decimal.hpp"
#include "base/hash.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "cadkernel/io/zip.hpp"
#include "ombric_core/messages.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"

namespace tarnel_fe::state::files {

namespace {

namespace files_ = engine::files;
namespace vfs = cadkernel::vfs;
using ombric_core::selection::item::Item;
using ombric_core::selection::item::PlaneItem;

// The document opens once its mounted folder is said to be back; asked twice, it waits once.
void wait_for_mount(AppState& state, const Path& path) {
  auto& waiting = state.files.mount_waiting;
  // The paths are compared by same_path, so another spelling of a waiting path isn't added either.
  if (std::ranges::none_of(waiting, [&](const Path& p) { return files_::same_path(p, path); })) waiting.push_back(path);
}

// The text split at Unicode white space; bytes that are not UTF-8 belong to words.
std::vector<std::string_view> view_words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  std::optional<std::size_t> start;
  while (at < line.size()) {
    const auto ch = base::utf8_decode(line, at);
    // A byte that doesn't decode moves the scan on by one and counts as part of a word, so the
    // loop gets to the end on any input.
    const std::size_t length = ch ? ch->length : 1;
    if (ch && base::is_white_space(ch->cp)) {
      // A word is pushed only if one has begun, so runs of white space give no empty words: " a
      // b" gives "a" and "b". The words are views into the line and are good only as long as its
      // text.
      if (start) out.push_back(line.substr(*start, at - *start));
      start.reset();
    } else if (!start) {
      start = at;
    }
    at += length;
  }
  if (start) out.push_back(line.substr(*start));
  return out;
}

std::optional<float> view_number(std::string_view word) {
  if (!base::is_plain_decimal(word)) return std::nullopt;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The number must fill the whole word, so trailing characters make it fail. A double too large
  // for a float becomes infinite in the cast below, and restore_view turns such a camera line
  // down.
  if (ec != std::errc{} || ptr != word.data() + word.size()) return std::nullopt;
  return static_cast<float>(value);
}

std::optional<Item> selected_item(std::string_view kind, std::string_view value) {
  using ombric_core::form::StandardPlane;
  const auto plane = [](StandardPlane::Value v) { return Item{Item::Plane{PlaneItem{PlaneItem::Standard{v}}}}; };
  if (kind == "top" || kind == "front" || kind == "right") {
    // A standard plane takes no value, so "select top 3" selects nothing.
    if (!value.empty()) return std::nullopt;
    return plane(kind == "top" ? StandardPlane::Top : kind == "front" ? StandardPlane::Front : StandardPlane::Right);
  }
  if (kind == "datum" || kind == "feature" || kind == "sketch") {
    // The id is only parsed here; whether the design has such a feature, sketch or datum isn't
    // checked.
    const auto id = base::parse_whole<std::uint64_t>(value);
    if (!id) return std::nullopt;
    if (kind == "datum") return Item{Item::Plane{PlaneItem{PlaneItem::Datum{*id}}}};
    if (kind == "feature") return Item{Item::Feature{*id}};
    return Item{Item::Sketch{*id}};
  }
  if (kind == "body") {
    const auto key = ombric_part::feature::BodyKey::parse(value);
    if (!key) return std::nullopt;
    return Item{Item::Body{*key}};
  }
  if (kind == "parameter" && !value.empty()) return Item{Item::Parameter{std::string(value)}};
  return std::nullopt;
}

void to_front(AppState& state, DocId doc) {
  // If the document has no tab, the front stays where it is.
  if (const auto tab = state.tab_of(doc)) state.front = *tab;
}

// After a new tab opened in front: the empty tab it replaces closes, and the new tab comes to the front.
void replace_front(AppState& state, std::optional<DocId> replaced, DocId opened) {
  if (replaced) {
    if (const auto old = state.tab_of(*replaced)) state.close_tab(*old);
  }
  // Closing a tab can shift the ones behind it, so the index is looked up only now: with the empty
  // tab at 0 and the new one at 1, the new one ends up at 0. If the document has no tab, the first
  // one comes to the front.
  state.front = state.tab_of(opened).value_or(0);
}

std::optional<DocId> replaceable_front(const AppState& state) {
  const auto* front = state.front_doc();
  if (front == nullptr || !untouched(state, front->id)) return std::nullopt;
  return front->id;
}

void open_pack_file(AppState& state, const Path& path) {
  const std::string name = files_::name_of(path);
  // The archive is read whole: one past what unpacking may give is refused before reading it.
  if (const auto meta = vfs::backend()->metadata(path); meta && meta->len > cadkernel::io::zip::MAX_OUTPUT) {
    state.toast("Couldn't open " + name + " \u00b7 the archive is larger than the 1 GiB an archive may unpack to");
    return;
  }
  auto bytes = vfs::read(path);
  if (!bytes) {
    state.toast("Couldn't open " + name + " \u00b7 " + ombric_core::messages::io_why(bytes.error()));
    return;
  }
  const std::uint64_t key =
      base::hash_bytes(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  for (const auto& tab : state.tabs) {
    const Saved* record = state.files.record(tab.id);
    // For a pack, disk_hash is the hash of the archive's bytes. A pack with the same content is
    // therefore found even under another path, and its tab comes to the front before anything is
    // unpacked.
    if (state.assemblies.contains(tab.id) && record != nullptr && record->disk_hash == key) {
      to_front(state, tab.id);
      state.ui.start_card = false;
      return;
    }
  }
  auto entries = cadkernel::io::zip::unzip(*bytes);
  if (!entries) {
    state.toast("Couldn't open " + name + " \u00b7 " + entries.error().display());
    return;
  }
  asm_::open_pack(state, path, key, *entries);
}

void open_asm(AppState& state, const Path& path) {
  const auto there = vfs::exists(path);
  // A failed check counts as a missing file. On a mounted folder the user is asked and the path
  // waits for the folder to come back; elsewhere a toast says that it is gone.
  if (!there || !*there) {
    if (files_::mounted_root(path)) {
      state.files.asks.push_back(ask::Reopen{path});
      wait_for_mount(state, path);
    } else {
      state.toast(state.gone(path));
    }
    return;
  }
  asm_::open_asm_file(state, path);
}

void open_design_file(AppState& state, const Path& path) {
  const auto there = vfs::exists(path);
  if (!there || !*there) {
    if (files_::handed_key(path) || files_::mounted_root(path)) {
      state.files.asks.push_back(ask::Reopen{path});
      // A handed file gets the question as well, but only a path on a mounted folder can be opened
      // again by reopen_remounted, so only that one is put on the waiting list.
      if (files_::mounted_root(path)) wait_for_mount(state, path);
    } else {
      state.toast(state.gone(path));
    }
    return;
  }
  auto read = ombric_core::picture::read_design(path);
  if (!read) {
    state.toast(files_::open_failed(read.error()));
    return;
  }
  const std::string title = files_::title_of(path);
  // This has to be asked before open_part adds the new tab, while the front is still the tab the
  // user was on.
  const std::optional<DocId> replaced = replaceable_front(state);
  // The recorded name, the converted flag and the pictures are all taken out before the part is
  // moved into the new tab.
  const std::string recorded = read->part.state.meta.name;

  std::optional<std::string> view;
  if (state.files.app_dir) view = files_::read_view(*state.files.app_dir, path);
  // Views used to be found by the name recorded in the design, so that lookup serves only when
  // none is kept for the path.
  if (!view && state.files.documents_dir) view = files_::legacy_view(*state.files.documents_dir, recorded);
  std::optional<engine::design::Health> health;
  if (state.files.app_dir) {
    // The hash of the text just read goes along, matching the key keep_health wrote, so that
    // health is tied to this content and not just to the path.
    health = files_::read_health(*state.files.app_dir, path, base::hash_bytes(read->part.design_text()));
  }
  files_::HoleMap holes = kept_holes(state, path, recorded);

  const bool converted = read->converted;
  engine::files::PictureMap pictures = std::move(read->pictures);
  const DocId doc = design::open_part(state, title, std::move(read->part));
  if (auto* engine = design::design_of(state, doc)) {
    if (health) engine->set_health(std::move(*health));
    // Choices the engine already holds win over the kept ones.
    if (engine->holes.empty()) engine->set_hole_choices(std::move(holes));
  }
  replace_front(state, replaced, doc);

  const auto text = vfs::read_to_string(path);
  if (Saved* record = state.files.record(doc)) {
    record->path = path;
    record->origin = files_::Origin{files_::FromFile{path}};
    // The file is read a second time, as text, to hash what lies on disk. If that fails the hash
    // stays empty and the document remains open.
    record->disk_hash = text ? std::optional(base::hash_bytes(*text)) : std::nullopt;
    record->pictures = std::move(pictures);
  }
  designs::open_key(state, doc, path, files_::Origin{files_::FromFile{path}}, title);
  // read_records looks up outputs by the record's path, so it must follow the block that sets it.
  read_records(state, doc);
  if (view) {
    // The view is restored into the front tab, which is the new document only because
    // replace_front ran before.
    if (auto* front = state.front_doc()) restore_view(*front, *view);
  }
  state.ui.start_card = false;
  wrote_new(state, path);
  if (converted) state.toast(title + " was saved by an older OMBRIC \u00b7 Save writes it in the current form");
}

}  // namespace

std::optional<std::string_view> extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A leading dot marks a hidden file and not an extension, so ".zip" gives none, while "a.b.zip"
  // gives "zip" and "part." gives an empty one. The last dot of ".." is at 1, so it needs its own
  // test.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
  return name.substr(dot + 1);
}

void open_file(AppState& state, const Path& path) {
  // Both sides are resolved first, so a link to a file that is already open brings its tab forward
  // and doesn't open a second one.
  const Path real = files_::real_path(path);
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    const Saved* record = state.files.record(state.tabs[i].id);
    if (record != nullptr && record->path && files_::same_path(files_::real_path(*record->path), real)) {
      state.front = i;
      return;
    }
  }
  const std::string name = files_::name_of(path);
  // The extension is a view into name, so name must outlive it. No extension, or one not named
  // below, leads to open_design_file.
  const auto extension = extension_of(name);
  if (extension == "zip") {
    open_pack_file(state, path);
  } else if (extension == "asm") {
    open_asm(state, path);
  } else {
    open_design_file(state, path);
  }
}

void remounted(AppState& state, const Path& folder) { state.files.remounted.push_back(folder); }

void reopen_remounted(AppState& state) {
  if (state.files.remounted.empty()) return;
  // The list is emptied before anything opens, so a folder reported during the opening is kept for
  // the next call.
  const std::vector<Path> back = std::exchange(state.files.remounted, {});
  std::vector<Path> due;
  std::erase_if(state.files.mount_waiting, [&](const Path& path) {
    const bool in_back = std::ranges::any_of(back, [&](const Path& folder) { return files_::lies_under(path, folder); });
    if (!in_back) return false;
    const auto there = vfs::exists(path);
    // The folder is back but the file isn't there yet: the path goes on waiting.
    if (!there || !*there) return false;
    due.push_back(path);
    return true;
  });
  // Opening comes after the sweep, because open_file can add to mount_waiting, and that must not
  // happen while erase_if walks over it.
  for (const Path& path : due) open_file(state, path);
}

// Only a document with no file, no edits, an untitled origin and a design without features may be
// replaced by one being opened. A document without a design never qualifies.
bool untouched(const AppState& state, DocId doc) {
  const Saved* record = state.files.record(doc);
  if (record == nullptr || record->path || record->edited ||
      !std::holds_alternative<files_::Untitled>(record->origin.from)) {
    return false;
  }
  const auto* engine = design::design_of(state, doc);
  return engine != nullptr && engine->part().state.features.empty();
}

std::string free_title(const AppState& state, std::string_view wanted) {
  const auto taken = [&](std::string_view title) {
    for (const auto& tab : state.tabs) {
      if (tab.name == title) return true;
    }
    return false;
  };
  if (!taken(wanted)) return std::string(wanted);
  // Numbering starts at 2, since the bare title counts as the first: with "Part" and "Part 2"
  // taken, the result is "Part 3". The loop ends because the number of tabs is finite.
  for (std::uint64_t n = 2;; ++n) {
    std::string title = std::string(wanted) + " " + std::to_string(n);
    if (!taken(title)) return title;
  }
}

void track(AppState& state, DocId doc, const std::optional<Path>& path, engine::files::Origin origin) {
  const auto* engine = design::design_of(state, doc);
  if (engine == nullptr) return;
  // The text as it stands now becomes the saved state, so refresh_edited reports edits measured
  // from this moment.
  const std::uint64_t saved = base::hash_bytes(engine->part().design_text());
  const auto tab = state.tab_of(doc);
  // The origin is used here before it is moved into the record below; the two steps can't change
  // places.
  designs::open_key(state, doc, path, origin, tab ? std::string_view(state.tabs[*tab].name) : std::string_view());
  Saved record;
  record.origin = std::move(origin);
  record.path = path;
  record.saved_hash = saved;
  // A whole new record replaces any older one, so its marks, recovery id and pictures are gone
  // from then on.
  state.files.saved[doc] = std::move(record);
  read_records(state, doc);
}

void read_records(AppState& state, DocId doc) {
  Saved* record = state.files.record(doc);
  if (record == nullptr) return;
  // Without an app folder or a path the list is emptied, so outputs of an earlier path don't
  // linger.
  record->outputs = state.files.app_dir && record->path ? files_::made(*state.files.app_dir, *record->path)
                                                         : std::vector<files_::Made>{};
}

void restore_view(document::Document& tab, std::string_view text) {
  std::size_t at = 0;
  // Each round moves past the line's end, so a last line without a newline is still read, and the
  // loop stops once the position passes the size.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto words = view_words(line);
    if (words.empty()) continue;
    if (words[0] == "camera") {
      // Eight words are the least: "camera", six numbers and the flag. Words after the eighth are
      // ignored.
      if (words.size() < 8 || (words[7] != "true" && words[7] != "false")) continue;
      std::array<float, 6> v{};
      bool numbers = true;
      // The values gather in an array and reach the camera only when all six are good, so a broken
      // line can't leave it half changed.
      for (std::size_t i = 0; i < 6 && numbers; ++i) {
        const auto n = view_number(words[i + 1]);
        numbers = n.has_value();
        if (n) v[i] = *n;
      }
      // A placed camera has a finite target and angles and a positive, finite height (as floats); any other
      // line leaves the default view, which a wheel zoom could not turn into NaN.
      if (!numbers || !std::ranges::all_of(v, [](float x) { return std::isfinite(x); }) || !(v[5] > 0.0f)) continue;
      auto& cam = tab.camera;
      cam.target = {v[0], v[1], v[2]};
      cam.azimuth = v[3];
      cam.elevation = v[4];
      cam.height = v[5];
      cam.orthographic = words[7] == "true";
      tab.camera_placed = true;
      // The numbers stand in the document's unit as they are.
      tab.unit = std::nullopt;
    } else if (words[0] == "planes") {
      if (words.size() != 2) continue;
      using viewport::nav::PlaneMode;
      // Any word but true or false gives Auto.
      tab.camera.plane_mode =
          words[1] == "true" ? PlaneMode::On : words[1] == "false" ? PlaneMode::Off : PlaneMode::Auto;
    } else if (words[0] == "select" && words.size() >= 2) {
      std::string value;
      for (std::size_t i = 2; i < words.size(); ++i) {
        // A value of several words is joined again with single spaces: "select parameter wall
        // thickness" gives the name "wall thickness".
        if (!value.empty()) value += ' ';
        value += words[i];
      }
      // A line that doesn't parse is skipped and the rest still count. Items are added to the
      // selection the tab already has.
      if (auto item = selected_item(words[1], value)) tab.selection.push_back(std::move(*item));
    }
  }
}

bool refuse_open_file(AppState& state, std::optional<DocId> except, const Path& path) {
  const Path real = files_::real_path(path);
  for (const auto& tab : state.tabs) {
    // The exception lets a document keep its own file. Without one, the comparison is false for
    // each tab and none is skipped.
    if (except == tab.id) continue;
    const Saved* record = state.files.record(tab.id);
    if (record != nullptr && record->path && files_::same_path(files_::real_path(*record->path), real)) {
      panel_closed(state);
      state.run(action::Action{action::Toast{files_::name_of(path) +
                                             " is open already \u00b7 close it first, or choose another name"}});
      // True means the file is taken and the user has been told, so the caller must not go on with
      // this path.
      return true;
    }
  }
  return false;
}

std::vector<Path> recent_files(const AppState& state) { return state.files.recent; }

std::string recent_label(const AppState& state, const Path& path) {
  if (files_::handed_key(path)) return files_::name_of(path);
  return files_::title_of(path) + " \u2014 " + files_::place(state.files.home_dir, path);
}

void asm_filed(AppState& state, DocId doc, const Path& path) {
  if (Saved* record = state.files.record(doc)) {
    record->path = path;
    record->origin = files_::Origin{files_::FromFile{path}};
    record->edited = false;
    // The old hash may be that of a pack; clearing it keeps open_pack_file from taking this tab
    // for that archive.
    record->disk_hash.reset();
  }
  wrote_new(state, path);
}

void wrote_new(AppState& state, const Path& path) {
  if (!state.files.app_dir || files_::lies_under(path, "/downloaded")) return;
  // If nothing comes back from remember, the list in memory stays as it was.
  if (auto list = files_::remember(*state.files.app_dir, path)) state.files.recent = std::move(*list);
}

}  // namespace tarnel_fe::state::files

namespace tarnel_fe::state::files {

void install_opening(Seams& seams) {
  seams.files.open_file = [](AppState& s, const Path& path) { open_file(s, path); };
  seams.files.recover = [](AppState& s, const Path& app, const std::string& id) -> std::optional<DocId> {
    const auto [back, doc] = recover(s, app, id);
    // The id is passed on only when the recovery worked, so callers see one empty value for any
    // failure.
    if (!back) return std::nullopt;
    return doc;
  };
}

}  // namespace tarnel_fe::state::files
