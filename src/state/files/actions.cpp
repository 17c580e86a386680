// The file action dispatcher, Save As… and Rename… of the front tab, browser pickers that do not answer,
// and the road of the queued asks to the platform's panels and back.
#include "tarnel_fe/state/files/actions.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "../../engine/files/paths.hpp"
#include "base/white_space.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/platform.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/asm_save.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::files {

namespace {

namespace files_ = engine::files;

// Carries out file actions, and queues an ask whenever one needs a path from the user. file()
// finishes an action or pushes an Ask on state.files.asks; answer_asks() later takes that queue,
// shows each ask and runs the answer as a new File action. panel_path() and panel_answer() turn
// typed text into that action, so SaveAs comes back as SaveAsTo. If a browser's picker fails,
// picker_failed() clears the waiting state and offers designs and assemblies as downloads instead.
void notice_action(AppState& state, std::string text) { state.run(action::Action{action::Toast{std::move(text)}}); }

// Tabs by document: the front tab's model is a part design with its engine.
bool front_is_design(const AppState& state, DocId doc) { return design::design_of(state, doc) != nullptr; }

// Opens the tab-title field on the front tab: to rename, or to name and continue with Save As.
void open_title_field(AppState& state, const document::Document& front, TitleMode mode) {
  // The field starts with the current name. The mode is set at each opening, which is why
  // cancelling can leave the old one in place.
  state.files.title_field = front.name;
  state.files.title_open = true;
  state.files.title_mode = mode;
}

// Shows a notice tied to the document (or to the front one when no tab holds it).
void tied_notice(AppState& state, std::string text, std::optional<std::pair<std::string, action::Action>> button,
                 DocId doc) {
  state.toast_with(std::move(text), std::move(button));
  // Relies on toast_with() having put its notice last. Without any tab there is no document to tie
  // it to.
  if (!state.notices.empty() && !state.tabs.empty()) state.notices.back().document = open_or_front(state, doc);
}

template <class... K>
bool ask_is(const Ask& ask) {
  return (std::holds_alternative<K>(ask) || ...);
}

// The save kinds a picker's failure downloads instead.
bool downloads_instead(const Ask& ask) {
  return ask_is<ask::SaveAs, ask::SaveGone, ask::SaveCopy, ask::SaveAsm, ask::SaveFolder, ask::SaveRow,
                ask::SaveAsmCopy, ask::SavePack, ask::Export, ask::ExportPart, ask::SketchOut, ask::Download>(ask);
}

// Hands the text to the download queue.
platform::Queued download(AppState& state, const std::string& name, const std::string& text) {
  // A platform without this function reports NoQueue. Callers compare with Taken only, so they
  // word that like a refusal.
  const auto& save_file = state.files.platform.save_file;
  return save_file ? save_file(name, text) : platform::Queued::NoQueue;
}

std::string downloaded_said(std::string_view name, std::string_view reason) {
  return "Downloaded " + std::string(name) + " instead \u00b7 " + std::string(reason) + " \u00b7 find it in your downloads";
}

std::string refused_said(std::string_view name, std::string_view reason) {
  return "Couldn't save " + std::string(name) + " \u00b7 " + std::string(reason) + " \u00b7 the browser took no download";
}

// The fallback text of a design save kind.
std::string design_fallback(AppState& state, const Ask& ask, DocId doc, std::string_view reason) {
  const std::string name = files_::file_safe(base::trim(suggested_name(ask))) + ".part";
  const auto design = design_file(state, doc);
  // Without a part there is no text to write, so the message reports the failure alone.
  if (!design || !design->part) return "Couldn't save " + name + " \u00b7 " + std::string(reason);
  const std::string text = ombric_core::picture::text_with(design->part->text(true), design->pictures);
  if (download(state, name, text) != platform::Queued::Taken) return refused_said(name, reason);
  std::string said = downloaded_said(name, reason);
  // A download does not count as saving the document, so after a failed save the message adds that
  // changes are still open. A copy was not meant to save it and gets no such line.
  if (ask_is<ask::SaveAs, ask::SaveGone>(ask) && unsaved(state, doc)) {
    said += "; " + doc_title(state.tabs, doc) + " still has unsaved changes";
  }
  return said;
}

// The fallback text of an assembly save kind: the assembly and its designs as one pack.
std::string assembly_fallback(AppState& state, DocId doc, std::string_view reason) {
  // The assembly engine's functions are optional seams. Without one for the title, the tab's title
  // is used; without one for the pack, only a failure can be reported.
  const std::string title =
      state.seams.assembly.asm_title ? state.seams.assembly.asm_title(state, doc) : doc_title(state.tabs, doc);
  const std::string name = title + ".zip";
  if (!state.seams.assembly.pack_of) return "Couldn't save " + name + " \u00b7 " + std::string(reason);
  auto pack = state.seams.assembly.pack_of(state, doc);
  if (!pack) return "Couldn't save " + name + " \u00b7 " + std::string(reason) + " \u00b7 " + pack.error();
  if (download(state, name, *pack) != platform::Queued::Taken) return refused_said(name, reason);
  std::string said = downloaded_said(name, reason);
  // Either reason is enough for the warning: the assembly itself is edited, or
  // designs::holds_only_copy() says so for its designs.
  if (state.files.edited(doc) || designs::holds_only_copy(state, doc)) {
    said += "; " + title + " still has unsaved changes";
  }
  return said;
}

// The remove-kept sheet of a kept design.
Sheet remove_kept_sheet(const Path& path) {
  // Only asks. The path travels inside the Remove choice, so the removal later applies to the very
  // design named in the title.
  Sheet sheet;
  sheet.title = "Remove \u201c" + files_::title_of(path) + "\u201d from this browser?";
  sheet.text = "It isn't saved anywhere else.";
  sheet.buttons = {{"Cancel", choice::Cancel{}}, {"Remove", choice::RemoveKept{path}}};
  return sheet;
}


void clear_recent(AppState& state) {
  state.files.recent.clear();
  // A failed write leaves the old record on disk; the list in the window is empty either way.
  if (state.files.app_dir) (void)files_::write_recent(*state.files.app_dir, {});
}

void reveal(AppState& state, const Path& path) {
  const auto there = cadkernel::vfs::exists(path);
  // A check that itself fails is treated like a missing file: the ask is queued only when the file
  // is confirmed to exist.
  if (there && *there) {
    state.files.asks.push_back(ask::Reveal{path});
  } else {
    state.toast(state.gone(path));
  }
}

}  // namespace

