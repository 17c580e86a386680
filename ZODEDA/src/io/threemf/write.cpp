// 3MF writer: checks of items, triangle colours and filament slots, the colour tables that follow from
// them, and the model XML built in one buffer. Ids: material or slot group 1, object i is i + 2, the
// triangle colour palette (number of objects) + 2.
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "base/numtext.hpp"
#include "base/panic.hpp"
#include "base/try.hpp"
#include "cadkernel/io/threemf.hpp"
#include "cadkernel/io/zip.hpp"
#include "../mesh_check.hpp"
#include "text.hpp"

namespace cadkernel::io::threemf {
namespace {

// Largest departure from a rigid motion an item's transform may show, in the unitless entries of its rotation.
constexpr double RIGID_TOL = 1e-12;

// Maps file extensions to content types for the whole package, so the parts written by to_3mf_with
// must end in .rels or .model; a part with another extension needs its own entry here.
constexpr std::string_view CONTENT_TYPES =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
    "</Types>";
// Target repeats MODEL_PART with a leading slash. The two must change together, or readers
// following the relationship will not find the model.
constexpr std::string_view RELATIONSHIPS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>"
    "</Relationships>";
constexpr std::string_view CORE_NS = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02";
// Bound to the prefix m in the model element; put_colour_group writes that prefix literally.
constexpr std::string_view MATERIAL_NS = "http://schemas.microsoft.com/3dmanufacturing/material/2015/02";

// Each byte gives two upper-case digits, high half first: {255, 128, 0} becomes "#FF8000".
std::string hex(Rgb c) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  std::string s = "#";
  for (std::uint8_t v : {c.r, c.g, c.b}) {
    s += DIGITS[v >> 4];
    s += DIGITS[v & 0xF];
  }
  return s;
}

// One byte per channel, so distinct colours never share a key: {1, 2, 3} gives 0x010203.
std::uint32_t key(Rgb c) { return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b; }

Error invalid(const std::string& message) { return Error::invalid_input(message); }

Error object_fail(std::size_t i, const Object3mf& o, const std::string& detail) {
  return invalid("3MF object " + std::to_string(i) + " (" + std::string(o.name) + "): " + detail);
}

// Colours in first-seen order with their positions.
struct Palette {
  // A colour's index here is the number written as pindex or p1, so entries must not be reordered
  // or removed once added.
  std::vector<Rgb> colours;
  std::unordered_map<std::uint32_t, std::size_t> position;

  std::size_t add(Rgb c) {
    // emplace leaves an existing entry alone, and the size is read before the push, so it is the
    // index a new colour will get. Adding red, blue, red returns 0, 1, 0.
    const auto [it, fresh] = position.emplace(key(c), colours.size());
    if (fresh) colours.push_back(c);
    return it->second;
  }
  // Throws std::out_of_range for a colour that was never added, so check must have added each
  // colour that put_object looks up.
  std::size_t at(Rgb c) const { return position.at(key(c)); }
};

// What the checks decide: the slot colours, the palette and the base material list.
struct Tables {
  std::vector<Rgb> slots;  // empty without slots
  bool has_slots = false;
  Palette palette;
  std::vector<std::size_t> bases;                  // objects listed as base materials
  // The inverse of bases. With colours on objects 0 and 2 of three, bases is {0, 2} and base_of is
  // {0, none, 1}.
  std::vector<std::optional<std::size_t>> base_of;  // per object: its position among them
};

// Validates first and derives the tables afterwards, returning the first failure found. The
// writing functions index and dereference without further tests, so they rely on what is
// established here.
Result<Tables> check(std::span<const Object3mf> objects, std::span<const Item3mf> items) {
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (items[k].object >= objects.size()) {
      return std::unexpected(invalid("3MF item " + std::to_string(k) + " refers to object " +
                                  std::to_string(items[k].object) + " of " + std::to_string(objects.size())));
    }
    if (!items[k].transform.is_rigid(RIGID_TOL)) {
      return std::unexpected(invalid("3MF item " + std::to_string(k) + " transform is not a finite rigid motion"));
    }
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const Object3mf& o = objects[i];
    check_mesh(o.mesh, {}, "3MF");
    // put_object indexes the colours by triangle number, so the two lengths must agree.
    if (o.triangle_colours && o.triangle_colours->size() != o.mesh.triangles.size()) {
      return std::unexpected(invalid("3MF object " + std::to_string(i) + ": triangle colours do not match its triangles"));
    }
    for (const math::Vec3& p : o.mesh.positions) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        return std::unexpected(object_fail(i, o, "a position is not finite"));
      }
    }
  }

  Tables t;
  // A slot on a single object puts the whole model in slot mode: resource 1 becomes the slot
  // colour group and no base materials are listed.
  for (const Object3mf& o : objects) t.has_slots = t.has_slots || o.slot.has_value();
  if (t.has_slots) {
    std::vector<std::optional<Rgb>> table;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      const Object3mf& o = objects[i];
      if (!o.slot) {
        // In slot mode there is no base material list to carry this colour. An object with neither
        // slot nor colour is accepted.
        if (o.colour) {
          return std::unexpected(object_fail(i, o, "it has a colour but no filament slot, and other objects have slots"));
        }
        continue;
      }
      const std::uint64_t s = *o.slot;
      // Must come before the resize: it bounds the table by MAX_SLOT and keeps s - 1 from wrapping
      // at slot 0.
      if (s < 1 || s > MAX_SLOT) {
        return std::unexpected(object_fail(
            i, o, "filament slot " + std::to_string(s) + " is not from 1 to " + std::to_string(MAX_SLOT)));
      }
      if (table.size() < s) table.resize(s);
      std::optional<Rgb>& held = table[s - 1];
      // Objects may share a slot if their colours agree. One without a colour leaves the slot open
      // for a later object to fill, and never conflicts with a colour already held.
      if (!held) {
        held = o.colour;
      } else if (o.colour && *o.colour != *held) {
        return std::unexpected(object_fail(i, o, "filament slot " + std::to_string(s) + " already holds " +
                                                     hex(*held) + ", not " + hex(*o.colour)));
      }
    }
    // Slots are written by position, so gaps need a colour too: using only slots 1 and 4 yields
    // four entries, with 2 and 3 grey.
    for (const auto& c : table) t.slots.push_back(c.value_or(GREY));
  }

  for (const Object3mf& o : objects) {
    if (!o.triangle_colours) continue;
    bool any = false;
    for (const auto& c : *o.triangle_colours) {
      if (c) {
        t.palette.add(*c);
        any = true;
      }
    }
    // Uncoloured triangles fall back on the object's own property, and an object with neither
    // colour nor slot takes that from the palette. For triangles {red, none} the palette becomes
    // red 0, grey 1, and the object gets pindex 1.
    if (any && !o.colour && !o.slot) t.palette.add(GREY);
  }

  // Sized in slot mode as well, because put_object reads base_of[i] for objects without a slot.
  t.base_of.resize(objects.size());
  if (!t.has_slots) {
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (objects[i].colour) {
        t.base_of[i] = t.bases.size();
        t.bases.push_back(i);
      }
    }
  }
  return t;
}

