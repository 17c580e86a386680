// 3MF export: the exact texts of the package, the colour and slot tables, every refusal, and Python's
// zipfile and XML parser and lib3mf as independent readers.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "cadkernel/io/threemf.hpp"
#include "cadkernel/io/zip.hpp"
#include "io/lib3mf_peer.hpp"
#include "io/threemf_fixture.hpp"
#include "support/command.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace cadkernel::threemf_fixture;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using tm::Item3mf;
using tm::Model3mf;
using tm::Object3mf;
using tm::Rgb;
using cadkernel::tess::Mesh;
namespace support = cadkernel::support;
namespace peer = cadkernel::lib3mf_peer;

using cadkernel::threemf_fixture::BLUE;
using cadkernel::threemf_fixture::GREEN;
using cadkernel::threemf_fixture::RED;

// Builds only the model XML, with no zip around it. A refusal comes back as text starting with
// "error: ", so a test that searches for a tag fails with a readable string instead of using an
// empty result.
std::string xml(std::span<const Object3mf> objects, std::span<const Item3mf> items, const Model3mf& model = {}) {
  const auto r = tm::build_xml_with(objects, items, model);
  return r ? *r : "error: " + r.error().message();
}

// Goes through the whole package writer, so the refusals are seen where a caller would meet them.
// Success maps to "<no error>", which lets an accepted input sit in the same table as the refused
// ones.
std::string error_of(std::span<const Object3mf> objects, std::span<const Item3mf> items) {
  const auto r = tm::to_3mf_with(objects, items, {});
  return r ? std::string("<no error>") : r.error().message();
}

// A quarter turn about z followed by a shift of 10 along x: the point (1, 0, 0) lands on (10, 1,
// 0). The rotation is not symmetric, so a writer or reader that swaps rows and columns is caught,
// and every entry is exact in float as well as double.
Transform quarter_turn_moved() {
  Transform t;
  t.r = {{{0.0, -1.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 0.0, 1.0}}};
  t.t = {10.0, 0.0, 0.0};
  return t;
}

// With no objects and no items the writer still succeeds and gives all three parts, with empty
// resources and build elements.
TEST(ThreeMfWrite, EmptyModelPackage) {
  const auto package = tm::to_3mf_with({}, {}, {}).value();
  const auto entries = cadkernel::io::zip::unzip(package).value();
  ASSERT_EQ(entries.size(), 3u);
  // The entries are checked by index, so their order in the archive is fixed here along with their
  // names.
  EXPECT_EQ(entries[0].name, "[Content_Types].xml");
  EXPECT_EQ(entries[1].name, "_rels/.rels");
  EXPECT_EQ(entries[2].name, "3D/3dmodel.model");
  // The first two parts are pinned by length only; the model part below is compared in full.
  EXPECT_EQ(entries[0].data.size(), 318u);
  EXPECT_EQ(entries[1].data.size(), 259u);
  const std::string model(entries[2].data.begin(), entries[2].data.end());
  EXPECT_EQ(model,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" xml:lang=\"en-US\" "
            "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"><resources></resources>"
            "<build></build></model>");
  EXPECT_EQ(model.size(), 193u);
}

// Compares the whole document, so attribute order, element order and the absence of extra
// whitespace are all part of the contract. The object gets id 2 although there is no colour table:
// id 1 stays free for one, and object index i is always written as id i + 2.
TEST(ThreeMfWrite, OneObjectExactText) {
  Mesh m;
  // The values pick out number formatting: -0.0 keeps its sign as "-0", 1e-7 is written as
  // 0.0000001 without an exponent, and 100.0 loses its fraction.
  m.positions = {{0.0, 0.5, -0.0}, {1.0, 1e-7, 2.25}, {-3.0, 0.1, 100.0}};
  m.triangles = {{0, 1, 2}};
  const Object3mf objects[] = {{.name = "A & <B>", .mesh = m}};
  // The item names its object by zero-based index, not by file id; index 0 becomes objectid 2. The
  // part number holds both quote kinds, which must be escaped inside an attribute.
  const Item3mf items[] = {{.partnumber = "P'1\"", .object = 0}};
  const Model3mf model{.title = "T<", .application = "App & Co", .unit = tm::Unit::Inch};
  EXPECT_EQ(xml(objects, items, model),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"inch\" xml:lang=\"en-US\" "
            "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">"
            "<metadata name=\"Title\">T&lt;</metadata><metadata name=\"Application\">App &amp; Co</metadata>"
            "<resources><object id=\"2\" name=\"A &amp; &lt;B&gt;\" type=\"model\"><mesh><vertices>"
            "<vertex x=\"0\" y=\"0.5\" z=\"-0\"/><vertex x=\"1\" y=\"0.0000001\" z=\"2.25\"/>"
            "<vertex x=\"-3\" y=\"0.1\" z=\"100\"/></vertices><triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/>"
            "</triangles></mesh></object></resources><build>"
            "<item objectid=\"2\" transform=\"1 0 0 0 1 0 0 0 1 0 0 0\" partnumber=\"P&apos;1&quot;\"/>"
            "</build></model>");
}