// ---- the dispatcher ----

bool file(AppState& s, FileAction a) {
  // Locating, relinking and skipping the missing designs of an assembly.
  if (asm_::handle_file(s, a)) return true;
  // Saving an assembly into a folder, a row's own place, and packs.
  if (asm_files::handle_file(s, a)) return true;
  // True means a branch took the action, false that it has no handler here. The assembly handlers
  // above see it first, so whatever they claim does not reach these branches.
  return std::visit(
      [&]<class K>(K& k) {
        if constexpr (std::is_same_v<K, act::Open>) {
          const auto* front = s.front_doc();
          // The panel starts in the folder of the front document's file, or gets no folder when
          // there is no such file.
          s.files.asks.push_back(ask::Open{front != nullptr ? start_of(s, front->id) : std::nullopt});
        } else if constexpr (std::is_same_v<K, act::OpenFile>) {
          open_file(s, k.path);
        } else if constexpr (std::is_same_v<K, act::SaveAs>) {
          save_as_front(s);
        } else if constexpr (std::is_same_v<K, act::SaveAsTo>) {
          save_as(s, k.path);
        } else if constexpr (std::is_same_v<K, act::Rename>) {
          rename_front(s);
        } else if constexpr (std::is_same_v<K, act::CommitName>) {
          commit_field(s, k.text);
        } else if constexpr (std::is_same_v<K, act::CancelName>) {
          s.files.title_field.reset();
          s.files.title_open = false;
        } else if constexpr (std::is_same_v<K, act::Reveal>) {
          reveal(s, k.path);
        } else if constexpr (std::is_same_v<K, act::Import>) {
          s.files.asks.push_back(ask::Import{});
        } else if constexpr (std::is_same_v<K, act::ImportFile>) {
          // Into an assembly it is the assembly's insert.
          const auto* front = s.front_doc();
          if (front != nullptr && s.assemblies.contains(front->id)) {
            asm_insert::insert_file(s, k.path);
          } else {
            import_step(s, k.path);
          }
        } else if constexpr (std::is_same_v<K, act::Export>) {
          // No body is named here; ExportPart goes the same way with its own.
          export_design(s, k.format, std::nullopt, false);
        } else if constexpr (std::is_same_v<K, act::ExportTo>) {
          export_to(s, k.format, k.path, std::nullopt);
        } else if constexpr (std::is_same_v<K, act::ExportPart>) {
          export_design(s, k.format, k.body, false);
        } else if constexpr (std::is_same_v<K, act::ExportPartTo>) {
          export_to(s, k.format, k.path, k.body);
        } else if constexpr (std::is_same_v<K, act::SaveCopy>) {
          ask_save_copy(s);
        } else if constexpr (std::is_same_v<K, act::SaveCopyTo>) {
          save_copy(s, k.path, k.fresh);
        } else if constexpr (std::is_same_v<K, act::Revert>) {
          ask_revert(s);
        } else if constexpr (std::is_same_v<K, act::SheetChoice>) {
          sheet_choice(s, std::move(k.choice));
        } else if constexpr (std::is_same_v<K, act::PanelClosed>) {
          panel_closed(s);
        } else if constexpr (std::is_same_v<K, act::ClearRecent>) {
          clear_recent(s);
        } else if constexpr (std::is_same_v<K, act::SketchIn>) {
          const auto* front = s.front_doc();
          // The mode is tested before the ask is queued, so no panel opens for a drawing that has
          // nowhere to go.
          if (front != nullptr && front->mode == document::Mode::Sketch) {
            s.files.asks.push_back(ask::SketchIn{k.kind});
          } else {
            notice_action(s, "Open a sketch first (S)");
          }
        } else if constexpr (std::is_same_v<K, act::SketchInFrom>) {
          // Without the seam the action counts as not handled, and false is returned instead of
          // calling an empty function.
          if (!s.seams.sketch.sketch_insert) return false;
          s.seams.sketch.sketch_insert(s, k.kind, k.path);
        } else if constexpr (std::is_same_v<K, act::SketchOut>) {
          export_sketch(s, k.kind);
        } else if constexpr (std::is_same_v<K, act::SketchOutTo>) {
          export_sketch_to(s, k.kind, k.path);
        } else if constexpr (std::is_same_v<K, act::NotWritten>) {
          not_written(s, k.path, k.reason);
        } else if constexpr (std::is_same_v<K, act::Written>) {
          written(s, k.path);
        } else if constexpr (std::is_same_v<K, act::ChangedBehind>) {
          changed_behind(s, k.path);
        } else if constexpr (std::is_same_v<K, act::GoneBehind>) {
          gone_behind(s, k.path);
        } else if constexpr (std::is_same_v<K, act::OpenPicked>) {
          open_picked(s, k.path);
        } else if constexpr (std::is_same_v<K, act::OpenKept>) {
          open_kept(s, k.path);
        } else if constexpr (std::is_same_v<K, act::OpenAllKept>) {
          for (const auto& row : kept_rows(s)) {
            // Rows already marked as saved are passed over.
            if (!row.saved) open_kept(s, row.path);
          }
        } else if constexpr (std::is_same_v<K, act::AskRemoveKept>) {
          // Nothing is removed yet; the sheet's buttons bring the decision back as a SheetChoice.
          s.files.sheet = remove_kept_sheet(k.path);
        } else if constexpr (std::is_same_v<K, act::Remount>) {
          s.files.asks.push_back(ask::Remount{k.path, true});
        } else if constexpr (std::is_same_v<K, act::PickerFailed>) {
          picker_failed(s, k.ask, k.doc, k.reason);
        } else if constexpr (std::is_same_v<K, act::PickerWaiting>) {
          picker_waiting(s, k.ask, k.doc);
        } else if constexpr (std::is_same_v<K, act::SavePicked>) {
          save_picked(s, k.doc, k.ask, k.path, k.flag);
        } else if constexpr (std::is_same_v<K, act::StopWaiting>) {
          drop_picker_waiting(s);
        } else if constexpr (std::is_same_v<K, act::Remounted>) {
          remounted(s, k.path);
        } else {
          // NewFromExample (the start page), Arrived (the assembly engine's placed
          // designs), and the assembly-file services: AskFolder, FolderLocked, FolderWritten,
          // FolderNotWritten, HeldRead.
          return false;
        }
        return true;
      },
      a);
}

