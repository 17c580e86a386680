// Why a record line was refused, in the words of the record table: its fields walked over the line's
// words until the first that does not fit, each tested by the check of its expected text.
#include <algorithm>
#include <string>
#include <string_view>

#include "ombric_part/context.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/params.hpp"
#include "ombric_part/part/state.hpp"
#include "ombric_part/region.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_part/storage.hpp"
#include "storage/split.hpp"

namespace ombric_part::storage {

namespace record_explain {

using Words = std::span<const std::string_view>;

// An empty run passes, as all_of holds for no words. The whole-run fields reach it through the
// Rest case of explain, which reports an empty run as missing before it asks passes.
bool all_of_words(Words words, bool (*ok)(std::string_view)) { return std::ranges::all_of(words, ok); }

bool whole(std::string_view w) { return parse<std::uint64_t>(w).has_value(); }
// The lone "-" is ruled out by hand because ids accepts it: the field that may be "-" calls ids
// directly, while this one needs at least one number.
bool id_list(std::string_view w) { return w != "-" && ids(w).has_value(); }
bool body_key(std::string_view w) { return feature::BodyKey::parse(w).has_value(); }

// Whether the words pass the check of the expected text; texts no check names accept anything.
bool passes(std::string_view expects, Words words) {
  // The one-word checks look at w alone and ignore later words; the checks that need the whole run
  // take words instead. With no words w is an empty view, so front() is not called on an empty
  // span.
  const std::string_view w = words.empty() ? std::string_view() : words.front();
  if (expects == "a whole number" || expects == "a feature id (a whole number)") return whole(w);
  // The second parse is dereferenced only once whole has shown that it holds a value, so the order
  // of the two tests matters. "0" parses but is turned down here.
  if (expects == "a whole number above 0") return whole(w) && *parse<std::uint64_t>(w) != 0;
  if (expects == "some text") return !words.empty();
  if (expects == "2") return w == "2";
  if (expects == "whole numbers") return all_of_words(words, whole);
  if (expects == "feature.index words, such as 2.0 3.0") return all_of_words(words, body_key);
  if (expects == "a name (letters, digits and _, not starting with a digit)") return params::is_name(w);
  if (expects == "vertex, edge or face") return w == "vertex" || w == "edge" || w == "face";
  if (expects == "face or edge") return w == "face" || w == "edge";
  if (expects == "mm, cm, m or in") return feature::parse<feature::LengthUnit>(w).has_value();
  if (expects == "live, locked or broken") return w == "live" || w == "locked" || w == "broken";
  if (expects == "0 or 1") return w == "0" || w == "1";
  if (expects == "a number") return finite(w).has_value();
  if (expects == "whole numbers joined by commas") return id_list(w);
  if (expects == "- or whole numbers joined by commas") return ids(w).has_value();
  // The range comes from the type parsed into: 255 fits a uint8_t and 256 does not.
  if (expects == "a whole number from 0 to 255") return parse<std::uint8_t>(w).has_value();
  if (expects == "a region as its sketch entity ids joined by commas, such as 5,7,9")
    return region::parse_key(w).has_value();
  if (expects == "a curve: line, arc or spline, then its numbers") return context::parse_curve(words).has_value();
  if (expects == "a body as feature.index, such as 2.0") return body_key(w);
  if (expects == "a face as feature:face, such as 2:1") return face_ref(w).has_value();
  if (expects == "an axis: along, points, planes, datum or normal, then its words") return axis_ref(words).has_value();
  if (expects == "a connector: face, edge, vertex or plane, then its words") return connector(words).has_value();
  // The texts above are matched letter for letter. If a field's expected text is reworded in the
  // record table and not here, its words land on this line, pass untested, and the refusal is
  // explained by a later, vaguer message.
  return true;
}

// Joins with exactly one space and none at either end. explain relies on that form when it
// compares the result with the raw line to detect uneven spacing.
std::string spaced(Words words) {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    out += words[i];
  }
  return out;
}

std::string missing(std::string_view prefix, std::string_view field, std::string_view expects) {
  return std::string(prefix) + ": " + std::string(field) + " is missing; it should be " + std::string(expects);
}

std::string should_be(std::string_view prefix, std::string_view field, std::string_view expects,
                      std::string_view words) {
  return std::string(prefix) + ": " + std::string(field) + " should be " + std::string(expects) + ", not \u2018" +
         std::string(words) + "\u2019";
}

// Falls back to the key itself when the schema has no row for it, so a message still names
// something.
std::string_view title_of(std::string_view key) {
  const auto* row = schema::feature(key);
  return row != nullptr ? row->label : key;
}

}  // namespace record_explain

std::string at(std::uint64_t line, std::string_view tag) {
  return "Line " + std::to_string(line) + ": " + record_name(tag);
}

// With name_first the message quotes the first field and its value, so a second F record for id 7
// is reported against 7. Without it the record is one the file may hold once, as Part::parse uses
// it for R, ID and NEXT.
std::string twice(std::uint64_t line, std::span<const std::string_view> words, bool name_first) {
  const std::string_view tag = words.empty() ? std::string_view() : words.front();
  const RecordKind* row = record(tag);
  std::string out = at(line, tag);
  if (name_first && row != nullptr && !row->fields.empty()) {
    out += " comes a second time for ";
    out += row->fields.front().name;
    out += ' ';
    // A line with the tag alone has no value to quote; the size test keeps words[1] in range.
    if (words.size() > 1) out += words[1];
    out += "; one is allowed";
    return out;
  }
  return out + " comes a second time; a file has one";
}

