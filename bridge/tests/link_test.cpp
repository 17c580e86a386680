// The relay link's state machine, time passed in: chunking and queues, the greeting, reassembly and duplicate
// suppression, resumption, presence, close codes and the back-off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ombric_bridge/link.hpp"

namespace {

using ombric_bridge::ctl::Ctl;
using ombric_bridge::ctl::Peer;
using ombric_bridge::link::Event;
using ombric_bridge::link::Link;
using ombric_bridge::wire::Bytes;
using ombric_bridge::wire::Envelope;
namespace lk = ombric_bridge::link;

// The first argument marks the Mac end. Such a link greets with an empty name, so "ignored" must
// not turn up in its hello. The last argument seeds the back-off's random numbers.
Link link_t_mac() { return Link(true, "0.1.0", "dev-1", "ignored", 1); }

// A link the relay has welcomed.
Link link_t_open() {
  // `opened` queues the greeting and leaves the state at 0; the Presence, which gives this link
  // the number 7, moves it to 1.
  Link l = link_t_mac();
  l.opened(0);
  std::string text = Ctl::json(Ctl{Ctl::Presence{7, {}}}).write();
  Envelope e{"ctl", Bytes(text.begin(), text.end()), 0, 0, 0, true, true, false};
  EXPECT_TRUE(l.received(Envelope::encode(e), 0).has_value());
  EXPECT_EQ(lk::number(l.state), 1);
  // Drops the hello and resume that `opened` queued, so that tests can index the queues from 0.
  l.clear_queue();
  return l;
}

Bytes link_t_ctl(const Ctl& m) {
  std::string text = Ctl::json(m).write();
  return Envelope::encode(Envelope{"ctl", Bytes(text.begin(), text.end()), 0, 0, 0, true, true, false});
}

// A data frame as the relay stamps it: the chunk byte then the bytes.
Bytes link_t_data(const std::string& channel, std::uint64_t stamp, std::uint32_t from, std::uint8_t chunk,
                  const std::string& bytes, bool more = false) {
  // Braces matter here: they make one byte holding `chunk`, where parentheses would make `chunk`
  // zero bytes.
  Bytes payload{chunk};
  payload.insert(payload.end(), bytes.begin(), bytes.end());
  return Envelope::encode(Envelope{channel, payload, stamp, from, 1, false, false, more});
}

// Feeds one frame in at time 1. A refusal fails the test but still returns an empty list, so the
// caller carries on. The macro evaluates `r.error()` only on failure, when there is an error to
// read.
std::vector<Event> link_t_events(Link& l, const Bytes& frame) {
  auto r = l.received(frame, 1);
  EXPECT_TRUE(r.has_value()) << r.error();
  return r ? *r : std::vector<Event>{};
}

std::string link_t_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(BridgeLink, ChunksAndQueues) {
  Link l = link_t_open();
  Bytes big(600000);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31 + 7);
  l.send("doc/1", big);
  ASSERT_EQ(l.bulk_queue.size(), 3u);
  ASSERT_TRUE(l.priority_queue.empty());
  // 600000 bytes split at 262144: two full chunks, then 600000 - 524288 = 75712. Each frame
  // carries one chunk byte more than that.
  const std::size_t sizes[] = {262145, 262145, 75713};
  Bytes joined;
  for (int i = 0; i < 3; ++i) {
    auto e = Envelope::decode(l.bulk_queue[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->payload.size(), sizes[i]);
    // Chunk byte 0 starts a message and 1 continues it.
    EXPECT_EQ(e->payload[0], i == 0 ? 0 : 1);
    // Sequence numbers count frames, not messages: this one message uses up 1, 2 and 3.
    EXPECT_EQ(e->seq, static_cast<std::uint64_t>(i + 1));
    EXPECT_EQ(e->more, i < 2);
    // Bit 4 of the flag byte says more chunks follow, so the last frame has it clear.
    EXPECT_EQ(l.bulk_queue[static_cast<std::size_t>(i)][1], i < 2 ? 4 : 0);  // flag byte
    joined.insert(joined.end(), e->payload.begin() + 1, e->payload.end());
  }
  EXPECT_EQ(joined, big);

  // Flag bytes: term/ on the priority queue, any other data channel on the bulk one, control frames 3.
  l.clear_queue();
  l.send("term/1", Bytes{1, 2});
  ASSERT_EQ(l.priority_queue.size(), 1u);
  EXPECT_EQ(l.priority_queue[0][1], 2);
  // One byte over a chunk gives two frames. The first has both the priority bit and the more bit:
  // 2 + 4 = 6.
  l.send("term/1", Bytes(lk::CHUNK + 1));
  EXPECT_EQ(l.priority_queue[1][1], 6);
  l.send("doc/1", Bytes{});
  ASSERT_EQ(l.bulk_queue.size(), 1u);
  EXPECT_EQ(l.bulk_queue[0][1], 0);
  EXPECT_EQ(Envelope::decode(l.bulk_queue[0])->payload, Bytes{0});  // an empty message: one chunk byte
  l.ctl(Ctl{Ctl::Resume{}});
  EXPECT_EQ(l.priority_queue.back()[1], 3);

  // The whole priority queue goes before each bulk frame.
  l.clear_queue();
  // The term/ frame is queued second but must come out first, while the two doc/1 frames keep
  // their own order.
  l.send("doc/1", Bytes{9});
  l.send("term/2", Bytes{8});
  l.send("doc/1", Bytes{7});
  std::vector<std::string> order;
  while (auto f = l.take_frame()) order.push_back(Envelope::decode(*f)->channel);
  EXPECT_EQ(order, (std::vector<std::string>{"term/2", "doc/1", "doc/1"}));

  // Not open: data is dropped, control frames are still queued.
  Link closed = link_t_mac();
  closed.send("doc/1", Bytes{1});
  EXPECT_TRUE(closed.bulk_queue.empty());
  closed.ctl(Ctl{Ctl::Resume{}});
  EXPECT_EQ(closed.priority_queue.size(), 1u);
}

TEST(BridgeLink, OpeningQueuesOnlyTheGreeting) {
  Link l = link_t_open();
  // Leaves doc/1 last seen at stamp 4, which the resume message below must report as "after":4.
  ASSERT_TRUE(link_t_events(l, link_t_data("doc/1", 4, 2, 0, "x")).size() == 1);
  // Both frames belong to the old connection; `opened` has to discard them rather than send them
  // ahead of the hello.
  l.send("doc/1", Bytes{1});
  l.send("term/1", Bytes{1});
  l.opened(3);
  EXPECT_EQ(lk::number(l.state), 0);
  EXPECT_FALSE(l.welcomed);
  EXPECT_TRUE(l.bulk_queue.empty());
  ASSERT_EQ(l.priority_queue.size(), 2u);
  auto hello = Envelope::decode(l.priority_queue[0]);
  auto resume = Envelope::decode(l.priority_queue[1]);
  EXPECT_EQ(hello->seq, 1u);
  EXPECT_EQ(resume->seq, 2u);
  EXPECT_EQ(link_t_text(hello->payload),
            R"({"type":"hello","protocol":1,"client_version":"0.1.0","client_id":"dev-1","name":""})");
  EXPECT_EQ(link_t_text(resume->payload), R"({"type":"resume","channels":[{"channel":"doc/1","after":4}]})");
  // Sequence numbers start again on each opening, "ctl" apart from the data channels.
  EXPECT_EQ(l.next_seq("doc/1"), 1u);
  // The hello and the resume already took 1 and 2 on "ctl".
  EXPECT_EQ(l.next_seq("ctl"), 3u);

  // An end that is not a Mac does send its name.
  Link browser(false, "0.1.0", "b", "Ann's browser", 1);
  browser.opened(0);
  EXPECT_NE(link_t_text(Envelope::decode(browser.priority_queue[0])->payload).find("\"name\":\"Ann's browser\""),
            std::string::npos);
}

TEST(BridgeLink, DuplicatesGapsAndReassembly) {
  Link l = link_t_open();
  // Stamps only have to rise. 5 is taken, its repeat dropped, 7 taken without a Gap although 6
  // never came, and then 5 is dropped again even with other bytes, being below 7.
  EXPECT_EQ(link_t_events(l, link_t_data("doc/1", 5, 2, 0, "a")).size(), 1u);
  EXPECT_TRUE(link_t_events(l, link_t_data("doc/1", 5, 2, 0, "a")).empty());
  EXPECT_EQ(link_t_events(l, link_t_data("doc/1", 7, 2, 0, "b")).size(), 1u);
  EXPECT_TRUE(link_t_events(l, link_t_data("doc/1", 5, 2, 0, "c")).empty());
  auto taken = link_t_events(l, link_t_data("doc/1", 8, 2, 0, "d"));
  ASSERT_EQ(taken.size(), 1u);
  // The payload comes out without its chunk byte.
  EXPECT_EQ(taken[0], (Event{Event::Data{"doc/1", Bytes{'d'}, 2, false}}));
  EXPECT_EQ(l.last_seen["doc/1"], 8u);

  // A continuation with nothing pending, and an unknown chunk byte, lose data.
  const Event gap{Event::Gap{"doc/1"}};
  EXPECT_EQ(link_t_events(l, link_t_data("doc/1", 9, 2, 1, "x")), std::vector<Event>{gap});
  EXPECT_EQ(link_t_events(l, link_t_data("doc/1", 10, 2, 2, "x")), std::vector<Event>{gap});

  // Two peers interleave chunks on one channel; each message comes out whole.
  EXPECT_TRUE(link_t_events(l, link_t_data("doc/1", 11, 2, 0, "ab", true)).empty());
  // Partial messages are kept apart by sender as well as channel; otherwise peer 3's first chunk
  // would throw away peer 2's "ab".
  EXPECT_TRUE(link_t_events(l, link_t_data("doc/1", 12, 3, 0, "XY", true)).empty());
  auto a = link_t_events(l, link_t_data("doc/1", 13, 2, 1, "cd"));
  auto b = link_t_events(l, link_t_data("doc/1", 14, 3, 1, "Z"));
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(std::get<Event::Data>(a[0].v).payload, (Bytes{'a', 'b', 'c', 'd'}));
  EXPECT_EQ(std::get<Event::Data>(b[0].v).payload, (Bytes{'X', 'Y', 'Z'}));
  EXPECT_EQ(std::get<Event::Data>(b[0].v).from, 3u);
  EXPECT_TRUE(l.partials.empty());
  // The byte count must fall back with each finished message, since the reassembly limit is
  // checked against it.
  EXPECT_EQ(l.partial_bytes, 0u);

  // A new first chunk throws the pending message away.
  link_t_events(l, link_t_data("doc/1", 15, 2, 0, "old", true));
  // The first event is already the new message: no Gap is reported for "old".
  auto fresh = link_t_events(l, link_t_data("doc/1", 16, 2, 0, "new"));
  EXPECT_EQ(std::get<Event::Data>(fresh.at(0).v).payload, (Bytes{'n', 'e', 'w'}));

  // A peer that leaves takes its partial message with it.
  link_t_events(l, link_t_data("doc/1", 17, 4, 0, "half", true));
  // Peer 4 was never in the peer list, yet its leaving still clears its partial message and
  // reports the list.
  EXPECT_EQ(link_t_events(l, link_t_ctl(Ctl{Ctl::Left{4, "d4"}})), std::vector<Event>{Event{Event::Peers{}}});
  EXPECT_TRUE(l.partials.empty());
  EXPECT_EQ(link_t_events(l, link_t_data("doc/1", 18, 4, 1, "rest")), std::vector<Event>{gap});
}

TEST(BridgeLink, Refusals) {
  Link l = link_t_open();
  struct Case {
    Bytes frame;
    std::string error;
  };
  // The first byte of a frame is its version. A stamp of 0 or a sender of 0 counts as unstamped,
  // and an empty payload lacks even the chunk byte.
  const Case cases[] = {
      {Bytes{2}, "envelope version 2, this client reads 1"},
      {link_t_data("doc/1", 0, 2, 0, "x"), "a data frame the relay didn't stamp"},
      {link_t_data("doc/1", 3, 0, 0, "x"), "a data frame the relay didn't stamp"},
      {Envelope::encode(Envelope{"doc/1", {}, 3, 2, 1, false, false, false}), "a data frame with no chunk byte"},
  };
  for (const auto& c : cases) {
    auto r = l.received(c.frame, 0);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.error);
  }
  // A refusal is only returned to the caller; the link itself stays open.
  EXPECT_EQ(lk::number(l.state), 1);
  // Clients' own messages and unknown ones are ignored.
  EXPECT_TRUE(link_t_events(l, link_t_ctl(Ctl{Ctl::Hello{1, "v", "c", "n"}})).empty());
  // An unknown type gives no events and no error, so a relay that sends one doesn't break the
  // link.
  std::string unknown = R"({"type":"weather"})";
  EXPECT_TRUE(
      link_t_events(l, Envelope::encode(Envelope{"ctl", Bytes(unknown.begin(), unknown.end()), 0, 0, 1, true,
                                                 true, false}))
          .empty());
}

