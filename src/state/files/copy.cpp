// Save a Copy: the front document written to another file as a design of its own, its record, tab,
// registry entry and edited state left as they were; an assembly after its held designs were read again.
#include "../../engine/files/paths.hpp"
#include "base/white_space.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::files {

namespace {

namespace files_ = engine::files;

// An assembly counts as busy only when the asm_idle hook is set and answers false; with no hook it
// is taken as idle.
bool asm_busy(const AppState& state, DocId doc) {
  return state.seams.assembly.asm_idle && !state.seams.assembly.asm_idle(state, doc);
}

std::string asm_name(const AppState& state, DocId doc) {
  return state.seams.assembly.asm_title ? state.seams.assembly.asm_title(state, doc) : doc_title(state.tabs, doc);
}

// Runs in a fixed order: read the held designs again, check that none has gone, make the text,
// write it, read it back. Each failing step ends the copy, and the success toast comes only after
// the read-back agrees.
void copy_asm(AppState& state, DocId doc, const Path& path) {
  // A busy assembly skips the re-read and goes on with what it has; asm_text_for can still answer
  // Opening further down, which turns into the "try again" toast.
  if (!asm_busy(state, doc)) {
    const bool read = designs::read_behind_now(state, doc, true);
    // Called before the result is tested, so it runs after a failed read as well.
    designs::forget_unread(state, doc);
    if (!read) return;
  }
  // The read above may change the state, so the assembly is looked up again before its name and
  // text are asked for.
  if (!state.assemblies.contains(doc)) return;
  const std::string name = asm_name(state, doc);
  const std::string file = files_::name_of(path);
  // Only the first missing design is named, however many are gone; the toast offers saving the
  // assembly first or copying it with its parts.
  if (const auto gone = designs::gone_held(state, doc); !gone.empty()) {
    const Path& g = gone.front().second;
    // A check that itself fails counts like a missing file and gets the "isn't in" wording.
    const auto there = cadkernel::vfs::exists(g);
    const std::string msg = there && *there
                                ? files_::name_of(g) + " in " + file_place(state, g) + " " + designs::not_its(g)
                                : files_::name_of(g) + " isn't in " + file_place(state, g) + " any more";
    state.toast_with("Couldn't save " + file + " \u00b7 " + msg + " \u00b7 \u2318S " + name +
                         " first, or Save a Copy with Parts",
                     std::nullopt);
    return;
  }
  std::optional<std::string> why;
  std::string text;
  if (!state.seams.assembly.asm_text_for) {
    why = name + " is still opening \u00b7 try again in a moment";
  } else {
    // What answer holds depends on code: the reason when Refused, otherwise the whole file text.
    // It must not be written out before code has been tested.
    auto [code, answer] = state.seams.assembly.asm_text_for(state, doc, path, !state.files.platform.download_queue);
    if (code == AsmText::Opening) {
      why = name + " is still opening \u00b7 try again in a moment";
    } else if (code == AsmText::Refused) {
      why = std::move(answer);
    } else {
      text = std::move(answer);
      // write_bytes gives a reason on failure and nothing on success, so the single test of why
      // below covers opening, refusal and a failed write alike.
      why = files_::write_bytes(path, cadkernel::vfs::Bytes(text.begin(), text.end()));
    }
  }
  if (why) {
    state.toast_with("Couldn't save " + file + " \u00b7 " + *why, std::nullopt);
    return;
  }
  // confirmed shows its own toast when the file reads back differently, so nothing more is said
  // here.
  if (!asm_files::confirmed(state, std::pair{path, cadkernel::vfs::Bytes(text.begin(), text.end())})) return;
  state.toast_done("Saved a copy: " + file + " \u00b7 " + file_place(state, path), "",
                   std::pair{std::string("Open It"), action::Action{action::File{act::OpenFile{path}}}});
}

}  // namespace