// Returns at the first field that does not fit, so one refused line gives one reason. read is the
// state built from the lines before this one, which is why ids are judged by what has been defined
// so far. When every field fits, the later causes are tried in turn: words left over, uneven
// spacing, and last a general sentence naming the fields.
std::string explain(std::uint64_t line, std::string_view raw, const part::State& read) {
  using namespace record_explain;
  const auto all = split::spaced(raw);
  const std::string_view tag = all.empty() ? std::string_view() : all.front();
  const RecordKind* row = record(tag);
  if (row == nullptr) return "Line " + std::to_string(line) + ": \u2018" + std::string(tag) + "\u2019 isn't a record OMBRIC reads";
  const std::string prefix = at(line, tag);
  // Needs at least the tag word. Part::parse skips lines without words, so it does not call here
  // with an empty list.
  const Words words = Words(all).subspan(1);
  std::size_t cursor = 0;
  std::string_view kind_word;  // the word before a reference field
  for (const RecordField& field : row->fields) {
    const Words left = words.subspan(cursor);
    switch (field.kind) {
      case FieldKind::Word:
        if (left.empty()) return missing(prefix, field.name, field.expects);
        // One word is handed on, so a Word field cannot be failed by what follows it.
        if (!passes(field.expects, left.first(1))) return should_be(prefix, field.name, field.expects, left.front());
        kind_word = left.front();
        ++cursor;
        break;
      case FieldKind::Rest:
        if (left.empty()) return missing(prefix, field.name, field.expects);
        if (!passes(field.expects, left)) return should_be(prefix, field.name, field.expects, spaced(left));
        // A Rest field takes the remaining words, which leaves nothing for the check of surplus
        // words below.
        cursor = words.size();
        break;
      case FieldKind::Feature: {
        if (left.empty()) return missing(prefix, field.name, "a feature id");
        const auto id = parse<std::uint64_t>(left.front());
        if (!id) return should_be(prefix, field.name, "a feature id", left.front());
        // find gives a position in the feature list, not the feature, and is empty for an id that
        // no earlier line defined.
        const auto found = read.find(*id);
        if (!found)
          return prefix + " names feature " + std::to_string(*id) + ", which no F record before it defines";
        const feature::FeatureKind& kind = read.features[*found].kind;
        // An empty key in the table means that a feature of whatever kind will do; otherwise the
        // kind must match, and the message gives both the kind found and the kind wanted.
        if (!field.key.empty() && kind.key() != field.key)
          return prefix + " names feature " + std::to_string(*id) + " (" + std::string(kind.info().label) +
                 "), which isn't a " + std::string(title_of(field.key));
        ++cursor;
        break;
      }
      case FieldKind::Link: {
        if (left.empty()) return missing(prefix, field.name, "a link id");
        const auto id = parse<std::uint64_t>(left.front());
        if (!id) return should_be(prefix, field.name, "a link id", left.front());
        if (!read.links.contains(*id))
          return prefix + " names link " + std::to_string(*id) + ", which no XL record before it defines";
        ++cursor;
        break;
      }
      case FieldKind::Reference: {
        // The vertex form is the default: a kind word other than face or edge is described and
        // tested as a vertex, and the choice of parser below has to keep to the same default.
        std::string_view expects = "a vertex as its three faces joined by /, such as 2:1/2:3/2:4";
        if (kind_word == "face") expects = "a face as feature:face, such as 2:1";
        if (kind_word == "edge") expects = "an edge as its two faces joined by /, such as 2:1/2:3";
        if (left.empty()) return missing(prefix, field.name, expects);
        const std::string_view w = left.front();
        const bool fits = kind_word == "face"   ? face_ref(w).has_value()
                          : kind_word == "edge" ? edge_ref(w).has_value()
                                                : faces_ref(w).has_value();
        if (!fits) return should_be(prefix, field.name, expects, w);
        ++cursor;
        break;
      }
    }
  }
  // The test for fields protects back(), which needs a non-empty list. For a record without
  // fields, surplus words fall through to the messages below.
  if (cursor < words.size() && !row->fields.empty())
    return prefix + " ends after its " + std::string(row->fields.back().name) + "; \u2018" +
           spaced(words.subspan(cursor)) + "\u2019 is more than it holds";
  // Reached only when the fields accept the words, so spacing is the next suspect: "R  3" with two
  // spaces splits into the same words as "R 3" but differs from its rejoined form.
  if (raw != spaced(all)) return prefix + ": its words should be one space apart, with no tabs or spaces before or after";
  // The last resort, for a line the reader refused although each field fits alone and the spacing
  // is even. It lists the field names in table order.
  std::string out = prefix + " doesn't read as " + std::string(tag) + " then its ";
  for (std::size_t i = 0; i < row->fields.size(); ++i) {
    if (i > 0) out += ", ";
    out += row->fields[i].name;
  }
  return out;
}

}  // namespace ombric_part::storage
