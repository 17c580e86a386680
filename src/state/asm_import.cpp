// The STEP import sheet: its texts, its actions, importing the read as a design for Insert, and the frame's
// intake of the background check.
#include "tarnel_fe/state/asm_import.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/white_space.hpp"
#include "cadkernel/ops/analytic.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_assembly/files.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/messages.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/designs.hpp"

namespace tarnel_fe::state::asm_import {

namespace {

namespace ef = engine::files;
using cadkernel::ops::analytic::AnalyticFaces;

// Floor for the divisor in guard_sentence, so a reference_size of zero or less never leads to a
// division by zero.
constexpr double kEpsilon = 2.220446049250313e-16;

// Lowers only the ASCII letters A to Z. Other bytes pass through unchanged, so multi-byte UTF-8
// characters in a part name stay intact.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Rounds to the nearest whole number, halves away from zero: 12.5 gives "13" and 0.4 gives "0".
std::string whole(double v) { return std::to_string(static_cast<long long>(std::llround(v))); }

// Sums the faces of one kind over every solid. A read without solids gives 0, which stages() shows
// as a finished step.
std::uint64_t faces_left(const ombric_part::import::StepRead& read, AnalyticFaces mode) {
  std::uint64_t n = 0;
  for (const auto& solid : read.solids) n += cadkernel::ops::analytic::count(mode, solid);
  return n;
}

// Words cover 2 to 10 through the index n - 2, so 2 takes the first entry and 10 the last.
// Anything else is written in digits, such as "11".
std::string number_word(std::uint64_t n) {
  static constexpr std::string_view kWords[] = {"two", "three", "four", "five", "six", "seven", "eight", "nine", "ten"};
  if (n >= 2 && n <= 10) return std::string(kWords[n - 2]);
  return std::to_string(n);
}

// Files under these two folders have their bytes copied when the user keeps a copy; import_now
// records other files by path alone.
bool handed_in(std::string_view path) { return ef::lies_under(path, "/picked") || ef::lies_under(path, "/dropped"); }

// Imports the record's read as a new design placed by Insert.
void import_now(AppState& state) {
  Importing& record = *state.importing;
  // What is needed later is copied out first, because the record may be reset further down and the
  // reference would then dangle.
  const DocId tab = record.doc;
  const Path path = record.path;
  const bool keep_copy = record.keep_copy;
  const ImportUnit unit = record.unit;
  std::string name(base::trim(record.name));
  // A name that is blank after trimming falls back to the title of the file's name, so the part is
  // never built from a blank entry in the sheet.
  if (name.empty()) name = ef::title_of(ef::name_of(path));
  auto part = ombric_part::part::Part::from_named_bodies(
      name, ombric_part::import::solids(record.read, static_cast<std::uint8_t>(unit)));
  (void)part.rebuild_with(ombric_part::part::RebuildOptions{});
  // The name and path come back as a pair that is free among this tab's untitled designs. From
  // here on free_name is the design's name, which may differ from the one typed.
  auto [free_name, free_path] = asm_::free_untitled_in(state, tab, name, std::nullopt);
  {
    // The rename is made on a copy of the state and committed only if the meta check reports
    // nothing, so a refused name leaves the part as it was.
    auto next = part.state;
    next.meta.name = free_name;
    if (!next.meta.check()) part.commit(std::move(next));
  }
  std::map<std::string, std::string> props;
  if (auto v = base::trim(record.vendor); !v.empty()) props.emplace("vendor", std::string(v));
  if (auto n = base::trim(record.part_number); !n.empty()) props.emplace("part_number", std::string(n));
  const auto parts = part.parts();
  for (const auto& entry : parts) {
    // A lone part takes the design's name. With several parts each keeps its own, since a shared
    // name would make them indistinguishable.
    if (parts.size() == 1) (void)part.set_part_name(entry.key, free_name);
    (void)part.set_part_make(entry.key, record.bought ? ombric_part::parts::Make::Buy : ombric_part::parts::Make::Print);
    if (!props.empty()) (void)part.set_part_props(entry.key, props);
  }
  if (state.importing) {
    state.importing->shown = false;
    // Clearing first matters when the part has no results: nothing from an earlier import may
    // remain for poll_import to settle. Otherwise the path, the first result's feature and the
    // chosen unit say where late results of the background check belong.
    state.importing->pending.reset();
    if (!part.results.empty()) state.importing->pending = std::tuple{free_path, part.results.front().feature_id, unit};
    // While a pass is still running the hidden record has to stay, because poll_import reaches
    // both the check and the pending target through it.
    if (state.importing->check.pass == engine::import::Pass::Finished) state.importing.reset();
  }
  if (keep_copy) {
    // Importing the same file again into the same tab must not hold a second copy of it.
    const bool kept = std::ranges::any_of(state.held_copies, [&](const auto& copy) {
      return copy.first == tab && ef::same_path(copy.second, path);
    });
    if (!kept && handed_in(path)) {
      const std::string file = ef::name_of(path);
      auto bytes = cadkernel::vfs::read(path);
      if (!bytes) {
        // A failed read only costs the kept copy. The user is told and the import carries on.
        state.toast_with(file + " can't be read \u00b7 " + ombric_core::messages::io_why(bytes.error()), std::nullopt);
      } else {
        const auto* engine = asm_::asm_of(state, tab);
        // The copy goes into the folder where the untitled design would be placed; an empty folder
        // leaves the bare file name. first_free then steps past paths this tab already holds, so
        // two different files with the same name don't collide.
        const std::string folder = ombric_assembly::files::parent(asm_::untitled_place_of(engine, name));
        const std::string wanted = folder.empty() ? file : ombric_assembly::files::joined(folder, file);
        const auto copies = asm_::copies_of(state.held_copies, tab);
        const auto copy = ombric_assembly::files::first_free(wanted, [&](std::string_view p) {
          return std::ranges::any_of(copies, [&](const Path& c) { return ef::same_path(c, p); });
        });
        asm_::hold_copy(state, tab, copy, std::move(*bytes));
      }
    } else if (!kept) {
      state.held_copies.emplace_back(tab, path);
    }
  }
  // An insert already under way is reused; one is started only when none is active, and this has
  // to come before the part is handed over for placing.
  if (asm_insert::active(state) == nullptr) asm_insert::start_insert(state);
  const auto key = ef::DesignKey::mint();
  state.registry.adopt(key, designs::Loc::virtual_(designs::Place::Untitled), free_name + ".part");
  // The part is moved away here, so nothing may use it after this line.
  asm_insert::insert_placing(state, asm_insert::Placing{std::move(part), key, free_name, free_path, {}});
}

}  // namespace

std::string_view unit_name(ImportUnit unit) {
  // Indexed by the enum's numeric value, so the order must match ImportUnit and the table in
  // unit_mm. known() has to reject any value outside these six entries; a rejected unit gives an
  // empty name.
  static constexpr std::string_view kNames[] = {"Millimetres", "Centimetres", "Micrometres",
                                                "Metres",      "Inches",      "Feet"};
  return known(unit) ? kNames[static_cast<std::uint8_t>(unit)] : std::string_view{};
}

// Millimetres per unit. An unknown unit counts as 1, which lets callers divide by the result
// without testing it and treats a file without a unit as millimetres.
double unit_mm(ImportUnit unit) {
  static constexpr double kMm[] = {1, 10, 0.001, 1000, 25.4, 304.8};
  return known(unit) ? kMm[static_cast<std::uint8_t>(unit)] : 1.0;
}

// ---- the record's texts ----

ImportUnit Importing::declared() const { return known(unit_of(read)) ? unit_of(read) : ImportUnit::Millimeter; }

std::string Importing::title() const { return "Import " + ef::name_of(path); }

std::string Importing::from_file() const {
  const std::string file = ef::name_of(path);
  return "from file: " + (file.empty() ? std::string() : ef::title_of(file));
}

// The extents already carry the scale of the file's own unit, so the factor divides that out and
// applies the asked one. For a file in metres, an extent of 2000 shown as millimetres is 2000 × 1
// / 1000, or "2 mm". The result is always written in mm, and an unknown argument falls back to the
// unit chosen in the sheet.
std::string Importing::size(ImportUnit in) const {
  if (!known(in)) in = unit;
  const double factor = unit_mm(in) / unit_mm(unit_of(read));
  std::string out;
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) out += " \u00d7 ";
    out += whole(extents[i] * factor) + " mm";
  }
  return out;
}