void remove_kept_design(AppState& state, const Path& path) {
  // Failures are ignored: the design leaves the list either way.
  platform::remove_kept(path);
  const std::string name = files_::title_of(path);
  // The name stays in the map with no design behind it, instead of being erased. The key is the
  // title taken from the path, so paths with the same title share one entry. The map is changed
  // before it is written out, so the file gets the new state.
  state.files.kept.designs.insert_or_assign(name, std::nullopt);
  if (state.files.app_dir) (void)files_::write_kept(*state.files.app_dir, state.files.kept);
  state.toast("Removed " + name + " from this browser");
}

// Sorts the front tab in a fixed order: assemblies go to their own saving, demos are refused, and
// only a part design goes on to the name field or the panel.
void save_as_front(AppState& state) {
  const auto* front = state.front_doc();
  if (front == nullptr) return;
  const DocId doc = front->id;
  // Has to come before the design test, which accepts part designs only and would call an assembly
  // a demo.
  if (state.assemblies.contains(doc)) {
    asm_files::save_asm_as(state, doc);
    return;
  }
  if (!front_is_design(state, doc)) {
    notice_action(state, front->name + " is a demo: it isn't saved");
    return;
  }
  // A platform that does not write files itself names the design here and downloads it.
  if (state.files.platform.download_queue) {
    open_title_field(state, *front, TitleMode::SaveAs);
    return;
  }
  // Proposes the present name and the folder of the present file, if there is one.
  state.files.asks.push_back(ask::SaveAs{front->name, start_of(state, doc)});
}