// The file lists the rotation column by column, then the translation: r[0][0], r[1][0], r[2][0],
// then the second column, the third, and t. The quarter turn therefore starts "0 1 0 -1 0 0", not
// "0 -1 0 1 0 0".
TEST(ThreeMfWrite, TransformTexts) {
  const Mesh m = tetra();
  const Object3mf objects[] = {{.name = "a", .mesh = m}};
  // A default Transform has the identity rotation, so only the shift needs setting. The expected
  // text relies on that.
  Transform moved;
  moved.t = {0.5, -0.0, 1e-7};
  // An angle with no short decimal form. The expected text is put together with the same number
  // formatter and spells out the column order, so no digits are hard-coded.
  const Transform turned = Transform::rotation({}, {0.0, 0.0, 1.0}, 0.3);
  const struct {
    Transform t;
    std::string text;
  } cases[] = {
      {Transform::identity(), "1 0 0 0 1 0 0 0 1 0 0 0"},
      {quarter_turn_moved(), "0 1 0 -1 0 0 0 0 1 10 0 0"},
      {moved, "1 0 0 0 1 0 0 0 1 0.5 -0 0.0000001"},
      {turned, base::display(turned.r[0][0]) + " " + base::display(turned.r[1][0]) + " 0 " +
                   base::display(turned.r[0][1]) + " " + base::display(turned.r[1][1]) + " 0 0 0 1 0 0 0"},
  };
  for (const auto& c : cases) {
    const Item3mf items[] = {{.object = 0, .transform = c.t}};
    // The closing "/>" directly after the transform is part of the search, so this also shows that
    // an item without a part number gets no partnumber attribute.
    EXPECT_NE(xml(objects, items).find("<item objectid=\"2\" transform=\"" + c.text + "\"/>"), std::string::npos)
        << c.text;
  }
}

// Without any slots, object colours go into one base material group with id 1. The material index
// counts coloured objects only: "G" is the third object and has id 4, but its pindex is 1 because
// "plain" adds no entry.
TEST(ThreeMfWrite, BaseMaterialsWithoutSlots) {
  const Mesh m = tetra();
  const Object3mf objects[] = {{.name = "R&<", .mesh = m, .colour = RED},
                               {.name = "plain", .mesh = m},
                               {.name = "G", .mesh = m, .colour = GREEN}};
  const std::string x = xml(objects, {});
  // Base materials belong to the core format, so the material extension namespace must not be
  // declared for them.
  EXPECT_EQ(x.find("xmlns:m"), std::string::npos);
  EXPECT_NE(x.find("<resources><basematerials id=\"1\"><base name=\"R&amp;&lt;\" displaycolor=\"#FF0000\"/>"
                   "<base name=\"G\" displaycolor=\"#00FF00\"/></basematerials><object id=\"2\" name=\"R&amp;&lt;\" "
                   "type=\"model\" pid=\"1\" pindex=\"0\">"),
            std::string::npos)
      << x;
  // An object without a colour gets neither pid nor pindex, even though the file has a material
  // group.
  EXPECT_NE(x.find("<object id=\"3\" name=\"plain\" type=\"model\"><mesh>"), std::string::npos);
  EXPECT_NE(x.find("<object id=\"4\" name=\"G\" type=\"model\" pid=\"1\" pindex=\"1\">"), std::string::npos);
}

