// The tag tables of the part and assembly texts, shared by the reader and the writer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombric_sync::text::schema {

struct Kind {
  std::string_view tag;
  int words;  // name words after the tag
  bool keyed; // the rest of the line is kept as key=value words
  std::uint8_t unique;
};

// Child modes: 0 the rest after two pieces, a later line replacing; 1 keyed by the third piece;
// 2 every line's rest collected, joined by line feeds.
struct Child {
  std::string_view tag;
  std::string_view parent;
  int mode;
  bool slot;  // written in its own tag's slot of the kind order
};

struct Schema {
  std::string_view prefix;
  std::span<const std::string_view> blocks;  // block tags besides "S"
  std::string_view owner;                    // owner of "S" blocks
  std::string_view feature;                  // empty in assemblies
  std::span<const Kind> kinds;
  std::span<const Child> children;

  const Kind* kind(std::string_view tag) const;
  const Child* child(std::string_view tag) const;
  bool block(std::string_view tag) const;
};

const Schema& of(bool assembly);

// Class (the record's unique flag) and sort rank of a sketch line's first word; no class: kept verbatim.
struct SketchTag {
  std::optional<std::uint8_t> cls;
  int rank;
};
SketchTag sketch_tag(std::string_view first);

// Splits at every single space, empty pieces kept.
std::vector<std::string_view> pieces(std::string_view line);

// Lines cut after every line feed, a carriage return before it removed; no empty last line.
template <class F>
void each_line(std::string_view text, F&& f) {
  while (!text.empty()) {
    const auto lf = text.find('\n');
    if (lf == std::string_view::npos) {
      f(text);
      return;
    }
    std::string_view line = text.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    f(line);
    text.remove_prefix(lf + 1);
  }
}

}  // namespace ombric_sync::text::schema
