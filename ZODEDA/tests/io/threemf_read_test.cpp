// 3MF import: round trips through the writer over random models, packages lib3mf writes, the tolerant
// scanner's corner cases and every refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/io/threemf.hpp"
#include "cadkernel/io/zip.hpp"
#include "io/lib3mf_peer.hpp"
#include "io/threemf_fixture.hpp"

namespace {

using namespace cadkernel::threemf_fixture;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::tess::Mesh;
using tm::Item3mf;
using tm::Model3mf;
using tm::Object3mf;
using tm::Rgb;
namespace peer = cadkernel::lib3mf_peer;

using cadkernel::threemf_fixture::BLUE;
using cadkernel::threemf_fixture::GREEN;
using cadkernel::threemf_fixture::RED;

// A model part around the given resources and build.
std::string model(const std::string& resources, const std::string& build = "", const std::string& head = "") {
  // The head goes straight after "<model", so it has to bring its own leading space, as "
  // unit=\"Millimeter\"" does. Resources and build are both written even when empty, so text
  // passed in stands at the place in the tree that the reader expects.
  return "<?xml version=\"1.0\"?>\n<model" + head + "><resources>" + resources + "</resources><build>" + build +
         "</build></model>";
}

// An object of one vertex with the given attributes.
std::string vertex_object(const std::string& vertex) {
  // The attributes are pasted in unchecked, so a case can leave one out or misspell a number.
  // There is no triangles element: a refusal can then only come from the vertex.
  return "<object id=\"1\"><mesh><vertices><vertex " + vertex + "/></vertices></mesh></object>";
}

// An object over the corners (0,0,0), (1,0,0) and (0,1,0), so valid triangle indices run from 0 to
// 2. Empty triangle text means the default triangle 0 1 2, not an object without triangles.
std::string tri_object(const std::string& attrs = "id=\"1\"", const std::string& triangles = "") {
  return "<object " + attrs + "><mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/>"
         "<vertex x=\"0\" y=\"1\" z=\"0\"/></vertices><triangles>" +
         (triangles.empty() ? "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/>" : triangles) + "</triangles></mesh></object>";
}

// Reads text that is meant to be accepted. A refusal is recorded as a test failure with its
// message and gives an empty result, so the calling test goes on.
tm::Read3mf read_model(const std::string& text) {
  const auto r = tm::read_3mf(package(text));
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
  return r ? *r : tm::Read3mf{};
}

// What the writer's input reads back as: one shared table of colours stands in for the per-object ones.
struct Written {
  // Meshes, names and colour lists run in parallel: entry i of each belongs to object i.
  std::vector<Mesh> meshes;
  std::vector<std::string> names;
  // One entry per triangle of the mesh with the same index. A list is kept even for an object that
  // ends up not using it.
  std::vector<std::vector<std::optional<Rgb>>> colour_lists;
  std::vector<Object3mf> objects;
  // Each item names its object by position in the objects vector, not by an id of the file.
  std::vector<Item3mf> items;
  Model3mf model;
};

// The axis has a z component between 1 and 3, so it can never be the zero vector. The shift mixes
// magnitudes of 100, 0.001 and 1, so the written numbers must keep full precision at each scale
// for the exact comparison of items to hold.
Transform random_rigid(std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const Vec3 axis{u(rng), u(rng), u(rng) + 2.0};
  Transform t = Transform::rotation({u(rng), u(rng), u(rng)}, axis, 3.0 * u(rng));
  t.t = t.t + Vec3{100.0 * u(rng), 1e-3 * u(rng), u(rng)};
  return t;
}

// Joins none to five pieces: the characters XML has to escape, a blank, and a two-byte and a
// three-byte UTF-8 sequence. The piece "&amp;" is meant literally and must come back as five
// characters, which a missing escape or a double decoding would break.
std::string random_text(std::mt19937& rng) {
  static const std::string pieces[] = {"a", "Z", "&", "<", ">", "\"", "'", " ", "\xC3\xA9", "\xE2\x82\xAC", "&amp;", "9"};
  std::string s;
  for (std::size_t n = rng() % 6; n > 0; --n) s += pieces[rng() % std::size(pieces)];
  return s;
}

// No colour in one draw of three. GREY is among the colours so that a triangle painted grey on
// purpose is also tried against the grey that stands in for no colour.
std::optional<Rgb> random_colour(std::mt19937& rng) {
  static const Rgb colours[] = {RED, GREEN, BLUE, tm::GREY, {1, 2, 3}};
  if (rng() % 3 == 0) return std::nullopt;
  return colours[rng() % std::size(colours)];
}

// Fills the model in two passes: first the meshes, names and colour lists, then the objects made
// from them. By the second pass the vectors have stopped growing, so an object that refers to
// their elements could not be left pointing at moved storage.
void fill(Written& w, std::mt19937& rng) {
  // Zero to four objects; the empty model is one of the cases.
  const std::size_t n = rng() % 5;
  // Drawn once for the model: either every object gets a slot or none does. The mixed case has its
  // own test in PaletteIsNotASlot.
  const bool slots = rng() % 2 == 0;
  std::uniform_real_distribution<double> u(-50.0, 50.0);
  for (std::size_t i = 0; i < n; ++i) {
    Mesh m;
    const std::size_t nv = 3 + rng() % 5;
    // The three coordinates differ widely in scale: x up to 50, y around 1e-9, and z multiplied by
    // 2 to the power -1000, about 9e-302. Only shortest or full-precision output with exponents
    // brings all of them back bit for bit.
    for (std::size_t k = 0; k < nv; ++k) m.positions.push_back({u(rng), u(rng) * 1e-9, std::ldexp(u(rng), -1000)});
    for (std::size_t k = rng() % 6; k > 0; --k) {
      // The three indices are drawn independently, so a triangle may name the same vertex twice.
      // The round trip has to keep such triangles and their order.
      m.triangles.push_back({static_cast<std::uint32_t>(rng() % nv), static_cast<std::uint32_t>(rng() % nv),
                             static_cast<std::uint32_t>(rng() % nv)});
    }
    w.meshes.push_back(m);
    w.names.push_back(random_text(rng));
    std::vector<std::optional<Rgb>> list;
    for (std::size_t k = 0; k < m.triangles.size(); ++k) list.push_back(random_colour(rng));
    w.colour_lists.push_back(list);
  }
  // Slots hold one colour each: the slot number picks it.
  const Rgb slot_colours[] = {RED, GREEN, BLUE};
  for (std::size_t i = 0; i < n; ++i) {
    Object3mf o{.name = w.names[i], .mesh = w.meshes[i]};
    if (rng() % 2) o.triangle_colours = w.colour_lists[i];
    if (slots) {
      // Slots run from 1 to 3 and the colour is taken at slot - 1, so two objects in one slot can
      // never ask for different colours. The colour is left out half the time, which makes the
      // slot depend on another object or on the grey default.
      o.slot = 1 + rng() % 3;
      if (rng() % 2) o.colour = slot_colours[*o.slot - 1];
    } else {
      o.colour = random_colour(rng);
    }
    w.objects.push_back(o);
  }
  // Without objects the count is 0, which also keeps the remainder by n in the loop from dividing
  // by zero.
  for (std::size_t k = n == 0 ? 0 : rng() % 4; k > 0; --k) {
    Item3mf item{.object = rng() % n, .transform = random_rigid(rng)};
    if (rng() % 2) item.partnumber = random_text(rng);
    w.items.push_back(item);
  }
  // The reader trims metadata, so a blank drawn at either end would be lost. The letters around
  // the random text protect it and also keep the title from being empty.
  if (rng() % 2) w.model.title = "T" + random_text(rng) + "x";
  if (rng() % 2) w.model.application = "A" + random_text(rng) + "x";
  w.model.unit = static_cast<tm::Unit>(rng() % 6);
}

// Write, read and compare every field: the colours an object reads back are those the tables gave it.
TEST(ThreeMfRead, RoundTripOfRandomModels) {
  // The fixed seed makes a failure repeatable, and the round number in the messages tells which
  // model it was.
  std::mt19937 rng(2024);
  for (int round = 0; round < 150; ++round) {
    Written w;
    fill(w, rng);
    const auto package = tm::to_3mf_with(w.objects, w.items, w.model);
    ASSERT_TRUE(package.has_value()) << round << ": " << package.error().message();
    const auto read = tm::read_3mf(*package);
    ASSERT_TRUE(read.has_value()) << round << ": " << read.error().message();
    EXPECT_EQ(read->title, w.model.title) << round;
    EXPECT_EQ(read->application, w.model.application) << round;
    EXPECT_EQ(read->unit, w.model.unit) << round;
    EXPECT_EQ(read->items, w.items) << round;
    ASSERT_EQ(read->objects.size(), w.objects.size()) << round;
    // Slot colours as the writer's table holds them.
    std::vector<std::optional<Rgb>> slot_colour(4);
    // The first object in order that has both a slot and a colour settles the slot. If object 0
    // has slot 2 without a colour and object 1 has slot 2 in green, both are expected back green.
    // Index 0 stays unused because slots start at 1.
    for (const Object3mf& o : w.objects)
      if (o.slot && o.colour && !slot_colour[*o.slot]) slot_colour[*o.slot] = o.colour;
    for (std::size_t i = 0; i < w.objects.size(); ++i) {
      const Object3mf& o = w.objects[i];
      const tm::ReadObject3mf& r = read->objects[i];
      EXPECT_EQ(r.name, o.name) << round << " " << i;
      EXPECT_EQ(r.slot, o.slot) << round << " " << i;
      ASSERT_EQ(r.mesh.positions.size(), o.mesh.positions.size());
      for (std::size_t k = 0; k < o.mesh.positions.size(); ++k) {
        // Bits are compared instead of values, because == would accept 0.0 for -0.0.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(r.mesh.positions[k].x), std::bit_cast<std::uint64_t>(o.mesh.positions[k].x));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(r.mesh.positions[k].y), std::bit_cast<std::uint64_t>(o.mesh.positions[k].y));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(r.mesh.positions[k].z), std::bit_cast<std::uint64_t>(o.mesh.positions[k].z));
      }
      EXPECT_EQ(r.mesh.triangles, o.mesh.triangles) << round << " " << i;
      // The written meshes carry no face numbers; the reader gives each triangle face 0.
      EXPECT_EQ(r.mesh.face_of, std::vector<std::uint32_t>(o.mesh.triangles.size(), 0));
      EXPECT_TRUE(r.mesh.normals.empty() && r.mesh.edges.empty());
      // A list whose entries are all empty counts as no list: it says nothing that the file could
      // hold, so it is expected back as nullopt, just like an object that had none.
      bool any = false;
      if (o.triangle_colours)
        for (const auto& c : *o.triangle_colours) any = any || c.has_value();
      if (any) {
        EXPECT_EQ(r.triangle_colours, std::vector<std::optional<Rgb>>(o.triangle_colours->begin(),
                                                                      o.triangle_colours->end()))
            << round << " " << i;
      } else {
        EXPECT_EQ(r.triangle_colours, std::nullopt) << round << " " << i;
      }
      // The expected colour is found in order. A slot overrides the object's own colour with the
      // slot's, or grey if no object coloured that slot. The palette grey applies only to an
      // object that still has no colour but has a painted triangle. An object with neither stays
      // without colour.
      std::optional<Rgb> colour = o.colour;
      if (o.slot) colour = slot_colour[*o.slot].value_or(tm::GREY);
      if (!colour && any) colour = tm::GREY;  // the palette's grey, given as the object's property
      EXPECT_EQ(r.colour, colour) << round << " " << i;
    }
    // What was read writes again to the same package.
    std::vector<Object3mf> again;
    for (std::size_t i = 0; i < read->objects.size(); ++i) {
      const auto& r = read->objects[i];
      // Colours come from the original objects, since the read ones also hold what was filled in:
      // a slot that nobody coloured reads back as grey, and writing that grey would state a colour
      // the first model never gave. Slot, name, mesh and items come from the reading.
      again.push_back({.slot = r.slot, .name = r.name, .mesh = r.mesh, .triangle_colours = w.objects[i].triangle_colours,
                       .colour = w.objects[i].colour});
    }
    // The whole package is compared byte by byte, so writing has to be deterministic, in the ZIP
    // container as well as in the model text.
    EXPECT_EQ(tm::to_3mf_with(again, read->items, w.model).value(), *package) << round;
  }
}

// A palette taken for a slot: an object with triangle colours only, beside slotted ones.
TEST(ThreeMfRead, PaletteIsNotASlot) {
  const Mesh m = tetra();
  // Only the first and last triangles are painted; the two between need an entry that means no
  // colour of their own.
  const std::vector<std::optional<Rgb>> colours = {RED, std::nullopt, std::nullopt, BLUE};
  const Object3mf objects[] = {{.slot = 1, .name = "slotted", .mesh = m, .colour = GREEN},
                               {.name = "painted", .mesh = m, .triangle_colours = colours}};
  const auto read = tm::read_3mf(tm::to_3mf_with(objects, {}, {}).value()).value();
  EXPECT_EQ(read.objects[0].slot, 1u);
  // The painted object also has a colour property pointing into a group, the same form a slot
  // takes. Its coloured triangles are what tell the reader that the group is a palette.
  EXPECT_EQ(read.objects[1].slot, std::nullopt);
  EXPECT_EQ(read.objects[1].colour, tm::GREY);
  // Written again as read, the package is accepted.
  const Object3mf again[] = {{.slot = read.objects[0].slot, .name = "slotted", .mesh = m, .colour = read.objects[0].colour},
                             {.slot = read.objects[1].slot, .name = "painted", .mesh = m,
                              .triangle_colours = *read.objects[1].triangle_colours}};
  EXPECT_TRUE(tm::to_3mf_with(again, {}, {}).has_value());
}

// lib3mf's packages (with ZIP64 records) read to the same meshes, colours, items and metadata.
TEST(ThreeMfRead, Lib3mfPackages) {
  peer::Model m;
  // The peer takes a plain number for the unit; 3 is expected back as Unit::Inch.
  m.unit = 3;
  // lib3mf 1.8 writes metadata values as they are, without entities: plain texts only.
  m.metadata = {{"Title", "Peer title"}, {"Application", "lib3mf"}, {"Designer", "x"}};
  peer::Object a;
  a.name = "a & b";
  a.positions = {{0, 0, 0}, {1.5f, 0, 0}, {0, 2.25f, 0}, {0.1f, -0.2f, 3}};
  a.triangles = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
  a.triangle_colours = {RED, std::nullopt, GREEN, RED};
  a.colour = BLUE;
  // The three objects share one mesh and differ in colouring: a has triangle colours and an object
  // colour, b only an object colour set as a base, c none at all.
  peer::Object b = a;
  b.name = "b";
  b.triangle_colours.clear();
  b.colour = Rgb{0x12, 0x34, 0x56};
  b.colour_as_base = true;
  peer::Object c = a;
  c.name = "c";
  c.triangle_colours.clear();
  c.colour.reset();
  m.objects = {a, b, c};
  // Objects are given by position, so the first item places b. The transform has three rows of
  // four numbers with the shift in the last column, here a quarter turn about z followed by a
  // shift of (10, 0, 0.5).
  m.items = {{.object = 1, .transform = {{{0, -1, 0, 10}, {1, 0, 0, 0}, {0, 0, 1, 0.5f}}}, .partnumber = "p1"},
             {.object = 2, .transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, .partnumber = ""}};
  const auto read = tm::read_3mf(peer::write(m));
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->title, "Peer title");
  EXPECT_EQ(read->application, "lib3mf");
  EXPECT_EQ(read->unit, tm::Unit::Inch);
  ASSERT_EQ(read->objects.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& r = read->objects[i];
    EXPECT_EQ(r.name, m.objects[i].name);
    ASSERT_EQ(r.mesh.positions.size(), 4u);
    // lib3mf writes six decimals of its floats.
    for (std::size_t k = 0; k < 4; ++k) {
      const auto& p = m.objects[i].positions[k];
      // The comparison is made in float. The corner 0.1f arrives as the text 0.100000, which as a
      // double is not equal to 0.1f widened, but rounds to it when cast back.
      EXPECT_EQ(static_cast<float>(r.mesh.positions[k].x), p[0]) << i << " " << k;
      EXPECT_EQ(static_cast<float>(r.mesh.positions[k].y), p[1]) << i << " " << k;
      EXPECT_EQ(static_cast<float>(r.mesh.positions[k].z), p[2]) << i << " " << k;
    }
    ASSERT_EQ(r.mesh.triangles.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(r.mesh.triangles[k], (cadkernel::tess::Triangle{m.objects[i].triangles[k][0], m.objects[i].triangles[k][1],
                                                               m.objects[i].triangles[k][2]}));
    }
  }
  // lib3mf keeps the object colour in the same group as the triangle colours: no slot.
  EXPECT_EQ(read->objects[0].colour, BLUE);
  EXPECT_EQ(read->objects[0].slot, std::nullopt);
  EXPECT_EQ(read->objects[0].triangle_colours, (std::vector<std::optional<Rgb>>{RED, std::nullopt, GREEN, RED}));
  // A colour set as a base comes back as a plain object colour and gives no slot.
  EXPECT_EQ(read->objects[1].colour, (Rgb{0x12, 0x34, 0x56}));
  EXPECT_EQ(read->objects[1].slot, std::nullopt);
  EXPECT_EQ(read->objects[1].triangle_colours, std::nullopt);
  EXPECT_EQ(read->objects[2].colour, std::nullopt);
  ASSERT_EQ(read->items.size(), 2u);
  EXPECT_EQ(read->items[0].object, 1u);
  EXPECT_EQ(read->items[0].partnumber, "p1");
  // The same rows as in the peer's item, split into rotation and shift. It must match exactly,
  // which also catches a matrix read transposed: the -1 would then change places with the 1.
  Transform turn;
  turn.r = {{{0.0, -1.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}}};
  turn.t = {10.0, 0.0, 0.5};
  EXPECT_EQ(read->items[0].transform, turn);
  EXPECT_EQ(read->items[1].object, 2u);
  EXPECT_EQ(read->items[1].transform, Transform::identity());
}