std::optional<std::string> Importing::keep_declared() const {
  if (!known(guard)) return std::nullopt;
  return "Keep " + lower(unit_name(guard));
}

// Has text only while guard holds a known unit. It contrasts the size under the guard unit with
// the size under the currently chosen one.
std::optional<std::string> Importing::guard_sentence() const {
  if (!known(guard)) return std::nullopt;
  const double longest = std::max({extents[0], extents[1], extents[2]}) * (unit_mm(guard) / unit_mm(unit_of(read)));
  // With a longest side of 2175 mm and a reference of 250 mm the ratio is 8.7; the cast below cuts
  // it to 8, giving "more than eight times".
  const double r = longest / std::max(reference_size, kEpsilon);
  std::string comparison;
  if (r >= 1) {
    comparison = "more than " + number_word(static_cast<std::uint64_t>(r)) + " times " + reference;
  } else {
    comparison = "less than a twentieth of " + reference;
  }
  const std::string length = whole(longest) + " mm" + (r >= 1 ? " long" : " across");
  return "\u25b2 The file says " + lower(unit_name(guard)) + ", so this " + lower(name) + " would be " + length + ", " +
         comparison + ". As " + lower(unit_name(unit)) + " it is " + size(unit) + ".";
}

std::vector<Stage> Importing::stages() const {
  std::vector<Stage> out;
  if (!known(unit_of(read))) {
    out.push_back({true, "The file declares no unit: read as " + lower(unit_name(unit)), std::nullopt});
  } else {
    out.push_back({true, "Unit read from the file: " + lower(unit_name(unit_of(read))), std::nullopt});
  }
  // A step counts as done once no faces of its kind are left in the check's own read, so the list
  // follows the background work without a separate flag.
  out.push_back({faces_left(check.read, AnalyticFaces::Curved) == 0, std::string(engine::import::CYLINDER_TEXT),
                 std::nullopt});
  out.push_back({faces_left(check.read, AnalyticFaces::Flat) == 0, std::string(engine::import::FLAT_TEXT),
                 std::nullopt});
  out.push_back({false, "Recognising holes", std::string("Comes in a later build")});
  return out;
}

