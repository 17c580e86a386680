/*
 * Holds the fixed tables that say which line tags a part or an assembly text has, and looks tags
 * up in them. Callers pick a schema with of() and ask it for a kind, a child or a block; null or
 * false means the tag isn't in that table. The order of the kinds matters as well: write() walks
 * them front to back, so it is the order of the lines in the text.
 */
#include "schema.hpp"

#include <array>

namespace ombric_sync::text::schema {

namespace {

// F has to stay ahead of R, because write() turns the "after" name of R into a position among the
// features already written. C is a slot, filled with the C lines of the F records.
constexpr std::array<Kind, 30> part_kinds{{
    {"NAMES", 0, false, 0}, {"F", 1, true, 1},      {"V", 1, false, 0},     {"VK", 1, false, 0},
    {"VC", 1, false, 0},    {"DEL", 1, false, 0},   {"R", 0, false, 0},     {"ID", 0, false, 0},
    {"U", 0, false, 0},     {"FROM", 0, false, 0},  {"PN", 0, false, 0},    {"MAT", 0, false, 0},
    {"PROP", 1, false, 0},  {"C", 1, false, 0},     {"CFG", 2, false, 0},   {"CFGWAS", 1, false, 0},
    {"FOLDER", 2, false, 0}, {"CFGS", 1, false, 0}, {"ACT", 0, false, 0},   {"VIS", 1, false, 0},
    {"A", 1, true, 0},      {"PR", 1, true, 0},     {"BCOL", 1, false, 0},  {"BVIS", 1, false, 0},
    {"FCOL", 1, false, 0},  {"RS", 5, false, 0},    {"NEXTL", 0, false, 0}, {"XL", 1, false, 0},
    {"J", 1, false, 0},     {"APP", 1, false, 0},
}};

// write() puts the NEXT line in front of the entry at index 1, so moving ID away from index 0
// would move NEXT relative to it.
constexpr std::array<Kind, 22> assembly_kinds{{
    {"ID", 0, false, 0},   {"NAMES", 0, false, 0}, {"NAME", 0, false, 0}, {"PAR", 1, false, 0},
    {"PARK", 1, false, 0}, {"DES", 1, false, 0},   {"C", 1, false, 1},    {"M", 1, false, 1},
    {"X", 1, false, 1},    {"ITEM", 1, false, 0},  {"MS", 1, false, 1},   {"P", 1, false, 1},
    {"CFG", 4, false, 0},  {"CFGP", 2, false, 0},  {"CUT", 1, false, 1},  {"HIDE", 1, false, 0},
    {"ENV", 1, false, 0},  {"GROUP", 1, false, 1}, {"CHK", 1, false, 1},  {"DSA", 0, false, 0},
    {"ACT", 0, false, 0},  {"N", 1, false, 0},
}};

// Children of one parent are written in the order they have here.
constexpr std::array<Child, 15> part_children{{
    {"L3", "F", 2, false},    {"L", "F", 2, false},     {"B", "F", 1, false},   {"DL", "F", 1, false},
    {"SC", "F", 0, false},    {"SB", "F", 0, false},    {"TS", "F", 0, false},  {"DP", "F", 0, false},
    {"DLAST", "F", 0, false}, {"N", "F", 0, false},     {"C", "F", 0, true},    {"XLP", "XL", 0, false},
    {"XLAST", "XL", 0, false}, {"XLB", "XL", 0, false}, {"XC", "XL", 2, false},
}};

constexpr std::array<Child, 16> assembly_children{{
    {"COL", "C", 0, false},   {"LOOK", "C", 0, false}, {"ORD", "C", 0, false},   {"LAST", "C", 0, false},
    {"FX", "C", 1, false},    {"J", "M", 1, false},    {"LOST", "M", 1, false},  {"LIM", "M", 0, false},
    {"DRIVEN", "M", 0, false}, {"CLK", "M", 0, false}, {"BIND", "M", 0, false},  {"MT", "MS", 1, false},
    {"SKIP", "P", 0, false},  {"HS", "CUT", 0, false}, {"CHKI", "CHK", 2, false}, {"CHKR", "CHK", 0, false},
}};

constexpr std::array<std::string_view, 2> part_blocks{"K", "S3"};

// The spans point into the constant arrays above, which live as long as the program, so pointers
// from kind() and child() don't go stale.
const Schema part_schema{"PART ", part_blocks, "F", "F", part_kinds, part_children};
// The empty feature name equals no tag in assembly_kinds, so write() treats no assembly record as
// a feature.
const Schema assembly_schema{"ASSEMBLY ", {}, "CUT", "", assembly_kinds, assembly_children};

}  // namespace

const Kind* Schema::kind(std::string_view tag) const {
  for (const Kind& k : kinds)
    if (k.tag == tag) return &k;
  return nullptr;
}

const Child* Schema::child(std::string_view tag) const {
  for (const Child& c : children)
    if (c.tag == tag) return &c;
  return nullptr;
}

bool Schema::block(std::string_view tag) const {
  for (std::string_view b : blocks)
    if (b == tag) return true;
  return false;
}

const Schema& of(bool assembly) { return assembly ? assembly_schema : part_schema; }

// The whole word has to match: "E*" gives class 1 and rank 1, "E" gives class 0 and rank 13.
SketchTag sketch_tag(std::string_view first) {
  struct Row {
    std::string_view word;
    std::uint8_t cls;
    int rank;
  };
  static constexpr std::array<Row, 23> rows{{
      {"P", 1, 0},  {"E*", 1, 1}, {"A", 1, 1},  {"C", 1, 1},  {"L", 1, 1},  {"O", 1, 1},
      {"S", 1, 1},  {"T", 1, 1},  {"K", 1, 2},  {"N", 0, 3},  {"X", 0, 4},  {"Y", 0, 5},
      {"U", 0, 6},  {"D", 0, 7},  {"Z", 0, 8},  {"R", 0, 9},  {"W", 0, 10}, {"Q", 1, 11},
      {"F", 0, 12}, {"E", 0, 13}, {"M", 0, 14}, {"G", 1, 15}, {"B", 1, 16},
  }};
  for (const Row& r : rows)
    if (r.word == first) return {r.cls, r.rank};
  // 17 is one past the highest rank in the rows, so lines with an unknown first word sort last.
  return {std::nullopt, 17};
}

// "F  7" with two spaces gives "F", "" and "7", and an empty line gives one empty piece. The views
// point into the caller's text, which must outlive them.
std::vector<std::string_view> pieces(std::string_view line) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto sp = line.find(' ');
    if (sp == std::string_view::npos) {
      out.push_back(line);
      return out;
    }
    out.push_back(line.substr(0, sp));
    line.remove_prefix(sp + 1);
  }
}

}  // namespace ombric_sync::text::schema