// The slot number, not the object order, decides the place in the colour group: slot n is entry n
// - 1. The group runs up to the highest slot used, here 4, and grey fills slot 3, which nobody
// uses, and slots 1 and 4, whose objects have no colour.
TEST(ThreeMfWrite, FilamentSlotsShareOneGroup) {
  const Mesh m = tetra();
  const Rgb teal{0x12, 0x34, 0xAB};
  // Two objects may share slot 2 because their colours agree; the last object is accepted without
  // a slot only because it has no colour either.
  const Object3mf objects[] = {{.slot = 2, .name = "a", .mesh = m, .colour = teal},
                               {.slot = 2, .name = "b", .mesh = m, .colour = teal},
                               {.slot = 1, .name = "c", .mesh = m},
                               {.slot = 4, .name = "d", .mesh = m},
                               {.name = "no slot, no colour", .mesh = m}};
  const std::string x = xml(objects, {});
  // The m:colorgroup element comes from the material extension, so the model must declare its
  // namespace and list it as required.
  EXPECT_NE(x.find(" xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\" "
                   "requiredextensions=\"m\"><resources><m:colorgroup id=\"1\"><m:color color=\"#C0C0C0\"/>"
                   "<m:color color=\"#1234AB\"/><m:color color=\"#C0C0C0\"/><m:color color=\"#C0C0C0\"/>"
                   "</m:colorgroup><object id=\"2\""),
            std::string::npos)
      << x;
  // The pindex values are 1, 1, 0, 3 for slots 2, 2, 1, 4. The object without a slot ends its tag
  // right after the type.
  for (const std::string obj : {"id=\"2\" name=\"a\" type=\"model\" pid=\"1\" pindex=\"1\">",
                                "id=\"3\" name=\"b\" type=\"model\" pid=\"1\" pindex=\"1\">",
                                "id=\"4\" name=\"c\" type=\"model\" pid=\"1\" pindex=\"0\">",
                                "id=\"5\" name=\"d\" type=\"model\" pid=\"1\" pindex=\"3\">",
                                "id=\"6\" name=\"no slot, no colour\" type=\"model\">"}) {
    EXPECT_NE(x.find("<object " + obj), std::string::npos) << obj;
  }
  // The slot group takes the place of the base materials; the two are not written side by side.
  EXPECT_EQ(x.find("basematerials"), std::string::npos);
}

// Colours set on single triangles go into a separate palette shared by all objects, with each
// colour stored once. RED in the second object reuses entry 0 from the first, so only GREEN is
// added for it.
TEST(ThreeMfWrite, TrianglePalette) {
  const Mesh m = tetra();
  // One entry for each of the four triangles of the tetrahedron, in mesh order; nullopt marks a
  // triangle without its own colour.
  const std::vector<std::optional<Rgb>> first = {RED, std::nullopt, BLUE, RED};
  const std::vector<std::optional<Rgb>> second = {GREEN, RED, std::nullopt, std::nullopt};
  // Four empty entries: the length is valid but there is no colour in it, unlike a list that was
  // left out.
  const std::vector<std::optional<Rgb>> none(4);
  const Object3mf objects[] = {{.name = "a", .mesh = m, .triangle_colours = first},
                               {.name = "b", .mesh = m, .triangle_colours = second, .colour = BLUE},
                               {.name = "c", .mesh = m, .triangle_colours = none}};
  const std::string x = xml(objects, {});
  // Palette id 5 = 3 objects + 2: object a's colours, grey for its bare triangles, then b's new one.
  EXPECT_NE(x.find("<m:colorgroup id=\"5\"><m:color color=\"#FF0000\"/><m:color color=\"#0000FF\"/>"
                   "<m:color color=\"#C0C0C0\"/><m:color color=\"#00FF00\"/></m:colorgroup>"),
            std::string::npos)
      << x;
  // Object "a" has no colour of its own but has a bare triangle, so the object itself points at
  // the grey entry, index 2, and that triangle falls back to it.
  EXPECT_NE(x.find("<object id=\"2\" name=\"a\" type=\"model\" pid=\"5\" pindex=\"2\"><mesh>"), std::string::npos);
  // The second triangle carries no pid and so takes the object's default. The others name the
  // palette and their entry: RED 0, BLUE 1, RED 0.
  EXPECT_NE(x.find("<triangle v1=\"0\" v2=\"2\" v3=\"1\" pid=\"5\" p1=\"0\"/><triangle v1=\"0\" v2=\"1\" v3=\"3\"/>"
                   "<triangle v1=\"1\" v2=\"2\" v3=\"3\" pid=\"5\" p1=\"1\"/>"
                   "<triangle v1=\"0\" v2=\"3\" v3=\"2\" pid=\"5\" p1=\"0\"/>"),
            std::string::npos);
  // b has its own colour as a base material; its triangles still use the palette.
  EXPECT_NE(x.find("<object id=\"3\" name=\"b\" type=\"model\" pid=\"1\" pindex=\"0\"><mesh>"), std::string::npos);
  EXPECT_NE(x.find("<triangle v1=\"0\" v2=\"2\" v3=\"1\" pid=\"5\" p1=\"3\"/>"), std::string::npos);
  // A list without any colour changes nothing.
  EXPECT_NE(x.find("<object id=\"4\" name=\"c\" type=\"model\"><mesh>"), std::string::npos);
  EXPECT_NE(x.find("xmlns:m="), std::string::npos);
}

