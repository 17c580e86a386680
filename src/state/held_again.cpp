// Designs held by open assemblies read again from their files: a new version taken, a file that holds
// another design now turned into a held copy, failures told once and counted as lasting when they repeat,
// and the places known to be unreadable.
#include <cerrno>

#include "ombric_core/messages.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::designs {

namespace {

namespace files_ = engine::files;
namespace vfs = cadkernel::vfs;

bool held_asm_open(const AppState& state, document::DocId assembly) { return state.assemblies.contains(assembly); }

// Gives a held copy as text with its pictures, the form in which it can be compared with a file's
// text.
std::string held_copy_text(const HeldCopy& copy) {
  return ombric_core::picture::text_with(copy.part->text(true), copy.pictures);
}

// Without the seam an assembly counts as idle, so a missing hook does not block reading again.
bool held_asm_idle(const AppState& state, document::DocId assembly) {
  return !state.seams.assembly.asm_idle || state.seams.assembly.asm_idle(state, assembly);
}

std::vector<std::pair<Path, std::optional<DesignKey>>> held_placed(const AppState& state, document::DocId assembly) {
  if (!state.seams.assembly.placed_keys) return {};
  return state.seams.assembly.placed_keys(state, assembly);
}

// "a", "a and b", "a, b and c", "a, b and 2 more".
std::string held_names(const std::vector<std::string>& names) {
  if (names.size() == 1) return names[0];
  if (names.size() == 2) return names[0] + " and " + names[1];
  if (names.size() == 3) return names[0] + ", " + names[1] + " and " + names[2];
  return names[0] + ", " + names[1] + " and " + std::to_string(names.size() - 2) + " more";
}

}  // namespace

// The order decides when kind and system code disagree: an ENOENT is NotFound whatever the kind
// says, and InvalidData wins over a permission code.
IoKind io_kind(const cadkernel::vfs::IoError& error) {
  using K = cadkernel::vfs::IoError::Kind;
  if (error.kind == K::NotFound || error.os_code == ENOENT) return IoKind::NotFound;
  if (error.kind == K::InvalidData) return IoKind::InvalidData;
  if (error.os_code == EACCES || error.os_code == EPERM) return IoKind::PermissionDenied;
  if (error.os_code == EAGAIN || error.os_code == EWOULDBLOCK) return IoKind::WouldBlock;
  return IoKind::Other;
}

// These kinds are not expected to pass by trying again soon, so the notice for them does not
// suggest it. WouldBlock and Other may.
bool lasting(IoKind kind) {
  return kind == IoKind::NotFound || kind == IoKind::PermissionDenied || kind == IoKind::InvalidData;
}

// Both sides are resolved to real paths first, so a place reached by another route still matches.
// The path is the one that must lie under the place.
bool said_unread(const Path& place, const Path& path) {
  return files_::lies_under(files_::real_path(path), files_::real_path(place));
}

