/*
 * Builds the text of a part or an assembly from its records and notes for each line which record
 * it came from. write() splits the records by path depth, walks the schema's kinds in table order,
 * and for each record puts out its main line, then its blocks, its sketch and its child lines. Out
 * keeps the text and the list of sources in step. A sketch is rendered by write_sketch() before
 * its header goes out, since the header states its line count.
 */
#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <vector>

#include "base/decimal.hpp"
#include "ombric_sync/text.hpp"
#include "schema.hpp"

namespace ombric_sync::text {

namespace {

std::string_view first_word(std::string_view name) { return name.substr(0, name.find(' ')); }

// Empty when the name has no space, and also when two spaces follow each other after the first
// word.
std::string_view second_word(std::string_view name) {
  const auto sp = name.find(' ');
  if (sp == std::string_view::npos) return {};
  const std::string_view rest = name.substr(sp + 1);
  return rest.substr(0, rest.find(' '));
}

// The fixed width makes text order equal number order: 9 ends in "09" and 10 in "0a", where plain
// "10" would sort before "9". The largest 64-bit value fills the 16 digits exactly.
void append_hex16(std::string& out, std::uint64_t v) {
  char buf[16];
  const auto end = std::to_chars(buf, buf + sizeof buf, v, 16).ptr;
  out.append(16 - static_cast<std::size_t>(end - buf), '0');
  out.append(buf, end);
}

// A verbatim record's line: its name without the "~" and the white space after it.
std::string_view verbatim_line(std::string_view name) {
  // Needs a name that isn't empty; both callers first check that it starts with "~".
  name.remove_prefix(1);
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  return name;
}

// Null means the record has no such field, which callers tell apart from a field with an empty
// value. The pointer is good only while the record stays unchanged.
const std::string* field(const Rec& r, std::string_view key) {
  const auto it = r.fields.find(key);
  return it == r.fields.end() ? nullptr : &it->second;
}

// A line built from one-line fields: a line break a peer put in a value must not start another record.
std::string one_line(std::string line) {
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::replace(line.begin(), line.end(), '\r', ' ');
  return line;
}

// Keeps one entry in w.lines for each line of w.text; every write has to go through line() for
// that to hold.
struct Out {
  Written w;

  // A piece of several lines, each with the same source.
  void piece(std::string_view text, std::optional<std::size_t> from) {
    schema::each_line(text, [&](std::string_view l) { line(l, from); });
  }

  // The text must not contain a line feed, or w.text would gain more lines than w.lines has
  // entries.
  void line(std::string_view l, std::optional<std::size_t> from) {
    w.text += l;
    w.text += '\n';
    w.lines.push_back(from);
  }

  // An empty string writes nothing. write() relies on this to leave out a record by leaving its
  // line empty.
  void single(const std::string& l, std::optional<std::size_t> from) {
    if (!l.empty()) line(one_line(l), from);
  }
};

// Puts out the child lines of one parent record, either those with a slot of their own or the
// rest. Each line starts with the child's tag and the parent's second word, so a TS field "x" on
// "F 7" becomes "TS 7 x".
void write_children(Out& out, const schema::Schema& sc, const Rec& p, std::size_t pos, bool slot) {
  const std::string_view name = p.path[0];
  const std::string_view t = first_word(name);
  const std::string n(second_word(name));
  for (const schema::Child& c : sc.children) {
    if (c.parent != t || c.slot != slot) continue;
    std::string head(c.tag);
    head += ' ';
    head += n;
    if (c.mode == 0) {
      if (const std::string* f = field(p, c.tag)) out.single(f->empty() ? head : head + " " + *f, pos);
    } else if (c.mode == 1) {
      // The colon keeps the scan for "DL" from running into the field "DLAST". Fields are ordered
      // by key, so those with the prefix lie together: "B:3" with value "x" on "F 7" gives "B 7 3
      // x".
      std::string prefix(c.tag);
      prefix += ':';
      for (auto it = p.fields.lower_bound(prefix); it != p.fields.end() && it->first.starts_with(prefix); ++it) {
        std::string l = head + " " + it->first.substr(prefix.size());
        if (!it->second.empty()) l += " " + it->second;
        out.single(l, pos);
      }
    } else if (const std::string* f = field(p, c.tag)) {
      // Lines were joined by line feeds when read; splitting at each one keeps empty ones.
      std::string_view rest = *f;
      // The value "a", empty line, "b" in an L3 field of "F 7" gives "L3 7 a", "L3 7" and "L3 7
      // b". An empty value still gives one bare line, which schema::each_line() would drop.
      for (;;) {
        const auto lf = rest.find('\n');
        const std::string_view l = rest.substr(0, lf);
        out.single(l.empty() ? head : head + " " + std::string(l), pos);
        if (lf == std::string_view::npos) break;
        rest.remove_prefix(lf + 1);
      }
    }
  }
}

// Uses the same splitting as Out::piece(), so a count in a block header agrees with the lines that
// follow it.
std::size_t line_count(std::string_view text) {
  std::size_t n = 0;
  schema::each_line(text, [&](std::string_view) { ++n; });
  return n;
}

}  // namespace

// Makes a key for comparing names, not for output: pieces that are whole numbers become 16 hex
// digits, so "F 9" sorts before "F 10".
std::string sortable(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 16);
  bool first = true;
  for (std::string_view p : schema::pieces(name)) {
    if (!first) out += ' ';
    first = false;
    if (const auto v = base::parse_whole<std::uint64_t>(p))
      append_hex16(out, *v);
    else
      out += p;
  }
  return out;
}

