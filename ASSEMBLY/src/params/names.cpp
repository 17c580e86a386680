// Names of placed design files: the name formulas call a design by, kept stable through `named_designs`.
#include <algorithm>
#include <charconv>
#include <set>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/params.hpp"

namespace ombric_assembly::params {

namespace {

enum class DesignPathPart : std::uint8_t { Root, Here, Up, Name };

struct DesignPathComponent {
  DesignPathPart part = DesignPathPart::Name;
  std::string_view text;
};

// The components of a "/" path: empty ones dropped, "." kept only at the start.
std::vector<DesignPathComponent> design_path_components(std::string_view path) {
  // Nothing is resolved against the file system or folded: "./a//b/../c.x" gives Here, a, b, Up,
  // c.x. The texts are views into the path.
  std::vector<DesignPathComponent> out;
  std::size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    out.push_back({DesignPathPart::Root, path.substr(0, 1)});
    i = 1;
  }
  // The bound includes path.size() so that i may rest just past a trailing "/"; the component
  // there is empty and gets dropped. Each round sets i beyond the end it found, so the loop
  // finishes.
  while (i <= path.size()) {
    auto end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    const auto c = path.substr(i, end - i);
    if (c == ".") {
      if (i == 0) out.push_back({DesignPathPart::Here, c});
    } else if (c == "..") {
      out.push_back({DesignPathPart::Up, c});
    } else if (!c.empty()) {
      out.push_back({DesignPathPart::Name, c});
    }
    i = end + 1;
  }
  return out;
}

// The text before the last dot, except a name whose only dot leads it.
std::string_view design_stem_of(std::string_view file) {
  // "plate.v2.x" gives "plate.v2", while ".plate" stays whole because cutting it would leave
  // nothing.
  const auto dot = file.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return file;
  return file.substr(0, dot);
}

// Both are views into the path. Either can be missing: "/" has neither, and "bolt.x" has a stem
// but no folder.
struct DesignPathNames {
  std::optional<std::string_view> stem;
  std::optional<std::string_view> folder;
};

DesignPathNames design_path_names(std::string_view path) {
  const auto parts = design_path_components(path);
  DesignPathNames out;
  if (parts.empty()) return out;
  if (parts.back().part == DesignPathPart::Name) out.stem = design_stem_of(parts.back().text);
  // Starts one before the last component and takes the nearest plain name, stepping over Up and
  // Here. For "a/../b.x" the folder is therefore "a".
  for (std::size_t i = parts.size() - 1; i-- > 0;) {
    if (parts[i].part == DesignPathPart::Name) {
      out.folder = parts[i].text;
      break;
    }
  }
  return out;
}

// name == base, or base "_" and a decimal number from 2 that fits 32 bits.
bool design_name_fits(std::string_view name, std::string_view base) {
  // With base "Plate", the names "Plate" and "Plate_2" fit, while "Plate_1" and "Plate_x" don't.
  // Numbers start at 2 because design_names gives the first holder the bare label.
  if (!name.starts_with(base)) return false;
  const auto rest = name.substr(base.size());
  if (rest == "") return true;
  if (rest.size() < 2 || rest[0] != '_') return false;
  const auto digits = rest.substr(1);
  for (const char c : digits)
    if (!base::is_ascii_digit(c)) return false;
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return ec == std::errc() && end == digits.data() + digits.size() && n >= 2;
}

}  // namespace

// Each character other than an ASCII letter or digit becomes one underscore, however many bytes it
// takes. A leading digit gets an underscore in front and empty text becomes "_", so "8 mm" gives
// "_8_mm". Different texts can end up as the same name; design_names sorts that out.
std::string as_name(std::string_view text) {
  // Declared outside the branch because text is pointed at it and is read until the end.
  std::string lossy;
  if (base::utf8_error(text)) {
    lossy = base::utf8_lossy(text);
    text = lossy;
  }
  std::string out;
  out.reserve(text.size() + 1);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const auto ch = base::utf8_decode(text, i);
    out += base::is_ascii_letter(c) || base::is_ascii_digit(c) ? c : '_';
    i += ch ? ch->length : 1;
  }
  if (out.empty() || !(base::is_ascii_letter(out[0]) || out[0] == '_')) out.insert(out.begin(), '_');
  return out;
}