TEST(BridgeLink, ReassemblyIsCappedAcrossChannels) {
  Link l = link_t_open();
  // Two channels of one peer each hold a bit over half the limit: the second one crosses it.
  const std::size_t half = lk::MAX_MESSAGE / 2 + lk::CHUNK;
  const std::string chunk(lk::CHUNK, 'q');
  std::uint64_t stamp = 1;
  std::vector<Event> last;
  for (const std::string channel : {"doc/a", "doc/b"}) {
    for (std::size_t have = 0; have < half; have += lk::CHUNK) {
      // Each frame says more will follow, so nothing is ever completed and the bytes pile up.
      last = link_t_events(l, link_t_data(channel, stamp++, 2, have == 0 ? 0 : 1, chunk, true));
      if (!last.empty()) break;
    }
  }
  // Only the channel that crossed the limit loses its message; doc/a's partial stays, and the byte
  // count must equal its size.
  EXPECT_EQ(last, std::vector<Event>{Event{Event::Gap{"doc/b"}}});
  EXPECT_LE(l.partial_bytes, lk::MAX_MESSAGE);
  EXPECT_EQ(l.partials.size(), 1u);
  EXPECT_EQ(l.partial_bytes, l.partials.begin()->second.size());
}

TEST(BridgeLink, ResumptionAndPresence) {
  Link l = link_t_mac();
  l.opened(0);
  Peer ann{2, "d2", true, "Ann's browser", "ann", 5, "1.0"};
  auto first = link_t_events(l, link_t_ctl(Ctl{Ctl::Presence{7, {ann}}}));
  EXPECT_EQ(first, (std::vector<Event>{Event{Event::Welcome{7}}, Event{Event::Peers{{ann}}}}));
  // Open keeps the time of the welcome, here the 1 that `link_t_events` passes in.
  EXPECT_EQ(l.state, lk::State{lk::Open{1}});
  // A later Presence replaces the peer list but gives no second Welcome.
  EXPECT_EQ(link_t_events(l, link_t_ctl(Ctl{Ctl::Presence{7, {}}})),
            std::vector<Event>{Event{Event::Peers{}}});
  Peer bob{3, "d3", true, "Bob", "bob", 6, "1.0"};
  Peer bob2 = bob;
  bob2.name = "Bob again";
  link_t_events(l, link_t_ctl(Ctl{Ctl::Joined{bob}}));
  // Joining again under the same number, 3, replaces the entry instead of adding one.
  EXPECT_EQ(link_t_events(l, link_t_ctl(Ctl{Ctl::Joined{bob2}})), std::vector<Event>{Event{Event::Peers{{bob2}}}});
  EXPECT_EQ(l.peers, std::vector<Peer>{bob2});

  // The backlog after the head is replayed; a gap forgets the channel and its partial messages.
  link_t_events(l, link_t_data("doc/2", 1, 3, 0, "p", true));
  link_t_events(l, link_t_data("doc/3", 1, 3, 0, "q"));
  // The answer puts doc/1's head at 10 and reports a gap on doc/2. So stamp 10 below counts as
  // replayed and 11 as new.
  auto answer = link_t_events(l, link_t_ctl(Ctl{Ctl::ResumeAnswer{{{"doc/1", 10}}, {{"doc/2", 4}}}}));
  EXPECT_EQ(answer, std::vector<Event>{Event{Event::Gap{"doc/2"}}});
  // `contains` rather than `[]`, which would insert the very entry being checked for.
  EXPECT_FALSE(l.last_seen.contains("doc/2"));
  EXPECT_TRUE(l.partials.empty());
  auto old = link_t_events(l, link_t_data("doc/1", 10, 3, 0, "o"));
  auto now = link_t_events(l, link_t_data("doc/1", 11, 3, 0, "n"));
  EXPECT_TRUE(std::get<Event::Data>(old.at(0).v).replayed);
  EXPECT_FALSE(std::get<Event::Data>(now.at(0).v).replayed);
}

