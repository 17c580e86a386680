// Fonts built byte by byte for the font reader's tests: a table writer, the required tables, character
// maps, simple and composite glyphs, and a whole TrueType face from them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace font_fixture {

using Bytes = std::vector<std::uint8_t>;

// Appends big-endian fields, the byte order of sfnt and CFF data, to a byte vector and returns
// itself so that fields chain. The table builders share one pattern: write a header with zeros for
// unknown offsets, append the parts, then patch the offsets with put16 or put32 once positions are
// known. Values are cut to the field's width without a check, and tables are written as given, so
// a test can also describe malformed ones.
struct Writer {
  Bytes b;
  Writer& u8(unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  // u8 keeps only the low eight bits, so the second call needs no mask: 0x1234 is written as 12
  // 34.
  Writer& u16(unsigned v) { return u8(v >> 8).u8(v); }
  // Negative numbers are stored in two's complement: -1 becomes FF FF.
  Writer& i16(int v) { return u16(static_cast<std::uint16_t>(v)); }
  Writer& u32(std::uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  Writer& tag(std::string_view t) {
    for (char c : t) u8(static_cast<unsigned char>(c));
    return *this;
  }
  Writer& bytes(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
  Writer& zeros(std::size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  // Overwrites two bytes already written and does not grow the buffer, so the field must have been
  // reserved before.
  void put16(std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
  }
  void put32(std::size_t at, std::uint32_t v) {
    put16(at, v >> 16);
    put16(at + 2, v & 0xFFFF);
  }
  std::size_t size() const { return b.size(); }
};

using Tables = std::vector<std::pair<std::string, Bytes>>;

// An sfnt whose table directory sits at `base` of the final file (table offsets are absolute).
inline Bytes sfnt(const Tables& tables, std::string_view version = std::string_view("\0\1\0\0", 4),
                  std::size_t base = 0) {
  Writer w;
  // The three fields after the table count are the directory's binary search hints, left at zero.
  w.tag(version).u16(static_cast<unsigned>(tables.size())).u16(0).u16(0).u16(0);
  // The directory takes 12 bytes plus 16 per table, so seven tables at base 0 put the first
  // table's data at 124.
  std::size_t at = base + 12 + 16 * tables.size();
  for (const auto& [tag, data] : tables) {
    // The checksum is written as zero. The length is that of the unpadded data, while the offset
    // already counts the padding of the tables before it.
    w.tag(tag).u32(0).u32(static_cast<std::uint32_t>(at)).u32(static_cast<std::uint32_t>(data.size()));
    // Rounds up to a multiple of four, so 5 bytes advance the offset by 8. This must agree with
    // the padding written below, or later offsets point at the wrong bytes.
    at += (data.size() + 3) / 4 * 4;
  }
  for (const auto& [tag, data] : tables) {
    w.bytes(data);
    // The outer remainder turns a padding of 4 into 0 when the data is already aligned.
    w.zeros((4 - data.size() % 4) % 4);
  }
  return w.b;
}

inline Bytes head(unsigned units_per_em, bool long_loca) {
  Writer w;
  // The zero runs place unitsPerEm at byte 18 and indexToLocFormat at byte 50; the fields between
  // are not filled in.
  w.zeros(18).u16(units_per_em).zeros(30).u16(long_loca ? 1 : 0).u16(0);
  return w.b;
}
// Version 0.5 of the table holds nothing but the glyph count, and both the TrueType and the CFF
// face use it.
inline Bytes maxp(unsigned glyphs) { return Writer{}.u32(0x5000).u16(glyphs).b; }
// The number of entries in hmtx sits at byte 34, after fields left at zero.
inline Bytes hhea(unsigned metrics) { return Writer{}.zeros(34).u16(metrics).b; }
inline Bytes hmtx(const std::vector<unsigned>& advances) {
  Writer w;
  // Each entry is an advance followed by a left side bearing of 0.
  for (unsigned a : advances) w.u16(a).i16(0);
  return w.b;
}

// Format-4 segment; glyphs non-empty means an idRangeOffset into a glyph array of these ids.
struct Segment {
  unsigned start = 0;
  unsigned end = 0;
  // Added to the character code modulo 65536. To map 0x41 to glyph 1 the delta is 0xFFC0, since
  // 0x41 + 0xFFC0 = 0x10001, which wraps to 1.
  unsigned delta = 0;
  std::vector<unsigned> glyphs;
};

// Format-4 subtable; the closing 0xFFFF segment is added.
inline Bytes cmap4(std::vector<Segment> segments) {
  // The format ends with a segment for 0xFFFF; its delta of 1 wraps that code to glyph 0. The
  // vector is taken by value, so the caller's list stays as it was. Segments are written in the
  // order given, and the format wants them ascending by end code.
  segments.push_back({0xFFFF, 0xFFFF, 1, {}});
  const unsigned n = static_cast<unsigned>(segments.size());
  Writer w;
  // The second field is the length, patched at the end. The segment count is stored doubled, and
  // the three search hints after it are zero.
  w.u16(4).u16(0).u16(0).u16(2 * n).u16(0).u16(0).u16(0);
  for (const auto& s : segments) w.u16(s.end);
  // The format's reserved pad between the end codes and the start codes.
  w.u16(0);
  for (const auto& s : segments) w.u16(s.start);
  for (const auto& s : segments) w.u16(s.delta);
  // Glyph arrays follow the idRangeOffset array, in segment order.
  std::size_t array_at = 2 * n;  // bytes from the first idRangeOffset entry to the glyph arrays
  for (unsigned i = 0; i < n; ++i) {
    const auto& s = segments[i];
    if (s.glyphs.empty()) {
      w.u16(0);
    } else {
      // The offset counts from this entry's own position, hence the minus 2 * i. With three
      // segments where the first two have two glyphs each, the first gets 6 and the second 10 - 2
      // = 8, which from byte 2 lands on byte 10, right after the first array.
      w.u16(static_cast<unsigned>(array_at - 2 * i));
      array_at += 2 * s.glyphs.size();
    }
  }
  for (const auto& s : segments)
    for (unsigned g : s.glyphs) w.u16(g);
  w.put16(2, static_cast<unsigned>(w.size()));
  return w.b;
}

// A run of consecutive codes mapped to consecutive glyphs, where `glyph` belongs to `start`:
// {0x41, 0x43, 5} gives 5, 6 and 7.
struct Group {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t glyph = 0;
};
inline Bytes cmap12(const std::vector<Group>& groups) {
  Writer w;
  // The length covers the 16-byte header and 12 bytes per group, so two groups give 40.
  w.u16(12).u16(0).u32(static_cast<std::uint32_t>(16 + 12 * groups.size())).u32(0);
  w.u32(static_cast<std::uint32_t>(groups.size()));
  for (const auto& g : groups) w.u32(g.start).u32(g.end).u32(g.glyph);
  return w.b;
}

// The defaults, platform 3 and encoding 1, mean Windows with Unicode BMP characters.
struct Encoding {
  unsigned platform = 3;
  unsigned encoding = 1;
  Bytes subtable;
};
inline Bytes cmap(const std::vector<Encoding>& records) {
  Writer w;
  w.u16(0).u16(static_cast<unsigned>(records.size()));
  // Subtable offsets count from the start of the cmap table: a single record puts its subtable at
  // 12. Subtables follow one another without padding.
  std::uint32_t at = static_cast<std::uint32_t>(4 + 8 * records.size());
  for (const auto& r : records) {
    w.u16(r.platform).u16(r.encoding).u32(at);
    at += static_cast<std::uint32_t>(r.subtable.size());
  }
  for (const auto& r : records) w.bytes(r.subtable);
  return w.b;
}

// A point in absolute font units; simple_glyph turns it into deltas. `on` tells an on-curve point
// from a control point.
struct Pt {
  int x = 0;
  int y = 0;
  bool on = true;
};

// A simple glyph; deltas take the shortest form and equal flags are run-length coded.
inline Bytes simple_glyph(const std::vector<std::vector<Pt>>& contours) {
  Writer w;
  // A contour count of zero or more marks a simple glyph. The bounding box in the next 8 bytes is
  // left at zero.
  w.i16(static_cast<int>(contours.size())).zeros(8);
  std::vector<Pt> pts;
  for (const auto& c : contours) {
    pts.insert(pts.end(), c.begin(), c.end());
    // The format stores the index of each contour's last point, counted over the whole glyph:
    // contours of 4 and 3 points give 3 and 6.
    w.u16(static_cast<unsigned>(pts.size() - 1));
  }
  w.u16(0);  // no instructions
  std::vector<std::uint8_t> flags;
  // The x and y deltas are gathered apart because the format stores all flags first, then all x
  // values, then all y values.
  Writer xs, ys;
  int px = 0, py = 0;
  for (const Pt& p : pts) {
    std::uint8_t f = p.on ? 1 : 0;
    // `same_bit` has two meanings. Without the short bit it says the coordinate is unchanged and
    // takes no bytes; with it, it gives the sign of a one-byte magnitude. So for x, +100 sets 0x12
    // and writes 100, -100 sets only 0x02 and writes 100, and 300 sets neither and writes 01 2C.
    auto coord = [&](int delta, Writer& out, std::uint8_t short_bit, std::uint8_t same_bit) {
      if (delta == 0) {
        f |= same_bit;
      } else if (std::abs(delta) < 256) {
        f |= short_bit;
        if (delta > 0) f |= same_bit;
        out.u8(static_cast<unsigned>(std::abs(delta)));
      } else {
        out.i16(delta);
      }
    };
    // Deltas run on from the previous point, across contour ends too; the first point is relative
    // to (0, 0).
    coord(p.x - px, xs, 0x02, 0x10);
    coord(p.y - py, ys, 0x04, 0x20);
    px = p.x;
    py = p.y;
    flags.push_back(f);
  }
  for (std::size_t i = 0; i < flags.size();) {
    // The run stops at 256 because the repeat byte counts the further copies and holds at most
    // 255. Four flags of 0x37 become 3F 03.
    std::size_t run = 1;
    while (i + run < flags.size() && flags[i + run] == flags[i] && run < 256) ++run;
    if (run > 1) {
      w.u8(flags[i] | 0x08).u8(static_cast<unsigned>(run - 1));
    } else {
      w.u8(flags[i]);
    }
    i += run;
  }
  w.bytes(xs.b).bytes(ys.b);
  return w.b;
}

struct Component {
  unsigned glyph = 0;
  // Offsets in font units when `xy_values` is set; otherwise the same two fields are point numbers
  // to be matched.
  int dx = 0;
  int dy = 0;
  std::vector<int> transform;  // F2Dot14 values: 1 (scale), 2 (x and y scale) or 4 (two by two)
  // Chooses 16-bit arguments; when false, dx and dy are cut to one byte each.
  bool words = true;
  bool xy_values = true;
};
inline Bytes composite_glyph(const std::vector<Component>& components) {
  Writer w;
  // A negative contour count is what marks a composite glyph.
  w.i16(-1).zeros(8);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const Component& c = components[i];
    unsigned flags = (c.words ? 0x0001 : 0) | (c.xy_values ? 0x0002 : 0);
    // The flag tells a reader how many transform values follow the arguments, so it has to match
    // the number written below. A scale of 0.5 is 8192 in F2Dot14.
    if (c.transform.size() == 1) flags |= 0x0008;
    if (c.transform.size() == 2) flags |= 0x0040;
    if (c.transform.size() == 4) flags |= 0x0080;
    // Set on each component but the last, so that a reader knows another record follows.
    if (i + 1 < components.size()) flags |= 0x0020;
    w.u16(flags).u16(c.glyph);
    if (c.words) {
      w.i16(c.dx).i16(c.dy);
    } else {
      w.u8(static_cast<std::uint8_t>(c.dx)).u8(static_cast<std::uint8_t>(c.dy));
    }
    for (int t : c.transform) w.i16(t);
  }
  return w.b;
}

// A TrueType face: glyph records (empty for no outline), advances, cmap and extra tables.
struct TrueType {
  unsigned units_per_em = 1000;
  // Starts with glyph 0 alone, without an outline. The default cmap sends 0x41 to glyph 1, so a
  // test that draws that character has to add a second record.
  std::vector<Bytes> glyphs{Bytes{}};
  // Its size becomes the metric count in hhea and may differ from the number of glyphs.
  std::vector<unsigned> advances{500};
  bool long_loca = true;
  Bytes cmap_table = cmap({{3, 1, cmap4({{0x41, 0x41, static_cast<unsigned>(1 - 0x41) & 0xFFFF, {}}})}});
  Tables extra;

  Tables tables() const {
    Writer glyf, loca;
    for (const Bytes& g : glyphs) {
      // The short form stores half the byte offset, which is why each record is padded to an even
      // length.
      long_loca ? loca.u32(static_cast<std::uint32_t>(glyf.size())) : loca.u16(static_cast<unsigned>(glyf.size() / 2));
      glyf.bytes(g);
      if (glyf.size() % 2) glyf.u8(0);
    }
    // loca has one entry more than there are glyphs: a glyph's length is the distance to the next
    // entry, so the last glyph needs this end mark and an empty glyph has two equal offsets.
    long_loca ? loca.u32(static_cast<std::uint32_t>(glyf.size())) : loca.u16(static_cast<unsigned>(glyf.size() / 2));
    Tables t{{"cmap", cmap_table},
             {"glyf", glyf.b},
             {"head", head(units_per_em, long_loca)},
             {"hhea", hhea(static_cast<unsigned>(advances.size()))},
             {"hmtx", hmtx(advances)},
             {"loca", loca.b},
             {"maxp", maxp(static_cast<unsigned>(glyphs.size()))}};
    // Extra tables are appended, neither sorted in by tag nor merged: a tag that is already
    // present gets a second directory record.
    t.insert(t.end(), extra.begin(), extra.end());
    return t;
  }
  Bytes build() const { return sfnt(tables()); }
};

// GPOS pieces. A value record here holds the fields of its format in order.
inline Bytes coverage1(const std::vector<unsigned>& glyphs) {
  Writer w;
  // A glyph's position in this list is its coverage index, which selects the pair set in
  // pair_format1. The format wants the ids ascending, and they are not sorted here.
  w.u16(1).u16(static_cast<unsigned>(glyphs.size()));
  for (unsigned g : glyphs) w.u16(g);
  return w.b;
}
struct Range3 {
  unsigned start = 0;
  unsigned end = 0;
  unsigned value = 0;  // start coverage index, or class
};
// Range-based coverage and range-based class definitions share this layout, both under format
// number 2; only the meaning of the third value differs.
inline Bytes ranges(unsigned format, const std::vector<Range3>& rs) {
  Writer w;
  w.u16(format).u16(static_cast<unsigned>(rs.size()));
  for (const auto& r : rs) w.u16(r.start).u16(r.end).u16(r.value);
  return w.b;
}
inline Bytes class_def1(unsigned start, const std::vector<unsigned>& classes) {
  Writer w;
  // The glyph `start + i` gets classes[i]; by the format, glyphs outside the list belong to class
  // 0.
  w.u16(1).u16(start).u16(static_cast<unsigned>(classes.size()));
  for (unsigned c : classes) w.u16(c);
  return w.b;
}

// The number of values must equal the number of bits set in the subtable's matching value format.
// Nothing derives one from the other, and a mismatch shifts the records that follow.
struct PairRecord {
  unsigned second = 0;
  std::vector<int> value1;
  std::vector<int> value2;
};
// Format 1: one pair set per covered glyph, in coverage order.
inline Bytes pair_format1(const Bytes& coverage, unsigned format1, unsigned format2,
                          const std::vector<std::vector<PairRecord>>& sets) {
  Writer w;
  w.u16(1).u16(0).u16(format1).u16(format2).u16(static_cast<unsigned>(sets.size()));
  const std::size_t offsets = w.size();
  // Reserves the pair set offsets, filled in as the sets are written. The coverage table comes
  // next: with two sets it starts at 10 + 4 = 14. All these offsets count from the start of the
  // subtable.
  w.zeros(2 * sets.size());
  w.put16(2, static_cast<unsigned>(w.size()));
  w.bytes(coverage);
  for (std::size_t i = 0; i < sets.size(); ++i) {
    w.put16(offsets + 2 * i, static_cast<unsigned>(w.size()));
    w.u16(static_cast<unsigned>(sets[i].size()));
    for (const auto& r : sets[i]) {
      w.u16(r.second);
      for (int v : r.value1) w.i16(v);
      for (int v : r.value2) w.i16(v);
    }
  }
  return w.b;
}
// Format 2: values[class1][class2] is the first value record of that class pair.
inline Bytes pair_format2(const Bytes& coverage, unsigned format1, unsigned format2, const Bytes& class_def1_table,
                          const Bytes& class_def2_table, const std::vector<std::vector<std::vector<int>>>& values,
                          std::size_t value2_size) {
  Writer w;
  const unsigned class1 = static_cast<unsigned>(values.size());
  // The second class count is read from the first row, so the rows must be equally long for the
  // matrix to be well formed.
  const unsigned class2 = static_cast<unsigned>(values.empty() ? 0 : values[0].size());
  // The zeros at bytes 2, 8 and 10 are the offsets of the coverage and the two class tables,
  // patched after the matrix whose size decides where those tables begin.
  w.u16(2).u16(0).u16(format1).u16(format2).u16(0).u16(0).u16(class1).u16(class2);
  for (const auto& row : values)
    for (const auto& v : row) {
      for (int x : v) w.i16(x);
      // `value2_size` counts 16-bit fields; the second glyph's record is written as zeros for each
      // class pair.
      w.zeros(2 * value2_size);
    }
  w.put16(2, static_cast<unsigned>(w.size()));
  w.bytes(coverage);
  w.put16(8, static_cast<unsigned>(w.size()));
  w.bytes(class_def1_table);
  w.put16(10, static_cast<unsigned>(w.size()));
  w.bytes(class_def2_table);
  return w.b;
}

struct Lookup {
  std::vector<Bytes> subtables;
  unsigned type = 2;
  bool extension = false;  // type 9 records pointing at the subtables
};
struct Tagged {
  std::string tag;
  std::vector<unsigned> indices;  // feature indices of a script's default LangSys, or lookups of a feature
};
// Builds a whole GPOS table. The defaults link script `latn` to feature 0, `kern`, and that to
// lookup 0, so a simple test fills in only `lookups`.
struct Gpos {
  std::vector<Tagged> scripts{{"latn", {0}}};
  std::vector<Tagged> features{{"kern", {0}}};
  std::vector<Lookup> lookups;

  // `entries` lists the lookup behind each lookup list entry; empty means one entry per lookup.
  Bytes build(std::vector<unsigned> entries = {}) const {
    Writer w;
    // The header is 10 bytes, so the script list offset is known at once; the feature and lookup
    // list offsets are patched at bytes 6 and 8.
    w.u32(0x00010000).u16(10).u16(0).u16(0);
    const std::size_t script_list = w.size();
    w.u16(static_cast<unsigned>(scripts.size()));
    for (const auto& s : scripts) w.tag(s.tag).u16(0);
    for (std::size_t i = 0; i < scripts.size(); ++i) {
      // A record is a 4-byte tag and a 2-byte offset. The 2 skips the list's count and the 4 skips
      // the tag; the offset is relative to the list, not to the table.
      w.put16(script_list + 2 + 6 * i + 4, static_cast<unsigned>(w.size() - script_list));
      w.u16(4).u16(0);  // default LangSys right after, no other language systems
      // 0xFFFF says that the language system has no required feature.
      w.u16(0).u16(0xFFFF).u16(static_cast<unsigned>(scripts[i].indices.size()));
      for (unsigned f : scripts[i].indices) w.u16(f);
    }
    const std::size_t feature_list = w.size();
    w.put16(6, static_cast<unsigned>(feature_list));
    w.u16(static_cast<unsigned>(features.size()));
    for (const auto& f : features) w.tag(f.tag).u16(0);
    for (std::size_t i = 0; i < features.size(); ++i) {
      w.put16(feature_list + 2 + 6 * i + 4, static_cast<unsigned>(w.size() - feature_list));
      w.u16(0).u16(static_cast<unsigned>(features[i].indices.size()));
      for (unsigned l : features[i].indices) w.u16(l);
    }
    const std::size_t lookup_list = w.size();
    w.put16(8, static_cast<unsigned>(lookup_list));
    // A list given by the caller may repeat or reorder lookups: {0, 0} makes two entries that
    // point at the same lookup table.
    if (entries.empty())
      for (unsigned i = 0; i < lookups.size(); ++i) entries.push_back(i);
    w.u16(static_cast<unsigned>(entries.size()));
    w.zeros(2 * entries.size());
    std::vector<std::size_t> at;
    for (const Lookup& l : lookups) {
      const std::size_t lookup = w.size();
      // Kept relative to the lookup list, as the entries need it; they are written last, when each
      // lookup's position is known.
      at.push_back(lookup - lookup_list);
      w.u16(l.extension ? 9 : l.type).u16(0).u16(static_cast<unsigned>(l.subtables.size()));
      const std::size_t offsets = w.size();
      w.zeros(2 * l.subtables.size());
      std::vector<std::size_t> records;
      // The 8-byte extension records are written together before the subtables. The lookup's
      // 16-bit offsets lead to the records, and each record holds the real type and a 32-bit
      // offset to its subtable.
      if (l.extension) {
        for (std::size_t k = 0; k < l.subtables.size(); ++k) {
          w.put16(offsets + 2 * k, static_cast<unsigned>(w.size() - lookup));
          records.push_back(w.size());
          w.u16(1).u16(l.type).u32(0);
        }
      }
      for (std::size_t k = 0; k < l.subtables.size(); ++k) {
        if (l.extension) {
          // This offset counts from the extension record itself, not from the lookup.
          w.put32(records[k] + 4, static_cast<std::uint32_t>(w.size() - records[k]));
        } else {
          w.put16(offsets + 2 * k, static_cast<unsigned>(w.size() - lookup));
        }
        w.bytes(l.subtables[k]);
      }
    }
    // Each entry must be a valid index into `lookups`, since it is used to index `at` without a
    // check.
    for (std::size_t i = 0; i < entries.size(); ++i)
      w.put16(lookup_list + 2 + 2 * i, static_cast<unsigned>(at[entries[i]]));
    return w.b;
  }
};

struct KernSubtable {
  unsigned coverage = 0x0001;  // format in the high byte, horizontal bit 0x01
  std::vector<std::tuple<unsigned, unsigned, int>> pairs;
};
inline Bytes kern(const std::vector<KernSubtable>& subtables, unsigned version = 0) {
  Writer w;
  w.u16(version).u16(static_cast<unsigned>(subtables.size()));
  for (const auto& s : subtables) {
    // The length is the 14-byte header plus 6 bytes per pair, so two pairs give 26.
    w.u16(0).u16(static_cast<unsigned>(14 + 6 * s.pairs.size())).u16(s.coverage);
    // The pair count is followed by three search hints left at zero. Pairs keep the caller's
    // order.
    w.u16(static_cast<unsigned>(s.pairs.size())).u16(0).u16(0).u16(0);
    for (const auto& [l, r, v] : s.pairs) w.u16(l).u16(r).i16(v);
  }
  return w.b;
}

// CFF pieces: a charstring assembler and a whole OpenType face with a `CFF ` table.
struct Cs {
  Bytes b;
  // Picks the shortest charstring form for the value. 0 is the single byte 139; 500 gives 500 -
  // 108 = 392, so 248 136; -500 gives 252 136; 2000 falls through to 28 07 D0, which holds 16
  // bits.
  Cs& n(int v) {
    if (v >= -107 && v <= 107) {
      b.push_back(static_cast<std::uint8_t>(v + 139));
    } else if (v >= 108 && v <= 1131) {
      b.push_back(static_cast<std::uint8_t>((v - 108) / 256 + 247));
      b.push_back(static_cast<std::uint8_t>((v - 108) % 256));
    } else if (v <= -108 && v >= -1131) {
      b.push_back(static_cast<std::uint8_t>((-v - 108) / 256 + 251));
      b.push_back(static_cast<std::uint8_t>((-v - 108) % 256));
    } else {
      b.push_back(28);
      b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
      b.push_back(static_cast<std::uint8_t>(v));
    }
    return *this;
  }
  // Writes a 16.16 number behind the prefix 255, cutting off what lies beyond 16 fraction bits:
  // 0.5 becomes 255 0 0 128 0.
  Cs& fixed(double v) {
    const auto f = static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536.0));
    b.insert(b.end(), {255, static_cast<std::uint8_t>(f >> 24), static_cast<std::uint8_t>(f >> 16),
                       static_cast<std::uint8_t>(f >> 8), static_cast<std::uint8_t>(f)});
    return *this;
  }
  Cs& ns(std::initializer_list<int> vs) {
    for (int v : vs) n(v);
    return *this;
  }
  // An operator: 0-31, or 0x0C00 + x for 12 x.
  Cs& op(unsigned code) {
    // Two-byte operators begin with the escape byte 12; 0x0C23 is written as 12 35.
    if (code >= 0x0C00) b.push_back(12);
    b.push_back(static_cast<std::uint8_t>(code & 0xFF));
    return *this;
  }
  Cs& raw(std::initializer_list<unsigned> bytes) {
    for (unsigned x : bytes) b.push_back(static_cast<std::uint8_t>(x));
    return *this;
  }
  // The implicit conversion lets a chain such as Cs{}.op(14) stand directly in a list of Bytes.
  operator Bytes() const { return b; }
};

// A CFF INDEX with 4-byte offsets.
inline Bytes cff_index(const std::vector<Bytes>& objects) {
  Writer w;
  w.u16(static_cast<unsigned>(objects.size()));
  // An empty INDEX is the two-byte count alone, with no offset size and no offsets.
  if (objects.empty()) return w.b;
  w.u8(4);
  // Offsets count from the byte before the data, so the first is 1. Objects of 3 and 5 bytes give
  // 1, 4, 9; the last marks the end.
  std::uint32_t offset = 1;
  w.u32(offset);
  for (const Bytes& o : objects) w.u32(offset += static_cast<std::uint32_t>(o.size()));
  for (const Bytes& o : objects) w.bytes(o);
  return w.b;
}

// A DICT integer of fixed size (29 and four bytes), so that offsets can be filled in afterwards.
inline void dict_int(Writer& w, std::int32_t v) { w.u8(29).u32(static_cast<std::uint32_t>(v)); }

struct CffFont {
  unsigned units_per_em = 1000;
  // Operator 14 is endchar, so the default font has one glyph with an empty outline.
  std::vector<Bytes> charstrings{Cs{}.op(14)};
  std::vector<Bytes> global_subrs;
  std::vector<Bytes> local_subrs;
  // CID-keyed when fd_select is not empty: one local Subrs list per font DICT.
  std::vector<std::vector<Bytes>> fd_subrs;
  Bytes fd_select;
  Bytes top_extra;  // DICT entries placed before the generated ones

