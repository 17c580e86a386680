// The application, File and Edit menus.
#include <array>
#include <filesystem>
#include <utility>

#include "menus_build.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::chrome::menus::build {

namespace {

namespace ac = state::action;
namespace act = state::files::act;
using NavAct = navigator::actions::NavAction;
using state::files::Format;

constexpr std::string_view kNothingRuns = "Nothing is running";

// The export formats in menu order, with their names.
constexpr std::array<std::pair<Format, std::string_view>, 4> kFormats = {{
    {Format::Step, "STEP"},
    {Format::ThreeMf, "3MF"},
    {Format::Stl, "STL"},
    {Format::Obj, "OBJ"},
}};

// Wraps a file action in the general action type that menu commands carry.
ac::Action file(state::files::FileAction action) { return ac::File{std::move(action)}; }

// The front document's file, when it has one.
std::optional<state::Path> saved_path(const state::AppState& app) {
  // A missing document, a missing record and a record without a path all come out as nullopt, so
  // callers cannot tell them apart.
  const auto* doc = app.front_doc();
  const auto* record = doc != nullptr ? app.files.record(doc->id) : nullptr;
  return record != nullptr ? record->path : std::nullopt;
}

// For a document named Bracket the text is "Bracket has never been saved · ⌘S asks where". With no
// document the name part is empty.
std::string never_saved(const state::AppState& app) {
  const auto* doc = app.front_doc();
  return (doc != nullptr ? doc->name : std::string()) + " has never been saved \u00b7 \u2318S asks where";
}

// The checks run from the most basic to the most specific: a kernel design, then a file to go back
// to, then changes to drop. The first that fails gives the reason.
std::optional<std::string> revert_reason(const state::AppState& app) {
  if (auto why = front_reason(app)) return why;
  if (!saved_path(app)) return never_saved(app);
  // Not checked for null, because saved_path found a path just above and it can do that only with
  // a front document. Keep this after that check.
  const auto* doc = app.front_doc();
  if (!app.files.edited(doc->id)) return "\"" + doc->name + "\" has no changes since it was saved";
  return std::nullopt;
}

void recent_entries(const state::AppState& app, std::vector<Item>& out) {
  const std::vector<state::Path> recent = state::files::recent_files(app);
  // An empty history still shows one disabled line. It returns early, so Clear Menu appears only
  // when there is something to clear.
  if (recent.empty()) {
    out.push_back(Item::command("Open Recent \u00b7 none yet", "The designs you open and save are listed here",
                                file(act::Open{})));
    return;
  }
  // The files of the open tabs, compared component by component.
  std::vector<std::filesystem::path> open;
  open.reserve(app.tabs.size());
  for (const auto& tab : app.tabs) {
    const auto* record = app.files.record(tab.id);
    if (record != nullptr && record->path) open.emplace_back(*record->path);
  }
  // At most the first eight files are listed, in the order recent_files gives them.
  for (std::size_t i = 0; i < recent.size() && i < 8; ++i) {
    const std::filesystem::path path(recent[i]);
    // Path equality ignores doubled slashes, so "/a//b" matches "/a/b", but it does not ask the
    // disk: a link and its target count as different files, and the tick is then missing.
    const bool ticked = std::ranges::any_of(open, [&](const std::filesystem::path& p) { return p == path; });
    out.push_back(Item::command("Open Recent \u00b7 " + state::files::recent_label(app, recent[i]), std::nullopt,
                                file(act::OpenFile{recent[i]}), std::nullopt, ticked));
  }
  out.push_back(Item::command("Open Recent \u00b7 Clear Menu", std::nullopt, file(act::ClearRecent{})));
}

// Adds nothing without a design engine. When one_part yields a part, the formats are offered for
// it directly by name; otherwise a single entry opens a list to choose from.
void part_exports(const state::AppState& app, std::vector<Item>& out) {
  const auto* engine = state::design::design(app);
  if (engine == nullptr) return;
  if (const auto one = navigator::design::one_part(app)) {
    for (const auto& [format, name] : kFormats) {
      // A part named Lid gives "Export 'Lid' as STEP…", then the same for 3MF, STL and OBJ.
      out.push_back(Item::command("Export '" + one->second + "' as " + std::string(name) + "\u2026", std::nullopt,
                                  file(act::ExportPart{format, one->first})));
    }
    return;
  }
  std::optional<std::string> reason;
  // Having no parts and having several both reach this point. Only the first disables the entry.
  if (engine->part().parts().empty()) reason = "The design has no parts to export \u00b7 make one first";
  out.push_back(Item::command("Export One Part\u2026", std::move(reason), ac::OpenList{state::ui::PaletteList::ExportPart}));
}

void output_entries(const state::AppState& app, std::vector<Item>& out) {
  const auto* doc = app.front_doc();
  if (doc == nullptr) return;
  for (const auto& row : state::files::outputs(app)) {
    // Keeps the outputs that belong to the front document and have been given a path. PDF outputs
    // get no entry here.
    if (row.doc != doc->id || !row.path || row.kind == state::files::OutputKind::Pdf) continue;
    const std::string name = engine::files::name_of(*row.path);
    const std::string place = state::files::file_place(app, *row.path);
    const ac::Action make = ac::Nav{NavAct::MakeOutput{doc->id, row.kind}};
    if (row.state == state::files::OutputState::UpToDate) {
      // An output that is up to date stays visible but disabled, because its second argument is a
      // reason. It carries the same action as the Update entry, which has no reason and so is
      // enabled.
      out.push_back(Item::command(name + " \u00b7 up to date \u00b7 " + place, name + " is up to date", make));
    } else {
      out.push_back(Item::command("Update " + name + " \u00b7 " + place, std::nullopt, make));
    }
  }
}

// A kept design that was never saved anywhere else.
bool keeps_unsaved(const state::AppState& app) {
  // With no kept rows at all any_of is false, so the file menu leaves its entry out.
  return std::ranges::any_of(state::files::kept_rows(app), [](const auto& row) { return !row.saved; });
}

// Some work of the front tab is still running.
bool something_runs(const state::AppState& app) {
  // A job counts as running whatever is in front, so this test comes before the document is looked
  // up.
  if (app.job) return true;
  const auto* doc = app.front_doc();
  if (doc == nullptr) return false;
  if (const auto* d = state::design::design(app)) {
    // The design counts as running not just while the worker is busy: work waiting in its queue, a
    // queued or stopping rebuild, or preview_matches being set is enough, so Stop stays enabled
    // between two steps.
    if (d->rebuild_worker.busy || d->rebuild_worker.pending() != 0 || d->queued || d->stopping ||
        d->preview_matches) {
      return true;
    }
  }
  // An assembly is asked through a hook that may not be set. Without the hook it counts as idle,
  // so the hook must be tested before it is called.
  return app.assemblies.contains(doc->id) && app.seams.assembly.asm_idle && !app.seams.assembly.asm_idle(app, doc->id);
}

// An armed command comes first and must be finished before anything is deleted. Otherwise one pick
// that is a body or belongs to a feature is enough, even among picks that cannot be deleted.
std::optional<std::string> delete_reason(const state::AppState& app) {
  if (armed(app)) return state::command::finish_first(app);
  const auto* doc = app.front_doc();
  const auto takes = [](const state::document::Item& item) {
    return state::document::feature_of(item).has_value() ||
           std::holds_alternative<state::document::Item::Body>(item.value);
  };
  if (doc != nullptr && std::ranges::any_of(doc->selection, takes)) return std::nullopt;
  return std::string("Pick a feature, a part or a sketch to delete");
}

}  // namespace

