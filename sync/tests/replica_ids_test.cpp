// Record ids minted from record texts and read back, and the numbering lanes against a brute-force search.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "ombric_sync/replica.hpp"

namespace {

namespace replica = ombric_sync::replica;
namespace text = ombric_sync::text;
using ombric_sync::state::Field;
using ombric_sync::state::Record;
using ombric_sync::state::State;

// Joins the parts with the \x01 that separates the levels of a record id. {"F 12@ff", "L 3@1f"}
// gives the id of L 3 under F 12.
std::string ids_path(std::initializer_list<const char*> parts) {
  std::string out;
  for (const char* p : parts) {
    if (!out.empty()) out += '\x01';
    out += p;
  }
  return out;
}

// A nullopt value makes a field that is present but holds nothing, which differs from an empty
// string. Every field gets the same stamp {1, 1}, as these tests compare no stamps.
Record ids_record(std::initializer_list<std::pair<const char*, std::optional<std::string>>> fields) {
  Record r;
  for (const auto& [k, v] : fields) r.fields.emplace(k, Field{v, {1, 1}});
  return r;
}

TEST(ReplicaLanes, Examples) {
  struct Case {
    std::uint64_t floor, lane, wanted, want;
  };
  // Blocks hold 64 numbers counted from the floor, sixteen lanes take them in turn, and offsets 0
  // to 56 are handed out. With floor 1, lane 0 may give 57 (offset 56) but not 58, so it jumps a
  // round of 1024 to 1025. Lane 19 counts as 19 % 16 = 3, and floor 0 as 1.
  const Case cases[] = {{1, 0, 1, 1},       {1, 0, 57, 57},   {1, 0, 58, 1025}, {1, 3, 1, 193},
                        {1, 3, 200, 200},   {1, 3, 250, 1217}, {100, 1, 100, 164}, {0, 0, 0, 1},
                        {100, 0, 5, 100},   {1, 19, 1, 193}};
  for (const Case& c : cases)
    EXPECT_EQ(replica::lane_next(c.floor, c.lane, c.wanted), c.want) << c.floor << " " << c.lane << " " << c.wanted;
  constexpr auto most = std::numeric_limits<std::uint64_t>::max();
  // At the top of the range the result stops at the maximum instead of wrapping: most - 10 lies in
  // a block of lane 15, and lane 5's next block would start beyond 64 bits.
  EXPECT_EQ(replica::lane_next(1, 5, most - 10), most);
  EXPECT_EQ(replica::lane_next(most, 0, 0), most);
}

// The least number at or above the wanted one whose block belongs to the lane and whose offset is handed out.
TEST(ReplicaLanes, MatchesBruteForce) {
  std::mt19937_64 rng(266);
  for (int i = 0; i < 3000; ++i) {
    const std::uint64_t floor = rng() % 300, lane = rng() % 16, wanted = rng() % 5000;
    const std::uint64_t f = floor ? floor : 1;
    // Starting no lower than the floor keeps y - f from wrapping. The search ends within about one
    // round of 1024, since each lane owns a block in it.
    std::uint64_t y = std::max(wanted, f);
    while (!(((y - f) % 64) <= 56 && ((y - f) / 64) % 16 == lane)) ++y;
    ASSERT_EQ(replica::lane_next(floor, lane, wanted), y) << floor << " " << lane << " " << wanted;
  }
}

TEST(ReplicaIds, NaturalMintRec) {
  EXPECT_EQ(replica::natural(ids_path({"S 1@a", "L 3@1f"})), ids_path({"S 1", "L 3"}));
  EXPECT_EQ(replica::natural("F 12"), "F 12");
  EXPECT_EQ(replica::natural("F 1@2@3"), "F 1");

  const replica::Names names{{"F 12", "F 12@7"}, {"F 13", "F 13@9"}};
  replica::Names minted;
  text::Rec f{{"F 12"}, {}, 1};
  const std::string fid = replica::mint(f, 255, minted, names);
  EXPECT_EQ(fid, "F 12@ff");
  minted.emplace("F 12", fid);
  // The parent minted in this pass wins over the installed one, which wins over the natural name.
  EXPECT_EQ(replica::mint({{"F 12", "L 3"}, {}, 1}, 31, minted, names), ids_path({"F 12@ff", "L 3@1f"}));
  // A record whose last member is 0 gets no '@' suffix of its own, yet its parent's part still
  // carries one.
  EXPECT_EQ(replica::mint({{"F 13", "D 8"}, {}, 0}, 31, minted, names), ids_path({"F 13@9", "D 8"}));
  EXPECT_EQ(replica::mint({{"F 14", "D 8"}, {}, 0}, 0, minted, names), ids_path({"F 14", "D 8"}));
  EXPECT_EQ(replica::mint({{"V a"}, {}, 0}, 5, minted, names), "V a");
  EXPECT_EQ(replica::mint({{}, {}, 1}, 0, minted, names), "@0");

  // The position and the field without a value must not come back from rec, while the empty "kind"
  // must.
  const Record r = ids_record({{"pos", "80"}, {"v", "0 0"}, {"gone", std::nullopt}, {"kind", ""}});
  const text::Rec back = replica::rec(ids_path({"F 12@ff", "P 7@3"}), r);
  EXPECT_EQ(back.path, (std::vector<std::string>{"F 12", "P 7"}));
  EXPECT_EQ(back.fields, (std::map<std::string, std::string, std::less<>>{{"kind", ""}, {"v", "0 0"}}));
  EXPECT_EQ(back.unique, 1);
  // Only the last part decides: D 8 has no '@', whatever its parent carries.
  EXPECT_EQ(replica::rec(ids_path({"F 12@ff", "D 8"}), r).unique, 0);
  EXPECT_EQ(replica::rec("V a", Record{}).path, std::vector<std::string>{"V a"});
}

TEST(ReplicaIds, MaxMadeAndSketchNext) {
  State s;
  const std::string sk = "F 12@1";
  for (const char* child : {"L 4@1", "L 9@2", "D 40", "P x@3"}) s.records[sk + '\x01' + child] = Record{};
  s.records[ids_path({"F 12@1", "L 9@2", "E 77@1"})] = Record{};  // grandchild
  s.records[ids_path({"F 12@10", "L 99@1"})] = Record{};         // another sketch sharing the prefix text
  s.records[sk] = Record{};
  // Of the direct children, D 40 has no '@' and P x no number, so 9 is the highest.
  EXPECT_EQ(replica::max_made(s, sk + '\x01'), 9u);
  EXPECT_EQ(replica::max_made(s, "nothing\x01"), 0u);
  EXPECT_EQ(replica::sketch_next(s, 0, sk), 10u);
  // The wanted number is 9 + 1 = 10, but lane 3 starts at 1 + 3 * 64 = 193.
  EXPECT_EQ(replica::sketch_next(s, 3, sk), 193u);

  State empty;
  EXPECT_EQ(replica::sketch_next(empty, 0, "F 1@1"), 1u);
  EXPECT_EQ(replica::sketch_next(empty, 3, "F 1@1"), 193u);
  // The floor comes from the synced "SI"; values that do not read count 1.
  for (const char* bad : {"", "+", "x", "-3", "99999999999999999999"}) {
    State b;
    b.records["F 1@1"] = ids_record({{"SI", bad}});
    EXPECT_EQ(replica::sketch_next(b, 0, "F 1@1"), 1u) << bad;
  }
  State f;
  f.records["F 1@1"] = ids_record({{"SI", "+40"}});
  EXPECT_EQ(replica::sketch_next(f, 0, "F 1@1"), 40u);
  EXPECT_EQ(replica::sketch_next(f, 1, "F 1@1"), 104u);
}

TEST(ReplicaIds, Relane) {
  State s;
  text::Doc d;
  d.next = 58;
  EXPECT_TRUE(replica::relane(s, 0, d, {}));
  d.next = 57;
  EXPECT_FALSE(replica::relane(s, 0, d, {}));
  // A counter of 0 is left alone, although lane 3 would start at 193.
  d.next = 0;
  EXPECT_FALSE(replica::relane(s, 3, d, {}));
  s.records["~lanes"] = ids_record({{"floor", "100"}});
  // From floor 100, 164 is offset 0 of the second block, which is lane 1's.
  d.next = 164;
  EXPECT_TRUE(replica::relane(s, 0, d, {}));
  EXPECT_FALSE(replica::relane(s, 1, d, {}));

  // A sketch counter is judged against its own synced floor.
  d.next.reset();
  d.recs.push_back({{"F 12"}, {{"SI", "45"}}, 1});
  const replica::Names names{{"F 12", "F 12@1"}};
  s.records["F 12@1"] = ids_record({{"SI", "40"}});
  EXPECT_FALSE(replica::relane(s, 0, d, names));
  EXPECT_TRUE(replica::relane(s, 1, d, names));
  EXPECT_FALSE(replica::relane(s, 1, d, {}));  // not installed: skipped
  d.recs[0].fields["SI"] = "x";
  EXPECT_FALSE(replica::relane(s, 1, d, names));
}

}  // namespace
