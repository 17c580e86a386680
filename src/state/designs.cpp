// The design registry and where designs live; the tabs and assemblies that share a design.
#include "tarnel_fe/state/designs.hpp"

#include <algorithm>

#include "../engine/files/paths.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"

namespace tarnel_fe::state::designs {

namespace {

namespace files_ = engine::files;

bool under(std::string_view path, std::string_view root) { return path.starts_with('/') && files_::lies_under(path, root); }

Loc held() { return Loc::virtual_(Place::Held); }

}  // namespace

// Sorts a path by its leading folder. A handed path without a key, or a mounted one without a
// usable root, isn't rejected: it falls past the later tests and ends as an ordinary file through
// real_path.
Loc Loc::of(std::string_view path) {
  if (under(path, "/handed")) {
    if (const auto key = files_::handed_key(path)) {
      const auto parts = files_::components(path);
      // A last component that isn't a name gives an empty one, and path() then writes the key
      // alone.
      std::string name = files_::is_name(parts.back()) ? base::utf8_lossy(parts.back()) : std::string();
      return Loc{Handed{*key, std::move(name)}};
    }
  }
  if (under(path, "/mounted")) {
    if (const auto mount = files_::mounted_root(path)) {
      // Components after "/" and "mounted": the volume, the folder, then the path inside it.
      const auto parts = files_::components(path);
      // With four components or more, subspan(3) has at least one entry to join.
      if (parts.size() >= 4) return Loc{Mounted{mount->first, files_::joined(std::span(parts).subspan(3))}};
    }
  }
  if (under(path, "/downloaded")) return virtual_(Place::Downloaded);
  if (under(path, "/untitled")) return virtual_(Place::Untitled);
  if (under(path, "/picked") || under(path, "/dropped")) return held();
  return file(files_::real_path(Path(path)));
}

// Rebuilds a path from the stored pieces; a virtual place has none and gives nullopt, so callers
// must be ready for that.
std::optional<Path> Loc::path() const {
  return std::visit(
      []<class V>(const V& v) -> std::optional<Path> {
        if constexpr (std::is_same_v<V, File>) {
          return v.path;
        } else if constexpr (std::is_same_v<V, Handed>) {
          return v.name.empty() ? "/handed/" + v.key : "/handed/" + v.key + "/" + v.name;
        } else if constexpr (std::is_same_v<V, Mounted>) {
          return v.inner.empty() ? "/mounted/" + v.volume : "/mounted/" + v.volume + "/" + v.inner;
        } else {
          return std::nullopt;
        }
      },
      at);
}

bool operator==(const Loc& a, const Loc& b) {
  // Must come first: std::get below throws when b holds another alternative than a.
  if (a.at.index() != b.at.index()) return false;
  return std::visit(
      [&]<class V>(const V& x) {
        const V& y = std::get<V>(b.at);
        if constexpr (std::is_same_v<V, Loc::File>) {
          return files_::same_path(x.path, y.path);
        } else if constexpr (std::is_same_v<V, Loc::Handed>) {
          return x.key == y.key && x.name == y.name;
        } else if constexpr (std::is_same_v<V, Loc::Mounted>) {
          return x.volume == y.volume && files_::same_path(x.inner, y.inner);
        } else {
          // Two designs in the same virtual place compare equal here, so a match says nothing
          // about identity. The registry's searches therefore check has_file before they compare.
          return x.place == y.place;
        }
      },
      a.at);
}

// ---- the registry ----

const Design* Designs::find(DesignKey key) const {
  const auto it = entries.find(key);
  return it == entries.end() ? nullptr : &it->second;
}

Design* Designs::find(DesignKey key) {
  const auto it = entries.find(key);
  return it == entries.end() ? nullptr : &it->second;
}

// Keeps a file with one design at most: every other design at loc is moved to Held. Its entry,
// key, tab and saved text stay, so only its claim to the file is lost.
void Designs::displace(DesignKey key, const Loc& loc) {
  if (!loc.has_file()) return;
  for (auto& [k, design] : entries) {
    if (k != key && design.loc == loc) design.loc = held();
  }
}

// Writes a fresh entry under key, replacing any earlier one but carrying over its tab, saved text
// and last failure. displace has to run before loc is moved from.
void Designs::adopt(DesignKey key, Loc loc, std::string title) {
  displace(key, loc);
  Design next{key, std::move(loc), std::move(title), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  if (const Design* old = find(key)) {
    next.tab = old->tab;
    next.saved = old->saved;
    next.last_failure = old->last_failure;
  }
  entries.insert_or_assign(key, std::move(next));
}

DesignKey Designs::mint_id(Loc loc, std::string title, std::optional<std::string_view> saved) {
  const DesignKey key = DesignKey::mint();
  adopt(key, std::move(loc), std::move(title));
  // Set after adopt, which has created the entry that at() needs.
  entries.at(key).saved = saved ? std::optional<std::string>(std::string(*saved)) : std::nullopt;
  return key;
}

// The title counts only when a design is minted; an existing one at the file keeps its own.
DesignKey Designs::find_or_mint(Loc loc, std::string title) {
  if (loc.has_file()) {
    for (const auto& [key, design] : entries) {
      if (design.loc == loc) return key;
    }
  }
  return mint_id(std::move(loc), std::move(title), std::nullopt);
}

// Decides whether an opened file is a design already known, by comparing saved text. Say the
// registry has the file with text A. Opening it with A, or with no text, returns the same key.
// Opening it with B mints a new key: with take_over the new design gets the file and the old one
// goes to Held, without it the old one keeps the file and the new one starts in Held.
DesignKey Designs::for_file(Loc loc, std::string title, std::optional<std::string_view> saved, bool take_over) {
  if (!loc.has_file()) return mint_id(std::move(loc), std::move(title), saved);
  Design* found = nullptr;
  for (auto& [key, design] : entries) {
    if (design.loc == loc) {
      found = &design;
      break;
    }
  }
  if (found == nullptr) return mint_id(std::move(loc), std::move(title), saved);
  // No text known yet, so there is nothing to contradict: the first text to arrive is recorded and
  // the key stays.
  if (!found->saved) {
    if (saved) found->saved = std::string(*saved);
    return found->key;
  }
  if (!saved || *found->saved == *saved) return found->key;
  if (take_over) {
    found->loc = held();
    return mint_id(std::move(loc), std::move(title), saved);
  }
  return mint_id(held(), std::move(title), saved);
}

// The key doesn't change, so whatever refers to the design by key finds it at its new place.
void Designs::relocate(DesignKey key, Loc loc, std::string title) {
  displace(key, loc);
  if (Design* design = find(key)) {
    design->loc = std::move(loc);
    design->title = std::move(title);
  }
}

void Designs::give_up(DesignKey key) {
  if (Design* design = find(key)) design->loc = held();
}

std::optional<DesignKey> Designs::of_tab(document::DocId tab) const {
  for (const auto& [key, design] : entries) {
    // A design without a tab holds an empty optional, which equals no id.
    if (design.tab == tab) return key;
  }
  return std::nullopt;
}

// An entry survives if a tab has it open or its key is in used; both must fail before it is
// dropped.
void Designs::retain_used(const std::set<DesignKey>& used) {
  std::erase_if(entries, [&](const auto& entry) { return !entry.second.tab && !used.contains(entry.first); });
}

std::optional<Path> gone_at(const Loc& loc) {
  // Only plain files can be reported gone; handed, mounted and virtual locations always give
  // nullopt.
  const auto* file = std::get_if<Loc::File>(&loc.at);
  if (file == nullptr || files_::taken(file->path)) return std::nullopt;
  return file->path;
}

// ---- shared designs ----

void open_key(AppState& state, document::DocId tab, const std::optional<Path>& path,
              const engine::files::Origin& origin, std::string_view title) {
  // The origin matters only when there is no path. Its cases go by position in the variant, so
  // reordering the alternatives would silently change the places chosen here.
  Loc loc = path ? Loc::of(*path) : [&] {
    switch (origin.from.index()) {
      case 1:
        return Loc::virtual_(Place::Example);
      case 3:
        return Loc::virtual_(Place::Kept);
      case 4:
        return Loc::virtual_(Place::Held);
      default:
        return Loc::virtual_(Place::Untitled);
    }
  }();
  std::optional<std::string_view> saved;
  if (const auto engine = state.designs.find(tab); engine != state.designs.end() && engine->second) {
    if (engine->second->doc.saved_text) saved = *engine->second->doc.saved_text;
  }
  std::string name = path ? files_::name_of(*path) : files_::file_safe(base::trim(title)) + ".part";
  const DesignKey key = state.registry.for_file(std::move(loc), std::move(name), saved, true);
  // A tab belongs to one design: the one bound before lets go first, or of_tab could find two
  // entries for the same tab.
  if (const auto bound = state.registry.of_tab(tab); bound && *bound != key) state.registry.find(*bound)->tab.reset();
  state.registry.find(key)->tab = tab;
}

void relocated(AppState& state, document::DocId tab, const Path& path) {
  const auto key = state.registry.of_tab(tab);
  if (!key) return;
  state.registry.relocate(*key, Loc::of(path), files_::name_of(path));
}

// Answers only with a tab that can be used now: the design must be registered, its tab still
// present and that tab's engine loaded.
std::optional<document::DocId> tab_holding(const AppState& state, document::DocId assembly, const Path& path) {
  if (!state.seams.assembly.asm_key_of) return std::nullopt;
  const auto key = state.seams.assembly.asm_key_of(state, assembly, path);
  if (!key) return std::nullopt;
  const Design* design = state.registry.find(*key);
  if (design == nullptr || !design->tab || !state.tab_of(*design->tab)) return std::nullopt;
  const auto engine = state.designs.find(*design->tab);
  if (engine == state.designs.end() || !engine->second) return std::nullopt;
  return design->tab;
}

std::vector<document::DocId> asms_holding(const AppState& state, DesignKey key) {
  std::vector<document::DocId> out;
  if (!state.seams.assembly.placed_keys) return out;
  for (const auto& [id, engine] : state.assemblies) {
    for (const auto& [path, placed] : state.seams.assembly.placed_keys(state, id)) {
      if (placed == key) {
        out.push_back(id);
        // One match is enough, so an assembly that places the design several times is listed once.
        break;
      }
    }
  }
  return out;
}

void hand_to_asms(AppState& state, document::DocId tab) {
  const auto key = state.registry.of_tab(tab);
  if (!key) return;
  const auto holders = asms_holding(state, *key);
  if (holders.empty() || !state.seams.assembly.hold_key) return;
  const auto part = files::current(state, tab);
  if (!part) return;
  const files::Saved* record = state.files.record(tab);
  // Passed when the tab has no file record, so hold_key gets an empty picture map instead.
  const engine::files::PictureMap none;
  for (const document::DocId assembly : holders) {
    state.seams.assembly.hold_key(state, assembly, *key, *part, record ? record->pictures : none);
  }
}

void hold_all(AppState& state, DesignKey key, const ombric_part::part::Part& part,
              const engine::files::PictureMap& pictures) {
  if (!state.seams.assembly.hold_key) return;
  // Ids are gathered first because hold_key receives the state as mutable, and a change to
  // assemblies during the walk could invalidate the iterator.
  std::vector<document::DocId> open;
  for (const auto& [id, engine] : state.assemblies) open.push_back(id);
  for (const document::DocId id : open) state.seams.assembly.hold_key(state, id, key, part, pictures);
}

// Pairs each placed path whose part is held in memory with the file that is missing for it. The
// design's current location is asked first, then the path the assembly itself uses, and each path
// is reported once at most.
std::vector<std::pair<Path, Path>> gone_held(const AppState& state, document::DocId assembly) {
  std::vector<std::pair<Path, Path>> out;
  if (!state.assemblies.contains(assembly) || !state.seams.assembly.placed_keys || !state.seams.assembly.held_in_memory)
    return out;
  for (const auto& [path, key] : state.seams.assembly.placed_keys(state, assembly)) {
    if (!key || !state.seams.assembly.held_in_memory(state, assembly, path)) continue;
    const Design* design = state.registry.find(*key);
    if (design != nullptr) {
      if (auto gone = gone_at(design->loc)) {
        out.emplace_back(path, std::move(*gone));
        continue;
      }
    }
    if (auto gone = gone_at(Loc::of(path))) {
      out.emplace_back(path, std::move(*gone));
      continue;
    }
    // Neither file is gone, yet the design has no file of its own, for instance after displace
    // sent it to Held. The assembly's path is then paired with itself, except under the roots that
    // never stood for a lasting file.
    if (design != nullptr && !design->loc.has_file() && !under(path, "/untitled") && !under(path, "/picked") &&
        !under(path, "/dropped")) {
      out.emplace_back(path, path);
    }
  }
  return out;
}

bool holds_only_copy(const AppState& state, document::DocId assembly) { return !gone_held(state, assembly).empty(); }

std::string not_its(const Path& path) {
  return ombric_core::picture::read_design(path) ? "is another design now" : "can't be read now";
}

}  // namespace tarnel_fe::state::designs
