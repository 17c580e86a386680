// Every starter design with each parameter set to every value a copied model may carry (in range, at its
// ends, 0, NaN, infinite, far out of range): the parts stay finite or empty with indices in range, closed
// while the value is in range, inside the bounds, and a rebuild repeats them bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/fe_checks.hpp"
#include "tarnel_fe/model/enclosure.hpp"
#include "tarnel_fe/model/motor_mount.hpp"
#include "tarnel_fe/model/planter.hpp"

namespace {

using namespace tarnel_fe::model;
using tarnel_fe::support::closure_of;

struct Starter {
  const char* name;
  Model (*make)();
  std::size_t parts;
};

const Starter kStarters[] = {
    {"planter shelf", planter::model, 4},
    {"enclosure", enclosure::model, 3},
    {"motor mount", motor_mount::model, 0},
};

// The same bits in every coordinate and the same indices.
bool same_bits(const geom::Mesh3& a, const geom::Mesh3& b) {
  if (a.positions.size() != b.positions.size()) return false;
  for (std::size_t i = 0; i < a.positions.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (std::bit_cast<std::uint32_t>(a.positions[i][k]) != std::bit_cast<std::uint32_t>(b.positions[i][k]))
        return false;
  return a.triangles == b.triangles && a.face_ids == b.face_ids && a.edges == b.edges && a.faces == b.faces;
}

// Every index within the mesh, one face id per triangle and each below `faces`.
std::string mesh_fault(const geom::Mesh3& m) {
  const std::size_t n = m.positions.size();
  for (const auto& p : m.positions)
    for (const float c : p)
      if (!std::isfinite(c)) return "a coordinate not finite";
  for (const auto& t : m.triangles)
    for (const auto i : t)
      if (i >= n) return "a triangle past the vertices";
  for (const auto& e : m.edges)
    for (const auto i : e)
      if (i >= n) return "an edge past the vertices";
  if (m.face_ids.size() != m.triangles.size()) return "face ids and triangles differ in number";
  for (const auto id : m.face_ids)
    if (id >= m.faces) return "a face id not handed out";
  return "";
}

TEST(FeStarters, EveryParameterAtAnyValueGivesSoundParts) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (const Starter& s : kStarters) {
    const Model made = s.make();
    for (std::size_t k = 0; k < made.params.size(); ++k) {
      const Param& p = made.params[k];
      const struct {
        double value;
        bool in_range;
      } values[] = {{p.value, true}, {p.min, true}, {p.max, true}, {(p.min + p.max) / 2, true},
                    {0, false},      {-0.0, false}, {nan, false},  {inf, false},
                    {-inf, false},   {1e9, false},  {-1e9, false}, {1e30, false}};
      for (const auto& v : values) {
        Model m = made;
        m.params[k].value = v.value;
        m.rebuild();
        const std::string at = std::string(s.name) + ", " + p.name + " = " + std::to_string(v.value);
        ASSERT_EQ(m.parts.size(), s.parts) << at;
        const Box box = m.bounds();
        for (std::size_t i = 0; i < m.parts.size(); ++i) {
          const geom::Mesh3& mesh = m.parts[i].mesh;
          EXPECT_EQ(mesh_fault(mesh), "") << at << ", part " << i;
          const auto outside = std::count_if(mesh.positions.begin(), mesh.positions.end(), [&box](const geom::P3& q) {
            for (int c = 0; c < 3; ++c)
              if (!(box.min[c] <= q[c] && q[c] <= box.max[c])) return true;
            return false;
          });
          EXPECT_EQ(outside, 0) << at << ", part " << i;
          if (v.in_range) {
            const auto closure = closure_of(mesh);
            EXPECT_EQ(closure.open_edges, 0u) << at << ", part " << i;
            EXPECT_GT(closure.volume, 0) << at << ", part " << i;
          }
        }
        Model again = m;
        again.rebuild();
        for (std::size_t i = 0; i < m.parts.size(); ++i)
          EXPECT_TRUE(same_bits(m.parts[i].mesh, again.parts[i].mesh)) << at << ", part " << i;
        EXPECT_EQ(m.sheet.has_value(), s.parts == 0) << at;
        if (m.sheet && v.in_range) {
          EXPECT_EQ(*m.sheet, *again.sheet) << at;
        }
      }
    }
  }
}

TEST(FeStarters, NotFiniteSizesEmptyOnlyThePartsTheyReach) {
  // A NaN shelf width leaves the board and brackets empty; the box takes its own length.
  Model planter = planter::model();
  planter.params[0].value = std::numeric_limits<double>::quiet_NaN();
  planter.rebuild();
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(planter.parts[i].mesh.positions.empty()) << i;
  EXPECT_EQ(planter.parts[3], planter::model().parts[3]);
  // An infinite height: the base and lid go, the board stays.
  Model enclosure = enclosure::model();
  enclosure.params[2].value = std::numeric_limits<double>::infinity();
  enclosure.rebuild();
  EXPECT_TRUE(enclosure.parts[0].mesh.positions.empty());
  EXPECT_TRUE(enclosure.parts[1].mesh.positions.empty());
  EXPECT_EQ(enclosure.parts[2], enclosure::model().parts[2]);
  // Stepping a NaN parameter lands on its minimum: the emptied parts come back and the box is capped.
  EXPECT_EQ(planter.moved_by("ShelfWidth"), (std::vector<std::size_t>{0, 1, 2, 3}));
}

}  // namespace
