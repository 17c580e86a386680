/*
 * Turns a design text into a Doc: a head line and a flat list of records, each with a path as its
 * name and a map of fields. parse goes through the lines once and carries three things along: the
 * records that child lines can join, the features so far, and the latest record that can own a
 * block. Child lines and most blocks are folded into fields of an earlier record, while sketch
 * lines become records under their owner's path. The order of lines therefore matters: a parent or
 * owner has to come before what belongs to it.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "base/decimal.hpp"
#include "ombric_sync/text.hpp"
#include "schema.hpp"

namespace ombric_sync::text {

namespace {

std::string joined_pieces(const std::vector<std::string_view>& ps, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n && i < ps.size(); ++i) {
    if (i) out += ' ';
    out += ps[i];
  }
  return out;
}

// The mode picks the field key. Mode 0 uses the tag, so a later line replaces an earlier one. Mode
// 1 adds the third piece: "T 5 a b c" is stored as "T:a" with the value "b c". Other modes gather
// the lines under the tag, split by newlines.
void store_child(Rec& parent, const schema::Child& c, std::string_view line,
                 const std::vector<std::string_view>& ps) {
  std::string tag(c.tag);
  if (c.mode == 0) {
    parent.fields[tag] = std::string(rest(line, 2));
  } else if (c.mode == 1) {
    std::string key = tag + ":";
    if (ps.size() >= 3) key += ps[2];
    parent.fields[key] = std::string(rest(line, 3));
  } else {
    auto [it, fresh] = parent.fields.try_emplace(tag);
    if (!fresh) it->second += '\n';
    it->second += rest(line, 2);
  }
}

// A line of a known class is named by its first two words, so with such a tag "X 3 1 2" gets the
// segment "X 3" and v "1 2", and a changed value keeps its name. Other lines are their own name
// after "~ ", so a change there reads as one record gone and another made.
void sketch_record(Doc& doc, const std::vector<std::string>& owner, std::string_view line) {
  Rec r;
  r.path = owner;
  const auto sp1 = line.find(' ');
  const std::string_view first = line.substr(0, sp1);
  const auto cls = schema::sketch_tag(first).cls;
  if (cls && sp1 != std::string_view::npos) {
    const auto sp2 = line.find(' ', sp1 + 1);
    r.path.emplace_back(line.substr(0, sp2));
    r.fields["v"] = sp2 == std::string_view::npos ? std::string() : std::string(line.substr(sp2 + 1));
    r.unique = *cls;
  } else {
    r.path.push_back("~ " + std::string(line));
  }
  doc.recs.push_back(std::move(r));
}

}  // namespace

// When two records share a name, the later index wins.
std::map<std::string, std::size_t, std::less<>> Doc::index() const {
  std::map<std::string, std::size_t, std::less<>> out;
  for (std::size_t i = 0; i < recs.size(); ++i) out.insert_or_assign(join(recs[i].path), i);
  return out;
}

std::string join(const std::vector<std::string>& path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i) out += path_separator;
    out += path[i];
  }
  return out;
}

std::optional<std::uint64_t> seg_id(std::string_view name) {
  const auto sp = name.find(' ');
  if (sp == std::string_view::npos) return std::nullopt;
  std::string_view piece = name.substr(sp + 1);
  piece = piece.substr(0, piece.find(' '));
  return base::parse_whole<std::uint64_t>(piece);
}

// Each single space ends a word, so a doubled space counts as an empty word. With n = 2, "A 1 b c"
// gives "b c"; too few spaces give an empty view. The result points into line.
std::string_view rest(std::string_view line, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const auto sp = line.find(' ');
    if (sp == std::string_view::npos) return {};
    line.remove_prefix(sp + 1);
  }
  return line;
}

// Spaces inside double quotes do not split, and a backslash there skips the next character, so an
// escaped quote does not close the string. An unclosed quote runs to the end. Runs of spaces give
// no empty words.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted && c == '\\') {
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      if (i > start) out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// Splits each word at its first '=': "d=5 on" gives "w:d" as "5", "w:on" as empty and "line" as
// the whole text. The "w:" prefix keeps a word named line from clashing with that last field.
void put_words(Rec& rec, std::string_view text) {
  for (std::string_view w : words(text)) {
    const auto eq = w.find('=');
    std::string key = "w:";
    key += w.substr(0, eq);
    rec.fields.insert_or_assign(std::move(key),
                                eq == std::string_view::npos ? std::string() : std::string(w.substr(eq + 1)));
  }
  rec.fields.insert_or_assign("line", std::string(text));
}

// Only a wrong or absent header is an error; a line with an unknown tag is kept word for word. The
// Doc holds copies, so it may outlive text.
std::expected<Doc, std::string> parse(bool assembly, std::string_view text) {
  const schema::Schema& sc = schema::of(assembly);
  std::vector<std::string_view> lines;
  schema::each_line(text, [&](std::string_view l) { lines.push_back(l); });
  if (lines.empty() || !lines[0].starts_with(sc.prefix))
    return std::unexpected("Expected a " + std::string(sc.prefix) + "header");

  Doc doc;
  doc.head = std::string(lines[0]);
  std::map<std::string, std::size_t, std::less<>> names;  // records of one name word
  std::vector<std::string> features;
  // An index and not a pointer, since recs grows and may move its elements.
  std::optional<std::size_t> owner;

  auto verbatim = [&](std::string_view line) {
    Rec r;
    r.path.push_back("~ " + std::string(line));
    doc.recs.push_back(std::move(r));
  };

  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const auto ps = schema::pieces(line);
    const std::string_view tag = ps[0];

    if ((tag == "S" || sc.block(tag)) && ps.size() == 2) {
      if (const auto n = base::parse_whole<std::uint64_t>(ps[1])) {
        // The count is outside input: take what is there, never more.
        const std::size_t left = lines.size() - 1 - i;
        const std::size_t take = *n < left ? static_cast<std::size_t>(*n) : left;
        const std::size_t first = i + 1;
        // Leaves i on the block's last line, and the loop's own step moves past it. With 13 lines
        // and "S 5" at i = 10, two lines are left, so i becomes 12 and the loop ends.
        i += take;
        if (!owner) {
          verbatim(line);
          continue;
        }
        if (tag != "S") {
          std::string& field = doc.recs[*owner].fields[std::string(tag)];
          field += tag;
          field += ' ';
          field += std::to_string(*n);
          field += '\n';
          for (std::size_t j = first; j < first + take; ++j) {
            field += lines[j];
            field += '\n';
          }
          continue;
        }
        // A copy, because sketch_record pushes onto recs and a reference into it could dangle.
        const std::vector<std::string> owner_path = doc.recs[*owner].path;
        // The first "I " line of the block goes to the owner's "SI" field and not to a record;
        // absorb does not count a changed SI as an edit.
        std::optional<std::string> si;
        for (std::size_t j = first; j < first + take; ++j) {
          const std::string_view bl = lines[j];
          const bool counter = bl.starts_with("I ");
          if (counter && !si) si = std::string(bl.substr(2));
          if (j == first || bl.empty() || counter) continue;
          sketch_record(doc, owner_path, bl);
        }
        if (si) doc.recs[*owner].fields["SI"] = std::move(*si);
        continue;
      }
    }

    if (tag == "NEXT") {
      doc.next = ps.size() >= 2 ? base::parse_whole<std::uint64_t>(ps[1]) : std::nullopt;
      continue;
    }

    if (!assembly && tag == "R") {
      const std::uint64_t n = ps.size() >= 2 ? base::parse_whole<std::uint64_t>(ps[1]).value_or(0) : 0;
      Rec r;
      r.path.emplace_back("R");
      // The number counts the features read so far from 1, and the name is stored in its place, so
      // "R 2" still means the same feature after another is put in ahead of it. Zero or a number
      // past the end gives an empty string.
      r.fields["after"] = n >= 1 && n <= features.size() ? features[n - 1] : std::string();
      doc.recs.push_back(std::move(r));
      continue;
    }

    if (const schema::Child* c = sc.child(tag); c && ps.size() >= 2) {
      std::string parent(c->parent);
      parent += ' ';
      parent += ps[1];
      // With no such parent yet, the line falls through and is treated as a record of its own or
      // kept verbatim.
      if (const auto it = names.find(parent); it != names.end()) {
        store_child(doc.recs[it->second], *c, line, ps);
        continue;
      }
    }

    const schema::Kind* k = sc.kind(tag);
    if (!k) {
      verbatim(line);
      continue;
    }
    const std::size_t count = ps.size();
    std::size_t w = std::min<std::size_t>(count - 1, static_cast<std::size_t>(k->words));
    // Here the name takes all but the last piece, within 1 to 4 words after the tag: "CFG a b c"
    // has count 4, so w is 2, the name is "CFG a b" and "c" is left over. A bare "CFG" gets w = 1,
    // which joined_pieces and rest both tolerate.
    if (assembly && tag == "CFG") w = std::clamp<std::size_t>(count < 2 ? 0 : count - 2, 1, 4);
    Rec r;
    r.path.push_back(joined_pieces(ps, w + 1));
    r.unique = k->unique;
    if (k->keyed && tag == sc.feature) {
      r.fields["kind"] = count >= 3 ? std::string(ps[2]) : std::string();
      put_words(r, rest(line, 3));
      // Has to follow put_words, which writes "line" without the kind; this longer text replaces
      // it.
      r.fields["line"] = std::string(rest(line, 2));
    } else if (k->keyed) {
      put_words(r, rest(line, w + 1));
    } else {
      r.fields["v"] = std::string(rest(line, w + 1));
    }
    const std::size_t pos = doc.recs.size();
    // Only names of one word can take child lines. A repeated name points to the newest record, so
    // later children go there.
    if (w == 1) names.insert_or_assign(std::string(tag) + " " + std::string(count >= 2 ? ps[1] : ""), pos);
    if (tag == sc.feature) {
      features.push_back(r.path[0]);
      owner = pos;
    } else if (tag == sc.owner) {
      owner = pos;
    }
    doc.recs.push_back(std::move(r));
  }
  return doc;
}

}  // namespace ombric_sync::text
