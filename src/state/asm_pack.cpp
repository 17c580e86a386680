// Packs: the front assembly saved as one zip with every design it uses, asking first when designs are
// missing, then where the zip goes.
#include <algorithm>

#include "../engine/files/paths.hpp"
#include "asm_shared.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_core/picture.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/asm_save.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::asm_files {

namespace {

namespace files_ = engine::files;
namespace ad = ombric_core::assembly_doc;
using engine::asm_::AsmDoc;

constexpr std::string_view kNoAssembly = "Needs an assembly in front";

using shared::engine_of;
using shared::opening;
using shared::read_behind;

std::string zip_name(const AsmDoc& e) { return e.title + ".zip"; }

// The reason of a failed write, without the file name `write_bytes` puts first.
std::string write_reason(const Path& path, std::string sentence) {
  // The toast built around this text already names the file, so a leading "Gear.zip: " is cut from
  // "Gear.zip: disk full" and "disk full" is left. A sentence without that lead comes back whole.
  const std::string lead = files_::name_of(path) + ": ";
  if (sentence.starts_with(lead)) sentence.erase(0, lead.size());
  return sentence;
}

}  // namespace

// Builds the pack in memory and writes nothing to disk, so `ask_pack` can run it just to learn of
// errors and missing designs. The result keeps the assembly's own entry last, after the designs
// and the held copies.
std::expected<ombric_assembly::files::Pack, std::string> pack_of(AppState& state, DocId assembly) {
  const AsmDoc* e = engine_of(state, assembly);
  if (e == nullptr) return std::unexpected(std::string(kNoAssembly));
  // Without a document there is nothing to gather yet; the engine's own "still opening" sentence
  // becomes the error.
  if (e->doc == nullptr) return std::unexpected(e->still_opening());
  const ad::AssemblyDocument& doc = *e->doc;
  Path path;
  if (doc.file) {
    path = *doc.file;
  } else {
    // The display name names the pack's entry: it must not lead out of the folder.
    std::string stem = files_::file_safe(e->title);
    // An empty stem would make the entry's name just ".asm".
    if (stem.empty()) stem = "Assembly";
    path = files_::child(doc.folder.empty() ? Path("/") : doc.folder, stem + ".asm");
  }
  ombric_assembly::files::Pack pack = ad::pack_set_of(doc, e->committed(), path);
  // Held designs go as the tab that shows one has it now.
  for (const auto& [source, entry] : pack.sources) {
    // A source the document doesn't hold keeps the bytes `pack_set_of` gave it.
    auto held = doc.held_design(source);
    if (!held) continue;
    const files::DesignFile given{std::make_shared<const ombric_part::part::Part>(std::move(held->first)),
                                  std::move(held->second)};
    const files::DesignFile written = files::held_file(state, assembly, source, given);
    // `sources` maps a source to its entry name, and that name finds the bytes to replace. A
    // source whose entry isn't in the pack is passed over.
    const auto at = std::find_if(pack.entries.begin(), pack.entries.end(), [&](const auto& p) { return p.first == entry; });
    if (at != pack.entries.end()) {
      at->second = files_::bytes_of(ombric_core::picture::text_with(written.part->text(true), written.pictures));
    }
  }
  // The last entry is treated as the assembly's own. It is taken out so the copies below are
  // appended before it, and put back at the end.
  std::optional<std::pair<std::string, cadkernel::vfs::Bytes>> own;
  if (!pack.entries.empty()) {
    own = std::move(pack.entries.back());
    pack.entries.pop_back();
  }
  for (const Path& copy : asm_::copies_of(state.held_copies, assembly)) {
    const std::string name = files_::name_of(copy);
    auto bytes = copy_bytes(state, copy);
    // One unreadable copy fails the whole pack, so a zip never goes out silently lacking it.
    if (!bytes) return std::unexpected(name + " can't be read \u00b7 " + bytes.error());
    // `own` has left `entries` by now, so it is checked separately; otherwise a copy could take
    // the assembly's own entry name.
    const auto in_pack = [&](std::string_view candidate) {
      return (own && files_::same_path(own->first, candidate)) ||
             std::any_of(pack.entries.begin(), pack.entries.end(),
                         [&](const auto& p) { return files_::same_path(p.first, candidate); });
    };
    std::string entry = name;
    // The plain name is tried first, then numbers from 2. Each candidate is made from the original
    // `name`, not from the last candidate, so numbers don't pile up. Past `kLastFreeNumber` the
    // pack fails instead of searching on.
    for (std::uint32_t n = 2; in_pack(entry); ++n) {
      if (n > kLastFreeNumber) return std::unexpected("no free name for " + name);
      entry = numbered_name(name, n);
    }
    pack.entries.emplace_back(std::move(entry), std::move(*bytes));
  }
  if (own) pack.entries.push_back(std::move(*own));
  return pack;
}