// Each row breaks one rule and expects the exact message, apart from the accepted first row and
// the row that breaks two rules. The messages count objects and items from zero.
TEST(ThreeMfWrite, Refusals) {
  const Mesh m = tetra();
  Mesh bad = tetra();
  bad.positions[2].y = std::numeric_limits<double>::infinity();
  Transform scaled;
  // Doubles one axis, so the matrix is no longer a rotation.
  scaled.r[0][0] = 2.0;
  Transform nan_moved;
  nan_moved.t.x = std::nan("");
  Transform mirrored;
  // Flips z. The axes stay perpendicular and of unit length, so a check of lengths and angles
  // alone would accept it; the determinant of -1 is what tells it apart from a rotation.
  mirrored.r[2][2] = -1.0;
  // Three colours for a mesh of four triangles.
  const std::vector<std::optional<Rgb>> short_list(3, RED);
  const Item3mf fine{.object = 0};
  struct Case {
    const char* what;
    std::vector<Object3mf> objects;
    std::vector<Item3mf> items;
    std::string message;
  };
  // The "items before objects" row has both a bad slot and a bad item index, and expects the item
  // message, which fixes the order of the checks. Slots run from 1 to 256, so 0 and 257 are the
  // nearest values outside; 0 is an error and does not mean "no slot". In the slot conflict, "B"
  // has no colour and causes no clash, so the message names "C" against the RED set by "A".
  const Case cases[] = {
      {"fine", {{.name = "A", .mesh = m}}, {fine}, "<no error>"},
      {"item past the objects", {{.name = "A", .mesh = m}}, {fine, {.object = 1}},
       "3MF item 1 refers to object 1 of 1"},
      {"scaled item", {{.name = "A", .mesh = m}}, {{.object = 0, .transform = scaled}},
       "3MF item 0 transform is not a finite rigid motion"},
      {"NaN item", {{.name = "A", .mesh = m}}, {fine, {.object = 0, .transform = nan_moved}},
       "3MF item 1 transform is not a finite rigid motion"},
      {"mirrored item", {{.name = "A", .mesh = m}}, {{.object = 0, .transform = mirrored}},
       "3MF item 0 transform is not a finite rigid motion"},
      {"items before objects", {{.slot = 0, .name = "A", .mesh = m}}, {{.object = 4}},
       "3MF item 0 refers to object 4 of 1"},
      {"triangle colours one short", {{.name = "A", .mesh = m}, {.name = "B", .mesh = m, .triangle_colours = short_list}},
       {}, "3MF object 1: triangle colours do not match its triangles"},
      {"position not finite", {{.name = "A", .mesh = m}, {.name = "B", .mesh = bad}}, {},
       "3MF object 1 (B): a position is not finite"},
      {"slot 257", {{.slot = 257, .name = "A", .mesh = m}}, {},
       "3MF object 0 (A): filament slot 257 is not from 1 to 256"},
      {"slot 0", {{.slot = 1, .name = "A", .mesh = m}, {.slot = 0, .name = "B", .mesh = m}}, {},
       "3MF object 1 (B): filament slot 0 is not from 1 to 256"},
      {"two colours on one slot",
       {{.slot = 3, .name = "A", .mesh = m, .colour = RED}, {.slot = 3, .name = "B", .mesh = m},
        {.slot = 3, .name = "C", .mesh = m, .colour = GREEN}},
       {}, "3MF object 2 (C): filament slot 3 already holds #FF0000, not #00FF00"},
      {"colour without a slot", {{.slot = 1, .name = "A", .mesh = m}, {.name = "B", .mesh = m, .colour = BLUE}}, {},
       "3MF object 1 (B): it has a colour but no filament slot, and other objects have slots"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.objects, c.items), c.message) << c.what;
}