  // A Private DICT of 6 bytes naming the Subrs INDEX right after it; nothing without subroutines.
  static Bytes private_dict(const std::vector<Bytes>& subrs) {
    if (subrs.empty()) return {};
    Writer w;
    // The Subrs offset is relative to the Private DICT, whose own size is 5 bytes for the integer
    // and 1 for the operator.
    dict_int(w, 6);
    w.u8(19);
    w.bytes(cff_index(subrs));
    return w.b;
  }

  Bytes table() const {
    const bool cid = !fd_select.empty();
    // `a` and `b` depend on the kind of font: the FDArray and FDSelect offsets when CID-keyed,
    // otherwise the size and offset of the Private DICT.
    auto top_dict = [&](std::int32_t char_strings, std::int32_t a, std::int32_t b) {
      Writer w;
      w.bytes(top_extra);
      dict_int(w, char_strings);
      w.u8(17);
      if (cid) {
        dict_int(w, a);
        w.u8(12).u8(36);
        dict_int(w, b);
        w.u8(12).u8(37);
      } else {
        dict_int(w, a);
        dict_int(w, b);
        w.u8(18);
      }
      return w.b;
    };
    Writer head;
    head.u8(1).u8(0).u8(4).u8(4);
    head.bytes(cff_index({Bytes{'T'}}));
    // The Top DICT holds offsets that depend on its own size. Since dict_int has a fixed width, a
    // trial with zeros has the same size as the final one and settles where the rest begins.
    const std::size_t top_size = cff_index({top_dict(0, 0, 0)}).size();
    Writer rest;  // everything after the Top DICT INDEX, from `start`
    const std::size_t start = head.size() + top_size;
    // The empty String INDEX, which the format places between the Top DICT and the global
    // subroutines.
    rest.bytes(cff_index({}));
    rest.bytes(cff_index(global_subrs));
    const std::size_t char_strings = start + rest.size();
    rest.bytes(cff_index(charstrings));
    std::int32_t a = 0, b = 0;
    if (!cid) {
      const Bytes priv = private_dict(local_subrs);
      // The size covers the DICT alone, without the Subrs INDEX that follows it in the same bytes.
      a = priv.empty() ? 0 : 6;
      b = static_cast<std::int32_t>(start + rest.size());
      rest.bytes(priv);
    } else {
      std::vector<Bytes> privates;
      for (const auto& subrs : fd_subrs) privates.push_back(private_dict(subrs));
      // Font DICTs have a fixed size, so the FDArray's size is known before the Private offsets.
      std::vector<Bytes> dicts(fd_subrs.size(), Bytes(11, 0));
      const std::size_t fd_array = start + rest.size();
      // The Private DICTs follow the FDArray directly, so the first offset is its start plus its
      // size.
      std::size_t at = fd_array + cff_index(dicts).size();
      for (std::size_t i = 0; i < dicts.size(); ++i) {
        Writer d;
        dict_int(d, privates[i].empty() ? 0 : 6);
        dict_int(d, static_cast<std::int32_t>(at));
        d.u8(18);
        dicts[i] = d.b;
        // Steps over the DICT together with its Subrs INDEX; a font DICT without subroutines adds
        // nothing.
        at += privates[i].size();
      }
      rest.bytes(cff_index(dicts));
      for (const Bytes& p : privates) rest.bytes(p);
      a = static_cast<std::int32_t>(fd_array);
      b = static_cast<std::int32_t>(start + rest.size());
      rest.bytes(fd_select);
    }
    // The second call with the real offsets; `rest` can follow unchanged because the size matches
    // the trial.
    head.bytes(cff_index({top_dict(static_cast<std::int32_t>(char_strings), a, b)}));
    head.bytes(rest.b);
    return head.b;
  }

  Tables tables() const {
    const unsigned glyphs = static_cast<unsigned>(charstrings.size());
    return {{"CFF ", table()},
            {"cmap", cmap({{3, 1, cmap4({{0x41, 0x41, static_cast<unsigned>(1 - 0x41) & 0xFFFF, {}}})}})},
            {"head", head(units_per_em, false)},
            {"hhea", hhea(1)},
            {"hmtx", hmtx({500})},
            {"maxp", maxp(glyphs)}};
  }
  // The version tag `OTTO` marks a face whose outlines are in a `CFF ` table.
  Bytes build() const { return sfnt(tables(), "OTTO"); }
};

}  // namespace font_fixture
