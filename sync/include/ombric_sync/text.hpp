// The record text of a design: a part or assembly text cut into named records with string fields, and the
// records written back as design text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombric_sync::text {

// Joins the components of a record's path.
inline constexpr char path_separator = '\x01';

struct Rec {
  // One component for a top-level record, two for a line of a sketch block (owner, then the line's name).
  std::vector<std::string> path;
  std::map<std::string, std::string, std::less<>> fields;
  // 1 when the record's id takes a unique suffix when it is first minted.
  std::uint8_t unique = 0;

  friend bool operator==(const Rec&, const Rec&) = default;
};

struct Doc {
  std::optional<std::uint64_t> next;  // the "NEXT" line's number
  std::string head;                   // the first line as read
  std::vector<Rec> recs;

  // Natural name to position in `recs`; of records sharing a name the last one.
  std::map<std::string, std::size_t, std::less<>> index() const;

  friend bool operator==(const Doc&, const Doc&) = default;
};

// Reads a part text ("PART ...") or, with the assembly flag, an assembly text ("ASSEMBLY ...").
// Fails only on a missing or wrong first line.
std::expected<Doc, std::string> parse(bool assembly, std::string_view text);

std::string join(const std::vector<std::string>& path);
// The second space-separated piece of a name read as a whole number ("F 12" gives 12).
std::optional<std::uint64_t> seg_id(std::string_view name);
// The line after its first n pieces, split at every single space; empty when there are n pieces or fewer.
std::string_view rest(std::string_view line, std::size_t n);
// The text split at spaces outside double quotes; empty words dropped, quotes and backslashes kept.
std::vector<std::string_view> words(std::string_view text);
// Sets "w:<key>" for every key=value word of the text, then "line" to the whole text.
void put_words(Rec& rec, std::string_view text);

struct Written {
  std::string text;  // every line ends with a line feed
  // Per line of `text`: the position of the record that produced it; none for head and "NEXT" lines.
  std::vector<std::optional<std::size_t>> lines;

  friend bool operator==(const Written&, const Written&) = default;
};

// The number for a sketch owner's "I " line.
using SketchNumber = std::function<std::uint64_t(const Rec& owner)>;
// Whether the feature at this position is written from its "line" field as it stands.
using Verbatim = std::function<bool(std::size_t position)>;

Written write(bool assembly, std::string_view head, const std::vector<Rec>& recs, std::uint64_t next,
              const SketchNumber& sketch_number, const Verbatim& verbatim);
// The sketch text of a feature from its sketch-line records.
std::string write_sketch(const std::vector<const Rec*>& recs, std::uint64_t next);
// The record's key=value words in the order of its "line", then the rest in key order.
std::string words_of(const Rec& rec);
// The name with every number piece as 16 hex digits, so that names sort with numbers in numeric order.
std::string sortable(std::string_view name);

}  // namespace ombric_sync::text