TEST(ThreeMfText, EscapeAndUnescape) {
  // Escaping does not look for entities already present: "&amp;" turns into "&amp;amp;". Tab,
  // newline and carriage return stay as they are. Control characters, bytes that are not valid
  // UTF-8, and U+FFFE and U+FFFF, which XML forbids, each become U+FFFD, one for each bad byte or
  // character. The NUL row gives its length of 5 because a plain literal would end at the NUL.
  const struct {
    std::string in, escaped;
  } escapes[] = {
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
      {"&amp;", "&amp;amp;"},
      {"tab\tline\ncr\r", "tab\tline\ncr\r"},
      {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},
      {"bell\x07 esc\x1B", "bell\xEF\xBF\xBD esc\xEF\xBF\xBD"},
      {"bad \xFF\xC3 utf8", "bad \xEF\xBF\xBD\xEF\xBF\xBD utf8"},
      {"non\xEF\xBF\xBE char\xEF\xBF\xBF", "non\xEF\xBF\xBD char\xEF\xBF\xBD"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \x7F"},
  };
  for (const auto& c : escapes) EXPECT_EQ(tm::escape(c.in), c.escaped) << c.in;
  // Unescaping knows the five named entities and makes a single pass, so "&amp;lt;" gives "&lt;"
  // and is not decoded again to "<". Numeric references, unknown names and an entity without its
  // semicolon stay untouched. In "&&lt;;" the first ampersand must not swallow the entity that
  // follows it.
  const struct {
    std::string in, out;
  } unescapes[] = {
      {"&lt;&gt;&quot;&apos;&amp;", "<>\"'&"},
      {"&amp;lt;", "&lt;"},
      {"&#60;&#x3C;", "&#60;&#x3C;"},
      {"&unknown; & &amp", "&unknown; & &amp"},
      {"&&lt;;", "&<;"},
  };
  for (const auto& c : unescapes) EXPECT_EQ(tm::unescape(c.in), c.out) << c.in;
  // Every text XML can hold comes back.
  std::mt19937 rng(7);
  // The pieces include "&", "amp", "lt" and ";", so random joins often form something that looks
  // like an entity already. Control characters are left out because replacing them with U+FFFD
  // cannot be undone.
  const std::string alphabet[] = {"a", "&", "<", ">", "\"", "'", ";", "amp", "lt", "#", "\t", "\xC3\xA9"};
  for (int k = 0; k < 300; ++k) {
    std::string s;
    // Joins 0 to 11 pieces, so the empty string can occur too. The seed is fixed, so a failure
    // repeats on the next run.
    for (std::size_t n = rng() % 12; n > 0; --n) s += alphabet[rng() % std::size(alphabet)];
    EXPECT_EQ(tm::unescape(tm::escape(s)), s);
  }
}

// Slots, an object colour, a triangle palette and a moved item are all in use, so anything carried
// over from the first call into the second would show as a difference.
TEST(ThreeMfWrite, SameBytesEveryTime) {
  const Mesh a = tetra({1.0, 2.0, 3.0}, 2.5), b = tetra({-1.0, 0.1, 0.2}, 0.3);
  const std::vector<std::optional<Rgb>> colours = {RED, GREEN, std::nullopt, RED};
  const Object3mf objects[] = {{.slot = 2, .name = "a", .mesh = a, .triangle_colours = colours, .colour = BLUE},
                               {.slot = 1, .name = "b", .mesh = b}};
  const Item3mf items[] = {{.partnumber = "x", .object = 1, .transform = quarter_turn_moved()}, {.object = 0}};
  const Model3mf model{.title = "t", .application = "app", .unit = tm::Unit::Meter};
  EXPECT_EQ(tm::to_3mf_with(objects, items, model).value(), tm::to_3mf_with(objects, items, model).value());
}

// Python's zipfile and XML parser read every part of the package.
TEST(ThreeMfWrite, PythonParsesEveryPart) {
  const Mesh m = tetra({1.0, 2.0, 3.0});
  const std::vector<std::optional<Rgb>> colours = {RED, std::nullopt, GREEN, RED};
  // The name mixes characters that need escaping with a control character and an invalid byte. A
  // strict XML parser would reject the last two if they reached the file unchanged.
  const Object3mf objects[] = {{.slot = 1, .name = "a&<\x01\xFF", .mesh = m, .triangle_colours = colours},
                               {.slot = 2, .name = "b", .mesh = m, .colour = BLUE}};
  const Item3mf items[] = {{.partnumber = "p\"'", .object = 1, .transform = quarter_turn_moved()}};
  const Model3mf model{.title = "T & <x>", .application = "app"};
  support::TempDir dir;
  support::spill(dir / "a.3mf", tm::to_3mf_with(objects, items, model).value());
  // testzip() returns None only if every entry's checksum matches, and ET.fromstring raises on
  // malformed XML, so either fault stops the script before it has printed everything expected
  // below.
  const std::string script =
      "import sys, zipfile, xml.etree.ElementTree as ET\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for info in z.infolist():\n"
      "    root = ET.fromstring(z.read(info))\n"
      "    print(info.filename, root.tag, len(list(root.iter())))\n"
      "ns = {'c': 'http://schemas.microsoft.com/3dmanufacturing/core/2015/02',\n"
      "      'm': 'http://schemas.microsoft.com/3dmanufacturing/material/2015/02'}\n"
      "root = ET.fromstring(z.read('3D/3dmodel.model'))\n"
      "print([o.get('name') for o in root.iterfind('.//c:object', ns)])\n"
      "print([c.get('color') for c in root.iterfind('.//m:color', ns)])\n"
      "print([m.text for m in root.iterfind('c:metadata', ns)])\n"
      "print([i.get('partnumber') for i in root.iterfind('.//c:item', ns)])\n"
      "print(len(root.findall('.//c:vertex', ns)), len(root.findall('.//c:triangle', ns)))\n";
  std::ofstream(dir / "check.py") << script;
  const std::string out = support::command_output("/usr/bin/python3 " + (dir / "check.py") + " " + (dir / "a.3mf"));
  // The 36 model elements are the model, 2 metadata, resources, 2 colour groups with 4 colours, 2
  // objects of 12 elements each, build and 1 item. The first two colours are the slots, grey and
  // BLUE; the other two are the palette. No grey is added to the palette, since "a" has a slot
  // colour to fall back on.
  EXPECT_EQ(out,
            "[Content_Types].xml {http://schemas.openxmlformats.org/package/2006/content-types}Types 3\n"
            "_rels/.rels {http://schemas.openxmlformats.org/package/2006/relationships}Relationships 2\n"
            "3D/3dmodel.model {http://schemas.microsoft.com/3dmanufacturing/core/2015/02}model 36\n"
            "['a&<\xEF\xBF\xBD\xEF\xBF\xBD', 'b']\n"
            "['#C0C0C0', '#0000FF', '#FF0000', '#00FF00']\n"
            "['T & <x>', 'app']\n"
            "['p\"\\'']\n"
            "8 8\n");
}

// The peer returns positions in single precision, so the double positions are narrowed the same
// way before an exact comparison; 0.1 as a double does not equal 0.1 as a float.
std::array<float, 3> f3(Vec3 p) { return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)}; }