// A series of independent small models, each written by hand to pin one reading rule. They cover
// input that the writer's own output does not have to contain.
TEST(ThreeMfRead, ScannerAndInterpretation) {
  // The model part is found whatever its letter case and leading slashes.
  const auto found = tm::read_3mf(package(model(tri_object()), "/3d/3DMODEL.MODEL"));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->objects.size(), 1u);
  // The text has no unit attribute, so the default is millimetres.
  EXPECT_EQ(found->unit, tm::Unit::Millimeter);

  // Colour texts: alpha ignored, short forms and junk are entries without colour that keep their place.
  const auto colours = read_model(model(
      "<m:colorgroup id=\"5\"><m:color color=\"#00FF0080\"/><m:color color=\"#0F0\"/><m:color color=\"#aBcDeF\"/>"
      "<m:color color=\"#GG0000\"/><m:color/></m:colorgroup>" +
          tri_object("id=\"1\"", "<triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"5\" p1=\"0\"/>"
                                 "<triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"5\" p1=\"1\"/>"
                                 "<triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"5\" p1=\"2\"/>"
                                 "<triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"5\" p1=\"3\"/>"
                                 "<triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"5\" p1=\"4\"/>"
                                 "<triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"5\" p1=\"5\"/>"
                                 "<triangle v1=\"0\" v2=\"1\" v3=\"2\" pid=\"9\" p1=\"0\"/>"
                                 "<triangle v1=\"0\" v2=\"1\" v3=\"2\" p1=\"0\"/>"
                                 "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/>"),
      "<item objectid=\"1\"/>"));
  ASSERT_EQ(colours.objects.size(), 1u);
  // Entry by entry: p1 0 gives green with the alpha digits dropped; 1 is the short form; 2 is read
  // in mixed letter case; 3 is junk; 4 has no color attribute; 5 is past the end of the group;
  // then come an unknown pid, a p1 with no pid on either triangle or object, and no property at
  // all. Index 2 finds its colour only because the unusable entry before it kept its place.
  EXPECT_EQ(colours.objects[0].triangle_colours,
            (std::vector<std::optional<Rgb>>{GREEN, std::nullopt, Rgb{0xAB, 0xCD, 0xEF}, std::nullopt, std::nullopt,
                                             std::nullopt, std::nullopt, std::nullopt, std::nullopt}));

  // Slots and colours from the object's pid.
  const auto props = read_model(model(
      "<basematerials id=\"3\"><base name=\"x\" displaycolor=\"#FF0000\"/></basematerials>"
      "<colorgroup id=\"4\"><color color=\"#0000FF\"/><color color=\"#00FF00\"/></colorgroup>" +
          tri_object("id=\"10\" pid=\"3\" pindex=\"0\" name=\"base\"") +
          tri_object("id=\"11\" pid=\"4\" pindex=\"1\" name=\"slot 2\"") +
          tri_object("id=\"12\" pid=\"4\" name=\"slot 1\"") +
          tri_object("id=\"13\" pid=\"4\" pindex=\"18446744073709551615\" name=\"no successor\"") +
          tri_object("id=\"14\" pid=\"4\" pindex=\"+1\" name=\"palette\"",
                     "<triangle v1=\"0\" v2=\"1\" v3=\"2\" p1=\"0\"/>") +
          tri_object("id=\"15\" pid=\"4\" pindex=\"-1\" name=\"bad pindex\"") +
          // The group is looked up for the colour when the object ends, for the slot when it begins.
          tri_object("id=\"16\" pid=\"7\" name=\"later group\"") +
          "<colorgroup id=\"7\"><color color=\"#FFFFFF\"/></colorgroup>" + tri_object("id=\"17\""),
      "<item objectid=\"10\"/>"));
  ASSERT_EQ(props.objects.size(), 8u);
  // In a colour group the slot is pindex + 1, and no or a malformed pindex counts as 0: pindex 1
  // gives slot 2 and green, "-1" gives slot 1 and blue. The pindex 18446744073709551615 has no
  // successor in 64 bits, so it gives no slot, and it names no entry, so no colour. The base
  // material gives a colour without a slot, and the triangle with p1 turns object 14's group into
  // a palette.
  const struct {
    std::optional<std::uint64_t> slot;
    std::optional<Rgb> colour;
  } expected[] = {{std::nullopt, RED},  {2, GREEN},          {1, BLUE},          {std::nullopt, std::nullopt},
                  {std::nullopt, GREEN}, {1, BLUE},           {std::nullopt, Rgb{0xFF, 0xFF, 0xFF}}, {std::nullopt, std::nullopt}};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(props.objects[i].slot, expected[i].slot) << props.objects[i].name;
    EXPECT_EQ(props.objects[i].colour, expected[i].colour) << props.objects[i].name;
  }
  // The object that comes last, with no build element after it, keeps no colours.
  EXPECT_EQ(read_model(model(tri_object("id=\"1\" pid=\"4\""))).objects[0].colour, std::nullopt);

  // Numbers: a leading "+", exponents, underflow to zero of either sign.
  const auto numbers = read_model(model(
      "<object id=\"+1\"><mesh><vertices><vertex x=\"+1.5\" y=\"1e-400\" z=\"-1e-400\"/>"
      "<vertex x=\".5\" y=\"5.\" z=\"1E2\"/><vertex x=\"-0\" y=\"4.9e-324\" z=\"0.000000000000000000000000000001e-300\"/>"
      "</vertices><triangles><triangle v1=\"+0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object>",
      "<item objectid=\"1\" transform=\" +1 0 0\t0 1 0 0 0 1 1e-999 -2 3E1 \" partnumber=\"&lt;p&gt;\"/>"));
  const auto& p = numbers.objects[0].mesh.positions;
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].x, 1.5);
  // The sign of a zero is visible only in its bits. Underflow is accepted and keeps its sign,
  // while the overflowing -1e400 is among the refusals.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(p[0].y), std::bit_cast<std::uint64_t>(0.0));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(p[0].z), std::bit_cast<std::uint64_t>(-0.0));
  EXPECT_EQ(p[1].x, 0.5);
  EXPECT_EQ(p[1].y, 5.0);
  EXPECT_EQ(p[1].z, 100.0);
  EXPECT_TRUE(std::signbit(p[2].x));
  // The smallest positive double must survive and not be flushed to zero.
  EXPECT_EQ(p[2].y, 4.9e-324);
  // The exponent -300 alone would be in range; it is the small mantissa that takes the product
  // below the smallest double.
  EXPECT_EQ(p[2].z, 0.0);
  // The last three of the twelve numbers are the shift: 1e-999 becomes 0, then -2, and 3E1 is 30.
  // A tab, blanks at both ends and a leading "+" are accepted in the list.
  Transform moved;
  moved.t = {0.0, -2.0, 30.0};
  EXPECT_EQ(numbers.items[0].transform, moved);
  EXPECT_EQ(numbers.items[0].partnumber, "<p>");

  // Metadata: only before the first object, trimmed, the last one winning; names compared exactly.
  const auto meta = read_model(
      "<model unit=\"foot\"><metadata name=\"Title\"> first </metadata><metadata name=\"Title\">\n second &amp; "
      "</metadata><metadata name=\"title\">lower</metadata><metadata name=\"Application\">app</metadata>"
      "<resources>" +
      tri_object() + "</resources><metadata name=\"Application\">late</metadata></model>");
  // The second Title replaces the first, loses the line break and blanks around it, and has its
  // entity decoded. The one named "title" in lower case does not count.
  EXPECT_EQ(meta.title, "second &");
  // The second Application stands after the object and is ignored.
  EXPECT_EQ(meta.application, "app");
  EXPECT_EQ(meta.unit, tm::Unit::Foot);

  // A comment ends at its first ">": what follows is scanned as tags.
  const auto comment = read_model(model(
      "<object id=\"1\"><mesh><vertices><!-- skipped > <vertex x=\"1\" y=\"2\" z=\"3\"/> -->"
      "<vertex x=\"4\" y=\"5\" z=\"6\"/></vertices></mesh></object>"));
  // The vertex written inside the comment counts, since the comment is already over at the ">"
  // before it. The leftover "-->" is plain text.
  EXPECT_EQ(comment.objects[0].mesh.positions.size(), 2u);

  // Items name the first object with their id; objects keep their order.
  const auto items = read_model(model(tri_object("id=\"7\" name=\"first\"") + tri_object("id=\"7\" name=\"second\""),
                                      "<item objectid=\"7\"/><item objectid=\"7\" transform=\"1 0 0 0 1 0 0 0 1 0 0 0\"/>"));
  ASSERT_EQ(items.items.size(), 2u);
  // Both objects have id 7; the index 0 shows that the first one is taken.
  EXPECT_EQ(items.items[0].object, 0u);
  EXPECT_EQ(items.items[1].transform, Transform::identity());
}