void put_uint(std::string& out, std::uint64_t v) {
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room and its error code
  // is not examined.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void put_real(std::string& out, double v) { base::append_display(out, v); }

// The matrix by columns, then the translation.
void put_transform(std::string& out, const math::Transform& t) {
  // 3MF multiplies row vectors, so the columns of r are its rows. An exact quarter turn about z
  // without translation is written "0 1 0 -1 0 0 0 0 1 0 0 0".
  const double m[12] = {t.r[0][0], t.r[1][0], t.r[2][0], t.r[0][1], t.r[1][1], t.r[2][1],
                        t.r[0][2], t.r[1][2], t.r[2][2], t.t.x,     t.t.y,     t.t.z};
  for (std::size_t k = 0; k < 12; ++k) {
    if (k > 0) out += ' ';
    put_real(out, m[k]);
  }
}

// index_name is "pindex" for an object's default and "p1" for a triangle; index counts from zero
// within the resource pid.
void put_pid(std::string& out, std::string_view index_name, std::uint64_t pid, std::uint64_t index) {
  out += " pid=\"";
  put_uint(out, pid);
  out += "\" ";
  out += index_name;
  out += "=\"";
  put_uint(out, index);
  out += '"';
}

void put_colour_group(std::string& out, std::uint64_t id, std::span<const Rgb> colours) {
  out += "<m:colorgroup id=\"";
  put_uint(out, id);
  out += "\">";
  for (const Rgb& c : colours) {
    out += "<m:color color=\"";
    out += hex(c);
    out += "\"/>";
  }
  out += "</m:colorgroup>";
}

void put_object(std::string& out, std::size_t i, const Object3mf& o, const Tables& t, std::uint64_t palette_id) {
  out += "<object id=\"";
  // Id 1 is reserved for the materials or slots. The build items add the same 2, so both places
  // must change together.
  put_uint(out, i + 2);
  out += "\" name=\"";
  out += escape(o.name);
  out += "\" type=\"model\"";
  bool any_colour = false;
  if (o.triangle_colours)
    for (const auto& c : *o.triangle_colours) any_colour = any_colour || c.has_value();
  // The slot takes precedence, then the base material, then palette grey. Slots count from 1 and
  // group entries from 0, so slot 3 is written as pindex 2.
  if (o.slot) {
    put_pid(out, "pindex", 1, *o.slot - 1);
  } else if (t.base_of[i]) {
    put_pid(out, "pindex", 1, *t.base_of[i]);
  } else if (any_colour) {
    // Reached only with some triangle colour and neither slot nor colour, the condition under
    // which check added GREY; if the two conditions drift apart, the lookup throws.
    put_pid(out, "pindex", palette_id, t.palette.at(GREY));
  }
  out += "><mesh><vertices>";
  for (const math::Vec3& p : o.mesh.positions) {
    out += "<vertex x=\"";
    put_real(out, p.x);
    out += "\" y=\"";
    put_real(out, p.y);
    out += "\" z=\"";
    put_real(out, p.z);
    out += "\"/>";
  }
  out += "</vertices><triangles>";
  for (std::size_t k = 0; k < o.mesh.triangles.size(); ++k) {
    const tess::Triangle& tri = o.mesh.triangles[k];
    out += "<triangle v1=\"";
    put_uint(out, tri[0]);
    out += "\" v2=\"";
    put_uint(out, tri[1]);
    out += "\" v3=\"";
    put_uint(out, tri[2]);
    out += '"';
    // A triangle without a colour gets no attributes and so inherits the object's pid and pindex.
    if (o.triangle_colours && (*o.triangle_colours)[k]) {
      put_pid(out, "p1", palette_id, t.palette.at(*(*o.triangle_colours)[k]));
    }
    out += "/>";
  }
  out += "</triangles></mesh></object>";
}

}  // namespace

