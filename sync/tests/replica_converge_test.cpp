// Convergence of replicas under a seeded random schedule: each step one replica commits a random edit of its
// text, undoes, redoes, greets, installs its write-back, or one frame in flight arrives (shuffled, duplicated or
// dropped; lost ones come back only through Hello and Want). At quiescence all states, vectors and laneless
// texts agree and every log is causal. A failure names its seed.
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "replica_fixture.hpp"

namespace {

using namespace replica_fixture;
using ombric_sync::clock::Vector;

struct CvPeer {
  replica::Replica r;
  std::string text;  // what this side last committed or installed
  std::string who;
  bool fresh = true;  // nothing landed since `text`: the state holds exactly that text
};

// What the schedules reached, so that a harness that stops reaching the hard paths fails.
struct CvSeen {
  std::size_t changes = 0, joined = 0, wants = 0, held = 0, conflicts = 0, undone = 0;
};

struct CvFlight {
  std::size_t to;
  wire::Bytes bytes;
};

bool cv_is_feature(const text::Rec& r) { return r.path.size() == 1 && r.path[0].starts_with("F "); }

std::string cv_pick_word(std::mt19937_64& rng) {
  static const char* const words[] = {"w", "h", "d", "r", "mode", "n"};
  return words[rng() % std::size(words)];
}

// A random edit of the text a peer last saw, written back as a design text.
std::string cv_edit(std::mt19937_64& rng, const replica::Replica& r, std::string_view current) {
  text::Doc d = *text::parse(false, current);
  std::vector<std::size_t> features, params, lines;
  for (std::size_t i = 0; i < d.recs.size(); ++i) {
    const text::Rec& rec = d.recs[i];
    if (cv_is_feature(rec)) features.push_back(i);
    if (rec.path.size() == 1 && rec.path[0].starts_with("V ")) params.push_back(i);
    if (rec.path.size() == 2 && !rec.path[1].starts_with("~")) lines.push_back(i);
  }
  auto any = [&](const std::vector<std::size_t>& v) { return v[rng() % v.size()]; };
  const std::string value = std::to_string(rng() % 100);
  switch (rng() % 9) {
    case 0: {  // add a feature, numbered in this replica's lane
      const std::uint64_t floor = number(r.state, "~lanes", "floor");
      const std::uint64_t n = replica::lane_next(floor, r.lane, std::max(replica::max_made(r.state, "") + 1, floor));
      text::Rec f{{"F " + std::to_string(n)}, {{"kind", "box"}, {"w:w", value}, {"line", "box w=" + value}}, 1};
      d.recs.insert(d.recs.begin() + static_cast<std::ptrdiff_t>(rng() % (d.recs.size() + 1)), std::move(f));
      break;
    }
    case 1:  // delete a feature with its sketch
      if (!features.empty()) {
        const std::string name = d.recs[any(features)].path[0];
        std::erase_if(d.recs, [&](const text::Rec& rec) { return rec.path[0] == name; });
      }
      break;
    case 2:  // move a feature
      if (!features.empty()) {
        const std::size_t from = any(features);
        text::Rec f = std::move(d.recs[from]);
        d.recs.erase(d.recs.begin() + static_cast<std::ptrdiff_t>(from));
        d.recs.insert(d.recs.begin() + static_cast<std::ptrdiff_t>(rng() % (d.recs.size() + 1)), std::move(f));
      }
      break;
    case 3:
    case 4:  // re-word a feature: set or drop one of its words
      if (!features.empty()) {
        text::Rec& f = d.recs[any(features)];
        const std::string key = "w:" + cv_pick_word(rng);
        if (rng() % 3 == 0)
          f.fields.erase(key);
        else
          f.fields[key] = value;
      }
      break;
    case 5:  // set a parameter
      if (!params.empty() && rng() % 2 == 0)
        d.recs[any(params)].fields["v"] = value + " mm";
      else {
        const std::string name = "V p" + std::to_string(rng() % 20);
        const auto same =
            std::find_if(d.recs.begin(), d.recs.end(), [&](const text::Rec& rec) { return rec.path[0] == name; });
        if (same != d.recs.end())
          same->fields["v"] = value;
        else
          d.recs.push_back({{name}, {{"v", value}}, 0});
      }
      break;
    case 6:  // clear a parameter
      if (!params.empty()) d.recs.erase(d.recs.begin() + static_cast<std::ptrdiff_t>(any(params)));
      break;
    case 7:  // add a sketch line in this replica's lane
      if (!features.empty()) {
        const std::string owner = d.recs[any(features)].path[0];
        const auto id = r.names.find(owner);
        if (id == r.names.end()) break;
        const std::uint64_t n = r.sketch_next(id->second);
        d.recs.push_back({{owner, "L " + std::to_string(n)}, {{"v", value + " 1"}}, 1});
      }
      break;
    default:  // delete a sketch line
      if (!lines.empty()) d.recs.erase(d.recs.begin() + static_cast<std::ptrdiff_t>(any(lines)));
      break;
  }
  return text::write(
             false, d.head, d.recs, d.next.value_or(1),
             [](const text::Rec& owner) {
               const auto si = owner.fields.find("SI");
               return si == owner.fields.end() ? std::uint64_t{1}
                                               : base::parse_whole<std::uint64_t>(si->second).value_or(1);
             },
             [](std::size_t) { return false; })
      .text;
}

// The laneless text without empty sketch blocks: an owner's "SI" is kept once it has one, so a sketch whose
// last line goes after its "SI" was undone is written without a block.
std::string cv_plain(std::string_view text) {
  std::string out = laneless(text);
  for (std::size_t at; (at = out.find("\nS 2\nSKETCH 1\n")) != std::string::npos;) out.erase(at + 1, 13);
  return out;
}

// Every change lands after its deps and after its replica's previous change, counting what joined snapshots
// brought (`base`) as held; every change above `base` is in the log.
void cv_causal(const replica::Replica& r) {
  Vector held;
  for (const wire::Change& c : r.log) {
    Vector before = held;
    before.merge(r.base);
    ASSERT_EQ(c.seq, std::max(held.get(c.replica), std::min(r.base.get(c.replica), c.seq - 1)) + 1)
        << "replica " << r.id << " change " << c.replica << "/" << c.seq;
    ASSERT_TRUE(before.covers(c.deps)) << "replica " << r.id << " change " << c.replica << "/" << c.seq;
    held.set(c.replica, c.seq);
  }
  held.merge(r.base);
  EXPECT_EQ(held, r.vector);
}

class CvWorld {
 public:
  CvWorld(std::uint64_t seed, std::size_t replicas) : rng_(seed), replicas_(replicas) {
    peers_.push_back(CvPeer{make(1, 0), design_text, "r1"});
    if (replicas > 1) add(peers_[0]);
  }