// Nothing means there is nothing to tell, Failed carries the reason and whether it lasts, and Read
// says whether the file still holds the same design. A design open in a tab or without a file is
// left alone.
Again read_again(AppState& state, document::DocId assembly, const Path& placed, DesignKey key) {
  const Design* design = state.registry.find(key);
  if (design == nullptr || design->tab || !design->loc.has_file()) return again::Nothing{};
  const auto at = design->loc.path();
  if (!at) return again::Nothing{};
  const Path p = *at;
  if (!files_::taken(p)) {
    // The file is gone, so the design as the assembly last read it becomes the held copy under the
    // same key.
    if (held_asm_open(state, assembly) && gone_at(design->loc) && state.seams.assembly.design_as_read &&
        state.seams.assembly.hold_key) {
      if (const auto copy = state.seams.assembly.design_as_read(state, assembly, placed)) {
        state.seams.assembly.hold_key(state, assembly, key, *copy->part, copy->pictures);
      }
    }
    return again::Nothing{};
  }
  if (!held_asm_open(state, assembly)) return again::Nothing{};
  const auto held =
      state.seams.assembly.held_design ? state.seams.assembly.held_design(state, assembly, placed) : std::nullopt;
  // A place already known to be unreadable answers from its record without touching the file. One
  // that would merely block counts as nothing to tell.
  for (const Unread& u : state.unread) {
    if (!said_unread(u.place, p)) continue;
    if (u.kind == IoKind::WouldBlock) return again::Nothing{};
    return again::Failed{p, u.sentence, lasting(u.kind)};
  }
  const auto read = vfs::read_to_string(p);
  if (!read) return again::Failed{p, ombric_core::messages::io_why(read.error()), lasting(io_kind(read.error()))};
  if (!held || !held->part) return read_unheld(state, assembly, placed, key, p, *read);
  const std::string before = held_copy_text(*held);
  // Comparing the raw text first spares building a design from a file that has not changed.
  if (*read == before) return again::Nothing{};
  if (!state.seams.assembly.held_from_file) return again::Nothing{};
  const auto fresh = state.seams.assembly.held_from_file(state, p);
  if (!fresh) return again::Failed{p, fresh.error(), true};
  // The file now holds a design with another id, so it is not taken as a new version. The registry
  // gives up the key and the assembly keeps its copy.
  if (fresh->part->state.meta.id != held->part->state.meta.id) {
    state.registry.give_up(key);
    return again::Read{p, false};
  }
  // The file's text can differ while the design written out again is the same, in spacing for
  // example. That is no new version.
  if (held_copy_text(*fresh) == before) return again::Nothing{};
  hold_all(state, key, *fresh->part, fresh->pictures);
  return again::Read{p, true};
}

// Used when the assembly has no held copy to compare with, so the assembly itself judges the text.
// A changed design is then passed to the other idle assemblies that use the same key.
Again read_unheld(AppState& state, document::DocId assembly, const Path& placed, DesignKey key, const Path& path,
                  const std::string& text) {
  if (!state.seams.assembly.asm_read_again) return again::Nothing{};
  const AsmRead answer = state.seams.assembly.asm_read_again(state, assembly, placed, text);
  if (const auto* bad = std::get_if<asm_read::Unreadable>(&answer)) return again::Failed{path, bad->reason, true};
  if (std::holds_alternative<asm_read::Unchanged>(answer)) return again::Nothing{};
  if (const auto* other = std::get_if<asm_read::Another>(&answer)) {
    state.registry.give_up(key);
    // The design from before the change is held under the key once the registry has given it up,
    // so the assembly keeps what it showed.
    if (state.seams.assembly.hold_key && other->before.part) {
      state.seams.assembly.hold_key(state, assembly, key, *other->before.part, engine::files::PictureMap{});
    }
    return again::Read{path, false};
  }
  // The ids are gathered first because reading again is handed the whole state and must not run
  // while the map is being walked.
  std::vector<document::DocId> others;
  for (const auto& [id, engine] : state.assemblies) {
    if (id != assembly && held_asm_idle(state, id)) others.push_back(id);
  }
  for (const document::DocId id : others) {
    for (const auto& [their_path, their_key] : held_placed(state, id)) {
      if (their_key != key) continue;
      (void)state.seams.assembly.asm_read_again(state, id, their_path, text);
      // One reading per assembly is enough, even if it places the design several times.
      break;
    }
  }
  return again::Read{path, true};
}