void rename_front(AppState& state) {
  const auto* front = state.front_doc();
  if (front == nullptr) return;
  const DocId doc = front->id;
  // Assemblies and demos are both refused here, before the question of a file arises.
  if (state.assemblies.contains(doc) || !front_is_design(state, doc)) {
    notice_action(state, front->name + " is a demo: it can't be renamed");
    return;
  }
  // With a download queue a design needs no path, so a missing file does not stop the rename there
  // and the title field opens.
  if (!file_of(state, doc) && !state.files.platform.download_queue) {
    // A design without a file takes its name and its place together.
    save(state);
    return;
  }
  open_title_field(state, *front, TitleMode::Rename);
}

// ---- browser pickers ----

std::string_view picker_reason(act::PickerFail reason) {
  switch (reason) {
    case act::PickerFail::OtherOpen: return "the browser says another file picker is already open";
    case act::PickerFail::NoGesture: return "the browser opens its picker only right after a click or a key";
    case act::PickerFail::NotShown: return "the browser's picker didn't show";
    default: return "the browser's picker didn't open";
  }
}

void picker_waiting(AppState& state, const Ask& ask, DocId doc) {
  // Settled when the notice appears and carried in its button, so a later change of the front tab
  // does not redirect the click.
  const DocId holder = open_or_front(state, doc);
  const std::string label = downloads_instead(ask) ? "Download Instead" : "Stop Waiting";
  tied_notice(state, "The browser's picker hasn't answered \u00b7 if you can't see it",
              std::pair{label, action::Action{action::File{act::PickerFailed{ask, holder, act::PickerFail::NotShown}}}}, holder);
}

void drop_picker_waiting(AppState& state) {
  // Recognises the waiting notices by the action behind their button, not by their text. A changed
  // reason in picker_waiting() would leave them standing.
  std::erase_if(state.notices, [](const ui::Toast& t) {
    if (!t.button) return false;
    const auto* f = action::get_if<action::File>(&t.button->second);
    if (f == nullptr) return false;
    const auto* failed = std::get_if<act::PickerFailed>(&f->action);
    return failed != nullptr && failed->reason == act::PickerFail::NotShown;
  });
}