// Each case pins the full wording of its message, so a change of text in the reader or in the ZIP
// code has to be made here too.
TEST(ThreeMfRead, Refusals) {
  // One number short of the twelve that a transform needs. The message repeats the text as it was
  // given.
  const std::string eleven = "1 0 0 0 1 0 0 0 1 0 0";
  // Holds a finished package rather than model text, because some cases need another part name or
  // bytes that are no ZIP at all.
  struct Case {
    const char* what;
    cadkernel::threemf_fixture::Bytes package;
    std::string message;
  };
  // Several cases sit just past a limit: 18446744073709551616 is 2 to the power 64, one more than
  // an id can hold, and vertex 3 is one past the last of three. The case of thirteen numbers shows
  // that the message quotes the transform after its entities are decoded, with "<" in place of
  // "&lt;".
  const Case cases[] = {
      {"not a ZIP", bytes_of("PK nothing"), "zip: no end of central directory"},
      {"no model part", package(model(""), "3D/model.model"), "3MF: no 3D model part"},
      {"not UTF-8", package("<model>\xFF</model>"), "3MF: model is not UTF-8"},
      {"unit letter case", package(model("", "", " unit=\"Millimeter\"")), "3MF: unit Millimeter"},
      {"group without id", package(model("<m:colorgroup/>")), "3MF: property group id"},
      {"negative group id", package(model("<colorgroup id=\"-1\"/>")), "3MF: property group id"},
      {"group id past 64 bits", package(model("<basematerials id=\"18446744073709551616\"/>")), "3MF: property group id"},
      {"color outside a group", package(model("<m:color color=\"#FFFFFF\"/>")), "3MF: color outside a group"},
      {"base outside a group", package(model("<base name=\"x\"/>")), "3MF: base outside a group"},
      {"object without id", package(model("<object name=\"x\"/>")), "3MF: object id"},
      {"vertex outside an object", package(model("<vertex x=\"0\" y=\"0\" z=\"0\"/>")), "3MF: vertex outside an object"},
      {"NaN vertex", package(model(vertex_object("x=\"nan\" y=\"0\" z=\"0\""))), "3MF: attribute x"},
      {"infinite vertex", package(model(vertex_object("x=\"0\" y=\"inf\" z=\"0\""))), "3MF: attribute y"},
      {"overflowing vertex", package(model(vertex_object("x=\"0\" y=\"0\" z=\"-1e400\""))),
       "3MF: attribute z"},
      {"missing z", package(model(vertex_object("x=\"0\" y=\"0\""))), "3MF: attribute z"},
      {"two signs", package(model(vertex_object("x=\"+-1\" y=\"0\" z=\"0\""))), "3MF: attribute x"},
      {"space in a number", package(model(vertex_object("x=\" 1\" y=\"0\" z=\"0\""))), "3MF: attribute x"},
      {"hex number", package(model(vertex_object("x=\"0x1p3\" y=\"0\" z=\"0\""))), "3MF: attribute x"},
      {"triangle outside an object", package(model("<triangle v1=\"0\" v2=\"0\" v3=\"0\"/>")),
       "3MF: triangle outside an object"},
      {"vertex 3 of 3", package(model(tri_object("id=\"1\"", "<triangle v1=\"0\" v2=\"3\" v3=\"1\"/>"))),
       "3MF: triangle vertex index"},
      {"negative vertex", package(model(tri_object("id=\"1\"", "<triangle v1=\"-1\" v2=\"0\" v3=\"1\"/>"))),
       "3MF: triangle vertex index"},
      {"item without objectid", package(model(tri_object(), "<item/>")), "3MF: item objectid"},
      {"item of a missing object", package(model(tri_object(), "<item objectid=\"7\"/>")),
       "3MF: item of missing object 7"},
      {"item before its model", package("<item objectid=\"1\"/>" + model(tri_object())), "3MF: item out of place"},
      {"eleven numbers", package(model(tri_object(), "<item objectid=\"1\" transform=\"" + eleven + "\"/>")),
       "3MF: transform " + eleven},
      {"NaN in a transform",
       package(model(tri_object(), "<item objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 0 NaN 0\"/>")),
       "3MF: transform 1 0 0 0 1 0 0 0 1 0 NaN 0"},
      {"thirteen numbers",
       package(model(tri_object(), "<item objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 0 0 0 &lt;\"/>")),
       "3MF: transform 1 0 0 0 1 0 0 0 1 0 0 0 <"},
      {"unterminated tag", package(model("") + "<tail"), "3MF XML: unterminated tag"},
      {"empty tag", package(model("< >")), "3MF XML: empty tag"},
      {"no name", package(model("<>")), "3MF XML: empty tag"},
      {"space and slash", package(model("< />")), "3MF XML: empty tag"},
      {"unquoted attribute", package(model("<object id=1>")), "3MF XML: unquoted attribute"},
      {"attribute end", package(model("<object id=\"1>")), "3MF XML: attribute end"},
      {"greater-than in a value", package(model("<object id=\"1\" name=\"a>b\"/>")), "3MF XML: attribute end"},
      // A scanning problem anywhere wins over an earlier interpretation problem.
      {"scan after a bad vertex", package(model("<vertex x=\"0\" y=\"0\" z=\"0\"/><object id=2>")),
       "3MF XML: unquoted attribute"},
  };
  // A package that is wrongly accepted gives "<no error>" here, so it fails the comparison like a
  // wrong message does, with the case's name beside it.
  for (const Case& c : cases) EXPECT_EQ(message_of(tm::read_3mf(c.package)), c.message) << c.what;
}

