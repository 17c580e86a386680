// Bills of materials from hand-made occurrence trees: item keys, merging, whole designs split into their
// parts, fixed and automatic numbers, and the indented list's levels and dotted numbers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ombric_assembly/query/bom.hpp"
#include "ombric_assembly/resolve.hpp"

namespace ombric_assembly {
namespace {

using query::BomRow;
using resolve::Path;

// Occurrence trees written node by node.
struct BomTree {
  // Nodes are kept in the order of the calls, and unfixed items are numbered in that order too.
  resolve::Resolved tree;

  // Appends one node and returns a reference into the vector. It holds until the next part() or
  // sub() call, whose push_back may reallocate, so flags such as cut are set on it at once.
  resolve::Node& part(Path path, const std::string& id, const std::string& file,
                      std::optional<std::string> config = std::nullopt) {
    resolve::Node n;
    // The path without its last step: {1, 12, 7} gives {1, 12}, and {3} gives the empty path. It
    // must be taken before path is moved from, and path must not be empty.
    n.parent = Path(path.begin(), path.end() - 1);
    n.path = std::move(path);
    n.title = id + " title";
    n.file = file;
    n.source = model::Source::Part{id, file, std::move(config)};
    tree.nodes.push_back(std::move(n));
    return tree.nodes.back();
  }
  // Lets part() fill in path, parent and title, then swaps the source for a sub-assembly one.
  // Children are added by later calls with longer paths.
  resolve::Node& sub(Path path, const std::string& id) {
    auto& n = part(std::move(path), id, "/w/" + id + ".asm");
    n.source = model::Source::Sub{id, "/w/" + id + ".asm", false};
    return n;
  }
};

// Joins number, key and quantity, so one vector comparison also checks the order of the rows.
std::vector<std::string> items_of(const std::vector<BomRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.item + " " + r.key + " x" + std::to_string(r.quantity));
  return out;
}

// The configuration is part of the key, so nut#A and nut stay apart. The envelope bolt {9} isn't
// counted, which leaves 5 bolts.
TEST(Bom, OneDesignInOneConfigurationIsOneItem) {
  BomTree t;
  for (std::uint64_t i = 1; i <= 5; ++i) t.part({i}, "bolt", "/w/bolt.part");
  t.part({6}, "nut", "/w/nut.part", "A");
  t.part({7}, "nut", "/w/nut.part");
  t.part({8}, "nut", "/w/nut.part", "A").cut = true;
  t.part({9}, "bolt", "/w/bolt.part").envelope = true;
  const auto rows = query::bom_flat_items(assembly::Assembly::new_(), t.tree);
  EXPECT_EQ(items_of(rows), (std::vector<std::string>{"1 part:bolt x5", "2 part:nut#A x2", "3 part:nut x1"}));
  EXPECT_EQ(rows[0].occurrences, (std::vector<Path>{{1}, {2}, {3}, {4}, {5}}));
  EXPECT_EQ(rows[0].name, "bolt title");
  EXPECT_TRUE(rows[1].cut) << "one cut occurrence marks the row";
  EXPECT_FALSE(rows[2].cut);
}

// Two files behind one id add the file name to both keys; nut has one file and keeps the short
// key. The plain space and the no-break space both become _.
TEST(Bom, OneIdFromTwoFilesIsTwoItemsNamedByTheirFiles) {
  BomTree t;
  t.part({1}, "bolt", "/w/Bolt one.part");
  t.part({2}, "bolt", "/w/sub/Bolt\u00A0two.part", "A");
  t.part({3}, "nut", "/w/nut.part");
  EXPECT_EQ(items_of(query::bom_flat(t.tree)),
            (std::vector<std::string>{"1 part:bolt@Bolt_one.part x1", "2 part:bolt#A@Bolt_two.part x1",
                                      "3 part:nut x1"}));
}

// With part:a fixed at 3, the others take 4 and 5, not the free 1 and 2. A fixed number whose item
// is gone still counts: 7 makes the list start at 8.
TEST(Bom, FixedNumbersComeFirstAndAutomaticOnesCountOnFromTheHighest) {
  BomTree t;
  t.part({1}, "a", "/w/a.part");
  t.part({2}, "b", "/w/b.part");
  t.part({3}, "c", "/w/c.part");
  const struct {
    std::map<std::string, std::uint32_t, std::less<>> fixed;
    std::vector<std::string> want;
  } rows[] = {
      {{}, {"1 part:a x1", "2 part:b x1", "3 part:c x1"}},
      {{{"part:c", 1}}, {"1 part:c x1", "2 part:a x1", "3 part:b x1"}},
      {{{"part:a", 3}}, {"3 part:a x1", "4 part:b x1", "5 part:c x1"}},
      {{{"part:gone", 7}}, {"8 part:a x1", "9 part:b x1", "10 part:c x1"}},
  };
  for (const auto& row : rows) {
    auto a = assembly::Assembly::new_();
    a.state.item_numbers = row.fixed;
    EXPECT_EQ(items_of(query::bom_flat_items(a, t.tree)), row.want);
  }
}

// The flat list multiplies through: 2 S with 2 bolts each give 4. The indented list counts within
// one parent, so bolt stays x2 below S x2.
TEST(Bom, SubAssembliesAreOpenedInTheIndentedListAndCountedThroughInTheFlatOne) {
  BomTree t;
  for (std::uint64_t s : {1, 2}) {
    t.sub({s}, "S");
    t.part({s, 10}, "bolt", "/w/bolt.part");
    t.part({s, 11}, "bolt", "/w/bolt.part");
    t.sub({s, 12}, "T");
    t.part({s, 12, 7}, "pin", "/w/pin.part");
  }
  t.part({3}, "plate", "/w/plate.part");
  auto a = assembly::Assembly::new_();
  EXPECT_EQ(items_of(query::bom_flat_items(a, t.tree)),
            (std::vector<std::string>{"1 part:bolt x4", "2 part:pin x2", "3 part:plate x1"}));

  auto rows = query::bom_indented_items(a, t.tree);
  EXPECT_EQ(items_of(rows), (std::vector<std::string>{"1 asm:S x2", "1.1 part:bolt x2", "1.2 asm:T x1",
                                                      "1.2.1 part:pin x1", "2 part:plate x1"}));
  EXPECT_EQ(rows[1].level, 1u);
  EXPECT_EQ(rows[3].level, 2u);
  EXPECT_EQ(rows[1].occurrences, (std::vector<Path>{{1, 10}, {1, 11}})) << "opened once, at the first S";

  // A fixed number carries into the dotted numbers below it, so 1.2.1 becomes 9.2.1.
  a.state.item_numbers = {{"asm:S", 9}};
  EXPECT_EQ(items_of(query::bom_indented_items(a, t.tree)),
            (std::vector<std::string>{"9 asm:S x2", "9.1 part:bolt x2", "9.2 asm:T x1", "9.2.1 part:pin x1",
                                      "10 part:plate x1"}));
  // Rows follow their numbers, so plate comes first though its node is the last in the tree.
  a.state.item_numbers = {{"part:plate", 1}};
  EXPECT_EQ(items_of(query::bom_indented_items(a, t.tree)),
            (std::vector<std::string>{"1 part:plate x1", "2 asm:S x2", "2.1 part:bolt x2", "2.2 asm:T x1",
                                      "2.2.1 part:pin x1"}));
}

// Listed parts give one row each, keyed by the body's feature and index: {4, 1} becomes
// part:kit.4.1. The second kit doesn't merge with them.
TEST(Bom, AWholeDesignWithListedPartsCountsEachPart) {
  BomTree t;
  auto& whole = t.part({1}, "kit", "/w/kit.part");
  for (std::uint32_t i = 0; i < 3; ++i)
    whole.parts.push_back({"piece " + std::to_string(i), std::string("steel"), {4, i}, {{"n", std::to_string(i)}}});
  t.part({2}, "kit", "/w/kit.part");  // listed nothing: one part only
  const auto rows = query::bom_flat_items(assembly::Assembly::new_(), t.tree);
  EXPECT_EQ(items_of(rows), (std::vector<std::string>{"1 part:kit.4.0 x1", "2 part:kit.4.1 x1", "3 part:kit.4.2 x1",
                                                      "4 part:kit x1"}));
  EXPECT_EQ(rows[1].name, "piece 1");
  EXPECT_EQ(rows[1].properties.at("n"), "1");
  // The row's source names the single body, although the node was built with a whole-design
  // source.
  EXPECT_EQ(std::get<model::Source::DesignPart>(rows[2].source.kind).part, (ombric_part::feature::BodyKey{4, 2}));
  EXPECT_TRUE(query::bom_flat(resolve::Resolved{}).empty());
  EXPECT_TRUE(query::bom_indented(resolve::Resolved{}).empty());
}

}  // namespace
}  // namespace ombric_assembly