// Joins the "w:" fields into key=value words. The "line" field gives only the order, the values
// come from the "w:" fields: line "b=1 a" with w:a empty, w:b "5" and w:c "2" gives "b=5 a c=2".
std::string words_of(const Rec& rec) {
  std::vector<std::string> out;
  auto word = [&](std::string_view key, const std::string& value) {
    std::string w(key);
    if (!value.empty() || key.find('=') != std::string_view::npos) w += "=" + value;
    out.push_back(std::move(w));
  };
  std::vector<std::string_view> keys;
  if (const std::string* line = field(rec, "line")) {
    for (std::string_view w : words(*line)) {
      const std::string_view key = w.substr(0, w.find('='));
      keys.push_back(key);
      std::string full = "w:";
      full += key;
      // A word whose "w:" field is gone is left out, even though "line" still has it.
      if (const std::string* v = field(rec, full)) word(key, *v);
    }
  }
  // Words that "line" doesn't mention follow at the end, in key order.
  for (auto it = rec.fields.lower_bound("w:"); it != rec.fields.end() && it->first.starts_with("w:"); ++it) {
    const std::string_view key = std::string_view(it->first).substr(2);
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) word(key, it->second);
  }
  std::string joined;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) joined += ' ';
    joined += out[i];
  }
  return joined;
}