TEST(BridgeLink, CloseCodes) {
  // `reason` is the number that `closed` returns and Stopped holds; `forgets` says whether the
  // last seen stamps are cleared, as for 4401 and 4404.
  struct Case {
    std::uint16_t code;
    std::uint8_t reason;
    bool forgets;
  };
  const Case stops[] = {{4400, 0, false}, {4413, 0, false}, {4401, 1, true}, {4403, 2, false}, {4404, 3, true},
                        {4409, 5, false}, {4410, 6, false}, {4426, 7, false}};
  for (const auto& c : stops) {
    Link l = link_t_open();
    link_t_events(l, link_t_data("doc/1", 3, 2, 0, "x"));
    EXPECT_EQ(l.closed(true, c.code, "why", 5), c.reason) << c.code;
    EXPECT_EQ(l.state, lk::State{lk::Stopped{c.reason}});
    EXPECT_EQ(l.last_close, std::make_optional(std::make_pair(c.code, std::string("why"))));
    EXPECT_EQ(l.last_seen.empty(), c.forgets) << c.code;
    EXPECT_TRUE(l.peers.empty());
    // Stopped for good: a later close changes nothing.
    EXPECT_EQ(l.closed(true, 1000, "", 9), c.reason);
    // The first close code is kept, not overwritten by the later 1000.
    EXPECT_EQ(l.last_close->first, c.code);
  }
  // An end that is not a Mac is stopped by 4408 too, and forgets what it saw.
  Link browser(false, "0.1.0", "b", "n", 1);
  browser.last_seen["doc/1"] = 3;
  EXPECT_EQ(browser.closed(true, 4408, "", 0), 4);
  EXPECT_TRUE(browser.last_seen.empty());

  // On a Mac, 4408 asks for a token once; a second time retries, until a Presence resets it.
  Link mac = link_t_mac();
  EXPECT_EQ(mac.closed(true, 4408, "expired", 0), lk::NOT_STOPPED);
  // State 5 is the wait for a token; state 2, after the second 4408, is the ordinary timed wait.
  EXPECT_EQ(lk::number(mac.state), 5);
  EXPECT_EQ(mac.closed(true, 4408, "expired", 0), lk::NOT_STOPPED);
  EXPECT_EQ(lk::number(mac.state), 2);
  mac.opened(1);
  link_t_events(mac, link_t_ctl(Ctl{Ctl::Presence{1, {}}}));
  EXPECT_EQ(mac.closed(true, 4408, "expired", 2), lk::NOT_STOPPED);
  EXPECT_EQ(lk::number(mac.state), 5);
  // Closes that don't stop the link leave no last close behind.
  EXPECT_FALSE(mac.last_close.has_value());
}