Result<std::string> build_xml_with(std::span<const Object3mf> objects, std::span<const Item3mf> items,
                                   const Model3mf& model) {
  BASE_ASSIGN_OR_RETURN(const Tables t, check(objects, items));
  // Objects occupy ids 2 to size + 1, so this is the next free one: three objects use 2, 3, 4 and
  // the palette 5.
  const std::uint64_t palette_id = objects.size() + 2;

  std::string out;
  // Room for typical vertex and triangle elements, so that the text is seldom moved while it grows.
  std::size_t estimate = 1024;
  for (const Object3mf& o : objects) estimate += 64 * o.mesh.positions.size() + 48 * o.mesh.triangles.size();
  out.reserve(estimate);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"";
  const auto unit = static_cast<std::size_t>(model.unit);
  // An enum value outside the table is treated as a programming error, so it panics instead of
  // returning an Error.
  if (unit >= UNIT_WORDS.size()) base::panic("3MF: unit number " + std::to_string(unit));
  out += UNIT_WORDS[unit];
  out += "\" xml:lang=\"en-US\" xmlns=\"";
  out += CORE_NS;
  out += '"';
  // True exactly when a colour group will be written. Base materials belong to the core namespace,
  // so a model with only those does not demand the extension from readers.
  if (t.has_slots || !t.palette.colours.empty()) {
    out += " xmlns:m=\"";
    out += MATERIAL_NS;
    out += "\" requiredextensions=\"m\"";
  }
  out += '>';
  for (const auto& [name, value] : {std::pair{"Title", &model.title}, std::pair{"Application", &model.application}}) {
    // Tests for presence, not for text: a title that is set but empty still yields an element.
    if (!*value) continue;
    out += "<metadata name=\"";
    out += name;
    out += "\">";
    out += escape(**value);
    out += "</metadata>";
  }
  out += "<resources>";
  // Both branches use id 1 and so must exclude each other; check leaves bases empty when there are
  // slots.
  if (t.has_slots) {
    put_colour_group(out, 1, t.slots);
  } else if (!t.bases.empty()) {
    out += "<basematerials id=\"1\">";
    for (std::size_t i : t.bases) {
      out += "<base name=\"";
      out += escape(objects[i].name);
      out += "\" displaycolor=\"";
      out += hex(*objects[i].colour);
      out += "\"/>";
    }
    out += "</basematerials>";
  }
  // Colour resources precede the objects because 3MF requires a resource to be defined before it
  // is referred to.
  if (!t.palette.colours.empty()) put_colour_group(out, palette_id, t.palette.colours);
  for (std::size_t i = 0; i < objects.size(); ++i) put_object(out, i, objects[i], t, palette_id);
  out += "</resources><build>";
  for (const Item3mf& item : items) {
    out += "<item objectid=\"";
    put_uint(out, item.object + 2);
    out += "\" transform=\"";
    put_transform(out, item.transform);
    out += '"';
    if (item.partnumber) {
      out += " partnumber=\"";
      out += escape(*item.partnumber);
      out += '"';
    }
    out += "/>";
  }
  out += "</build></model>";
  return out;
}

Result<std::vector<std::uint8_t>> to_3mf_with(std::span<const Object3mf> objects, std::span<const Item3mf> items,
                                              const Model3mf& model) {
  BASE_ASSIGN_OR_RETURN(const std::string xml, build_xml_with(objects, items, model));
  const auto bytes = [](std::string_view s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  // The spans only view the constants and xml, so xml has to stay alive until zip returns.
  const zip::WriteEntry entries[] = {{"[Content_Types].xml", bytes(CONTENT_TYPES)},
                                     {"_rels/.rels", bytes(RELATIONSHIPS)},
                                     {MODEL_PART, bytes(xml)}};
  return zip::zip(entries);
}

}  // namespace cadkernel::io::threemf