// Reads every placed design of the assembly again, sorts the outcomes into four lists and tells
// each list in one notice. Returns false only when some failure is worth another try, which needs
// say_failures.
bool read_behind_now(AppState& state, document::DocId assembly, bool say_failures) {
  if (!held_asm_open(state, assembly)) return true;
  const std::string title = state.seams.assembly.asm_title ? state.seams.assembly.asm_title(state, assembly)
                                                           : files::doc_title(state.tabs, assembly);
  std::vector<Path> changed;
  std::vector<Path> other;
  std::vector<Path> kept;
  std::vector<Path> retry;
  for (const auto& [placed, key] : held_placed(state, assembly)) {
    if (!key) continue;
    Again got = read_again(state, assembly, placed, *key);
    if (const auto* failed = std::get_if<again::Failed>(&got)) {
      // A silent pass leaves last_failure untouched, so it does not use up the first telling of a
      // failure.
      if (!say_failures) continue;
      if (failed->lost) {
        kept.push_back(failed->path);
        continue;
      }
      Design* design = state.registry.find(*key);
      // The first passing failure goes to retry and asks to try again. If the same sentence comes
      // back next time it goes to kept and is told as lasting.
      const bool told = design != nullptr && design->last_failure == failed->sentence;
      if (design != nullptr) design->last_failure = failed->sentence;
      (told ? kept : retry).push_back(failed->path);
      continue;
    }
    // Any outcome but a failure clears the memory, so a later failure counts as a first one again.
    if (Design* design = state.registry.find(*key)) design->last_failure.reset();
    if (const auto* read = std::get_if<again::Read>(&got)) (read->same ? changed : other).push_back(read->path);
  }
  const auto name = [](const Path& p) { return files_::name_of(p); };
  // One design is named with its place; with three the notice says "3 designs changed" and names
  // none.
  if (changed.size() == 1) {
    state.toast_with(name(changed[0]) + " changed " + files::in_place(state, changed[0]) + " since " + title +
                         " read it \u00b7 " + title + " shows it as it is now",
                     std::nullopt);
  } else if (!changed.empty()) {
    state.toast_with(std::to_string(changed.size()) + " designs changed since " + title + " read them \u00b7 " + title +
                         " shows them as they are now",
                     std::nullopt);
  }
  if (!other.empty()) {
    state.toast_with(name(other[0]) + " " + files::in_place(state, other[0]) + " " + not_its(other[0]) + " \u00b7 " +
                         title + " keeps the copy it holds",
                     std::nullopt);
  }
  if (kept.size() == 1) {
    state.toast_with("Couldn't read " + name(kept[0]) + " \u00b7 " + title +
                         " still uses it and keeps its parts where they are",
                     std::nullopt);
  } else if (!kept.empty()) {
    state.toast_with("Couldn't read " + std::to_string(kept.size()) + " designs' files \u00b7 " + title +
                         " still uses them and keeps their parts where they are",
                     std::nullopt);
  }
  if (!retry.empty()) {
    std::vector<std::string> names;
    for (const Path& p : retry) names.push_back(name(p));
    state.toast_with("Couldn't read " + held_names(names) + " just now \u00b7 try again", std::nullopt);
  }
  return retry.empty();
}

void came_to_front(AppState& state) {
  if (state.files.platform.leaving) return;
  // Collected before reading, since reading may change the assemblies. Those that are busy, have
  // something staged or have a command armed in their tab are passed over.
  std::vector<document::DocId> ready;
  for (const auto& [id, engine] : state.assemblies) {
    if (!held_asm_idle(state, id)) continue;
    if (state.seams.assembly.asm_staged && state.seams.assembly.asm_staged(state, id)) continue;
    const auto tab = state.tab_of(id);
    if (tab && state.tabs[*tab].armed) continue;
    ready.push_back(id);
  }
  // Runs without being asked for, so failures are not told here, though changes still are.
  for (const document::DocId id : ready) (void)read_behind_now(state, id, false);
}

// Drops the records of unreadable places that cover this assembly's designs, so the next reading
// tries the files themselves instead of repeating the recorded failure.
void forget_unread(AppState& state, document::DocId assembly) {
  if (!held_asm_open(state, assembly)) return;
  std::vector<Path> paths;
  for (const auto& [placed, key] : held_placed(state, assembly)) {
    if (!key) continue;
    const Design* design = state.registry.find(*key);
    if (design == nullptr) continue;
    if (const auto p = design->loc.path()) {
      paths.push_back(*p);
      paths.push_back(files_::real_path(*p));
    }
  }
  std::erase_if(state.unread, [&](const Unread& u) {
    return std::any_of(paths.begin(), paths.end(), [&](const Path& p) { return said_unread(u.place, p); });
  });
}

}  // namespace tarnel_fe::state::designs