// The window kind is ignored because kept() sorts items out later. In a window without labs the
// native entries go, and shown_with then trims the separators they leave behind.
std::vector<Item> app_menu(const state::AppState&, Kind) {
  return {
      Item::command("About OMBRIC", std::nullopt, ac::ShowAbout{}),
      Item::separator(),
      Item::command("Settings\u2026", std::nullopt, ac::ToggleSettings{}, "\u2318,"),
      Item::separator(),
      Item::native("Hide OMBRIC", "\u2318H", NativeRole::Hide),
      Item::native("Hide Others", "\u2325\u2318H", NativeRole::HideOthers),
      Item::separator(),
      Item::native("Quit OMBRIC", "\u2318Q", NativeRole::Quit),
  };
}

std::vector<Item> file_menu(const state::AppState& app, Kind) {
  std::vector<Item> out;
  out.reserve(40);
  // Read once and used where an assembly is allowed what front_reason alone would refuse: Save and
  // Import.
  const bool assembly = assembly_in_front(app);
  const auto front = front_reason(app);
  out.push_back(Item::command("New Design", std::nullopt, ac::Nav{NavAct::NewDesign{}}, "\u2318N"));
  out.push_back(Item::command("New Assembly", std::nullopt, ac::NewAssembly{}, "\u2325\u2318N"));
  out.push_back(Item::command("New from Example\u2026", std::nullopt, ac::Nav{NavAct::OpenExample{}}, "\u21e7\u2318N"));
  out.push_back(Item::command("Open\u2026", std::nullopt, file(act::Open{}), "\u2318O"));
  recent_entries(app, out);
  if (keeps_unsaved(app)) {
    out.push_back(Item::command("Designs Kept on This Computer\u2026", std::nullopt, file(act::NewFromExample{})));
  }
  out.push_back(Item::separator());
  out.push_back(Item::command("Close Tab", std::nullopt, ac::CloseTab{app.front}, "\u2318W"));
  out.push_back(later("Close Window", "\u21e7\u2318W"));
  out.push_back(Item::separator());
  // An assembly in front lifts the document's reason. Save As, Save a Copy and Rename below keep
  // it.
  out.push_back(Item::command("Save", assembly ? std::nullopt : front, ac::Save{}, "\u2318S"));
  out.push_back(Item::command("Save As\u2026", front, file(act::SaveAs{}), "\u21e7\u2318S"));
  out.push_back(Item::command("Save a Copy\u2026", front, file(act::SaveCopy{})));
  out.push_back(Item::command("Save a Copy with Parts\u2026", assembly_reason(app), file(act::SavePack{})));
  out.push_back(Item::command("Revert to Saved", revert_reason(app), file(act::Revert{})));
  out.push_back(Item::command("Rename\u2026", front, file(act::Rename{})));
  {
    // The desktop's reveal entry: the file's folder, or never saved.
    const auto path = saved_path(app);
    // The document's own reason wins; never_saved is used only when there is none.
    std::optional<std::string> reason = front;
    if (!reason && !path) reason = never_saved(app);
    // Without a path there is always a reason by now, so the entry is disabled and Open merely
    // fills the place of an action that has no path to carry.
    out.push_back(Item::command(std::string(state::files::reveal_label()), std::move(reason),
                                path ? file(act::Reveal{*path}) : file(act::Open{})));
  }
  out.push_back(Item::command("Document Properties\u2026", front, ac::DocProps{true}));
  out.push_back(Item::separator());
  out.push_back(Item::command("Import\u2026", assembly ? std::nullopt : front, file(act::Import{}), "\u21e7\u2318I"));
  for (const auto& [format, name] : kFormats) {
    out.push_back(Item::command("Export " + std::string(name) + "\u2026", front, file(act::Export{format})));
  }
  // These two add a varying number of entries, possibly none, so nothing below may count on a
  // fixed position in the list.
  part_exports(app, out);
  output_entries(app, out);
  {
    std::optional<std::string> reason;
    if (app.seams.sketch.sketch_exported) {
      // The hook's result is used just as a test: success leaves no reason, and failure hands over
      // its error text as the reason for both sketch exports.
      if (auto exported = app.seams.sketch.sketch_exported(app); !exported) reason = std::move(exported.error());
    } else {
      reason = "Open a sketch, or pick one in the tree";
    }
    // The reason is copied here and moved into the SVG entry after it. Moving it at the first use
    // would leave the second with unspecified text.
    out.push_back(Item::command("Export Sketch DXF\u2026", reason, file(act::SketchOut{state::files::SketchFile::Dxf})));
    out.push_back(Item::command("Export Sketch SVG\u2026", std::move(reason),
                                file(act::SketchOut{state::files::SketchFile::Svg})));
  }
  return out;
}

