// Readers of the design text's tokens: whole numbers, finite numbers and their lists, references with hints,
// sections, key=value fields, and the fields of provenance and part records.
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "base/decimal.hpp"
#include "base/white_space.hpp"
#include "ombric_part/params.hpp"
#include "ombric_part/part/state.hpp"
#include "ombric_part/storage.hpp"

namespace ombric_part::storage {

namespace token_read {

// Calls `piece` on each part of the word between separators; false as soon as one refuses.
template <class F>
bool each_piece(std::string_view word, char separator, F&& piece) {
  // A word without the separator is one piece, and an empty word still gives one empty piece, so
  // `piece` runs at least once. "a,,b" gives "a", "" and "b", and a trailing separator gives a
  // last empty piece. Nothing is skipped here, so refusing empties is up to `piece`.
  while (true) {
    const auto at = word.find(separator);
    // When `at` is npos, substr takes the whole remaining word, so the last piece needs no case of
    // its own.
    if (!piece(word.substr(0, at))) return false;
    if (at == std::string_view::npos) return true;
    word.remove_prefix(at + 1);
  }
}

// The reference proper and its hint: everything after the first "@" is three finite numbers.
std::optional<std::pair<std::string_view, std::optional<feature::Vec3>>> cut_hint(std::string_view word) {
  // "2:1@0,0,5" is cut into "2:1" and the hint (0, 0, 5). Without an "@" the hint is empty but the
  // read succeeds; an "@" followed by anything but three numbers fails the whole word. A second
  // "@" lands among the numbers and is refused there.
  const auto at = word.find('@');
  if (at == std::string_view::npos) return std::pair{word, std::optional<feature::Vec3>()};
  const auto xyz = csv<3>(word.substr(at + 1));
  if (!xyz) return std::nullopt;
  return std::pair{word.substr(0, at), std::optional<feature::Vec3>(feature::Vec3{(*xyz)[0], (*xyz)[1], (*xyz)[2]})};
}

// A face without a hint: feature id ":" tag.
std::optional<feature::FaceRef> bare_face(std::string_view word) {
  // "2:1" gives feature 2, tag 1. The hint stays empty here, because callers have already cut it
  // off the word and decide where it belongs.
  const auto colon = word.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto feature = parse<std::uint64_t>(word.substr(0, colon));
  const auto tag = parse<std::uint64_t>(word.substr(colon + 1));
  if (!feature || !tag) return std::nullopt;
  return feature::FaceRef{*feature, *tag, std::nullopt};
}

// Reads exactly N faces parted by "/", with one hint for the whole group rather than one per face.
// For N = 2, "2:1/2:3@0,0,5" gives faces 2:1 and 2:3 and the shared hint (0, 0, 5).
template <std::size_t N>
std::optional<std::pair<std::array<feature::FaceRef, N>, std::optional<feature::Vec3>>> faces_of(
    std::string_view word) {
  const auto cut = cut_hint(word);
  if (!cut) return std::nullopt;
  std::array<feature::FaceRef, N> faces;
  std::size_t n = 0;
  const bool read = each_piece(cut->first, '/', [&](std::string_view piece) {
    // Refusing a surplus piece before the write keeps `n` inside the array; too few pieces are
    // caught by the count test after the loop.
    if (n == N) return false;
    const auto face = bare_face(piece);
    if (!face) return false;
    faces[n++] = *face;
    return true;
  });
  if (!read || n != N) return std::nullopt;
  return std::pair{faces, cut->second};
}

// `out` is written only when the value is one of the two words, so a caller's default survives a
// refusal.
bool yes_or_no(std::string_view value, bool& out) {
  if (value != "yes" && value != "no") return false;
  out = value == "yes";
  return true;
}

// Gives the bad-value messages of the part record one shape: the key, what was wanted, and the
// value as written.
std::string should_be(std::string_view key, std::string_view what, std::string_view value) {
  return std::string(key) + " should be " + std::string(what) + ", not \u2018" + std::string(value) + "\u2019";
}

}  // namespace token_read

// The body is not in a header, so other source files can use just the widths instantiated below; a
// new width needs its own line there.
template <class T>
std::optional<T> parse(std::string_view word) {
  return base::parse_whole<T>(word);
}
template std::optional<std::uint64_t> parse<std::uint64_t>(std::string_view);
template std::optional<std::uint32_t> parse<std::uint32_t>(std::string_view);
template std::optional<std::uint8_t> parse<std::uint8_t>(std::string_view);

// Reads a number only if it fills the whole word. "+2.5" gives 2.5, while "+-2.5", "++2.5" and a
// lone "+" keep their plus and are then refused by from_chars.
std::optional<double> finite(std::string_view word) {
  // The standard syntax takes one leading plus sign, which the number reader does not.
  if (word.starts_with('+') && word.size() > 1 && word[1] != '-' && word[1] != '+') word.remove_prefix(1);
  double value = 0.0;
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, value);
  // Three separate refusals: no number or one out of range, such as 1e999; characters left over,
  // as in "2mm"; and "inf" or "nan", which from_chars accepts as valid numbers.
  if (ec != std::errc{} || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Reads exactly N finite numbers. With N = 3, "1,2" is read without a refusal but stops at n = 2,
// so the final count test turns it down.
template <std::size_t N>
std::optional<std::array<double, N>> csv(std::string_view word) {
  std::array<double, N> out{};
  std::size_t n = 0;
  const bool read = token_read::each_piece(word, ',', [&](std::string_view piece) {
    // Testing `n` first means a piece beyond the Nth is refused before it could be written past
    // the end of `out`.
    const auto v = n < N ? finite(piece) : std::nullopt;
    if (!v) return false;
    out[n++] = *v;
    return true;
  });
  if (!read || n != N) return std::nullopt;
  return out;
}
template std::optional<std::array<double, 2>> csv<2>(std::string_view);
template std::optional<std::array<double, 3>> csv<3>(std::string_view);

// The word "-" stands for an empty list, which is a success and differs from nothing, the answer
// for an unreadable word. Order and duplicates are kept: "3,1,3" gives three entries.
std::optional<std::vector<std::uint64_t>> ids(std::string_view word) {
  std::vector<std::uint64_t> out;
  if (word == "-") return out;
  const bool read = token_read::each_piece(word, ',', [&](std::string_view piece) {
    const auto id = parse<std::uint64_t>(piece);
    if (id) out.push_back(*id);
    return id.has_value();
  });
  if (!read) return std::nullopt;
  return out;
}

// Splits a trailing "skip" and its list off the words: "4 skip 1,2" gives kept [4] and skip [1,
// 2]. The pair counts only as the last two words; a "skip" elsewhere stays among the kept ones.
// The kept views still point into the caller's text, which must outlive them.
std::optional<std::pair<std::vector<std::string_view>, std::vector<std::uint64_t>>> split_skip(
    std::span<const std::string_view> words) {
  std::vector<std::string_view> kept(words.begin(), words.end());
  std::vector<std::uint64_t> skip;
  if (words.size() >= 2 && words[words.size() - 2] == "skip") {
    const bool read = token_read::each_piece(words.back(), ',', [&](std::string_view piece) {
      const auto n = parse<std::uint64_t>(piece);
      if (n) skip.push_back(*n);
      return n.has_value();
    });
    if (!read) return std::nullopt;
    kept.resize(kept.size() - 2);
  }
  return std::pair{std::move(kept), std::move(skip)};
}

// Returns a pointer into the caller's span, so it holds only while those features stay where they
// are. An unreadable id and an id that no feature has both give null, and the first match wins.
feature::Feature* feature_mut(std::string_view word, std::span<feature::Feature> features) {
  const auto id = parse<std::uint64_t>(word);
  if (!id) return nullptr;
  for (auto& f : features)
    if (f.id == *id) return &f;
  return nullptr;
}

std::optional<feature::FaceRef> face_ref(std::string_view word) {
  const auto cut = token_read::cut_hint(word);
  if (!cut) return std::nullopt;
  auto face = token_read::bare_face(cut->first);
  // bare_face never sets a hint, so the one cut off at "@" is put back here.
  if (face) face->hint = cut->second;
  return face;
}

std::optional<feature::EdgeRef> edge_ref(std::string_view word) {
  const auto read = token_read::faces_of<2>(word);
  if (!read) return std::nullopt;
  return feature::EdgeRef{read->first, read->second};
}

std::optional<feature::VertexRef> faces_ref(std::string_view word) {
  const auto read = token_read::faces_of<3>(word);
  if (!read) return std::nullopt;
  return feature::VertexRef{read->first, read->second};
}

// A known kind with an unreadable reference falls through to the same empty result as an unknown
// kind, so the caller cannot tell the two apart.
std::optional<feature::LinkSource> link_source(std::string_view kind, std::string_view word) {
  if (kind == "face") {
    if (auto face = face_ref(word)) return feature::LinkSource::Face{*face};
  } else if (kind == "edge") {
    if (auto edge = edge_ref(word)) return feature::LinkSource::Edge{*edge};
  }
  return std::nullopt;
}

std::optional<std::pair<std::uint64_t, region::RegionKey>> section(std::string_view word) {
  // The first slash ends the sketch id; everything after it, further slashes included, goes to the
  // region key reader.
  const auto slash = word.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto sketch = parse<std::uint64_t>(word.substr(0, slash));
  if (!sketch) return std::nullopt;
  auto key = region::parse_key(word.substr(slash + 1));
  if (!key) return std::nullopt;
  return std::pair{*sketch, std::move(*key)};
}

// Walks the text by shrinking the `text` view from the front, one entry a round. Empty or blank
// text gives an empty list. Keys are neither checked nor made unique here: repeated keys come out
// in written order, and the callers decide what they mean.
std::expected<std::vector<Keyed>, std::string> keyed(std::string_view text) {
  std::vector<Keyed> out;
  // Leading white space of the rest; the next word ends at white space.
  const auto skip_space = [&] { text = base::trim_start(text); };
  // The word ends at the first place where trimming would remove something. For "ab c" nothing is
  // trimmed at 0 and 1, but at 2 the rest " c" shrinks, so the end is 2.
  const auto word_end = [](std::string_view t) {
    std::size_t at = 0;
    while (at < t.size() && base::trim_start(t.substr(at)).size() == t.size() - at) ++at;
    return at;
  };
  while (true) {
    skip_space();
    if (text.empty()) return out;
    const std::size_t end = word_end(text);
    // The "=" is looked for inside the first word alone, so a word without one is not paired with
    // an "=" further on in the text. The first "=" parts key from value, and later ones belong to
    // the value.
    const auto eq = text.substr(0, end).find('=');
    if (eq == std::string_view::npos)
      return std::unexpected("\u2018" + std::string(text.substr(0, end)) + "\u2019 is not key=value");
    Keyed entry;
    entry.key = std::string(text.substr(0, eq));
    text.remove_prefix(eq + 1);
    if (text.starts_with('"')) {
      std::size_t at = 1;
      bool closed = false;
      for (; at < text.size(); ++at) {
        // A backslash makes the next character literal, so \" gives a quote and \n gives the
        // letter n, not a line break. A backslash at the very end has nothing to escape and is
        // kept as itself, and the value is then reported as unclosed.
        if (text[at] == '\\' && at + 1 < text.size()) {
          entry.value += text[++at];
        } else if (text[at] == '"') {
          closed = true;
          break;
        } else {
          entry.value += text[at];
        }
      }
      if (!closed) return std::unexpected("the value of " + entry.key + " has no closing quote");
      text.remove_prefix(at + 1);
      // White space or the end of the text must follow the closing quote, so a="b"c=1 is an error
      // rather than two entries.
      if (!text.empty() && base::trim_start(text).size() == text.size())
        return std::unexpected("the value of " + entry.key + " runs into \u2018" + std::string(text) + "\u2019");
      entry.quoted = true;
    } else {
      // A bare value runs to the next white space and may be empty: "a= b=1" gives a the empty
      // value and then reads b.
      const std::size_t value_end = word_end(text);
      entry.value = std::string(text.substr(0, value_end));
      text.remove_prefix(value_end);
    }
    out.push_back(std::move(entry));
  }
}

// Blank text gives a default provenance. A field given twice keeps its last value, and an unknown
// key fails the whole read.
std::expected<review::Provenance, std::string> read_provenance(std::string_view text) {
  auto fields = keyed(text);
  if (!fields) return std::unexpected(std::move(fields.error()));
  review::Provenance out;
  for (auto& f : *fields) {
    if (f.key == "made_by")
      out.made_by = std::move(f.value);
    else if (f.key == "accepted_by")
      out.accepted_by = std::move(f.value);
    else
      return std::unexpected("a feature's provenance has no field " + f.key);
  }
  return out;
}

// Fields go to two places: colour and visible go straight into the state's own maps for this body,
// and the others gather in `record`, which is stored at the end.
std::expected<void, std::string> read_part_record(part::State& state, feature::BodyKey body, std::string_view text) {
  using token_read::should_be;
  auto fields = keyed(text);
  if (!fields) return std::unexpected(std::move(fields.error()));
  parts::PartRecord record;
  // Name and density come as two fields in either order, so both wait here until all fields are
  // read and can be joined.
  std::optional<std::string> material;
  std::optional<double> density;
  for (auto& f : *fields) {
    const std::string& v = f.value;
    if (f.key == "name") {
      record.name = v;
    } else if (f.key == "make") {
      if (v == "print")
        record.make = parts::Make::Print;
      else if (v == "machine")
        record.make = parts::Make::Machine;
      else if (v == "buy")
        record.make = parts::Make::Buy;
      else
        return std::unexpected(should_be(f.key, "print, machine or buy", v));
    } else if (f.key == "down") {
      const auto face = face_ref(v);
      if (!face) return std::unexpected(should_be(f.key, "a face as feature:face, such as 2:1", v));
      record.down = *face;
    } else if (f.key == "slot") {
      const auto slot = parse<std::uint8_t>(v);
      if (!slot) return std::unexpected(should_be(f.key, "a whole number from 0 to 255", v));
      record.slot = *slot;
    } else if (f.key == "role") {
      if (v != "reference")
        return std::unexpected("a part's role is reference (or absent), not \u2018" + v + "\u2019");
      record.reference = true;
    } else if (f.key == "colour") {
      std::array<std::uint8_t, 3> rgb{};
      std::size_t n = 0;
      const bool read = token_read::each_piece(v, ',', [&](std::string_view piece) {
        // The test on `n` guards the three-element array; the width of the type bounds each
        // channel to 255.
        const auto c = n < 3 ? parse<std::uint8_t>(piece) : std::nullopt;
        if (c) rgb[n++] = *c;
        return c.has_value();
      });
      if (!read || n != 3)
        return std::unexpected(should_be(f.key, "red,green,blue, each a whole number from 0 to 255", v));
      state.body_colours.insert_or_assign(body, part::Rgb{rgb[0], rgb[1], rgb[2]});
    } else if (f.key == "density") {
      density = finite(v);
      if (!density) return std::unexpected(should_be(f.key, "a number", v));
    } else if (f.key == "visible") {
      bool on = false;
      if (!token_read::yes_or_no(v, on))
        return std::unexpected(f.key + " is yes or no, not \u2018" + v + "\u2019");
      state.body_visible.insert_or_assign(body, on);
    } else if (f.key == "material") {
      material = v;
    } else if (f.key.starts_with("prop.") && params::is_name(std::string_view(f.key).substr(5))) {
      // The five characters of "prop." are cut off, so "prop.finish=matte" is stored under
      // "finish". The remainder must pass params::is_name, otherwise the key is reported as
      // unknown.
      record.props.insert_or_assign(f.key.substr(5), v);
    } else {
      return std::unexpected("a part has no field " + f.key);
    }
  }
  // Both or neither: one without the other is an error, which also makes reading *density below
  // valid whenever a material is present.
  if (material.has_value() != density.has_value())
    return std::unexpected("a part's material needs its name and its density");
  if (material) record.material = parts::Material{std::move(*material), *density};
  // A record equal to the default is not stored, so a part that sets just its colour or visibility
  // gets no entry from this line.
  if (!(record == parts::PartRecord{})) state.part_records.insert_or_assign(body, std::move(record));
  return {};
}

}  // namespace ombric_part::storage
