// Fonts built byte by byte for the font reader's tests: a table writer, the required tables, character
// maps, simple and composite glyphs, and a whole TrueType face from them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace font_fixture {

using Bytes = std::vector<std::uint8_t>;

struct Writer {
  Bytes b;
  Writer& u8(unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Writer& u16(unsigned v) { return u8(v >> 8).u8(v); }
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
  w.tag(version).u16(static_cast<unsigned>(tables.size())).u16(0).u16(0).u16(0);
  std::size_t at = base + 12 + 16 * tables.size();
  for (const auto& [tag, data] : tables) {
    w.tag(tag).u32(0).u32(static_cast<std::uint32_t>(at)).u32(static_cast<std::uint32_t>(data.size()));
    at += (data.size() + 3) / 4 * 4;
  }
  for (const auto& [tag, data] : tables) {
    w.bytes(data);
    w.zeros((4 - data.size() % 4) % 4);
  }
  return w.b;
}

inline Bytes head(unsigned units_per_em, bool long_loca) {
  Writer w;
  w.zeros(18).u16(units_per_em).zeros(30).u16(long_loca ? 1 : 0).u16(0);
  return w.b;
}
inline Bytes maxp(unsigned glyphs) { return Writer{}.u32(0x5000).u16(glyphs).b; }
inline Bytes hhea(unsigned metrics) { return Writer{}.zeros(34).u16(metrics).b; }
inline Bytes hmtx(const std::vector<unsigned>& advances) {
  Writer w;
  for (unsigned a : advances) w.u16(a).i16(0);
  return w.b;
}

// Format-4 segment; glyphs non-empty means an idRangeOffset into a glyph array of these ids.
struct Segment {
  unsigned start = 0;
  unsigned end = 0;
  unsigned delta = 0;
  std::vector<unsigned> glyphs;
};

// Format-4 subtable; the closing 0xFFFF segment is added.
inline Bytes cmap4(std::vector<Segment> segments) {
  segments.push_back({0xFFFF, 0xFFFF, 1, {}});
  const unsigned n = static_cast<unsigned>(segments.size());
  Writer w;
  w.u16(4).u16(0).u16(0).u16(2 * n).u16(0).u16(0).u16(0);
  for (const auto& s : segments) w.u16(s.end);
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
      w.u16(static_cast<unsigned>(array_at - 2 * i));
      array_at += 2 * s.glyphs.size();
    }
  }
  for (const auto& s : segments)
    for (unsigned g : s.glyphs) w.u16(g);
  w.put16(2, static_cast<unsigned>(w.size()));
  return w.b;
}

struct Group {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t glyph = 0;
};
inline Bytes cmap12(const std::vector<Group>& groups) {
  Writer w;
  w.u16(12).u16(0).u32(static_cast<std::uint32_t>(16 + 12 * groups.size())).u32(0);
  w.u32(static_cast<std::uint32_t>(groups.size()));
  for (const auto& g : groups) w.u32(g.start).u32(g.end).u32(g.glyph);
  return w.b;
}

struct Encoding {
  unsigned platform = 3;
  unsigned encoding = 1;
  Bytes subtable;
};
inline Bytes cmap(const std::vector<Encoding>& records) {
  Writer w;
  w.u16(0).u16(static_cast<unsigned>(records.size()));
  std::uint32_t at = static_cast<std::uint32_t>(4 + 8 * records.size());
  for (const auto& r : records) {
    w.u16(r.platform).u16(r.encoding).u32(at);
    at += static_cast<std::uint32_t>(r.subtable.size());
  }
  for (const auto& r : records) w.bytes(r.subtable);
  return w.b;
}

struct Pt {
  int x = 0;
  int y = 0;
  bool on = true;
};

// A simple glyph; deltas take the shortest form and equal flags are run-length coded.
inline Bytes simple_glyph(const std::vector<std::vector<Pt>>& contours) {
  Writer w;
  w.i16(static_cast<int>(contours.size())).zeros(8);
  std::vector<Pt> pts;
  for (const auto& c : contours) {
    pts.insert(pts.end(), c.begin(), c.end());
    w.u16(static_cast<unsigned>(pts.size() - 1));
  }
  w.u16(0);  // no instructions
  std::vector<std::uint8_t> flags;
  Writer xs, ys;
  int px = 0, py = 0;
  for (const Pt& p : pts) {
    std::uint8_t f = p.on ? 1 : 0;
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
    coord(p.x - px, xs, 0x02, 0x10);
    coord(p.y - py, ys, 0x04, 0x20);
    px = p.x;
    py = p.y;
    flags.push_back(f);
  }
  for (std::size_t i = 0; i < flags.size();) {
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
  int dx = 0;
  int dy = 0;
  std::vector<int> transform;  // F2Dot14 values: 1 (scale), 2 (x and y scale) or 4 (two by two)
  bool words = true;
  bool xy_values = true;
};
inline Bytes composite_glyph(const std::vector<Component>& components) {
  Writer w;
  w.i16(-1).zeros(8);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const Component& c = components[i];
    unsigned flags = (c.words ? 0x0001 : 0) | (c.xy_values ? 0x0002 : 0);
    if (c.transform.size() == 1) flags |= 0x0008;
    if (c.transform.size() == 2) flags |= 0x0040;
    if (c.transform.size() == 4) flags |= 0x0080;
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
  std::vector<Bytes> glyphs{Bytes{}};
  std::vector<unsigned> advances{500};
  bool long_loca = true;
  Bytes cmap_table = cmap({{3, 1, cmap4({{0x41, 0x41, static_cast<unsigned>(1 - 0x41) & 0xFFFF, {}}})}});
  Tables extra;

  Tables tables() const {
    Writer glyf, loca;
    for (const Bytes& g : glyphs) {
      long_loca ? loca.u32(static_cast<std::uint32_t>(glyf.size())) : loca.u16(static_cast<unsigned>(glyf.size() / 2));
      glyf.bytes(g);
      if (glyf.size() % 2) glyf.u8(0);
    }
    long_loca ? loca.u32(static_cast<std::uint32_t>(glyf.size())) : loca.u16(static_cast<unsigned>(glyf.size() / 2));
    Tables t{{"cmap", cmap_table},
             {"glyf", glyf.b},
             {"head", head(units_per_em, long_loca)},
             {"hhea", hhea(static_cast<unsigned>(advances.size()))},
             {"hmtx", hmtx(advances)},
             {"loca", loca.b},
             {"maxp", maxp(static_cast<unsigned>(glyphs.size()))}};
    t.insert(t.end(), extra.begin(), extra.end());
    return t;
  }
  Bytes build() const { return sfnt(tables()); }
};

}  // namespace font_fixture
