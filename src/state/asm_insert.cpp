// The Insert command: its list of designs, the prompt, Esc, cancel and Done over the engine's staged edit.
#include "tarnel_fe/state/asm_insert.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "asm_shared.hpp"
#include "base/white_space.hpp"
#include "base/casemap.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/clock.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/files/saving.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/designs.hpp"
#include "tarnel_fe/state/files/opening.hpp"

namespace tarnel_fe::state::asm_insert {

namespace {

namespace ef = engine::files;

using shared::extension_text;
using engine::asm_::AsmDoc;

// Shared by insert_blocked and placing_of_doc, so both refuse with the same words.
constexpr std::string_view kPickAPart = "Pick a part to insert";

using shared::say;

std::string count_text(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// Rounds to the nearest whole number, halves away from zero: 39.6 becomes "40". The value has to
// be finite, because llround gives no defined result otherwise.
std::string whole(double v) { return std::to_string(static_cast<long long>(std::llround(v))); }

// Gives null both for a tab with no design entry and for an entry that holds a null pointer, so
// callers need one check.
const engine::design::DesignDoc* design_of(const AppState& state, DocId id) {
  const auto at = state.designs.find(id);
  return at == state.designs.end() ? nullptr : at->second.get();
}

// Gives nullopt for a tab without a file record as well as for a record without a path;
// segment_rows words both as "not saved".
std::optional<Path> file_of(const AppState& state, DocId id) {
  const auto* record = state.files.record(id);
  return record != nullptr ? record->path : std::nullopt;
}

// The real paths of every tab's file, in tab order.
std::vector<Path> open_paths(const AppState& state) {
  std::vector<Path> out;
  for (const auto& tab : state.tabs) {
    // Resolved here so that file_rows compares real path with real path.
    if (auto path = file_of(state, tab.id)) out.push_back(ef::real_path(*path));
  }
  return out;
}

// "40 × 20 × 10 40x20x10" for the part's last bodies, "" when it has none.
std::string size_words(const ombric_part::part::Part& part) {
  // The last result is the one measured; the boxes of earlier results play no part.
  if (part.results.empty()) return {};
  cadkernel::math::BBox box;
  for (const auto& solid : *part.results.back().bodies) {
    for (const auto& v : solid.vertices) box.grow(v);
  }
  const double x = box.max.x - box.min.x;
  if (!std::isfinite(x)) return {};
  const std::string a = whole(x), b = whole(box.max.y - box.min.y), c = whole(box.max.z - box.min.z);
  // Starts with a space to keep it apart from the words before it, and spells the size twice so
  // that a query typed with × or with a plain x finds it.
  return " " + a + " \u00d7 " + b + " \u00d7 " + c + " " + a + "x" + b + "x" + c;
}

// Builds the lower-case text that a query is searched in. A file row offers its title and file
// name, so filtering opens no file; an open design adds its part names, part numbers and size.
std::string haystack(const AppState& state, const InsertRow& row) {
  if (const auto* path = std::get_if<Path>(&row.source)) return base::lower(row.title) + base::lower(ef::name_of(*path));
  const auto* dd = design_of(state, std::get<DocId>(row.source));
  std::string out = base::lower(row.title);
  if (dd == nullptr) return out;
  const auto& part = dd->part();
  const auto& records = part.state.part_records.get();
  for (const auto& entry : part.parts()) {
    out += " " + base::lower(entry.name);
    if (const auto at = records.find(entry.key); at != records.end()) {
      if (const auto number = at->second.props.find("part_number"); number != at->second.props.end())
        out += " " + base::lower(number->second);
    }
  }
  return out + size_words(part);
}

// The design files of the paths: ".part" exactly, none open in a tab.
void file_rows(const AppState& state, const std::vector<Path>& paths, std::vector<InsertRow>& out) {
  const auto open = open_paths(state);
  for (const auto& path : paths) {
    // The match is case-sensitive, so "lid.PART" gets no row, in line with insert_file, which also
    // takes ".part" in lower case alone.
    if (extension_text(ef::name_of(path)) != "part") continue;
    const Path real = ef::real_path(path);
    if (std::ranges::any_of(open, [&](const Path& o) { return ef::same_path(o, real); })) continue;
    const std::string name = ef::name_of(path);
    // The row keeps the path as it was listed, not the resolved one; the resolved path served for
    // the comparison with the open tabs.
    out.push_back(InsertRow{name.empty() ? std::string() : ef::title_of(name),
                            "Design \u00b7 " + ef::place(state.files.home_dir, path), path});
  }
}

// Cuts the assembly's file at its last slash: "/work/a/top.asm" gives "/work/a" and "/top.asm"
// gives "/". An unsaved assembly, or a path without a slash, has no folder.
std::optional<Path> asm_folder(const AsmDoc* engine) {
  if (engine == nullptr || engine->doc == nullptr || !engine->doc->file) return std::nullopt;
  const auto& file = *engine->doc->file;
  const auto slash = file.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return slash == 0 ? Path("/") : file.substr(0, slash);
}

// Rebuilt from the state on every call, never cached. A row index therefore means something only
// against the list as it stands at that moment.
std::vector<InsertRow> segment_rows(const AppState& state, const Insert& insert) {
  std::vector<InsertRow> out;
  switch (insert.segment) {
    case Segment::Designs: {
      // Read once, so that the ages in one list are measured from the same instant.
      const std::uint64_t now = ombric_core::clock::unix_secs(*ombric_core::clock::system());
      for (const auto& tab : state.tabs) {
        // The assembly being edited is not offered to itself.
        if (tab.id == insert.doc) continue;
        const auto* dd = design_of(state, tab.id);
        if (dd == nullptr) continue;
        const auto parts = dd->part().parts();
        if (parts.empty()) continue;
        std::string detail = "Design \u00b7 " + count_text(parts.size(), "part", "parts");
        if (const auto path = file_of(state, tab.id); !path) {
          detail += " \u00b7 not saved";
        } else if (const auto when = ef::modified(*path)) {
          // The negative case comes first because the cast to unsigned would turn it into a huge
          // time. With now at 1000, a file time of 400 gives 600 (10 min), 1200 lies in the future
          // and gives 0 (just now), and -5 gives 1000.
          const std::uint64_t secs = when->secs < 0 ? now
                                     : static_cast<std::uint64_t>(when->secs) > now
                                         ? 0
                                         : now - static_cast<std::uint64_t>(when->secs);
          detail += " \u00b7 edited " + age(secs);
        }
        out.push_back(InsertRow{tab.name, std::move(detail), tab.id});
      }
      break;
    }
    case Segment::Recent:
      file_rows(state, state.files.recent, out);
      break;
    case Segment::Folder: {
      const auto folder = asm_folder(asm_::asm_of(state, insert.doc));
      if (!folder) break;
      auto listed = cadkernel::vfs::backend()->read_dir(*folder);
      // A folder that can't be read gives an empty list, the same as an unsaved assembly, with no
      // message.
      if (!listed) break;
      std::vector<Path> paths;
      for (const auto& entry : *listed) paths.push_back(entry.full_path);
      // Sorting makes the order independent of how the folder is read, so the highlighted index
      // stays on the same row when the list is rebuilt.
      std::ranges::stable_sort(paths);
      file_rows(state, paths, out);
      break;
    }
    // Neither has rows: insert_segment turns File into a request for a file and refuses Standard
    // while the command is active.
    case Segment::Standard:
    case Segment::File:
      break;
  }
  return out;
}

void drop_preview(AppState& state) {
  if (auto* engine = asm_::asm_mut(state)) engine->take_back();
}

// Clears both halves that active() looks at, the session and the armed command. The name is
// checked so that a different command armed on the front document stays armed.
void end_insert(AppState& state) {
  state.inserting.reset();
  if (auto* doc = state.front_doc(); doc != nullptr && doc->armed && doc->armed->command == "Insert")
    doc->armed.reset();
}

std::string unit_words(ombric_part::feature::LengthUnit unit) {
  using ombric_part::feature::LengthUnit;
  switch (unit) {
    case LengthUnit::Centimeter: return "centimetres";
    case LengthUnit::Meter: return "metres";
    case LengthUnit::Inch: return "inches";
    default: return "millimetres";
  }
}

// The ray is a point followed by a direction, in the order that insert_hover builds it.
engine::asm_::Seat::Snapped snapped(const Ray& ray, bool flip) {
  return {{ray.first[0], ray.first[1], ray.first[2]}, {ray.second[0], ray.second[1], ray.second[2]}, flip};
}

}  // namespace

// ---- small words ----

std::string label(Segment segment, std::string_view name) {
  switch (segment) {
    case Segment::Designs: return "Open designs";
    case Segment::Recent: return "Recent";
    case Segment::Folder: return "In " + std::string(name) + "'s folder";
    case Segment::Standard: return "Standard parts";
    case Segment::File: return "From file\u2026";
  }
  return {};
}

// Goes by the ending alone: "box" becomes "boxes", "latch" becomes "latches" and "bracket" becomes
// "brackets".
std::string plural(std::string_view word) {
  const auto ends = [&](std::string_view tail) { return word.ends_with(tail); };
  if (ends("s") || ends("x") || ends("z") || ends("ch") || ends("sh")) return std::string(word) + "es";
  return std::string(word) + "s";
}

// Whole units, rounded down: 59 is "just now", 150 is "2 min ago", 7300 is "2 h ago" and 200000 is
// "2 days ago".
std::string age(std::uint64_t s) {
  if (s < 60) return "just now";
  if (s < 3600) return std::to_string(s / 60) + " min ago";
  if (s < 86400) return std::to_string(s / 3600) + " h ago";
  return std::to_string(s / 86400) + " days ago";
}

// Tells whether a name says nothing about the part. Trailing digits, dashes, underscores and
// spaces are cut first, so "Part-012" counts as "part" and "123" as empty, both generic. The rest
// must equal a listed word, so "Partition" and "Bracket 2" are kept as real names.
bool generic_name(std::string_view name) {
  std::string_view t = base::trim(name);
  while (!t.empty() && (t.back() == '-' || t.back() == '_' || (t.back() >= '0' && t.back() <= '9') ||
                        base::trim_end(t.substr(t.size() - 1)).empty()))
    t.remove_suffix(1);
  static constexpr std::string_view kGeneric[] = {"part",    "body",    "solid",    "shape",    "product",
                                                  "unnamed", "untitled", "component"};
  const std::string l = base::lower(t);
  return l.empty() || std::ranges::find(kGeneric, l) != std::end(kGeneric);
}

// ---- the command ----

const Insert* active(const AppState& state) {
  const auto* doc = state.front_doc();
  // The session belongs to one document. With another tab in front it still exists but does not
  // count as active.
  if (!state.inserting || doc == nullptr || state.inserting->doc != doc->id) return nullptr;
  if (!doc->armed || doc->armed->command != "Insert") return nullptr;
  return state.inserting.get();
}

// Asks active() instead of repeating its tests, so the reading and the writing side agree on when
// the command runs.
Insert* active_mut(AppState& state) { return active(std::as_const(state)) != nullptr ? state.inserting.get() : nullptr; }

// Begins a session: picking a row leads to insert_placing, hovering stages a preview, clicking
// keeps it, and insert_done or insert_cancel ends it. A new Insert replaces the old one, so the
// query, the held design and the placed names start over.
void start_insert(AppState& state) {
  if (state.front_doc() == nullptr) return;
  command::arm(state, "Insert");
  // Looked up again after arming, because arm takes the state as mutable and an earlier pointer
  // might not outlive the call.
  const auto* doc = state.front_doc();
  auto fresh = std::make_shared<Insert>();
  fresh->doc = doc->id;
  state.inserting = std::move(fresh);
}

std::vector<InsertRow> insert_rows(const AppState& state) {
  const auto* insert = active(state);
  if (insert == nullptr) return {};
  auto rows = segment_rows(state, *insert);
  // The query is lowered like the haystack and trimmed, so a query of nothing but spaces filters
  // nothing out.
  const std::string query = base::lower(base::trim(insert->query));
  if (query.empty()) return rows;
  std::erase_if(rows, [&](const InsertRow& row) { return haystack(state, row).find(query) == std::string::npos; });
  return rows;
}

void insert_query(AppState& state, std::string text) {
  if (!state.inserting) return;
  state.inserting->query = std::move(text);
  // The old index pointed into a differently filtered list, so the highlight returns to the top.
  state.inserting->row = 0;
}

void insert_move(AppState& state, std::int64_t step) {
  if (!state.inserting) return;
  const auto n = static_cast<std::int64_t>(insert_rows(state).size());
  if (n == 0) return;
  // Taking step % n first keeps the sum small for a huge step. With 5 rows, row 1 and step -3 the
  // result is -2, and adding n makes it 3, so the highlight wraps round both ends.
  auto row = (static_cast<std::int64_t>(state.inserting->row) + step % n) % n;
  if (row < 0) row += n;
  state.inserting->row = static_cast<std::size_t>(row);
}

void insert_choose(AppState& state, std::size_t index) {
  const auto rows = insert_rows(state);
  // Also covers a command that isn't active, since insert_rows is then empty.
  if (index >= rows.size()) return;
  const auto& row = rows[index];
  // Starts as an error because there is no Placing yet; the branches below either overwrite it or
  // return.
  std::expected<Placing, std::string> placing = std::unexpected(std::string());
  if (const auto* id = std::get_if<DocId>(&row.source)) {
    placing = placing_of_doc(state, *id);
  } else {
    const auto& path = std::get<Path>(row.source);
    const auto loc = designs::Loc::of(path);
    // A handed or mounted file may no longer be there. If it is missing, or the check itself
    // fails, the user is asked for it again instead of being shown a read error.
    if (std::holds_alternative<designs::Loc::Handed>(loc.at) || std::holds_alternative<designs::Loc::Mounted>(loc.at)) {
      const auto there = cadkernel::vfs::exists(path);
      if (!there || !*there) {
        state.files.asks.push_back(files::ask::InsertAgain{path});
        return;
      }
    }
    placing = file_placing(state, row.title, path);
  }
  if (!placing) {
    say(state, std::move(placing.error()));
    return;
  }
  insert_placing(state, std::move(*placing));
}

void insert_segment(AppState& state, Segment segment) {
  // Choosing a file is queued as a request, and the segment and list that are showing stay as they
  // are.
  if (segment == Segment::File) {
    state.files.asks.push_back(files::ask::InsertFile{});
    return;
  }
  // Checked before anything changes, so a refused segment leaves the current list and highlight
  // alone.
  if (auto why = insert_segment_why(state, segment)) {
    say(state, std::move(*why));
    return;
  }
  if (!state.inserting) return;
  state.inserting->segment = segment;
  state.inserting->row = 0;
  state.inserting->list_shown = true;
}

// Gives the reason a segment can't be shown, or nullopt when it can. Without an active command
// there is no reason to give.
std::optional<std::string> insert_segment_why(const AppState& state, Segment segment) {
  if (active(state) == nullptr) return std::nullopt;
  if (segment == Segment::Folder) {
    if (asm_folder(asm_::asm_(state))) return std::nullopt;
    // The front document can't be null here, because active() has already required one.
    return state.front_doc()->name + " has no folder until you save it";
  }
  if (segment == Segment::Standard) return "Standard parts come with fasteners in a later build";
  return std::nullopt;
}

// Follows the state from the most specific to the least: a snap under the pointer, then a held
// design, then the highlighted row, then the hidden list.
std::optional<std::string> insert_sentence(const AppState& state) {
  const auto* insert = active(state);
  if (insert == nullptr) return std::nullopt;
  if (insert->last_snap) {
    return std::get<0>(*insert->last_snap) + " in " + std::get<1>(*insert->last_snap) +
           " \u00b7 click to place \u00b7 R flips";
  }
  if (insert->placing) {
    const auto& name = insert->placing->name;
    // Numbers the copy about to be placed: with two "Bolt" entries already placed, the sentence
    // says 3.
    const auto k = std::ranges::count(insert->placed, name) + 1;
    return "Click to place " + name + " \u00b7 " + std::to_string(k) + " \u00b7 \u23ce Done";
  }
  if (insert->list_shown) {
    const auto rows = insert_rows(state);
    // A filter that matches nothing leaves no row to name, so there is no sentence.
    if (insert->row >= rows.size()) return std::nullopt;
    const auto& title = rows[insert->row].title;
    const auto* engine = asm_::asm_(state);
    // Mirrors insert_placing, which puts the first design of an empty assembly at the origin
    // without waiting for a click.
    if (engine != nullptr && engine->facts.parts.empty()) return "\u23ce places " + title + " at the origin";
    return "\u23ce picks " + title + " \u00b7 click to place it";
  }
  return "I shows the list again";
}

std::optional<std::string> insert_blocked(const AppState& state) {
  if (active(state) == nullptr) return std::nullopt;
  const auto* engine = asm_::asm_(state);
  if (engine == nullptr) return std::nullopt;
  // A hovering preview does not unblock Done; insert_place raises the kept count when a click
  // keeps the part.
  if (!engine->staged || engine->staged->kept == 0) return std::string(kPickAPart);
  return std::nullopt;
}

// Esc backs out one layer at a time. With kept parts it first hides the list, then drops the held
// design and its preview, and with nothing held it cancels the whole command. The result tells the
// caller whether Esc was used.
bool insert_esc(AppState& state) {
  const auto* found = active(state);
  if (found == nullptr) return false;
  const Insert insert = *found;
  const auto* engine = asm_::asm_(state);
  if (engine != nullptr && engine->staged && engine->staged->kept > 0 && insert.list_shown) {
    state.inserting->list_shown = false;
    return true;
  }
  if (!insert.placing) return insert_cancel(state);
  drop_preview(state);
  state.inserting->placing.reset();
  state.inserting->last_snap.reset();
  state.inserting->hover.reset();
  return true;
}

bool insert_cancel(AppState& state) {
  if (active(state) == nullptr) return false;
  // Goes before end_insert so the staged edit is given up while the session still stands.
  if (auto* engine = asm_::asm_mut(state)) engine->cancel_staged();
  end_insert(state);
  return true;
}

void insert_done(AppState& state) {
  const auto* found = active(state);
  if (found == nullptr) return;
  // A copy, because end_insert destroys the session while the placed names and the document id are
  // still needed below.
  const Insert insert = *found;
  auto* engine = asm_::asm_mut(state);
  if (engine == nullptr) return;
  // A preview that was not clicked must not go into the commit.
  drop_preview(state);
  // The counts are copied now because the staged edit they live in is used up by commit_staged.
  const std::uint64_t p = engine->staged ? engine->staged->kept : 0;
  const std::uint64_t m = engine->staged ? engine->staged->mates : 0;
  // Collected before the commit, so that the new parts can be told from the older ones afterwards.
  std::vector<std::uint64_t> fresh;
  for (const auto& part : engine->facts.parts) {
    if (part.new_) fresh.push_back(part.id);
  }
  const auto& names = insert.placed;
  // Three "Bolt" placements with two mates give "Insert Bolt ×3 (2 mates)"; a mix of names gives
  // "Insert 3 parts (2 mates)".
  const bool same = !names.empty() && std::ranges::all_of(names, [&](const auto& n) { return n == names.front(); });
  std::string text;
  if (same && p > 1) {
    text = names.front() + " \u00d7" + std::to_string(p);
  } else if (same) {
    text = names.front();
  } else {
    text = std::to_string(p) + " parts";
  }
  if (m == 1) text += " (1 mate)";
  if (m > 1) text += " (" + std::to_string(m) + " mates)";
  const std::string label = "Insert " + text;
  // The committed assembly's history counter: the staged steps are replaced by the one labelled step.
  const std::optional<std::uint64_t> before =
      engine->staged ? std::optional<std::uint64_t>(engine->staged->before.revision) : engine->revision();
  auto committed = engine->commit_staged(label);
  // The session ends whether or not the commit worked; a failure is reported after that.
  end_insert(state);
  if (!committed) {
    say(state, std::move(committed.error()));
    return;
  }
  // With nothing kept, Done ends the command without a message, a selection or an undo offer.
  if (p == 0) return;
  const auto is_new = [&](std::uint64_t id) { return std::ranges::find(fresh, id) != fresh.end(); };
  // The first parts of an assembly, one of them fixed: the navigator says why it is fixed.
  const bool first = std::ranges::all_of(engine->facts.parts, [&](const auto& part) { return is_new(part.id); });
  const bool any_fixed = std::ranges::any_of(engine->facts.parts, [](const auto& part) { return part.fixed; });
  if (first && any_fixed) {
    state.hint_marker = insert.doc;
  } else {
    state.hint_marker.reset();
  }
  select_parts(state, fresh);
  // A commit that left the assembly as it was keeps no step: an undo here would take back an older one.
  if (engine->revision() != before) {
    state.record_toast_as("Undo \u2318Z", history::AssemblyStep{true}, label,
                          design::said_with(design::mixed_list(), "Undid", label));
  }
  std::size_t fixed = 0;
  bool fixed_is_new = false;
  bool loose = false;
  for (const auto& part : engine->facts.parts) {
    if (part.fixed) {
      ++fixed;
      // Holds the answer for the last fixed part seen. It is read only when exactly one part is
      // fixed, so it then speaks of that part.
      fixed_is_new = is_new(part.id);
    }
    // A new part counts as loose when it isn't fixed and chip_words has something to say about its
    // remaining freedom. One such part is enough to suggest mating.
    if (is_new(part.id) && !part.fixed && engine::asm_::chip_words(part.free, part.can_slide, part.can_rotate))
      loose = true;
  }
  // Drops the six letters of "Insert" from the label, so "Insert Bolt ×3" leaves "Bolt ×3" after
  // trimming.
  std::string subject(base::trim(std::string_view(label).substr(6)));
  std::string tail;
  if (names.size() == 1 && fixed == 1 && fixed_is_new) {
    tail = "inserted and fixed \u00b7 I inserts the next part, or drop a STEP file";
  } else if (!loose) {
    tail = "inserted \u00b7 I inserts the next part";
  } else {
    tail = "inserted \u00b7 pick an edge on each part, then M to mate";
    // Several unmated copies of one design read as a plural, "Bolts inserted", instead of "Bolt ×2
    // inserted".
    if (p >= 2 && m == 0 && same) subject = plural(names.front());
  }
  state.flash(subject + " " + tail);
}

void insert_flip(AppState& state) {
  auto* insert = active_mut(state);
  if (insert == nullptr) return;
  insert->flip = !insert->flip;
  // The stored ray is taken out first, because insert_hover ignores a ray equal to the stored one
  // and the flipped preview would not be staged.
  const auto ray = std::exchange(insert->hover, std::nullopt);
  if (ray) insert_hover(state, ray->first, ray->second);
}

void insert_list(AppState& state) {
  auto* insert = active_mut(state);
  if (insert == nullptr) return;
  insert->list_shown = true;
  insert->row = 0;
}

void select_parts(AppState& state, std::span<const std::uint64_t> ids) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  // The ids replace the selection rather than add to it, so an empty span clears it.
  doc->selection.clear();
  for (const std::uint64_t id : ids) doc->selection.push_back(document::Item{document::Item::Occurrence{{id}}});
}

// ---- live placement ----

std::expected<Placing, std::string> placing_of_doc(AppState& state, DocId id) {
  std::string name;
  if (const auto at = state.tab_of(id)) name = state.tabs[*at].name;
  const auto* dd = design_of(state, id);
  if (dd == nullptr) return std::unexpected(std::string(kPickAPart));
  Placing placing;
  // Takes the part from the open tab, not from its file, so edits that aren't saved are placed
  // too.
  placing.part = ef::with_holes(dd->part(), dd->holes);
  placing.key = state.registry.of_tab(id);
  std::optional<Path> file;
  if (const auto path = file_of(state, id)) {
    const auto loc = designs::Loc::of(*path);
    // A virtual location is no real file, so such a design goes on to the fallbacks below.
    if (!std::holds_alternative<designs::Loc::Virtual>(loc.at)) file = ef::real_path(*path);
  }
  const auto* front = state.front_doc();
  const auto* engine = asm_::asm_(state);
  // Without a file, a design that is already placed under the same key reuses that path, so
  // further copies refer to the same one. Failing that, a free untitled name in the assembly is
  // taken.
  if (!file && placing.key && engine != nullptr) {
    for (const auto& [path, key] : engine->placed_keys()) {
      if (key == placing.key) {
        file = path;
        break;
      }
    }
  }
  if (!file && front != nullptr) file = asm_::free_untitled_in(state, front->id, name, std::nullopt).second;
  placing.path = file.value_or(Path());
  placing.pictures = files::traced_pictures(state, id, placing.part);
  placing.name = std::move(name);
  return placing;
}

std::expected<Placing, std::string> file_placing(AppState& state, std::string name, const Path& path) {
  auto held = asm_::held_from_file(state, path);
  if (!held) return std::unexpected(std::move(held.error()));
  Placing placing;
  placing.part = *held->part;
  placing.pictures = std::move(held->pictures);
  // The key comes from the registry by the file's location, while the stored path is the resolved
  // one, as in placing_of_doc.
  placing.key = state.registry.find_or_mint(designs::Loc::of(path), ef::name_of(path));
  placing.name = std::move(name);
  placing.path = ef::real_path(path);
  return placing;
}

void insert_placing(AppState& state, Placing placing) {
  const auto unit = placing.part.state.meta.units;
  // Refused before the session is touched, so the list stays open for another pick.
  if (unit != ombric_part::feature::LengthUnit::Millimeter) {
    state.toast_with(placing.name + " is in " + unit_words(unit) + " \u00b7 an assembly takes designs in mm for now",
                     std::nullopt);
    return;
  }
  auto* engine = asm_::asm_mut(state);
  // False as well when there is no engine, which sends that case into the early return below; the
  // stage call is reached only with an engine.
  const bool empty = engine != nullptr && engine->facts.parts.empty();
  if (state.inserting) {
    state.inserting->list_shown = false;
    state.inserting->last_snap.reset();
    state.inserting->flip = false;
  }
  if (!empty) {
    // Nothing is staged yet. The design is held, and insert_hover and insert_place work from it.
    if (state.inserting) state.inserting->placing = std::move(placing);
    return;
  }
  // The first part needs no pointer: it is staged at the origin straight away, and not as a hover
  // preview. The design isn't held afterwards, so the next part is picked anew.
  auto added = engine->stage(placing, engine::asm_::Seat{engine::asm_::Seat::Origin{}}, false);
  if (!added) {
    say(state, std::move(added.error()));
    return;
  }
  if (state.inserting) state.inserting->placed.push_back(placing.name);
  select_parts(state, *added);
  state.flash(placing.name + " inserted and fixed \u00b7 I inserts the next part, or drop a STEP file");
}

void insert_hover(AppState& state, const std::array<double, 3>& o, const std::array<double, 3>& d) {
  if (!state.inserting || !state.inserting->placing) return;
  const Ray ray{o, d};
  // The same ray again would give the same preview. Callers that need a new one clear the stored
  // ray first.
  if (state.inserting->hover == ray) return;
  const Placing placing = *state.inserting->placing;
  const bool flip = state.inserting->flip;
  auto* engine = asm_::asm_mut(state);
  // The middle of the scene's bounds, or the origin when there are none; it sets the depth of a
  // part that finds no snap.
  std::array<double, 3> c{};
  if (engine != nullptr && engine->scene && engine->scene->bounds) {
    const auto& b = *engine->scene->bounds;
    c = {(b.min.x + b.max.x) / 2, (b.min.y + b.max.y) / 2, (b.min.z + b.max.z) / 2};
  }
  if (engine == nullptr) return;
  // Removes the previous preview first, so at most one is staged and the snap isn't sought against
  // it.
  engine->take_back();
  std::optional<std::tuple<std::string, std::string, bool>> words;
  bool staged = false;
  if (const auto snap = engine->snap(placing, {o[0], o[1], o[2]}, {d[0], d[1], d[2]}, flip)) {
    // If the snapped seat can't be staged, the snap words stay empty and the free placement below
    // is tried.
    if (engine->stage(placing, engine::asm_::Seat{snapped(ray, flip)}, true)) {
      words = std::tuple{snap->kind, snap->target, false};
      staged = true;
    }
  }
  std::optional<std::string> failed;
  if (!staged) {
    // The floor avoids dividing by zero when the direction is zero; t is then 0 and the part sits
    // at the ray's own point.
    const double dd = std::max(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 2.220446049250313e-16);
    // Finds the point on the ray's line nearest the centre. From (5, 0, 100) along (0, 0, -2) with
    // the centre at (0, 0, 10), dd is 4, t is 180 / 4 = 45, and the point is (5, 0, 10).
    const double t = ((c[0] - o[0]) * d[0] + (c[1] - o[1]) * d[1] + (c[2] - o[2]) * d[2]) / dd;
    const cadkernel::math::Vec3 p{o[0] + t * d[0], o[1] + t * d[1], o[2] + t * d[2]};
    auto at = engine->stage(placing, engine::asm_::Seat{engine::asm_::Seat::At{p}}, true);
    if (!at) failed = std::move(at.error());
  }
  if (state.inserting) {
    // Stored after a failure too, so a pointer at rest doesn't repeat the same message.
    state.inserting->hover = ray;
    state.inserting->last_snap = std::move(words);
  }
  if (failed) say(state, placing.name + " \u00b7 " + *failed);
}

void insert_place(AppState& state, const std::array<double, 3>& o, const std::array<double, 3>& d) {
  if (!state.inserting || !state.inserting->placing) return;
  // Makes sure the click has a preview at its own ray, even if no hover came before it. An
  // unchanged ray keeps the preview that is there.
  insert_hover(state, o, d);
  auto* engine = asm_::asm_mut(state);
  if (engine == nullptr || !engine->staged || !engine->staged->hover) return;
  auto& staged = *engine->staged;
  // Turns the preview into a kept part: with the hover mark gone it is no longer a preview, and
  // its mates move over to the kept count and are zeroed so they aren't counted twice.
  staged.hover.reset();
  staged.kept += 1;
  staged.mates += std::exchange(staged.hover_mates, 0);
  engine->redraw();
  if (state.inserting && state.inserting->placing) {
    state.inserting->placed.push_back(state.inserting->placing->name);
    // Forgets the ray so that the next hover stages a new copy even at the same spot. The design
    // stays held, so one pick can place many.
    state.inserting->hover.reset();
  }
}

}  // namespace tarnel_fe::state::asm_insert