// Ends in one of three ways: a toast with the reason, a sheet listing the missing designs, or the
// save panel.
void ask_pack(AppState& state, DocId assembly) {
  asm_::leave_out_unread(state, assembly);
  const AsmDoc* e = engine_of(state, assembly);
  if (e == nullptr) {
    state.run(action::Action{action::Toast{std::string(kNoAssembly)}});
    return;
  }
  // An assembly that is still opening skips the read, and `pack_of` then supplies the reason for
  // the toast if there is no document yet.
  if (!opening(*e) && !read_behind(state, assembly)) return;
  // `read_behind` takes the state as mutable, so the engine is looked up again instead of trusting
  // the earlier pointer.
  if ((e = engine_of(state, assembly)) == nullptr) return;
  const std::string zip = zip_name(*e);
  // This pack only serves the checks and is dropped; `write_pack` builds a fresh one once a path
  // is chosen.
  auto pack = pack_of(state, assembly);
  if (!pack) {
    state.toast_with("Couldn't save " + zip + " \u00b7 " + pack.error(), std::nullopt);
    return;
  }
  if (!pack->problems.empty()) {
    state.files.sheet = pack_missing_sheet(state, assembly, pack->problems);
    return;
  }
  ask_pack_panel(state, assembly);
}

// Gives one line of text per missing design, using the first half of each pair. An assembly that
// is gone still yields a sheet, with ".zip" standing for the name.
files::Sheet pack_missing_sheet(const AppState& state, DocId assembly,
                                const std::vector<std::pair<std::string, std::string>>& missing) {
  const AsmDoc* e = engine_of(state, assembly);
  const std::string zip = e != nullptr ? zip_name(*e) : std::string(".zip");
  files::Sheet sheet;
  sheet.title = "Save " + zip + "?";
  for (const auto& design : missing) {
    if (!sheet.text.empty()) sheet.text += "\n";
    sheet.text += files_::name_of(design.first) + " is missing \u00b7 " + zip + " leaves it pointing where it was";
  }
  sheet.buttons = {{"Cancel", files::choice::Cancel{}}, {"Save\u2026", files::choice::AskPack{assembly}}};
  return sheet;
}

void ask_pack_panel(AppState& state, DocId assembly) {
  const AsmDoc* e = engine_of(state, assembly);
  if (e == nullptr) return;
  // An assembly that was never saved has no file, so the panel gets no starting folder.
  const std::optional<Path> folder = e->doc != nullptr && e->doc->file ? files_::parent_folder(*e->doc->file) : std::nullopt;
  state.files.asks.push_back(files::ask::SavePack{e->title, folder, "Unsaved designs go as they are now"});
}

// Time may have passed since the panel was asked for, so the assembly is looked up again, read
// again and packed again; edits made in between go into the zip.
void write_pack(AppState& state, DocId assembly, const Path& path) {
  if (engine_of(state, assembly) == nullptr) return;
  if (!read_behind(state, assembly)) return;
  asm_::leave_out_unread(state, assembly);
  const std::string file = files_::name_of(path);
  const auto failed = [&](const std::string& why) { state.toast_with("Couldn't save " + file + " \u00b7 " + why, std::nullopt); };
  auto pack = pack_of(state, assembly);
  if (!pack) {
    failed(pack.error());
    return;
  }
  auto zip = pack->to_zip();
  if (!zip) {
    failed(zip.error());
    return;
  }
  // `write_bytes` gives back a value when it fails and nothing when it succeeds.
  if (auto error = files_::write_bytes(path, *zip)) {
    failed(write_reason(path, std::move(*error)));
    return;
  }
  // The bytes are moved out here, so `zip` must not be used below. A false answer ends the save
  // without the "Saved" toast.
  if (!confirmed(state, std::pair{path, std::move(*zip)})) return;
  state.toast_done("Saved " + file + " \u00b7 " + files::file_place(state, path), "", files::reveal_notice(state, path));
}

}  // namespace tarnel_fe::state::asm_files
