// Sketch file exchange: inserting DXF, SVG and pictures into the open sketch, exporting a sketch, the
// checked edit of the open sketch, named editor commands and the sketch's pictures.
#include "tarnel_fe/sketch/io.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <utility>

#include "base/utf8.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/messages.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/dxf.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/host.hpp"
#include "ombric_sketch/editor/pictures.hpp"
#include "ombric_sketch/solver.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::sketch::io {

namespace {

namespace fk = ombric_part::feature;
namespace vfs = cadkernel::vfs;
using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Selection;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;

// Indexed by the value of Kind in extension, so the entries have to stay in the order of its
// enumerators.
constexpr std::array<std::string_view, 3> kExtensions{"dxf", "svg", "png"};
constexpr std::string_view kNothingToExport = "Open a sketch, or pick one in the tree";
constexpr double kPictureWidthMm = 100.0;
constexpr double kVisibleShare = 0.6;

// Anything but Svg reads as a DXF, so this is meant for drawings; insert sends pictures down
// another path.
std::string_view kind_words(Kind kind) { return kind == Kind::Svg ? "an SVG" : "a DXF"; }

// Everything that can fail on the file itself comes first, then the picture is stored with the
// document, and last the sketch is edited to refer to it by the stored key.
void insert_picture(state::AppState& app, const std::string& path, const std::string& file) {
  const std::string label = "Insert " + file;
  const auto backend = vfs::backend();
  // The size first: a picture too large to trace is refused unread.
  const auto meta = backend->metadata(path);
  if (!meta) {
    app.refuse(label + " \u00b7 " + ombric_core::messages::io_why(meta.error()));
    return;
  }
  if (auto large = state::files::picture_too_large(meta->len)) {
    app.refuse(label + " \u00b7 " + *large);
    return;
  }
  auto bytes = backend->read(path);
  if (!bytes) {
    app.refuse(label + " \u00b7 " + ombric_core::messages::io_why(bytes.error()));
    return;
  }
  const auto* doc = app.front_doc();
  auto kept = state::files::add_picture(app, doc->id, file, std::move(*bytes));
  if (!kept) {
    app.refuse(label + " \u00b7 " + kept.error());
    return;
  }
  note(app);
  auto* session = session_mut(app);
  if (session == nullptr) return;
  double cx = 0.0;
  double cy = 0.0;
  // Used when no visible area is known: 100 mm in sketch units, rounded to an easy number and
  // centred on the origin.
  double width = round_number(kPictureWidthMm / factor());
  if (session->visible) {
    const auto& box = *session->visible;
    cx = (box.umin + box.umax) / 2.0;
    cy = (box.vmin + box.vmax) / 2.0;
    // A view from -50 to 150 is 200 wide with its centre at 50, so the picture becomes 120 wide
    // and starts at x = -10.
    width = kVisibleShare * (box.umax - box.umin);
  }
  // Keeps the proportions: 800 by 600 pixels at a width of 120 give a height of 90. A pixel width
  // of 0 is taken as 1 to avoid dividing by zero.
  const double height = width * kept->height / std::max<double>(kept->width, 1.0);
  const double x = cx - width / 2.0;
  const double y = cy - height / 2.0;
  auto done = transact(
      session->editor,
      [&](Sketch& work) -> std::expected<void, std::string> {
        auto added = work.add_picture(kept->key, kept->width, kept->height, x, y, width);
        if (!added) return std::unexpected(std::move(added.error()));
        return {};
      },
      true);
  if (!done) {
    app.refuse(label + " \u00b7 " + done.error());
    return;
  }
  note(app, label);
  app.flash("Inserted " + file + " \u00b7 Calibrate picture scales it to a known distance");
}

// Reads the file as text, imports it within one checked edit, then selects and shows what came in.
// A failure at any point ends in a toast that names the file.
void insert_drawing(state::AppState& app, Kind kind, const std::string& path, const std::string& file) {
  const std::string refused = "Couldn't insert " + file + " \u00b7 ";
  const std::string not_one = std::string("it doesn't look like ") + std::string(kind_words(kind)) + " file";
  auto text = vfs::read_to_string(path);
  if (!text) {
    // Bytes that are not text cannot be a drawing of either kind, so the user is told that instead
    // of a read error.
    const bool binary = text.error().kind == vfs::IoError::Kind::InvalidData;
    app.toast_with(refused + (binary ? not_one : ombric_core::messages::io_why(text.error())), std::nullopt);
    return;
  }
  note(app);
  auto* session = session_mut(app);
  if (session == nullptr) return;
  // Lives outside the change, because the ids of the new curves and the skipped kinds are still
  // needed after the edit.
  ombric_sketch::dxf::DxfImport report;
  // Imported lengths are taken as millimetres. With a factor of 10 mm per unit, a length of 50
  // becomes 5.
  const double to_unit = 1.0 / factor();
  auto done = transact(
      session->editor,
      [&](Sketch& work) -> std::expected<void, std::string> {
        auto imported = kind == Kind::Svg ? work.import_svg(*text) : work.import_dxf(*text);
        if (!imported) return std::unexpected(not_one);
        // Refused here, since an import without curves would otherwise pass as a successful edit.
        if (imported->entities.empty()) return std::unexpected(std::string("it holds no curves to bring in"));
        report = std::move(*imported);
        // Limited to the imported entities, so that curves already in the sketch keep their size.
        scale(work, report.entities, to_unit);
        return {};
      },
      true);
  if (!done) {
    app.toast_with(refused + done.error(), std::nullopt);
    return;
  }
  auto& editor = session->editor;
  // Has to follow transact, which resets the interaction; the ids can be used now that the edited
  // copy has become the editor's sketch.
  editor.selection.clear();
  editor.selection.reserve(report.entities.size());
  for (const std::uint64_t id : report.entities) editor.selection.push_back(Selection::entity(id));
  editor.fit();
  app.run(state::action::Action{state::action::Fit{}});
  note(app, "Insert " + file);
  std::vector<std::pair<std::string, std::uint64_t>> skipped(report.skipped.begin(), report.skipped.end());
  app.flash(inserted_note(file, report.entities.size(), skipped));
}

}  // namespace