// Elements count only where the core schema places them: a model whose objects or build stand elsewhere is
// refused, other misplaced elements are passed over, and every object ends with one colour per triangle.
TEST(ThreeMfRead, ElementsWhereTheSchemaPlacesThem) {
  const std::string v = "<vertex x=\"0\" y=\"0\" z=\"0\"/>";
  // All corners are vertex 0, so the triangle is valid with the single vertex above and only its
  // place can be refused.
  const std::string t = "<triangle v1=\"0\" v2=\"0\" v3=\"0\"/>";
  // The text is the whole model part, not just its resources, so a case can leave out the model
  // element or add something after it.
  const struct {
    const char* what;
    std::string text;
    std::string message;
  } cases[] = {
      // The scanner took the later triangle into the object after the build, without a colour entry.
      {"fuzzed: no model, build inside the object",
       "<object id=\"1\">" + v + "<triangle v1=\"0\" v2=\"0\" v3=\"0\" p1=\"0\"/><build/>" + t,
       "3MF XML: unclosed element"},
      {"the same closed", "<object id=\"1\">" + v + "<triangle v1=\"0\" v2=\"0\" v3=\"0\" p1=\"0\"/><build/>" + t + "</object>",
       "3MF: object out of place"},
      {"build inside an object",
       model("<object id=\"1\"><mesh><vertices>" + v + "</vertices><triangles><build/>" + t + "</triangles></mesh></object>"),
       "3MF: build out of place"},
      {"object in the build", model("", "<object id=\"1\"/>"), "3MF: object out of place"},
      {"item among the resources", model(tri_object() + "<item objectid=\"1\"/>"), "3MF: item out of place"},
      {"vertex straight in an object", model("<object id=\"1\">" + v + "</object>"), "3MF: vertex out of place"},
      {"triangle among the vertices",
       model("<object id=\"1\"><mesh><vertices>" + v + t + "</vertices></mesh></object>"), "3MF: triangle out of place"},
      {"vertex inside an unknown element",
       model("<object id=\"1\"><mesh><vertices><x:extra>" + v + "</x:extra></vertices></mesh></object>"),
       "3MF: vertex out of place"},
      {"two meshes", model("<object id=\"1\"><mesh/><mesh/></object>"), "3MF: mesh out of place"},
      {"mesh and components", model("<object id=\"1\"><mesh/><components/></object>"), "3MF: components out of place"},
      {"second model", model("") + "<model/>", "3MF: model out of place"},
      {"resources in the build", model("", "<resources/>"), "3MF: resources out of place"},
      {"end tag of another element", model("<object id=\"1\"></mesh>"), "3MF XML: unmatched end tag"},
      {"end tag with nothing open", "</model>", "3MF XML: unmatched end tag"},
      {"element left open", "<model><resources>", "3MF XML: unclosed element"},
      {"prefixes must match", "<m:model></model>", "3MF XML: unmatched end tag"},
  };
  for (const auto& c : cases) EXPECT_EQ(message_of(tm::read_3mf(package(c.text))), c.message) << c.what;

  // Misplaced metadata and colour groups are passed over; a triangle after the object's end is refused.
  const auto read = read_model(
      "<model><resources><metadata name=\"Title\">inside</metadata>"
      "<object id=\"1\"><metadatagroup><metadata name=\"Title\">object</metadata></metadatagroup>"
      "<mesh><vertices>" + v + "</vertices><triangles>" +
      "<triangle v1=\"0\" v2=\"0\" v3=\"0\" pid=\"2\" p1=\"0\"/>" + t + "</triangles></mesh></object>"
      "<colorgroup id=\"2\"><color color=\"#FF0000\"/></colorgroup></resources><build/></model>");
  // One Title stands in the resources and one in the object's metadata group. Neither is the
  // model's own, and neither causes a refusal.
  EXPECT_EQ(read.title, std::nullopt);
  ASSERT_EQ(read.objects.size(), 1u);
  // Colours are looked up when the build begins: the group after the object is found; each triangle keeps
  // its entry.
  EXPECT_EQ(read.objects[0].triangle_colours, (std::vector<std::optional<Rgb>>{RED, std::nullopt}));
  // The extra triangle follows the closed model, where no object is open. That is told apart from
  // a triangle that stands in an object but at the wrong place.
  EXPECT_EQ(message_of(tm::read_3mf(package(model(tri_object()) + t))), "3MF: triangle outside an object");

  // An empty model part reads as an empty model.
  const auto empty = tm::read_3mf(package(""));
  // No tags at all is accepted, although an element left open is refused.
  ASSERT_TRUE(empty.has_value()) << empty.error().message();
  EXPECT_TRUE(empty->objects.empty() && empty->items.empty());
}