// Empty once the check has finished. Until the worker reports steps, the line shows 0 of the faces
// still left; after that the worker's own counts replace both numbers. 30 of 120 steps gives the
// fraction 0.25 and the text "30 of 120 · 25 %".
std::optional<std::pair<std::string, float>> Importing::running() const {
  using engine::import::Pass;
  if (check.pass == Pass::Finished) return std::nullopt;
  const bool cylinders = check.pass == Pass::Cylinders;
  const std::string text(cylinders ? engine::import::CYLINDER_TEXT : engine::import::FLAT_TEXT);
  const std::uint64_t faces = faces_left(check.read, cylinders ? AnalyticFaces::Curved : AnalyticFaces::Flat);
  std::uint64_t done = 0;
  std::uint64_t total = faces;
  float fraction = 0;
  // There may be no shared worker state yet, so it is tested before its progress is read.
  if (check.worker.shared) {
    if (const auto steps = check.worker.shared->progress->read().steps) {
      done = steps->first;
      total = steps->second;
      fraction = static_cast<float>(static_cast<double>(done) / static_cast<double>(total));
    }
  }
  return std::pair{text + " " + std::to_string(done) + " of " + std::to_string(total) + " \u00b7 " +
                       whole(static_cast<double>(fraction) * 100) + " %",
                   fraction};
}

// ---- the sheet ----

bool import_sheet(const AppState& state) {
  const auto* doc = state.front_doc();
  // The record alone doesn't mean a visible sheet: it may belong to another tab, or live on hidden
  // after an import while its check runs.
  return state.importing && doc != nullptr && state.importing->doc == doc->id && state.importing->shown;
}