// Sorts by rank, then by number, then by the whole name. Tags of equal rank thus mix by number: "L
// 3", "C 4", "A 5".
std::string write_sketch(const std::vector<const Rec*>& recs, std::uint64_t next) {
  std::vector<std::pair<std::string, const Rec*>> keyed;
  keyed.reserve(recs.size());
  for (const Rec* r : recs) {
    const std::string_view l = r->path.empty() ? std::string_view() : std::string_view(r->path.back());
    const int rank = schema::sketch_tag(first_word(l)).rank;
    // Two digits are enough, as ranks run from 0 to 17; without the leading zero, rank 10 would
    // sort before rank 2.
    std::string key{char('0' + rank / 10), char('0' + rank % 10)};
    // A second word that isn't a number takes the largest value, which puts the line at the end of
    // its rank.
    append_hex16(key, base::parse_whole<std::uint64_t>(second_word(l)).value_or(
                          std::numeric_limits<std::uint64_t>::max()));
    key += sortable(l);
    keyed.emplace_back(std::move(key), r);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out = "SKETCH 1\nI " + std::to_string(next) + "\n";
  for (const auto& [key, r] : keyed) {
    const std::string_view l = r->path.empty() ? std::string_view() : std::string_view(r->path.back());
    std::string line;
    // Here the name holds the full line, so a "v" field isn't added.
    if (l.starts_with('~')) {
      line = verbatim_line(l);
    } else {
      line = l;
      if (const std::string* v = field(*r, "v"); v && !v->empty()) line += " " + *v;
    }
    out += one_line(std::move(line));
    out += '\n';
  }
  return out;
}

Written write(bool assembly, std::string_view head, const std::vector<Rec>& recs, std::uint64_t next,
              const SketchNumber& sketch_number, const Verbatim& verbatim) {
  const schema::Schema& sc = schema::of(assembly);
  Out out;
  out.piece(head, std::nullopt);

  // Paths of one name are records of the text itself, paths of two are sketch lines filed under
  // their parent's name. The map's keys are views into recs.
  std::vector<std::size_t> top;
  std::map<std::string_view, std::vector<const Rec*>, std::less<>> sketches;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (recs[i].path.size() == 1) top.push_back(i);
    if (recs[i].path.size() == 2) sketches[recs[i].path[0]].push_back(&recs[i]);
  }
  const std::string next_line = "NEXT " + std::to_string(next);
  // In a part NEXT follows the head directly; in an assembly it waits until the ID records are
  // out.
  if (!assembly) out.line(next_line, std::nullopt);

  std::vector<std::string_view> written;  // feature names
  for (std::size_t ki = 0; ki < sc.kinds.size(); ++ki) {
    const schema::Kind& k = sc.kinds[ki];
    if (assembly && ki == 1) out.line(next_line, std::nullopt);

    // A slot kind gathers child lines from all parents in one place: in a part, the C lines of all
    // F records come out here, in record order.
    if (const schema::Child* c = sc.child(k.tag); c && c->slot) {
      for (std::size_t pos : top)
        if (first_word(recs[pos].path[0]) == c->parent) write_children(out, sc, recs[pos], pos, true);
      continue;
    }

    std::vector<std::size_t> sel;
    for (std::size_t pos : top)
      if (first_word(recs[pos].path[0]) == k.tag) sel.push_back(pos);
    // Features keep the order of recs, because their order carries meaning and R counts by it. The
    // other kinds are sorted by name, so their order in recs has no effect unless keys are equal.
    const bool feature = k.tag == sc.feature;
    if (!feature) {
      std::vector<std::pair<std::string, std::size_t>> keyed;
      keyed.reserve(sel.size());
      for (std::size_t pos : sel) keyed.emplace_back(sortable(recs[pos].path[0]), pos);
      std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (std::size_t i = 0; i < sel.size(); ++i) sel[i] = keyed[i].second;
    }

    for (std::size_t pos : sel) {
      const Rec& r = recs[pos];
      const std::string& name = r.path[0];
      auto value = [&](std::string_view key) {
        const std::string* f = field(r, key);
        return f ? *f : std::string();
      };
      std::string line;
      if (!assembly && k.tag == "ACT") {
        const std::string v = value("v");
        const std::string cfg = "CFG " + v;
        // ACT is written only if the configuration it names is there: "2" needs a record "CFG 2".
        const bool exists = std::any_of(top.begin(), top.end(), [&](std::size_t p) { return recs[p].path[0] == cfg; });
        if (exists) line = v.empty() ? name : name + " " + v;
      } else if (!assembly && k.tag == "R") {
        // The name in "after" becomes a count of features: the first of three gives "R 1". An
        // empty name gives 0.
        const std::string a = value("after");
        std::size_t n = 0;
        bool placed = true;
        if (!a.empty()) {
          const auto it = std::find(written.begin(), written.end(), a);
          placed = it != written.end();
          n = static_cast<std::size_t>(it - written.begin()) + 1;
        }
        // Nothing is written when the named feature isn't there or is the last one, since no
        // feature would follow the mark.
        if (placed && n < written.size()) line = "R " + std::to_string(n);
      } else if (feature) {
        if (verbatim(pos)) {
          line = name + " " + value("line");
        } else {
          line = name + " " + value("kind");
          if (const std::string w = words_of(r); !w.empty()) line += " " + w;
        }
      } else if (k.keyed) {
        line = name;
        if (const std::string w = words_of(r); !w.empty()) line += " " + w;
      } else {
        line = name;
        if (const std::string v = value("v"); !v.empty()) line += " " + v;
      }
      out.single(line, pos);

      if (feature) {
        written.push_back(name);
        for (std::string_view b : sc.blocks) {
          const std::string* f = field(r, b);
          if (!f) continue;
          std::string header(b);
          header += ' ';
          // The stored text may already begin with its header, such as "K 3"; a second one would
          // spoil the count.
          if (f->starts_with(header)) {
            out.piece(*f, pos);
          } else {
            out.line(header + std::to_string(line_count(*f)), pos);
            out.piece(*f, pos);
          }
        }
      }
      if (k.tag == sc.owner) {
        const auto sk = sketches.find(std::string_view(name));
        // An SI field without sketch records still gives a sketch, with just its two opening lines
        // under "S 2".
        const bool has_si = field(r, "SI") != nullptr;
        if (sk != sketches.end() || has_si) {
          const std::string text =
              write_sketch(sk != sketches.end() ? sk->second : std::vector<const Rec*>{}, sketch_number(r));
          out.line("S " + std::to_string(line_count(text)), pos);
          out.piece(text, pos);
        }
      }
      write_children(out, sc, r, pos, false);
    }
  }

  // Verbatim records match no kind, so they come last, in record order.
  for (std::size_t pos : top) {
    const std::string& name = recs[pos].path[0];
    if (name.starts_with('~')) out.single(std::string(verbatim_line(name)), pos);
  }
  return out.w;
}

}  // namespace ombric_sync::text