// Only asks for a name and folder, or hands the copy to the browser as a download. The writing to
// a chosen path happens later, in save_copy_of.
void ask_save_copy(AppState& state) {
  const auto* front = state.front_doc();
  if (front == nullptr) return;
  const DocId doc = front->id;
  if (state.assemblies.contains(doc)) {
    // While the assembly is busy, or where saves go through a download queue, there is no question
    // to ask and the save_asm hook takes over.
    if (asm_busy(state, doc) || state.files.platform.download_queue) {
      if (state.seams.assembly.save_asm) state.seams.assembly.save_asm(state, doc);
      return;
    }
    const auto known = state.seams.assembly.asm_path ? state.seams.assembly.asm_path(state, doc) : std::nullopt;
    state.files.asks.push_back(ask::SaveAsmCopy{asm_name(state, doc) + " copy", known ? files_::parent_folder(*known) : std::nullopt});
    return;
  }
  // A front document that is neither an assembly nor backed by a design has nothing to write, so
  // it is refused before any name is suggested.
  if (design::design_of(state, doc) == nullptr) {
    state.run(action::Action{action::Toast{front->name + " is a demo: it isn't saved"}});
    return;
  }
  const std::string name = front->name + " copy";
  if (state.files.platform.downloads_saves) {
    const auto design = design_file(state, doc);
    if (!design) return;
    // The text is taken from a duplicate, so making it can't alter the open design; the pictures
    // are added from the design file beside it.
    const std::string text = ombric_core::picture::text_with(design->part->duplicate().text(true), design->pictures);
    const std::string file = files_::file_safe(base::trim(name)) + ".part";
    const auto& save_file = state.files.platform.save_file;
    if (save_file && save_file(file, text) == platform::Queued::Taken) {
      state.toast_with("Downloaded " + file + left_out_said(state.tabs, doc), std::nullopt);
    }
    return;
  }
  state.files.asks.push_back(ask::SaveCopy{name, start_of(state, doc)});
}

void save_copy(AppState& state, const Path& path, bool fresh) {
  if (const auto* front = state.front_doc()) save_copy_of(state, front->id, path, false, fresh);
}

// A copy is written without touching the document's own record: the path goes only into the toast,
// its button and wrote_new. For an assembly, also_flag and fresh have no effect, since copy_asm
// takes neither.
void save_copy_of(AppState& state, DocId doc, const Path& path, bool also_flag, bool fresh) {
  if (state.assemblies.contains(doc)) {
    copy_asm(state, doc, path);
    return;
  }
  // Tested before the part is duplicated, so a refused target costs no work and leaves the disk
  // alone.
  if (refuse_open_file(state, std::nullopt, path)) return;
  const auto design = design_file(state, doc);
  if (!design) return;
  const ombric_part::part::Part copy = design->part->duplicate();
  const std::string name = files_::name_of(path);
  const std::string title = also("Saved a copy:", also_flag) + " " + name + " \u00b7 " + file_place(state, path);
  const std::pair<std::string, FileAction> button{"Open It", act::OpenFile{path}};
  const std::string left = left_out_said(state.tabs, doc);
  std::string text = ombric_core::picture::text_with(copy.text(true), design->pictures);
  // A path with a handed key is written through write_back instead of directly. The toast text,
  // button and pictures travel inside the Writing, because this function returns without reporting
  // anything itself.
  if (files_::handed_key(path)) {
    Writing w;
    w.doc = doc;
    w.path = path;
    w.text = std::move(text);
    w.said = title;
    w.left = left;
    w.button = button;
    w.pictures = design->pictures;
    write_back(state, std::move(w), std::nullopt);
    return;
  }
  const cadkernel::vfs::Bytes bytes(text.begin(), text.end());
  // fresh selects write_fresh over write_bytes; either one returns a reason when it fails, so a
  // filled why means the copy was not made.
  if (auto why = fresh ? files_::write_fresh(path, bytes) : files_::write_bytes(path, bytes)) {
    state.toast_with("Couldn't save " + name + " \u00b7 " + *why, std::nullopt);
    return;
  }
  wrote_new(state, path);
  state.toast_with(title + left, std::pair{button.first, action::Action{action::File{button.second}}});
}

}  // namespace tarnel_fe::state::files

namespace tarnel_fe::state::asm_files {

// Nothing written counts as confirmed. Otherwise the file is read back and compared with the bytes
// meant for it, and a mismatch is told to the user here, so callers need only stop on false.
bool confirmed(AppState& state, const std::optional<std::pair<engine::files::Path, cadkernel::vfs::Bytes>>& written) {
  if (!written) return true;
  const auto why = engine::files::reads_back(written->first, written->second);
  if (!why) return true;
  unconfirmed(state, written->first, *why);
  return false;
}

void unconfirmed(AppState& state, const engine::files::Path& path, std::string_view reason) {
  state.toast_with("Couldn't confirm " + engine::files::name_of(path) + " was written \u00b7 " + std::string(reason),
                   std::nullopt);
}

}  // namespace tarnel_fe::state::asm_files