// `std::get` throws if the link isn't waiting, so a wrong state fails the test.
double link_t_delay(Link& l, double now) { return std::get<lk::Waiting>(l.state).retry_at - now; }

// The back-off against its formula, with an xorshift of its own.
TEST(BridgeLink, BackOff) {
  Link l(true, "v", "c", "", 1);
  // A new link is due at once, whatever clock the caller uses.
  EXPECT_EQ(l.state, lk::State{lk::Waiting{-INFINITY}});
  // Seed 1 steps to 1082269761. Shifted right by 11 that is 528452, and over 2^53 about 5.87e-11,
  // so the first delay is 0.5 * (1 + 5.87e-11). The next two have bases 1 and 2.
  const double expected[] = {0.500000000029, 1.0625038757, 3.2118687850};
  for (double e : expected) {
    l.retry(100);
    EXPECT_NEAR(link_t_delay(l, 100), e, 1e-9);
  }

  // Setting the low bit keeps the state from being zero, which xorshift could never leave.
  std::uint64_t x = 0x1234567u | 1u;
  Link m(true, "v", "c", "", 0x1234567);
  for (int attempt = 0; attempt < 24; ++attempt) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // The top 53 bits fill a double exactly, giving r from 0 up to but not including 1.
    const double r = std::ldexp(static_cast<double>(x >> 11), -53);
    // Bases run 0.5, 1, 2, 4, 8, then stay at 15, because 2^5 = 32 is cut to 30 before halving.
    const double b = std::min(std::pow(2.0, std::min(attempt, 16)), 30.0) / 2;
    m.closed(false, 0, "", 50);
    // An exact comparison: even a reordering of the link's arithmetic that rounds differently
    // would fail here.
    EXPECT_EQ(std::get<lk::Waiting>(m.state).retry_at, 50 + b * (1 + r)) << attempt;
    EXPECT_GE(link_t_delay(m, 50), attempt < 5 ? std::ldexp(0.5, attempt) : 15.0);
  }

  struct Case {
    std::uint16_t code;
    double lo, hi;
  };
  for (const Case c : {Case{1000, 0.5, 1}, Case{1012, 1, 5}, Case{4429, 15, 30}, Case{4420, 0.5, 1}}) {
    // Several seeds, because a single one could land inside a wrong range by luck.
    for (std::uint64_t seed = 1; seed < 200; seed += 7) {
      Link fresh(true, "v", "c", "", seed);
      EXPECT_EQ(fresh.closed(true, c.code, "", 10), lk::NOT_STOPPED);
      const double d = link_t_delay(fresh, 10);
      EXPECT_GE(d, c.lo) << c.code;
      EXPECT_LT(d, c.hi) << c.code;
    }
  }
  // 1012 is quick only as the first failure; 4429 stays slow.
  Link again(true, "v", "c", "", 3);
  // Uses up the first failure, so the 1012 that follows gets the ordinary second delay, from 1 up
  // to 2.
  again.retry(0);
  again.closed(true, 1012, "", 0);
  EXPECT_LT(link_t_delay(again, 0), 2);
  Link slow(true, "v", "c", "", 3);
  slow.closed(true, 4429, "", 0);
  slow.closed(true, 4429, "", 0);
  // The second 4429 doubles the range from 15-30 to 30-60, beyond the ordinary ceiling of 30.
  EXPECT_GE(link_t_delay(slow, 0), 30);
  EXPECT_LT(link_t_delay(slow, 0), 60);

  // Same seed, same delays.
  Link p(true, "v", "c", "", 42), q(true, "v", "c", "", 42);
  for (int i = 0; i < 8; ++i) {
    p.retry(0);
    q.retry(0);
    // Comparing the states compares the retry times too.
    EXPECT_EQ(p.state, q.state);
  }
}

}  // namespace