// A kind outside the table falls back to the first entry, "dxf".
std::string_view extension(Kind kind) {
  const auto at = static_cast<std::size_t>(kind);
  return at < kExtensions.size() ? kExtensions[at] : kExtensions[0];
}

// Millimetres per sketch unit: multiply by it on the way out to a file, divide by it on the way
// in.
double factor() { return fk::mm_per_unit(ombric_core::sketch_mode::LENGTH); }

double round_number(double value) {
  // The logarithm needs a positive, finite number; zero, negatives, infinity and NaN come back
  // unchanged. The negated comparison is what catches NaN.
  if (!(value > 0.0) || !std::isfinite(value)) return value;
  const double base = std::pow(10.0, std::floor(std::log10(value)));
  double chosen = base;
  for (const double times : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    const double candidate = base * times;
    // Nearness is measured as a ratio, not a difference: 3.937 is 1.57 times 2.5 but 5 is only
    // 1.27 times 3.937, so it becomes 5.
    if (std::fabs(std::log(value / candidate)) < std::fabs(std::log(value / chosen))) chosen = candidate;
  }
  return chosen;
}

// Lists points that are new or have other coordinates, compared exactly. Points that were removed
// are not reported.
std::vector<Moved> moved_points(const Sketch& before, const Sketch& after) {
  std::vector<Moved> out;
  for (const auto& [id, at] : after.points) {
    const auto* was = before.points.get(id);
    if (was == nullptr || was->x != at.x || was->y != at.y) out.push_back(Moved{.id = id, .x = at.x, .y = at.y});
  }
  return out;
}