  void run(int steps) {
    const int join_at = steps / 3;
    for (int step = 0; step < steps; ++step) {
      if (step == join_at && peers_.size() < replicas_) {
        add(peers_[rng_() % peers_.size()]);
        continue;
      }
      const std::size_t p = rng_() % peers_.size();
      const unsigned roll = rng_() % 100;
      if (roll < 35)
        commit(p);
      else if (roll < 43)
        step_back(p, true);
      else if (roll < 49)
        step_back(p, false);
      else if (roll < 57)
        peers_[p].r.hello();
      else if (roll < 65)
        peers_[p].text = install(peers_[p].r), peers_[p].fresh = true;
      else
        arrive();
      post(p);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

  // What is still in flight arrives shuffled or is lost; then Hellos and reliable delivery until nothing more
  // is said.
  void quiesce() {
    std::shuffle(net_.begin(), net_.end(), rng_);
    std::deque<CvFlight> queue;
    for (CvFlight& f : std::exchange(net_, {}))
      if (rng_() % 3 != 0) queue.push_back(std::move(f));
    for (int round = 0; round < 20; ++round) {
      if (round > 0)
        for (std::size_t p = 0; p < peers_.size(); ++p) {
          peers_[p].r.hello();
          post(p);
        }
      for (; !net_.empty() || !queue.empty(); queue.pop_front()) {
        for (CvFlight& f : std::exchange(net_, {})) queue.push_back(std::move(f));
        deliver(queue.front());
        post(queue.front().to);
      }
      bool same = round > 0;
      for (const CvPeer& p : peers_) same = same && p.r.vector == peers_[0].r.vector && p.r.pending.empty();
      if (same) return;
    }
  }

  void check() {
    const CvPeer& first = peers_[0];
    std::string first_text;
    for (CvPeer& p : peers_) {
      SCOPED_TRACE("replica " + std::to_string(p.r.id));
      EXPECT_TRUE(p.r.pending.empty());
      EXPECT_EQ(p.r.vector, first.r.vector);
      EXPECT_TRUE(p.r.state == first.r.state);
      cv_causal(p.r);
      p.text = install(p.r);
      if (first_text.empty()) first_text = laneless(p.text);
      EXPECT_EQ(laneless(p.text), first_text);
    }
  }

  CvSeen seen;
  std::size_t log_size() const { return peers_[0].r.log.size(); }

 private:
  void add(const CvPeer& from) {
    const std::uint64_t id = peers_.size() + 1;
    CvPeer p{join(from.r, id, static_cast<std::uint16_t>(id - 1)), "", "r" + std::to_string(id)};
    p.text = install(p.r);
    p.r.hello();
    peers_.push_back(std::move(p));
    post(peers_.size() - 1);
  }

  void commit(std::size_t p) {
    CvPeer& peer = peers_[p];
    std::string next = cv_edit(rng_, peer.r, peer.text);
    const auto step = peer.r.commit(peer.who, "edit", next);
    ASSERT_TRUE(step) << step.error();
    // On a state that held the text before, the step makes it hold the edited one: no local edit is lost.
    if (peer.fresh) {
      const std::string held = write_back(peer.r).text;
      ASSERT_EQ(cv_plain(held), cv_plain(next)) << "before:\n" << peer.text << "\nwritten back:\n" << held;
    }
    peer.text = std::move(next);
  }

  void step_back(std::size_t p, bool undo) {
    CvPeer& peer = peers_[p];
    const auto done = undo ? peer.r.undo() : peer.r.redo();
    ASSERT_TRUE(done) << done.error();
    if (!*done) return;
    seen.conflicts += (*done)->conflicts.empty() ? 0 : 1;
    seen.undone += (*done)->applied ? 1 : 0;
    if ((*done)->applied) peer.text = install(peer.r), peer.fresh = true;
  }

  void arrive() {
    if (net_.empty()) return;
    const std::size_t k = rng_() % net_.size();
    const unsigned fate = rng_() % 10;
    CvFlight f = net_[k];
    if (fate != 0) {  // duplicated: the copy stays in flight
      net_[k] = std::move(net_.back());
      net_.pop_back();
    }
    if (fate == 1) return;  // dropped
    deliver(f);
    post(f.to);
  }

  void deliver(const CvFlight& f) {
    const auto got = peers_[f.to].r.receive(f.bytes);
    ASSERT_TRUE(got) << got.error();
    EXPECT_FALSE(got->mismatch);
    EXPECT_FALSE(got->refused);
    seen.joined += got->joined ? 1 : 0;
    if (got->joined || !got->applied.empty()) peers_[f.to].fresh = false;
    seen.held += peers_[f.to].r.pending.empty() ? 0 : 1;
  }

  // The sender's queued frames go to every other replica.
  void post(std::size_t from) {
    for (wire::Bytes& bytes : take(peers_[from].r)) {
      seen.wants += bytes.size() > 3 && bytes[3] == 2 ? 1 : 0;
      for (std::size_t to = 0; to < peers_.size(); ++to)
        if (to != from) net_.push_back({to, bytes});
    }
  }

  std::mt19937_64 rng_;
  std::size_t replicas_;
  std::vector<CvPeer> peers_;
  std::vector<CvFlight> net_;
};

void cv_run(std::size_t replicas, std::uint64_t seeds, int steps) {
  CvSeen total;
  for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " with " + std::to_string(replicas) + " replicas");
    CvWorld world(seed * 1000 + replicas, replicas);
    world.run(steps);
    if (::testing::Test::HasFatalFailure()) return;
    world.quiesce();
    world.check();
    world.seen.changes = world.log_size();
    total.changes += world.seen.changes;
    total.joined += world.seen.joined;
    total.wants += world.seen.wants;
    total.held += world.seen.held;
    total.conflicts += world.seen.conflicts;
    total.undone += world.seen.undone;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(total.changes, seeds * static_cast<std::uint64_t>(steps) / 10);
  EXPECT_GT(total.wants, 0u);
  EXPECT_GT(total.held, 0u);
  EXPECT_GT(total.conflicts, 0u);
  EXPECT_GT(total.undone, 0u);
  // A peer lacking what the newcomer holds only inside its snapshot is sent that snapshot.
  if (replicas > 2) {
    EXPECT_GT(total.joined, 0u);
  }
}

TEST(ReplicaConverge, TwoReplicas) { cv_run(2, 20, 300); }

TEST(ReplicaConverge, ThreeReplicasOneJoiningMidRun) { cv_run(3, 20, 300); }

}  // namespace
