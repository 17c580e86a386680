// Shared pieces of the replica tests: a small part design with features, parameters and sketches, frame
// helpers, and the plain write-back of a replica's live records ordered by position.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/decimal.hpp"
#include "ombric_sync/replica.hpp"

namespace replica_fixture {

namespace replica = ombric_sync::replica;
namespace text = ombric_sync::text;
namespace wire = ombric_sync::wire;
namespace state = ombric_sync::state;

inline const char* const design_text =
    "PART 2\n"
    "NEXT 20\n"
    "F 1 sketch plane=Top\n"
    "S 5\n"
    "SKETCH 1\n"
    "I 10\n"
    "P 1 0 0\n"
    "P 2 10 0\n"
    "L 3 1 2\n"
    "F 2 extrude depth=5 mode=new\n"
    "F 3 fillet r=1 edges=e4\n"
    "F 4 sketch plane=Front\n"
    "S 4\n"
    "SKETCH 1\n"
    "I 5\n"
    "P 1 0 0\n"
    "C 2 1 3\n"
    "F 5 hole d=3\n"
    "V height 20 mm\n"
    "V width 10 mm\n"
    "ID shelf-7\n"
    "U mm\n";

inline std::string path(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const auto p : parts) {
    if (!out.empty()) out += '\x01';
    out += p;
  }
  return out;
}

inline replica::Replica make(std::uint64_t id, std::uint16_t lane, std::string_view text = design_text) {
  auto r = replica::Replica::new_(id, lane, false, text);
  EXPECT_TRUE(r) << r.error();
  return std::move(*r);
}

inline replica::Replica join(const replica::Replica& from, std::uint64_t id, std::uint16_t lane) {
  auto r = replica::Replica::from_snapshot(id, lane, false, from.design, from.version, from.snapshot());
  EXPECT_TRUE(r) << r.error();
  return std::move(*r);
}

// The frames queued so far, taken out of the outbox.
inline std::vector<wire::Bytes> take(replica::Replica& r) { return std::exchange(r.outbox, {}); }

// The frame's body when it is of that kind.
template <class T>
std::optional<T> kind(const wire::Bytes& bytes) {
  auto f = wire::decode(bytes);
  EXPECT_TRUE(f) << f.error();
  if (!f) return std::nullopt;
  if (auto* t = std::get_if<T>(&f->kind)) return std::move(*t);
  return std::nullopt;
}

inline replica::Received receive(replica::Replica& r, const wire::Bytes& bytes) {
  auto got = r.receive(bytes);
  EXPECT_TRUE(got) << got.error();
  return got ? *got : replica::Received{};
}

// Delivers every queued frame both ways until neither side has anything to say.
inline void settle(replica::Replica& a, replica::Replica& b) {
  for (int round = 0; round < 64 && (!a.outbox.empty() || !b.outbox.empty()); ++round) {
    for (const auto& f : take(a)) receive(b, f);
    for (const auto& f : take(b)) receive(a, f);
  }
}

struct WriteBack {
  std::string text;
  replica::Names names;
};

inline std::uint64_t number(const state::State& s, std::string_view id, std::string_view field) {
  const auto r = s.records.find(id);
  if (r == s.records.end()) return 1;
  const auto f = r->second.fields.find(field);
  if (f == r->second.fields.end() || !f->second.value) return 1;
  const auto n = base::parse_whole<std::uint64_t>(*f->second.value);
  return n && *n ? *n : 1;
}

// The live records (whose parent is live too) ordered by position, then id, written as a design text.
inline WriteBack write_back(const replica::Replica& r) {
  const state::State& s = r.state;
  std::vector<std::pair<std::string, const state::Record*>> entries;
  for (const auto& [id, rec] : s.records) {
    if (id == "~lanes" || !s.live(id)) continue;
    if (const auto sep = id.rfind('\x01'); sep != std::string::npos && !s.live(std::string_view(id).substr(0, sep)))
      continue;
    entries.emplace_back(id, &rec);
  }
  auto key = [](const std::pair<std::string, const state::Record*>& e) {
    std::string k;
    if (const auto p = e.second->fields.find("pos"); p != e.second->fields.end() && p->second.value)
      k = *p->second.value;
    k += '\0';
    k += e.first;
    return k;
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  std::vector<text::Rec> texts;
  WriteBack out;
  for (const auto& [id, rec] : entries) {
    texts.push_back(replica::rec(id, *rec));
    out.names.insert_or_assign(replica::natural(id), id);
  }
  std::string header;
  if (const auto l = s.records.find("~lanes"); l != s.records.end())
    if (const auto h = l->second.fields.find("header"); h != l->second.fields.end() && h->second.value)
      header = *h->second.value;
  const std::uint64_t floor = number(s, "~lanes", "floor");
  const std::uint64_t made = replica::max_made(s, "");
  const std::uint64_t next = replica::lane_next(floor, r.lane, std::max(made + 1, floor));
  out.text = text::write(
                 r.assembly, header, texts, next,
                 [&](const text::Rec& owner) {
                   const auto id = out.names.find(text::join(owner.path));
                   return id == out.names.end() ? std::uint64_t{1} : r.sketch_next(id->second);
                 },
                 [](std::size_t) { return false; })
                 .text;
  return out;
}

// Installs the write-back, as the binding installs a materialised design.
inline std::string install(replica::Replica& r) {
  WriteBack w = write_back(r);
  const auto err = r.installed(w.names, w.text);
  EXPECT_FALSE(err) << *err;
  return w.text;
}

// The text without its lines that depend on the lane: "NEXT" and the sketches' "I" lines.
inline std::string laneless(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const auto lf = text.find('\n');
    const std::string_view line = text.substr(0, lf);
    if (!line.starts_with("NEXT ") && !line.starts_with("I ")) {
      out += line;
      out += '\n';
    }
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return out;
}

}  // namespace replica_fixture