std::vector<Item> edit_menu(const state::AppState& app, Kind chrome) {
  // The open sketch's own edits, asked only of menus drawn in the window.
  std::vector<state::EditRow> rows;
  // The hook may be unset or return nothing. Rows then stays empty and every edit_item call below
  // gives back its standard entry.
  if (chrome == Kind::InWindow && app.seams.sketch.sketch_edit_rows) {
    if (auto sketching = app.seams.sketch.sketch_edit_rows(app)) rows = std::move(*sketching);
  }
  std::vector<Item> out;
  out.reserve(14);
  // The flag picks the direction: false asks for the undo label, true for the redo label. With no
  // label the plain word is used, and the entry stays enabled.
  out.push_back(Item::command(app.undo_label(false).value_or("Undo"), std::nullopt, ac::Undo{}, "\u2318Z"));
  out.push_back(Item::command(app.undo_label(true).value_or("Redo"), std::nullopt, ac::Redo{}, "\u21e7\u2318Z"));
  out.push_back(Item::separator());
  out.push_back(edit_item(rows, "Cut", Item::native("Cut", "\u2318X", NativeRole::Cut)));
  out.push_back(edit_item(rows, "Copy", Item::native("Copy", "\u2318C", NativeRole::Copy)));
  out.push_back(edit_item(rows, "Paste", Item::native("Paste", "\u2318V", NativeRole::Paste)));
  // Unlike its neighbours the fallback is a command, not a native role, because outside a sketch
  // Delete acts on picked features and parts and needs its own reason.
  out.push_back(edit_item(rows, "Delete", Item::command("Delete", delete_reason(app), ac::Delete{}, "\u232b")));
  out.push_back(edit_item(rows, "Select all", Item::native("Select All", "\u2318A", NativeRole::SelectAll)));
  out.push_back(Item::separator());
  out.push_back(Item::command("Filter Tree", std::nullopt, ac::Nav{NavAct::FilterTree{}}, "\u2318F"));
  out.push_back(Item::command("Search Commands\u2026", std::nullopt, ac::OpenPalette{}, "\u2318K"));
  out.push_back(Item::command("Send to Agent", std::nullopt, ac::Terminal{state::terminal::Send{}}, "\u2318L"));
  // The else branch is spelled as an optional string because nullopt and a string view have no
  // common type for the conditional.
  out.push_back(Item::command("Stop", something_runs(app) ? std::nullopt : std::optional<std::string>(kNothingRuns),
                              ac::StopJob{}, "\u2318."));
  return out;
}

}  // namespace tarnel_fe::chrome::menus::build