// A components object holds the meshes of its components moved by their transforms, nested ones moved by
// each transform in turn.
TEST(ThreeMfRead, ComponentsAreFlattened) {
  const std::string leaf = tri_object("id=\"1\" name=\"leaf\"");
  // The object's own colour is entry 1, blue, and its first triangle asks for entry 0, red. The
  // second triangle asks for nothing, so flattening has to fill in the blue.
  const std::string coloured =
      "<colorgroup id=\"9\"><color color=\"#FF0000\"/><color color=\"#0000FF\"/></colorgroup>" +
      tri_object("id=\"2\" pid=\"9\" pindex=\"1\"",
                 "<triangle v1=\"0\" v2=\"1\" v3=\"2\" p1=\"0\"/><triangle v1=\"0\" v2=\"2\" v3=\"1\"/>");
  // The first nine numbers are the identity and the last three move the object by 10 along x.
  const std::string shifted = "1 0 0 0 1 0 0 0 1 10 0 0";
  // Read in threes, the numbers are the images of the x, y and z axes and then the shift: x goes
  // to (0, 1, 0), y to (-1, 0, 0), z stays, and 5 is added to z.
  const std::string turned = "0 1 0 -1 0 0 0 0 1 0 0 5";  // (x, y, z) to (-y, x, z + 5)
  const auto read = read_model(model(
      leaf + coloured +
          "<object id=\"3\" name=\"pair\"><components><component objectid=\"1\" transform=\"" + shifted +
          "\"/><component objectid=\"1\"/></components></object>"
          "<object id=\"4\" name=\"Assembly\"><components><component objectid=\"3\" transform=\"" + turned +
          "\"/><component objectid=\"2\"/></components></object>",
      "<item objectid=\"4\"/>"));
  ASSERT_EQ(read.objects.size(), 4u);
  const Mesh& pair = read.objects[2].mesh;
  // Copies stand in the order of their components: first the shifted one, then the one without a
  // transform, which stays where it is.
  EXPECT_EQ(pair.positions, (std::vector<Vec3>{{10, 0, 0}, {11, 0, 0}, {10, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  // The second copy's indices are raised by the three vertices already there, so 0 1 2 becomes 3 4
  // 5.
  EXPECT_EQ(pair.triangles, (std::vector<cadkernel::tess::Triangle>{{0, 1, 2}, {3, 4, 5}}));
  // No copy brings a colour, so there is no list at all instead of a list of empty entries.
  EXPECT_EQ(read.objects[2].triangle_colours, std::nullopt);
  const Mesh& all = read.objects[3].mesh;
  // The inner transform is applied first. Corner (1, 0, 0) of the leaf is shifted to (11, 0, 0)
  // and then turned to (0, 11, 5). In the opposite order it would end at (10, 1, 5).
  EXPECT_EQ(all.positions, (std::vector<Vec3>{{0, 10, 5}, {0, 11, 5}, {-1, 10, 5}, {0, 0, 5}, {0, 1, 5}, {-1, 0, 5},
                                              {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  EXPECT_EQ(all.triangles, (std::vector<cadkernel::tess::Triangle>{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {6, 8, 7}}));
  EXPECT_EQ(all.face_of, std::vector<std::uint32_t>(4, 0));
  // A triangle without a colour of its own takes its object's.
  EXPECT_EQ(read.objects[3].triangle_colours, (std::vector<std::optional<Rgb>>{std::nullopt, std::nullopt, RED, BLUE}));
  // The item names id 4, which is the fourth object and so has index 3.
  EXPECT_EQ(read.items[0].object, 3u);

  // Objects 1 and 2 are well formed, so in the case that uses this text the only thing to refuse
  // is object 3 naming itself.
  const std::string nested = leaf + "<object id=\"2\"><components><component objectid=\"1\"/></components></object>";
  const struct {
    const char* what;
    std::string resources;
    std::string message;
  } refusals[] = {
      {"missing object", leaf + "<object id=\"2\"><components><component objectid=\"7\"/></components></object>",
       "3MF: component of missing object 7"},
      {"later object", "<object id=\"2\"><components><component objectid=\"1\"/></components></object>" + leaf,
       "3MF: component of missing object 1"},
      {"itself", nested + "<object id=\"3\"><components><component objectid=\"3\"/></components></object>",
       "3MF: object 3 is its own component"},
      {"no objectid", "<object id=\"2\"><components><component/></components></object>", "3MF: component objectid"},
      {"bad transform",
       leaf + "<object id=\"2\"><components><component objectid=\"1\" transform=\"1 2\"/></components></object>",
       "3MF: transform 1 2"},
      {"outside components", leaf + "<object id=\"2\"><component objectid=\"1\"/></object>",
       "3MF: component out of place"},
  };
  // A component may name only an object that stands before it. This is why a later object is
  // reported as missing, and it also leaves no way to form a cycle.
  for (const auto& c : refusals) EXPECT_EQ(message_of(tm::read_3mf(package(model(c.resources)))), c.message) << c.what;

  // Ten copies of ten copies, eight levels deep, of one triangle: refused before anything is built.
  std::string fan = leaf;
  // Each level holds ten copies of the one before, so object 9 stands for 10 to the power 8
  // leaves, or 300 million vertices and 100 million triangles, from only 80 component elements.
  // The size has to be worked out by multiplying counts, not by copying meshes.
  for (int level = 2; level <= 9; ++level) {
    fan += "<object id=\"" + std::to_string(level) + "\"><components>";
    for (int k = 0; k < 10; ++k) fan += "<component objectid=\"" + std::to_string(level - 1) + "\"/>";
    fan += "</components></object>";
  }
  EXPECT_EQ(message_of(tm::read_3mf(package(model(fan)))),
            "3MF: components expand to more than 33554432 vertices and triangles");
}

// lib3mf's components objects read as the meshes lib3mf itself places.
TEST(ThreeMfRead, Lib3mfComponents) {
  std::mt19937 rng(3003);
  std::uniform_real_distribution<float> u(-4.0f, 4.0f);
  for (int round = 0; round < 20; ++round) {
    peer::Model m;
    peer::Object a;
    a.name = "part";
    // Quarters, so that every corner and every placed corner is exact in lib3mf's six decimals.
    const auto quarter = [&] { return std::round(4.0f * u(rng)) / 4.0f; };
    for (int k = 0; k < 4; ++k) a.positions.push_back({quarter(), quarter(), quarter()});
    a.triangles = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    m.objects = {a};
    // Rotations by quarter turns about z with random shifts: exact in floats.
    const auto place = [&] {
      // The number of quarter turns, 0 to 3. Cosine and sine are picked as exact 0, 1 or -1, since
      // computed values would leave small remainders. For 1 they are 0 and 1, which takes (1, 0)
      // to (0, 1).
      const int q = static_cast<int>(rng() % 4);
      const float c = q == 0 ? 1.0f : q == 2 ? -1.0f : 0.0f, s = q == 1 ? 1.0f : q == 3 ? -1.0f : 0.0f;
      return std::array<std::array<float, 4>, 3>{
          {{c, -s, 0, std::round(u(rng))}, {s, c, 0, std::round(u(rng))}, {0, 0, 1, std::round(u(rng))}}};
    };
    // Component indices count the plain objects first and then the assemblies: 0 is the part, 1 is
    // "inner" and 2 is "outer". Inner holds the part twice, outer holds inner once and the part
    // once more.
    m.assemblies = {{"inner", {{0, place()}, {0, place()}}}, {"outer", {{1, place()}, {0, place()}}}};
    m.items = {{.object = 2, .transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, .partnumber = ""}};
    const auto read = tm::read_3mf(peer::write(m));
    ASSERT_TRUE(read.has_value()) << read.error().message();
    ASSERT_EQ(read->objects.size(), 3u);
    // The corners by hand: each component's rows applied to its object's corners.
    const auto apply = [](const std::array<std::array<float, 4>, 3>& t, Vec3 p) {
      // Multiplies each row by the point and adds the row's last number. The sums are exact,
      // because the corners are multiples of a quarter, the factors are 0, 1 or -1 and the shifts
      // are whole numbers.
      return Vec3{t[0][0] * p.x + t[0][1] * p.y + t[0][2] * p.z + t[0][3],
                  t[1][0] * p.x + t[1][1] * p.y + t[1][2] * p.z + t[1][3],
                  t[2][0] * p.x + t[2][1] * p.y + t[2][2] * p.z + t[2][3]};
    };
    std::vector<Vec3> leaf;
    for (const auto& p : a.positions) leaf.push_back({p[0], p[1], p[2]});
    // Inner has to be complete before outer is built, since outer's first component places the
    // corners of inner as they stand after their own transforms.
    std::vector<Vec3> inner, outer;
    for (const auto& [index, t] : m.assemblies[0].components)
      for (const Vec3& p : leaf) inner.push_back(apply(t, p));
    for (const auto& [index, t] : m.assemblies[1].components)
      for (const Vec3& p : index == 1 ? inner : leaf) outer.push_back(apply(t, p));
    EXPECT_EQ(read->objects[1].name, "inner");
    // Compared without a tolerance, which also fixes the order of the corners: component after
    // component, each in the order of its object.
    EXPECT_EQ(read->objects[1].mesh.positions, inner) << round;
    EXPECT_EQ(read->objects[2].mesh.positions, outer) << round;
    // Four triangles for each of three copies of the part, two of them through inner.
    EXPECT_EQ(read->objects[2].mesh.triangles.size(), 12u);
    EXPECT_EQ(read->items[0].object, 2u);
  }
}

// Works on raw bytes of finished packages, so it relies on the ZIP layout and on the order in
// which the entries were written.
TEST(ThreeMfRead, OnlyTheModelPartIsInflated) {
  // A damaged thumbnail beside the model is never unpacked.
  const auto model_bytes = bytes_of(model(tri_object()));
  const auto junk = bytes_of(std::string(5000, 'j'));
  // The thumbnail comes first so that its data starts at a known offset from the beginning of the
  // package.
  const cadkernel::io::zip::WriteEntry entries[] = {{"Metadata/thumbnail.png", junk}, {"3D/3dmodel.model", model_bytes}};
  auto bytes = cadkernel::io::zip::zip(entries).value();
  // The local header takes 30 bytes and the name "Metadata/thumbnail.png" takes 22, so the changed
  // byte is the sixth of the compressed data.
  bytes[30 + 22 + 5] ^= 0xFF;  // inside the thumbnail's deflated data
  // Shows that the damage is real: unpacking everything fails, so the successful reading below can
  // only come from leaving the thumbnail alone.
  EXPECT_FALSE(cadkernel::io::zip::unzip(bytes).has_value());
  EXPECT_EQ(tm::read_3mf(bytes).value().objects.size(), 1u);

  // A model part declaring more than 1 GiB is refused before anything is inflated.
  auto big = package(model(tri_object()));
  // The package has no archive comment, so the end of central directory record is its last 22
  // bytes.
  const std::size_t end = big.size() - 22;
  // Offset 16 of that record holds the start of the central directory as four bytes, lowest first.
  // The top byte is widened before the shift by 24, since as an int it could reach the sign bit.
  const std::size_t cd = big[end + 16] | big[end + 17] << 8 | big[end + 18] << 16 | std::size_t{big[end + 19]} << 24;
  // Offset 24 of a central directory entry is the uncompressed size, lowest byte first. The bytes
  // 01 00 00 40 give 0x40000001, or 1073741825. Only this declared size changes; the data remains
  // the small model.
  big[cd + 24] = 0x01;
  big[cd + 25] = 0x00;
  big[cd + 26] = 0x00;
  big[cd + 27] = 0x40;  // 1 GiB + 1
  EXPECT_EQ(message_of(tm::read_3mf(big)), "3MF: model part too large");
  // Now 0x40000000, which is the limit itself and still allowed. The refusal therefore changes
  // from the reader's size check to the ZIP code's check of what was really unpacked.
  big[cd + 24] = 0x00;  // exactly 1 GiB: inflated up to it, then found short
  EXPECT_EQ(message_of(tm::read_3mf(big)), "zip: 3D/3dmodel.model: size or CRC mismatch");
}

}  // namespace
