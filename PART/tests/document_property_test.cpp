// Random edit sequences against the document's invariants: undo back to the start, ids never reused
// (except those of a failed transaction, which left no trace),
// first_changed within bounds and never past a feature that changed since the last build, failing and
// throwing transactions that leave no trace.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "ombric_part/part.hpp"
#include "part_fixture.hpp"

namespace ombric_part::part {
namespace {

using namespace ombric_part::testing;
using feature::FeatureKind;

struct Walk {
  std::mt19937_64 rng;
  Part part = Part::new_();
  State start = part.state;
  State built = part.state;  // what the stored results were made from
  std::set<std::uint64_t> given;

  explicit Walk(std::uint64_t seed) : rng(seed) {}

  std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }
  // An id of the part, now and then one that is not.
  std::uint64_t some_id() {
    const auto& fs = part.state.features;
    if (fs.empty() || below(8) == 0) return 1 + below(part.next_id + 2);
    return fs[below(fs.size())].id;
  }
  FeatureKind some_kind() {
    switch (below(5)) {
      case 0:
        return FeatureKind();
      case 1:
        return extrude(some_id(), 1.0 + below(5));
      case 2:
        return fillet(some_id(), some_id(), 1.0 + below(3));
      case 3:
        return datum(below(2) == 0 ? 0 : some_id(), static_cast<double>(below(4)));
      default:
        return hole(2.0 + below(4), below(2) == 0 ? std::nullopt : std::optional(5.0), 1 + below(3));
    }
  }
  std::string some_folder() { return std::string(1, static_cast<char>('A' + below(3))); }

  // One random edit that may fail; failures change nothing by themselves.
  void edit(Part& p) {
    switch (below(12)) {
      case 0:
      case 1: {
        const auto id = p.add(below(3) == 0 ? "named" : "", some_kind());
        EXPECT_FALSE(given.contains(id)) << "id " << id << " given twice";
        given.insert(id);
        break;
      }
      case 2:
        (void)p.remove(some_id());
        break;
      case 3:
        (void)p.move_feature(some_id(), below(p.state.features.size() + 1));
        break;
      case 4:
        p.set_rollback(below(3) == 0 ? std::nullopt : std::optional(below(p.state.features.size() + 2)));
        break;
      case 5:
        (void)p.set_suppressed(some_id(), below(2) == 0);
        break;
      case 6:
        (void)p.add_folder(some_folder(), some_id(), some_id());
        break;
      case 7:
        switch (below(3)) {
          case 0:
            (void)p.remove_folder(some_folder());
            break;
          case 1:
            (void)p.rename_folder(some_folder(), some_folder());
            break;
          default:
            (void)p.set_folder_suppressed(some_folder(), below(2) == 0);
            break;
        }
        break;
      case 8:
        (void)p.set_provenance(some_id(), below(4) == 0 ? " " : "ada", std::nullopt);
        break;
      case 9:
        (void)p.modify(some_id(), [&](feature::Feature& f) { f.colour = Rgb{1, 2, static_cast<uint8_t>(below(3))}; });
        break;
      case 10:
        (void)p.modify(some_id(), [&](feature::Feature& f) { f.name = below(2) == 0 ? "" : "typed"; });
        break;
      default:  // a configuration that suppresses features, switched on or off
        (void)p.transact([&](State& s) {
          if (below(2) == 0) s.config_suppressed["light"].insert(some_id());
          s.configs["light"];
          if (below(2) == 0)
            s.active_config.reset();
          else
            s.active_config = "light";
        });
        break;
    }
  }

  void check_invariants() {
    const auto& fs = part.state.features;
    std::set<std::uint64_t> ids;
    for (const auto& f : fs) {
      ASSERT_TRUE(ids.insert(f.id).second) << "duplicate id " << f.id;
      ASSERT_GE(f.id, 1u);
      ASSERT_LT(f.id, part.next_id);
    }
    ASSERT_LE(part.first_changed, fs.size());
    // Every feature before first_changed is as it was built, up to its colour.
    for (std::size_t j = 0; j < part.first_changed; ++j) {
      ASSERT_LT(j, built.features.size());
      auto then = built.features[j];
      then.colour = fs[j].colour;
      ASSERT_EQ(then, fs[j]) << "feature " << j << " changed below first_changed " << part.first_changed;
      ASSERT_EQ(built.is_suppressed(then.id, then.suppressed), part.state.is_suppressed(fs[j].id, fs[j].suppressed));
    }
  }

  void run(int steps) {
    for (int i = 0; i < steps; ++i) {
      const auto next_id = part.next_id;
      switch (below(10)) {
        case 0:
          part.step(false);
          break;
        case 1:
          part.step(true);
          break;
        case 2: {  // a transaction that fails or throws after a few edits
          const State state = part.state;
          const auto redo = part.redo;
          const auto revision = part.revision;
          const auto undo = part.undo.size();
          const bool throws = below(2) == 0;
          const auto edits = below(4);
          const auto body = [&](Part& p) -> Done {
            for (std::size_t k = 0; k < edits; ++k) edit(p);
            if (throws) base::panic("a broken invariant");
            return std::unexpected("refused");
          };
          if (throws) {
            EXPECT_THROW((void)part.transaction(body), base::InternalError);
          } else {
            EXPECT_FALSE(part.transaction(body).has_value());
          }
          ASSERT_EQ(part.state, state);
          ASSERT_EQ(part.next_id, next_id);
          ASSERT_EQ(part.redo, redo);
          ASSERT_EQ(part.revision, revision);
          ASSERT_EQ(part.undo.size(), undo);
          // Ids of features that never outlived the body may be given again.
          std::erase_if(given, [&](std::uint64_t id) { return id >= next_id; });
          break;
        }
        case 3: {  // a transaction that succeeds: at most one step
          const auto undo = part.undo.size();
          const auto revision = part.revision;
          const State state = part.state;
          (void)part.transaction([&](Part& p) -> Done {
            edit(p);
            edit(p);
            return {};
          });
          ASSERT_LE(part.undo.size(), undo + 1);
          ASSERT_EQ(part.undo.size() == undo, part.state == state);
          ASSERT_EQ(part.revision - revision, part.undo.size() - undo);
          break;
        }
        case 4:  // a rebuild
          part.first_changed = part.state.features.size();
          built = part.state;
          break;
        default:
          edit(part);
          break;
      }
      ASSERT_GE(part.next_id, next_id);
      check_invariants();
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
};

TEST(DocumentWalk, RandomEditsKeepTheInvariants) {
  for (std::uint64_t seed = 1; seed <= 30; ++seed) {
    Walk walk(seed);
    walk.run(120);
    ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "seed " << seed;
    while (walk.part.step(false)) {
    }
    EXPECT_EQ(walk.part.state, walk.start) << "seed " << seed;
    EXPECT_LE(walk.part.first_changed, walk.part.state.features.size());
  }
}

}  // namespace
}  // namespace ombric_part::part