void picker_failed(AppState& state, const Ask& ask, DocId doc, act::PickerFail reason) {
  // panel_closed() below leaves the asks alone, so this one survives the clearing.
  state.files.asks.push_back(ask::ForgetPicker{});
  drop_picker_waiting(state);
  // Also empties the quit queue, so a quit that was waiting for this save does not go on without
  // it.
  panel_closed(state);
  const std::string r(picker_reason(reason));
  std::string text;
  if (ask_is<ask::SaveAs, ask::SaveGone, ask::SaveCopy>(ask)) {
    text = design_fallback(state, ask, doc, r);
  } else if (ask_is<ask::SaveAsm, ask::SaveFolder, ask::SaveRow, ask::SaveAsmCopy, ask::SavePack>(ask)) {
    text = assembly_fallback(state, doc, r);
  } else if (ask_is<ask::Export, ask::ExportPart, ask::SketchOut>(ask)) {
    text = "Couldn't save \u00b7 " + r;
  } else if (const auto* again = std::get_if<ask::Download>(&ask)) {
    // The same ask is queued again as it stands, because it already carries what is to be
    // downloaded.
    state.files.asks.push_back(ask);
    text = downloaded_said(again->name, r);
  } else {
    text = "Couldn't open a file \u00b7 " + r;
  }
  tied_notice(state, std::move(text), std::nullopt, doc);
}

// ---- asks and panels ----

std::string suggested_name(const Ask& ask) {
  // Chosen at compile time by whether the ask has a name member. A new ask type with one takes
  // part without a change here; the others give an empty string.
  return std::visit(
      []<class K>(const K& k) -> std::string {
        if constexpr (requires { k.name; }) {
          return std::string(k.name);
        } else {
          return {};
        }
      },
      ask);
}

// These are the asks whose dismissal panel_answered() reports with PanelClosed; exports and packs
// are not among them.
bool saves(const Ask& ask) { return ask_is<ask::SaveAs, ask::SaveGone, ask::SaveCopy, ask::SaveAsm, ask::SaveFolder>(ask); }

// Reopen is the first of them.
constexpr std::size_t kBrowserAsks = 17;
// browser_only() compares positions in the variant, so the order of its alternatives matters.
// Adding one before Reopen stops the build here until the constant is adjusted.
static_assert(std::is_same_v<std::variant_alternative_t<kBrowserAsks, Ask>, ask::Reopen>);
bool browser_only(const Ask& ask) { return ask.index() >= kBrowserAsks; }

// An empty result tells panel_path() to take the name as typed, as for opening a file or choosing
// a folder.
std::string_view panel_extension(const Ask& ask) {
  return std::visit(
      []<class K>(const K& k) -> std::string_view {
        if constexpr (std::is_same_v<K, ask::SaveAs> || std::is_same_v<K, ask::SaveGone> ||
                      std::is_same_v<K, ask::SaveCopy> || std::is_same_v<K, ask::SaveRow>) {
          return "part";
        } else if constexpr (std::is_same_v<K, ask::SaveAsm> || std::is_same_v<K, ask::SaveAsmCopy>) {
          return "asm";
        } else if constexpr (std::is_same_v<K, ask::SavePack>) {
          return "zip";
        } else if constexpr (std::is_same_v<K, ask::Export> || std::is_same_v<K, ask::ExportPart>) {
          return format_extension(k.format);
        } else if constexpr (std::is_same_v<K, ask::SketchOut>) {
          // Whatever is neither Svg nor Dxf is written as png.
          return k.kind == SketchFile::Svg ? "svg" : k.kind == SketchFile::Dxf ? "dxf" : "png";
        } else {
          return "";
        }
      },
      ask);
}

// Typed "bracket" with folder "/home/a" becomes "/home/a/bracket.part" for a design. Blank text
// gives nothing.
std::optional<Path> panel_path(const Ask& ask, std::string_view typed, const Path& folder) {
  const std::string_view text = base::trim(typed);
  if (text.empty()) return std::nullopt;
  Path path(text);
  // Text starting with a slash ignores the folder; without a folder a relative path stays
  // relative.
  if (!path.starts_with('/')) path = folder.empty() ? path : files_::child(folder, path);
  const std::string_view ext = panel_extension(ask);
  if (!ext.empty()) {
    // A folder names no file to save.
    if (path.ends_with('/')) return std::nullopt;
    const std::string name = files_::name_of(path);
    if (name.empty()) return std::nullopt;
    // A leading full stop starts no extension. A name without one takes the wanted extension; a name with
    // another keeps it as typed, but a design always ends in ".part".
    const auto at = name.rfind('.');
    const bool has_any = at != std::string::npos && at > 0;
    // Compares the part after the last full stop, case included: for a design, "a.part" stays,
    // while "a.PART" becomes "a.PART.part".
    const bool has_wanted = has_any && std::string_view(name).substr(at + 1) == ext;
    // "bracket.v2" becomes "bracket.v2.part" for a design but stays as typed for an export.
    // ".part" has its only full stop at position 0, counts as having no extension and becomes
    // ".part.part".
    if (!has_any || (!has_wanted && ext == "part")) path += "." + std::string(ext);
  }
  return path;
}