// Edits a copy and swaps it in only after the change, the validation and the solve have all
// succeeded, so an error leaves the editor's sketch and report alone; a gesture under way is
// dropped in any case. With put_back, points that the change placed return to those places after
// solving.
std::expected<void, std::string> transact(Editor& editor, const Change& change, bool put_back) {
  // 1-2.
  static_cast<void>(editor.cancel_gesture());
  // Copied once the gesture is cancelled, so the state kept for undo is the one the change starts
  // from.
  Sketch before = editor.sketch;
  Sketch work = before;
  // 3-4.
  if (auto changed = change(work); !changed) return changed;
  if (auto checked = work.validate_user_edit(before); !checked) return checked;
  // 5.
  std::vector<Moved> moved;
  // Noted before the solve, which may move the same points.
  if (put_back) moved = moved_points(before, work);
  // 6-7.
  work.rebase_dimension_positions(before);
  ombric_sketch::solver::SolveReport report = ombric_sketch::solver::solve(
      work, ombric_core::sketch_mode::SESSION_ITERATIONS, ombric_core::sketch_mode::SESSION_TOLERANCE);
  // The solver's message goes back as the error, and the copy is thrown away.
  if (!report.solved()) return std::unexpected(std::move(report.message));
  // 8.
  for (const Moved& m : moved) {
    if (auto* p = work.points.get_mut(m.id)) *p = {m.x, m.y};
  }
  // 9-10.
  if (work != editor.sketch) {
    // The old sketch goes to checkpoint as the state to return to. A change that altered nothing
    // skips this, so it leaves no empty undo entry.
    editor.sketch = std::move(work);
    editor.checkpoint(std::move(before));
    editor.reset_interaction();
  }
  editor.report = std::move(report);
  return {};
}

// Scales about the origin. The entity ids must not repeat, as a circle listed twice would have its
// radius scaled twice.
void scale(Sketch& sketch, std::span<const std::uint64_t> entities, double by) {
  if (!std::isfinite(by)) return;
  // 1.
  std::vector<std::uint64_t> points;
  for (const std::uint64_t id : entities) {
    if (const Entity* entity = sketch.entities.get(id)) {
      for (const std::uint64_t p : entity->points()) points.push_back(p);
    }
  }
  // A point shared by two lines is scaled once: by 0.1, x = 10 has to become 1, not 0.1.
  std::ranges::sort(points);
  points.erase(std::ranges::unique(points).begin(), points.end());
  // 2.
  for (const std::uint64_t id : points) {
    if (auto* p = sketch.points.get_mut(id)) *p = {p->x * by, p->y * by};
  }
  // 3.
  for (const std::uint64_t id : entities) {
    Entity* entity = sketch.entities.get_mut(id);
    if (entity == nullptr) continue;
    // These lengths are stored on the entity and not as points, so scaling the points alone would
    // leave them at the old size.
    if (auto* circle = entity->as<Entity::Circle>()) circle->radius *= by;
    if (auto* ellipse = entity->as<Entity::Ellipse>()) ellipse->minor *= by;
    if (auto* text = entity->as<Entity::Text>()) text->height *= by;
  }
}

// An open session comes first, then a single selected sketch in the tree. The pointer is borrowed
// from the state and must not be kept past a change to it.
std::expected<std::pair<std::string, const Sketch*>, std::string> exported(const state::AppState& app) {
  // 1.
  if (const auto* session = sketch::session(app)) return std::pair{app.front_doc()->sketch_name(), &session->editor.sketch};
  // 2.
  const auto* doc = app.front_doc();
  const auto* design = state::design::design(app);
  if (doc != nullptr && design != nullptr && doc->selection.size() == 1) {
    std::optional<std::uint64_t> id;
    const auto& item = doc->selection.front();
    if (const auto* f = std::get_if<state::document::Item::Feature>(&item.value)) id = f->id;
    if (const auto* s = std::get_if<state::document::Item::Sketch>(&item.value)) id = s->id;
    const auto& part = design->part();
    const auto at = id ? part.state.find(*id) : std::nullopt;
    if (at) {
      const auto& feature = part.state.features[*at];
      if (const auto* kind = feature.kind.as<fk::FeatureKind::Sketch>()) {
        // A sketch feature without contents exports as an empty sketch. It is static so that the
        // pointer stays valid after the return.
        static const Sketch kEmpty;
        return std::pair{feature.name, kind->sketch ? kind->sketch.get() : &kEmpty};
      }
    }
  }
  // 3.
  return std::unexpected(std::string(kNothingToExport));
}

