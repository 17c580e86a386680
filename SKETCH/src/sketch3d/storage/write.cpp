// Writing the "SKETCH3D 1" text: one pass over the tables in a fixed order, into one string.
#include <algorithm>

#include "base/numtext.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "ombric_sketch/storage.hpp"
#include "sketch3d/refs.hpp"
#include "sketch3d/storage/words.hpp"
#include "storage/fields.hpp"

namespace ombric_sketch::sketch3d::model {

namespace {

using linked::LinkTarget3;

// Builds the text by appending to one string. A record is a tag call (keyword, space, id), then
// its field calls, which put a space before each value, then end for the line break. Calling them
// out of that order would run records together or split them.
struct Writer3 {
  std::string out;

  void tag(std::string_view t, std::uint64_t id) {
    out += t;
    out += ' ';
    ombric_sketch::storage::append_u64(out, id);
  }
  void field(std::uint64_t v) {
    out += ' ';
    ombric_sketch::storage::append_u64(out, v);
  }
  void field(double v) {
    out += ' ';
    base::append_compact(out, v);
  }
  void field(Vec3 v) {
    field(v.x);
    field(v.y);
    field(v.z);
  }
  void field(Axis3 a) {
    // An axis value past the third is clamped to index 3 and written as '?', so the read stays
    // inside LETTERS.
    static constexpr char LETTERS[] = "xyz?";
    out += ' ';
    out += LETTERS[std::min<std::size_t>(static_cast<std::size_t>(a), 3)];
  }
  void field(std::string_view word) {
    out += ' ';
    out += word;
  }
  void end() { out += '\n'; }

  void entity(std::uint64_t id, const Entity3& e) {
    if (const auto* l = std::get_if<Entity3::Line>(&e.kind)) {
      tag("L3", id);
      field(l->start);
      field(l->end);
    } else if (const auto* a = std::get_if<Entity3::Arc>(&e.kind)) {
      tag("A3", id);
      field(a->centre);
      field(a->start);
      field(a->end);
      field(a->normal);
    } else {
      const auto& s = std::get<Entity3::Spline>(e.kind);
      tag("S3", id);
      field(s.degree);
      // The point count goes ahead of the ids because nothing else marks where the ids stop and
      // the knots begin.
      field(static_cast<std::uint64_t>(s.points.size()));
      for (const std::uint64_t p : s.points) field(p);
      for (const double k : s.knots) field(k);
      for (const double w : s.weights) field(w);
    }
    end();
  }

  void constraint(std::uint64_t id, const Constraint3& c) {
    tag("K", id);
    // The variant index picks the keyword, so a kind added in the middle of Constraint3 needs its
    // keyword at the same place in the table.
    field(storage::CONSTRAINT3_KEYWORDS[c.kind.index()]);
    std::visit([&](const auto& k) { std::apply([&](const auto&... f) { (field(f), ...); }, storage::fields3(k)); },
               c.kind);
    end();
  }
};

}  // namespace

std::string Sketch3::to_text() const {
  Writer3 w;
  w.out.reserve(32 + 48 * points.size() + 24 * entities.size() + 32 * constraints.size() + 80 * planes.size());
  w.out += "SKETCH3D 1\nI ";
  // A next_id of 0 is written as 1, so the header never carries 0 as the next id.
  ombric_sketch::storage::append_u64(w.out, std::max<std::uint64_t>(next_id, 1));
  w.end();
  for (const auto& [id, p] : points) {
    w.tag("P3", id);
    w.field(p);
    w.end();
  }
  for (const auto& [id, e] : entities) w.entity(id, e);
  for (const auto& [id, plane] : planes) {
    w.tag("Q3", id);
    w.field(plane.origin);
    w.field(plane.normal);
    w.field(std::string_view(ombric_sketch::storage::hex(plane.name)));
    w.end();
  }
  for (const auto& [id, c] : constraints) w.constraint(id, c);
  for (const std::uint64_t id : construction) {
    w.tag("X", id);
    w.end();
  }
  for (const std::uint64_t id : curved_faces) {
    w.tag("W3", id);
    w.end();
  }
  for (const auto& [key, link] : links) {
    static constexpr std::array<std::string_view, 3> WORDS = {"vertex", "edge", "face"};
    w.tag("R3", key);
    // Same rule as for constraints: WORDS follows the order of the link kinds.
    w.field(WORDS[link.kind.index()]);
    w.field(link_target3(link));
    w.end();
  }
  for (const std::uint64_t key : lost) {
    w.tag("U3", key);
    w.end();
  }
  // The string is a member of w, not a local of its own, so without the move it would be copied.
  return std::move(w.out);
}

}  // namespace ombric_sketch::sketch3d::model