void open_sheet(AppState& state, Importing importing) {
  // The state holds a single record, so opening a sheet replaces the previous one together with
  // its pending target.
  state.importing = std::make_shared<Importing>(std::move(importing));
}

void import_action(AppState& state, const ImportAction& a) {
  if (!state.importing) return;
  Importing& r = *state.importing;
  switch (a.code) {
    case ImportStep::SetName: r.name = a.text; break;
    case ImportStep::SetVendor: r.vendor = a.text; break;
    case ImportStep::SetPartNumber: r.part_number = a.text; break;
    case ImportStep::NextUnit:
      // mm → cm → m → in → mm; µm and ft go back to mm.
      r.unit = r.unit == ImportUnit::Millimeter  ? ImportUnit::Centimeter
               : r.unit == ImportUnit::Centimeter ? ImportUnit::Meter
               : r.unit == ImportUnit::Meter      ? ImportUnit::Inch
                                                  : ImportUnit::Millimeter;
      // Choosing a unit by hand also answers the guard's question, so the warning goes away.
      r.guard = ImportUnit::None;
      break;
    case ImportStep::KeepUnit: r.guard = ImportUnit::None; break;
    case ImportStep::KeepDeclared:
      if (known(r.guard)) r.unit = r.guard;
      r.guard = ImportUnit::None;
      break;
    case ImportStep::SetKeepCopy: r.keep_copy = a.on; break;
    case ImportStep::SetBought: r.bought = a.on; break;
    case ImportStep::Confirm:
      // While the guard is up, the first Confirm only dismisses it and keeps the chosen unit; the
      // next one imports. ImportNow skips this stop.
      if (known(r.guard)) {
        r.guard = ImportUnit::None;
      } else {
        import_now(state);
      }
      break;
    case ImportStep::ImportNow: import_now(state); break;
    case ImportStep::Close: state.importing.reset(); break;
    default: break;
  }
}

void poll_import(AppState& state) {
  if (!state.importing) return;
  auto& record = *state.importing;
  const auto delivered = record.check.poll();
  // Taking the notice out of the check makes sure it is shown once and not again on the next
  // frame.
  auto message = std::exchange(record.check.notice, std::nullopt);
  const std::string title = record.title();
  // Title, target, read and tab are copied before the reset below, which may destroy the record
  // they come from.
  const auto pending = record.pending;
  const auto read = record.check.read;
  const DocId tab = record.doc;
  // A finished check keeps its record only while the sheet is still shown.
  if (record.check.pass == engine::import::Pass::Finished && !record.shown) state.importing.reset();
  if (message) state.toast_with(title + " \u00b7 " + *message, std::nullopt);
  if (!delivered || !pending) return;
  const auto& [design_path, feature, unit] = *pending;
  // The design may still be waiting to be placed. That part is matched by path and updated in
  // place, and rebuilt only if settling took effect.
  if (state.inserting && state.inserting->placing && ef::same_path(state.inserting->placing->path, design_path)) {
    auto& placed = state.inserting->placing->part;
    if (placed.settle_import(feature, read, static_cast<std::uint8_t>(unit)))
      (void)placed.rebuild_with(ombric_part::part::RebuildOptions{});
  }
  const auto at = state.assemblies.find(tab);
  // The tab may have been closed or hold no assembly by the time results arrive; then there is no
  // library copy to update.
  if (at == state.assemblies.end() || !at->second || !at->second->doc) return;
  auto& engine = *at->second;
  auto copy = engine.doc->library.document(design_path);
  if (!copy) return;
  // The library's design is changed on a copy. If settling has no effect the copy is dropped;
  // otherwise it is rebuilt, put back under the same path and the view redrawn, in that order, so
  // that the drawing uses the new faces.
  if (!copy->settle_import(feature, read, static_cast<std::uint8_t>(unit))) return;
  copy->rebuild();
  engine.doc->hold_design(design_path, std::move(*copy));
  engine.redraw();
}

}  // namespace tarnel_fe::state::asm_import