std::expected<std::pair<std::string, std::string>, std::string> export_(const state::AppState& app, Kind kind) {
  auto found = exported(app);
  if (!found) return std::unexpected(std::move(found.error()));
  // Scaling to millimetres must not touch the sketch in the document, so it is done on a copy.
  Sketch copy = *found->second;
  const std::vector<std::uint64_t> all(copy.entities.ids.begin(), copy.entities.ids.end());
  scale(copy, all, factor());
  std::string text = kind == Kind::Svg ? copy.export_svg(false) : copy.export_dxf(false);
  std::string name = engine::files::file_safe(found->first);
  name += '.';
  name += kind == Kind::Svg ? "svg" : "dxf";
  return std::pair{std::move(name), std::move(text)};
}

// Keeps the last part of the path: "a/plan.dxf" gives "plan.dxf", while "a/" and ".." give an
// empty text. Bytes that are not valid UTF-8 are replaced, so the name can be shown.
std::string shown_name(std::string_view path) {
  const std::filesystem::path p{std::string(path)};
  const std::string last = p.filename().string();
  if (last.empty() || last == "." || last == "..") return {};
  return base::utf8_lossy(last);
}

std::string inserted_note(std::string_view file, std::size_t curves,
                          const std::vector<std::pair<std::string, std::uint64_t>>& skipped) {
  std::string out = "Inserted " + std::string(file) + " \u00b7 " + std::to_string(curves) + " curves";
  if (skipped.empty()) return out;
  std::uint64_t total = 0;
  std::string names;
  // Kinds are listed by name but counted together: two of A and three of B read "5 skipped (A,
  // B)".
  for (const auto& [name, count] : skipped) {
    total += count;
    if (!names.empty()) names += ", ";
    names += name;
  }
  out += " \u00b7 " + std::to_string(total) + " skipped (" + names + ")";
  return out;
}

void insert(state::AppState& app, Kind kind, const std::string& path) {
  const std::string file = shown_name(path);
  // Checked before the file is touched, as both ways of inserting edit the open session.
  if (session(app) == nullptr) {
    app.refuse("Insert " + file + " \u00b7 Open a sketch first (S)");
    return;
  }
  if (kind == Kind::Picture) {
    insert_picture(app, path, file);
  } else {
    insert_drawing(app, kind, path, file);
  }
}

void run(state::AppState& app, const ombric_sketch::editor::host::Command& command, std::string name) {
  note(app);
  auto* session = session_mut(app);
  if (session == nullptr) return;
  auto& editor = session->editor;
  // The status is emptied first, so that any text found after the command comes from this command.
  // The earlier text is then put back.
  std::string earlier = std::exchange(editor.status, std::string());
  editor.command(command);
  std::string left = std::exchange(editor.status, std::move(earlier));
  // A message counts as a refusal, and no step is written under the name.
  if (!left.empty()) {
    app.refuse(name + " \u00b7 " + left);
    return;
  }
  note(app, std::move(name));
}

std::vector<PictureRow> pictures(const state::AppState& app) {
  const auto* session = sketch::session(app);
  if (session == nullptr) return {};
  std::vector<PictureRow> out;
  for (auto& view : session->editor.pictures()) {
    std::string name = shown_name(view.asset);
    // An asset key without a usable last part is shown whole, so the row does not start out blank.
    if (name.empty()) name = base::utf8_lossy(view.asset);
    out.push_back(PictureRow{.name = std::move(name), .id = view.id, .opacity = view.opacity});
  }
  return out;
}

}  // namespace tarnel_fe::sketch::io
