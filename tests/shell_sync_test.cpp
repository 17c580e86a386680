// Two windows sharing one design through the application state and the program's binding of the relay bridge,
// frames carried in memory as the bridge carries them: sharing, joining, the outboxes, a peer's change landing in the open design with its notice,
// the user's undo taking back only the window's own step, and the agent's log walking the shared history.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/agent_window.hpp"
#include "tarnel_fe/bridge/replicas.hpp"
#include "tarnel_fe/engine/sync/shared.hpp"

namespace shell_sync_test {

namespace design = tarnel_fe::state::design;
using tarnel_fe::bridge::Replicas;
using agent_support::AgentWindow;
using tarnel_fe::state::AppState;
using tarnel_fe::state::DocId;

void sy_add(AppState& s, DocId id, const std::string& name, const std::string& author = "you") {
  const auto done = design::edit_part(
      s, design::EditStep{.doc = id, .label = "Add " + name, .author = author, .quiet = true},
      [&](ombric_part::part::Part& part) {
        part.add(name, ombric_part::feature::FeatureKind(ombric_part::feature::FeatureKind::Datum{}));
        return std::expected<void, std::string>{};
      });
  ASSERT_TRUE(done) << done.error();
}

// The frames a window's shared design queued, taken out as the bridge takes them.
std::vector<ombric_sync::wire::Bytes> sy_outbox(AppState& s, DocId id) {
  ombric_sync::replica::Replica* r = Replicas::program().replica(s, id);
  return r == nullptr ? std::vector<ombric_sync::wire::Bytes>{} : std::exchange(r->outbox, {});
}

// Every frame one window's design queued, handed to the other window's design.
std::size_t sy_carry(AppState& from, DocId out_of, AppState& to, DocId into) {
  std::size_t n = 0;
  for (const auto& frame : sy_outbox(from, out_of)) {
    const auto said = to.sync_receive(into, frame);
    EXPECT_FALSE(said) << *said;
    ++n;
  }
  return n;
}

std::vector<std::string> sy_features(AppState& s, DocId id) {
  std::vector<std::string> out;
  const auto& f = design::design_of(s, id)->part().state.features;
  for (std::size_t i = 0; i < f.size(); ++i) out.push_back(f[i].name);
  return out;
}

// A design another window shares, opened from its snapshot through the program's binding, as the bridge does.
std::optional<DocId> sy_join(AppState& s, const tarnel_fe::engine::sync::Shared& shared) {
  const auto snapshot = shared.replica.snapshot();
  auto made = Replicas::program().joined(
      tarnel_fe::bridge::Join{9, 1, "Web", shared.replica.design, shared.replica.version, snapshot});
  EXPECT_TRUE(made) << made.error();
  if (!made) return std::nullopt;
  return design::open_design(s, "Bracket", std::move(*made));
}

bool sy_told(const AppState& s, std::string_view text) {
  return std::ranges::any_of(s.notices, [&](const auto& t) { return t.text == text; });
}

TEST(SyncWindow, APeersChangeLandsInTheOpenDesignAndUndoTakesBackOnlyTheWindowsOwnStep) {
  AgentWindow mac;
  sy_add(mac.s, mac.id, "Base");
  EXPECT_EQ(mac.s.share(DocId{999}, 7, 0, "Mac"), std::optional<std::string>("This document isn't on the kernel yet"));
  EXPECT_EQ(mac.s.sync_receive(DocId{999}, {}), std::optional<std::string>("This document isn't on the kernel yet"));
  ASSERT_EQ(mac.s.share(mac.id, 7, 0, "Mac"), std::nullopt);
  // The step before sharing was carried into the replica: no notice, and the window can still undo it.
  EXPECT_FALSE(sy_told(mac.s, "Undo before sharing isn't available for this design"));
  const auto& shared = *design::design_of(mac.s, mac.id)->shared;
  EXPECT_EQ(shared.replica.undo_stack.size(), 1u);
  EXPECT_TRUE(sy_outbox(mac.s, mac.id).empty());  // replayed steps are not sent one by one

  AgentWindow web;
  const auto joined = sy_join(web.s, shared);
  ASSERT_TRUE(joined);
  EXPECT_EQ(sy_features(web.s, *joined), (std::vector<std::string>{"Base"}));
  sy_add(web.s, *joined, "Rib");
  EXPECT_GT(sy_carry(web.s, *joined, mac.s, mac.id), 0u);
  ASSERT_TRUE(mac.s.seams.part.poll_designs);
  mac.s.seams.part.poll_designs(mac.s);
  EXPECT_EQ(sy_features(mac.s, mac.id), (std::vector<std::string>{"Base", "Rib"}));
  EXPECT_TRUE(sy_told(mac.s, "Web: Add Rib"));
  mac.settle();

  // The agent's log crosses from the landed change into the design before it.
  const auto log = mac.call({"log"});
  EXPECT_EQ(log.text, "-1 Web \"Add Rib\"\n-2 you \"Add Base\"") << log.text;

  // The user's undo takes back Base, the window's own step; Rib stays.
  mac.s.undo(false);
  EXPECT_EQ(sy_features(mac.s, mac.id), (std::vector<std::string>{"Rib"}));
  // Sent on: the other window loses Base too.
  sy_carry(mac.s, mac.id, web.s, *joined);
  web.s.seams.part.poll_designs(web.s);
  EXPECT_EQ(sy_features(web.s, *joined), (std::vector<std::string>{"Rib"}));

  // A Hello is queued for the relay on asking.
  mac.s.sync_hello(mac.id);
  EXPECT_EQ(sy_outbox(mac.s, mac.id).size(), 1u);
}

// Two peer changes landed around the window's own steps: the agent's diff walks back the same steps as its
// log, from the design now into the versions kept from before each install.
TEST(SyncWindow, TheAgentsDiffWalksBackThroughEarlierDesignsAsTheLogDoes) {
  AgentWindow mac;
  sy_add(mac.s, mac.id, "Base");
  ASSERT_EQ(mac.s.share(mac.id, 7, 0, "Mac"), std::nullopt);
  const auto& shared = *design::design_of(mac.s, mac.id)->shared;
  AgentWindow web;
  const auto joined = sy_join(web.s, shared);
  ASSERT_TRUE(joined);
  const auto land = [&](const std::string& name) {
    // The peer holds the window's steps first, so its feature comes after them.
    sy_carry(mac.s, mac.id, web.s, *joined);
    web.s.seams.part.poll_designs(web.s);
    sy_add(web.s, *joined, name);
    EXPECT_GT(sy_carry(web.s, *joined, mac.s, mac.id), 0u);
    mac.s.seams.part.poll_designs(mac.s);
    mac.settle();
  };
  land("Rib");
  sy_add(mac.s, mac.id, "Boss");
  mac.settle();
  land("Slot");
  ASSERT_EQ(sy_features(mac.s, mac.id), (std::vector<std::string>{"Base", "Rib", "Boss", "Slot"}));
  ASSERT_EQ(design::design_of(mac.s, mac.id)->shared->recent.size(), 2u);
  const std::vector<std::string> names{"Slot", "Boss", "Rib", "Base"};  // newest step first
  EXPECT_EQ(mac.call({"log"}).text, "-1 Web \"Add Slot\"\n-2 you \"Add Boss\"\n-3 Web \"Add Rib\"\n-4 you \"Add Base\"");
  const auto& features = design::design_of(mac.s, mac.id)->part().state.features;
  const auto line_of = [&](const std::string& name) {
    const auto f = std::ranges::find(features, name, &ombric_part::feature::Feature::name);
    return f == features.end() ? std::string("?") : "+f" + std::to_string(f->id) + " " + name;
  };
  // Step -k of the log alone: the feature that step added, and nothing else.
  for (std::size_t k = 1; k <= names.size(); ++k)
    EXPECT_EQ(mac.call({"diff", "--of", "-" + std::to_string(k)}).text, line_of(names[k - 1])) << k;
  // All four steps back: every feature added, in the design's order.
  EXPECT_EQ(mac.call({"diff", "--back", "4"}).text,
            line_of("Base") + "\n" + line_of("Rib") + "\n" + line_of("Boss") + "\n" + line_of("Slot"));
  EXPECT_EQ(mac.call({"diff", "--back", "2"}).text, line_of("Boss") + "\n" + line_of("Slot"));
  EXPECT_EQ(mac.call({"diff", "--back", "5"}).text, "refused: Bracket has 4 steps to go back\nnext: ombric log");
  EXPECT_EQ(mac.call({"diff", "--of", "-5"}).text, "refused: Bracket has 4 steps to go back\nnext: ombric log");
}

}  // namespace shell_sync_test