// lib3mf reads our packages: counts, positions, triangles, colours, materials, transforms and metadata.
TEST(ThreeMfWrite, Lib3mfReadsOurPackages) {
  const Mesh a = tetra({1.0, 2.0, 3.0}, 2.5), b = tetra({-1.0, 0.1, 0.2}, 0.3);
  const std::vector<std::optional<Rgb>> colours = {RED, GREEN, std::nullopt, RED};
  // The two colours are what the reader should report for each object as a whole, whichever table
  // the writer stored them in.
  struct Case {
    const char* what;
    std::vector<Object3mf> objects;
    Rgb colour_a;
    Rgb colour_b;
  };
  // One row for each way an object gets its default colour: a slot entry, a base material, or the
  // grey palette entry used when there are bare triangles and no object colour.
  const Case cases[] = {
      {"slots", {{.slot = 2, .name = "a", .mesh = a, .triangle_colours = colours, .colour = BLUE},
                 {.slot = 1, .name = "b\x02\xFF", .mesh = b}},
       BLUE, tm::GREY},
      {"base materials", {{.name = "a", .mesh = a, .triangle_colours = colours, .colour = BLUE},
                          {.name = "b\x02\xFF", .mesh = b, .colour = GREEN}},
       BLUE, GREEN},
      {"palette only", {{.name = "a", .mesh = a, .triangle_colours = colours},
                        {.name = "b\x02\xFF", .mesh = b, .triangle_colours = colours}},
       tm::GREY, tm::GREY},
  };
  // The items name the objects in reverse order, so a reader or writer that matched items to
  // objects by position would fail.
  const Item3mf items[] = {{.partnumber = "first", .object = 1, .transform = quarter_turn_moved()}, {.object = 0}};
  // lib3mf 1.8 hands metadata back with its entities still in: plain texts here, Python checks the others.
  const Model3mf model{.title = "Title", .application = "app", .unit = tm::Unit::Centimeter};
  for (const Case& c : cases) {
    std::string error;
    const auto read = peer::read(tm::to_3mf_with(c.objects, items, model).value(), &error);
    ASSERT_TRUE(read.has_value()) << c.what << ": " << error;
    EXPECT_EQ(read->unit, 2u);
    EXPECT_EQ(read->metadata, (std::vector<std::pair<std::string, std::string>>{{"Title", "Title"}, {"Application", "app"}}));
    ASSERT_EQ(read->objects.size(), 2u) << c.what;
    for (std::size_t i = 0; i < 2; ++i) {
      const auto& got = read->objects[i];
      const Mesh& mesh = c.objects[i].mesh;
      ASSERT_EQ(got.positions.size(), mesh.positions.size());
      // Vertex order must survive as well, because the triangles refer to vertices by index.
      for (std::size_t k = 0; k < mesh.positions.size(); ++k) EXPECT_EQ(got.positions[k], f3(mesh.positions[k]));
      ASSERT_EQ(got.triangles.size(), mesh.triangles.size());
      for (std::size_t k = 0; k < mesh.triangles.size(); ++k) {
        EXPECT_EQ(got.triangles[k], (std::array<std::uint32_t, 3>{mesh.triangles[k][0], mesh.triangles[k][1],
                                                                  mesh.triangles[k][2]}));
      }
    }
    EXPECT_EQ(read->objects[0].name, "a");
    EXPECT_EQ(read->objects[1].name, "b\xEF\xBF\xBD\xEF\xBF\xBD");
    // In the slots case the second object has no colour of its own and reads back as grey, the
    // filler of its slot entry.
    EXPECT_EQ(read->objects[0].colour, c.colour_a) << c.what;
    EXPECT_EQ(read->objects[1].colour, c.colour_b) << c.what;
    // lib3mf gives bare triangles the object's own colour.
    EXPECT_EQ(read->objects[0].triangle_colours,
              (std::vector<std::optional<Rgb>>{RED, GREEN, c.colour_a, RED}))
        << c.what;
    ASSERT_EQ(read->items.size(), 2u);
    // lib3mf numbers resources its own way.
    EXPECT_EQ(read->items[0].object, read->objects[1].id);
    EXPECT_EQ(read->items[0].partnumber, "first");
    // The reader's layout is three rows of four with the translation in the last column, so the
    // shift of 10 ends the first row, whereas the file text puts it after all nine rotation
    // values.
    const std::array<std::array<float, 4>, 3> turn = {{{0, -1, 0, 10}, {1, 0, 0, 0}, {0, 0, 1, 0}}};
    const std::array<std::array<float, 4>, 3> identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    EXPECT_EQ(read->items[0].transform, turn);
    EXPECT_EQ(read->items[1].object, read->objects[0].id);
    EXPECT_EQ(read->items[1].transform, identity);
  }
}

}  // namespace