// Pairs each ask with the action that completes it and copies over what the panel does not know,
// such as format, body, kind or row. Asks not answered by a path give nothing.
std::optional<FileAction> panel_answer(const Ask& ask, const Path& path) {
  return std::visit(
      [&]<class K>(const K& k) -> std::optional<FileAction> {
        if constexpr (std::is_same_v<K, ask::Open>) {
          return act::OpenFile{path};
        } else if constexpr (std::is_same_v<K, ask::SaveAs> || std::is_same_v<K, ask::SaveGone> ||
                             std::is_same_v<K, ask::SaveAsm>) {
          // Designs and assemblies share this action, so whoever handles it has to tell them apart
          // by the document.
          return act::SaveAsTo{path};
        } else if constexpr (std::is_same_v<K, ask::SaveCopy> || std::is_same_v<K, ask::SaveAsmCopy>) {
          return act::SaveCopyTo{path};
        } else if constexpr (std::is_same_v<K, ask::SaveFolder>) {
          return act::SaveInFolder{path};
        } else if constexpr (std::is_same_v<K, ask::Locate>) {
          return act::Relink{k.name, path, k.doc};
        } else if constexpr (std::is_same_v<K, ask::SaveRow>) {
          return act::RowGoesTo{path, k.row};
        } else if constexpr (std::is_same_v<K, ask::SavePack>) {
          return act::SavePackTo{path};
        } else if constexpr (std::is_same_v<K, ask::Import> || std::is_same_v<K, ask::InsertFile>) {
          return act::ImportFile{path};
        } else if constexpr (std::is_same_v<K, ask::Export>) {
          return act::ExportTo{path, k.format};
        } else if constexpr (std::is_same_v<K, ask::ExportPart>) {
          return act::ExportPartTo{path, k.body, k.format};
        } else if constexpr (std::is_same_v<K, ask::SketchIn>) {
          return act::SketchInFrom{path, k.kind};
        } else if constexpr (std::is_same_v<K, ask::SketchOut>) {
          return act::SketchOutTo{path, k.kind};
        } else {
          return std::nullopt;
        }
      },
      ask);
}

std::vector<Ask> take_asks(AppState& state) {
  // The queue is emptied before anything is shown, so asks pushed while these are being answered
  // wait for the next call.
  std::vector<Ask> taken = std::exchange(state.files.asks, {});
  // Started minimised, the window shows no panel: the asks are parked in their order, browser-only
  // ones included, since the filter comes after this.
  if (state.started_minimised) {
    for (auto& ask : taken) state.files.parked_asks.push_back(std::move(ask));
    return {};
  }
  // The panels shown here cannot serve the asks meant for a browser, so those are dropped.
  std::erase_if(taken, browser_only);
  return taken;
}

void panel_answered(AppState& state, const Ask& ask, std::optional<FileAction> answer) {
  if (answer) {
    // The answer runs as an ordinary action and so comes back through the same dispatcher.
    state.run_guarded(action::Action{action::File{std::move(*answer)}});
  } else if (saves(ask)) {
    // Closing a save panel has to clear the paths and the quit queue waiting on it. Other asks are
    // simply dropped.
    state.run_guarded(action::Action{action::File{act::PanelClosed{}}});
  }
}

void answer_asks(AppState& state, const std::function<std::optional<FileAction>(const Ask&)>& show) {
  // Runs over a list already detached from the state, so an answer may queue new asks without
  // disturbing the loop. Without a show function each ask counts as dismissed.
  for (const Ask& ask : take_asks(state)) panel_answered(state, ask, show ? show(ask) : std::nullopt);
}

}  // namespace tarnel_fe::state::files