// Unlike design_name, this keeps the raw text and tells "no file name" apart: a path ending in
// ".." yields "..", and one that is empty, "/" or "." yields nothing.
std::optional<std::string_view> file_stem(std::string_view path) {
  const auto parts = design_path_components(path);
  if (parts.empty()) return std::nullopt;
  if (parts.back().part == DesignPathPart::Up) return parts.back().text;
  if (parts.back().part != DesignPathPart::Name) return std::nullopt;
  return design_stem_of(parts.back().text);
}

std::string design_name(std::string_view path) {
  const auto names = design_path_names(path);
  return as_name(names.stem.value_or(std::string_view{}));
}

// "parts/bolt.x" gives "parts_bolt". Without a folder the result equals design_name, so a clash
// may remain for the caller to number.
std::string folder_name(std::string_view path) {
  const auto names = design_path_names(path);
  const auto stem = names.stem.value_or(std::string_view{});
  if (!names.folder) return as_name(stem);
  std::string joined(*names.folder);
  joined += '_';
  joined += stem;
  return as_name(joined);
}

}  // namespace ombric_assembly::params

namespace ombric_assembly::assembly {

// Gives each design file once, at its first placing; sub-assemblies are passed over. design_names
// hands out new labels in this order, so it decides which file gets the shorter one.
std::vector<std::string> State::placed_designs(std::span<const model::Instance> instances) {
  std::vector<std::string> out;
  std::set<std::string_view> seen;
  for (const auto& instance : instances) {
    if (instance.source.is_sub()) continue;
    const auto& path = instance.source.path();
    if (seen.insert(path).second) out.push_back(path);
  }
  return out;
}

// Recorded labels are reserved first and new ones are made around them. With nothing recorded,
// "a/bolt.x", "b/bolt.x" and "b/bolt.y" get "bolt", "b_bolt" and "b_bolt_2".
std::vector<std::pair<std::string, std::string>> State::design_names() const {
  const auto placed = placed_designs(instances);
  const std::set<std::string_view> placed_set(placed.begin(), placed.end());
  // Both forms are accepted because a label may have been made from the folder name when the short
  // one was taken.
  const auto fits = [](std::string_view label, std::string_view file) {
    return params::design_name_fits(label, params::design_name(file)) ||
           params::design_name_fits(label, params::folder_name(file));
  };
  // Entries still fitting their file, in name order.
  std::vector<std::pair<std::string_view, std::string_view>> kept;
  std::set<std::string, std::less<>> taken;
  // Must finish before any new label is made; otherwise a new file could take a name that formulas
  // already use for another. An entry whose file is no longer placed is skipped, which frees its
  // label.
  for (const auto& [label, file] : named_designs) {
    if (!placed_set.contains(file) || !fits(label, file)) continue;
    kept.emplace_back(label, file);
    taken.insert(label);
  }
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(placed.size());
  for (const auto& file : placed) {
    // If several recorded labels fit one file, the first is used; the others stay in `taken` and
    // aren't given to another file.
    const auto it = std::ranges::find_if(kept, [&file](const auto& k) { return k.second == file; });
    if (it != kept.end()) {
      out.emplace_back(file, std::string(it->first));
      continue;
    }
    auto base = params::design_name(file);
    if (taken.contains(base)) base = params::folder_name(file);
    auto label = base;
    for (std::uint32_t n = 2; taken.contains(label); ++n) label = base + "_" + std::to_string(n);
    taken.insert(label);
    out.emplace_back(file, std::move(label));
  }
  return out;
}

}  // namespace ombric_assembly::assembly
