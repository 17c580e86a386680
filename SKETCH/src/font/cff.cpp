// The `CFF ` table: header, INDEX and DICT structures, the Top DICT, Private DICTs with their local
// Subrs and, for CID-keyed fonts, the FDArray and FDSelect.
#include <charconv>
#include <map>

#include "base/convert.hpp"
#include "base/try.hpp"
#include "font/read.hpp"
#include "ombric_sketch/font.hpp"

namespace ombric_sketch::font {

namespace cff {

// Both offsets are read as off_size big-endian bytes, so with off_size 2 the bytes 01 2C give 300.
// Nothing is bounds-checked here: k must be below count, and the Index must come from Font::index,
// which has already walked the whole offset array.
Index::Range Index::object(const std::uint8_t* data, std::size_t k) const {
  auto offset = [&](std::size_t i) {
    std::size_t v = 0;
    const std::uint8_t* p = data + offsets + i * off_size;
    for (std::size_t b = 0; b < off_size; ++b) v = v << 8 | p[b];
    return v;
  };
  // An object ends where the next one starts, which is why the array holds count + 1 offsets. Two
  // equal offsets give an empty range.
  return {base + offset(k), base + offset(k + 1)};
}

}  // namespace cff

namespace {

using read::fail;
using read::Result;

// Two-byte operators are keyed as 0x0C00 plus the second byte, the way dict() builds them, so 12 6
// becomes 0x0C06 and can't collide with a one-byte operator.
constexpr std::uint16_t OP_CHARSTRING_TYPE = 0x0C06;
constexpr std::uint16_t OP_CHAR_STRINGS = 17;
constexpr std::uint16_t OP_PRIVATE = 18;
constexpr std::uint16_t OP_SUBRS = 19;
constexpr std::uint16_t OP_FD_ARRAY = 0x0C24;
constexpr std::uint16_t OP_FD_SELECT = 0x0C25;

// The earliest entry wins when an operator is repeated. The pointer aims into the caller's vector
// and lives only as long as that does.
const cff::DictEntry* first(const std::vector<cff::DictEntry>& entries, std::uint16_t op) {
  for (const auto& e : entries)
    if (e.op == op) return &e;
  return nullptr;
}

// DICT operands as offsets and counts: truncated toward zero, negatives 0, huge values saturated.
std::size_t to_offset(double v) { return base::saturating_cast<std::size_t>(v); }

// A real number: nibbles from `at` up to the end nibble; `at` moves past its last byte.
Result<double> real(Bytes d, std::size_t& at) {
  std::string text;
  for (;;) {
    // Only an end nibble or a failed read leaves the loop. The bytes E2 A2 5F build "-2.25", and
    // `at` then stands after 5F, because it moves on before the nibbles are looked at.
    BASE_ASSIGN_OR_RETURN(const std::uint8_t b, read::u8(d, at));
    ++at;
    for (const int nibble : {b >> 4, b & 0x0F}) {
      if (nibble == 0xF) {
        double v = 0.0;
        const char* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, v);
        // Text that is not one whole number, such as "1.2.3", counts as 0 instead of failing the
        // DICT.
        if (ptr != end) return 0.0;
        if (ec == std::errc::result_out_of_range) {
          // from_chars reports overflow and underflow with the same code and leaves v alone, so
          // the exponent's sign tells them apart: 1E999 becomes HUGE_VAL and 1E-999 becomes 0.
          const bool tiny = text.find("E-") != std::string::npos;
          return tiny ? 0.0 : (text[0] == '-' ? -HUGE_VAL : HUGE_VAL);
        }
        return ec == std::errc() ? v : 0.0;
      }
      // Nibble 0xD matches no branch and adds nothing to the text.
      if (nibble <= 9) {
        text += static_cast<char>('0' + nibble);
      } else if (nibble == 0xA) {
        text += '.';
      } else if (nibble == 0xB) {
        text += 'E';
      } else if (nibble == 0xC) {
        text += "E-";
      } else if (nibble == 0xE) {
        text += '-';
      }
    }
  }
}

// Bytes of font DICT data a CID-keyed font may make the reader look at: every Private DICT and Subrs
// offset array of a sound font is distinct, so overlapping ones beyond this are refused.
std::size_t private_budget(Bytes d) { return 2 * d.size() + 65536; }

}  // namespace

// Decodes the integer forms that DICTs and charstrings share. The second member of the result
// counts the bytes used after b0, so callers advance by 1 plus that. They handle their own
// prefixes (28, 29, 30, 255) before coming here.
std::expected<std::pair<double, std::size_t>, std::string> Font::cff_number(Bytes data, std::uint8_t b0,
                                                                            std::size_t next) {
  if (b0 >= 32 && b0 <= 246) return std::pair<double, std::size_t>(b0 - 139, 0);
  if (b0 >= 247 && b0 <= 254) {
    BASE_ASSIGN_OR_RETURN(const std::uint8_t b1, read::u8(data, next));
    // The two-byte forms continue where the single byte stops at 107: 247 0 is 108, 250 255 is
    // 1131, 251 0 is -108 and 254 255 is -1131.
    const int v = b0 <= 250 ? (b0 - 247) * 256 + b1 + 108 : -(b0 - 251) * 256 - b1 - 108;
    return std::pair<double, std::size_t>(v, 1);
  }
  return fail("CFF operand");
}

// Returns the INDEX together with the position just after it, which lets parse_cff walk adjacent
// INDEXes. Positions are absolute in `data`.
std::expected<std::pair<cff::Index, std::size_t>, std::string> Font::index(Bytes data, std::size_t position) {
  BASE_ASSIGN_OR_RETURN(const std::uint16_t count, read::u16(data, position));
  // An empty INDEX is its two count bytes alone, with no offset size or offsets after them.
  if (count == 0) return std::pair<cff::Index, std::size_t>(cff::Index{}, position + 2);
  BASE_ASSIGN_OR_RETURN(const std::uint8_t off_size, read::u8(data, position + 2));
  if (off_size < 1 || off_size > 4) return fail("CFF offset size");
  cff::Index index{count, off_size, position + 3, 0};
  const std::size_t table = (std::size_t{count} + 1) * off_size;
  BASE_TRY(read::check(data, index.offsets, table));
  // Stored offsets count from 1, so base is the byte before the object data. With position 100,
  // count 2 and off_size 1, the offsets fill 103 to 105, base is 105 and offset 1 means byte 106.
  index.base = position + 2 + table;
  std::size_t previous = 0;
  std::size_t first = 0;
  for (std::size_t k = 0; k <= count; ++k) {
    std::size_t v = 0;
    for (std::size_t b = 0; b < off_size; ++b) v = v << 8 | data[index.offsets + k * off_size + b];
    if (k == 0) first = v;
    // Offsets may repeat but never fall. Together with the single check of the first-to-last span
    // below, this puts every range that object() can return inside the data.
    if (k > 0 && v < previous) return fail("CFF index offsets");
    previous = v;
  }
  BASE_ASSIGN_OR_RETURN(const std::size_t start, read::add(index.base, first));
  BASE_TRY(read::check(data, start, previous - first));
  return std::pair<cff::Index, std::size_t>(index, index.base + previous);
}

// Operands come before their operator, so they pile up until an operator takes them. Operands left
// over at the end are dropped, and repeated operators are all kept in file order.
std::expected<std::vector<cff::DictEntry>, std::string> Font::dict(Bytes data, std::size_t start, std::size_t end) {
  std::vector<cff::DictEntry> entries;
  std::vector<double> operands;
  std::size_t at = start;
  while (at < end) {
    BASE_ASSIGN_OR_RETURN(const std::uint8_t b0, read::u8(data, at));
    if (b0 <= 21) {
      std::uint16_t op = b0;
      if (b0 == 12) {
        BASE_ASSIGN_OR_RETURN(const std::uint8_t x, read::u8(data, at + 1));
        op = static_cast<std::uint16_t>(0x0C00 + x);
        at += 2;
      } else {
        at += 1;
      }
      entries.push_back({op, std::move(operands)});
      // A moved-from vector has unspecified contents, so it must be emptied before it collects the
      // next operator's operands.
      operands.clear();
    } else if (b0 == 28) {
      BASE_ASSIGN_OR_RETURN(const std::int16_t v, read::i16(data, at + 1));
      operands.push_back(v);
      at += 3;
    } else if (b0 == 29) {
      BASE_ASSIGN_OR_RETURN(const std::int32_t v, read::i32(data, at + 1));
      operands.push_back(v);
      at += 5;
    } else if (b0 == 30) {
      ++at;
      BASE_ASSIGN_OR_RETURN(const double v, real(data, at));
      operands.push_back(v);
    } else if (b0 >= 32 && b0 <= 254) {
      BASE_ASSIGN_OR_RETURN(const auto number, cff_number(data, b0, at + 1));
      operands.push_back(number.first);
      at += 1 + number.second;
    } else {
      return fail("CFF operand");
    }
  }
  return entries;
}

// An absent Private DICT, or one without Subrs, yields an empty Index and not an error, so callers
// can store one entry per font DICT either way.
std::expected<cff::Index, std::string> Font::private_subrs(Bytes data, std::size_t table,
                                                           const std::vector<cff::DictEntry>& entries) {
  const cff::DictEntry* priv = first(entries, OP_PRIVATE);
  if (!priv) return cff::Index{};
  if (priv->operands.size() != 2) return fail("CFF Private");
  // Private holds its size first and its offset second, and the offset counts from the start of
  // the CFF table.
  BASE_ASSIGN_OR_RETURN(const std::size_t start, read::add(table, to_offset(priv->operands[1])));
  BASE_ASSIGN_OR_RETURN(const std::size_t end, read::add(start, to_offset(priv->operands[0])));
  BASE_ASSIGN_OR_RETURN(const auto private_dict, dict(data, start, end));
  for (const auto& e : private_dict) {
    if (e.op != OP_SUBRS || e.operands.empty()) continue;
    // Unlike the other offsets, the one for Subrs counts from the start of the Private DICT.
    BASE_ASSIGN_OR_RETURN(const std::size_t at, read::add(start, to_offset(e.operands[0])));
    BASE_ASSIGN_OR_RETURN(const auto subrs, index(data, at));
    return subrs.first;
  }
  return cff::Index{};
}

std::expected<cff::Cff, std::string> Font::parse_cff(Bytes data, std::size_t table) {
  cff::Cff result;
  BASE_ASSIGN_OR_RETURN(const std::uint8_t header_size, read::u8(data, table + 2));
  // Name, Top DICT, String and Global Subr INDEX lie end to end, so each can be found only by
  // parsing the one before. The strings are read just for their end position. Everything later is
  // reached through offsets in the first Top DICT.
  BASE_ASSIGN_OR_RETURN(const auto names, index(data, table + header_size));
  BASE_ASSIGN_OR_RETURN(const auto top_dicts, index(data, names.second));
  BASE_ASSIGN_OR_RETURN(const auto strings, index(data, top_dicts.second));
  BASE_ASSIGN_OR_RETURN(const auto global_subrs, index(data, strings.second));
  result.global_subrs = global_subrs.first;
  if (top_dicts.first.count == 0) return fail("CFF index");
  const auto top_range = top_dicts.first.object(data.data(), 0);
  BASE_ASSIGN_OR_RETURN(const auto top, dict(data, top_range.start, top_range.end));

  // The charstring type defaults to 2, so a missing operator is accepted and only a different or
  // empty value is refused.
  if (const auto* type = first(top, OP_CHARSTRING_TYPE))
    if (type->operands.empty() || type->operands[0] != 2.0) return fail("CFF charstring type");
  const auto* char_strings = first(top, OP_CHAR_STRINGS);
  if (!char_strings || char_strings->operands.size() != 1) return fail("CFF CharStrings");
  BASE_ASSIGN_OR_RETURN(const std::size_t char_strings_at, read::add(table, to_offset(char_strings->operands[0])));
  BASE_ASSIGN_OR_RETURN(const auto glyphs, index(data, char_strings_at));
  result.char_strings = glyphs.first;

  const auto* fd_array = first(top, OP_FD_ARRAY);
  const auto* fd_select = first(top, OP_FD_SELECT);
  // Both operators with one operand each are needed to take the CID path. Otherwise the font gets
  // a single local Subrs entry, at the index 0 that append_cff uses by default.
  if (fd_array && fd_array->operands.size() == 1 && fd_select && fd_select->operands.size() == 1) {
    result.cid = true;
    BASE_ASSIGN_OR_RETURN(const std::size_t fd_array_at, read::add(table, to_offset(fd_array->operands[0])));
    BASE_ASSIGN_OR_RETURN(const auto fonts, index(data, fd_array_at));
    // Font DICTs naming the same Private DICT share its Subrs.
    std::map<std::pair<double, double>, cff::Index> seen;
    std::size_t budget = private_budget(data);
    // Each font DICT adds exactly one entry to local_subrs, in order, because append_cff uses the
    // FDSelect value as an index into it.
    for (std::size_t k = 0; k < fonts.first.count; ++k) {
      const auto range = fonts.first.object(data.data(), k);
      BASE_ASSIGN_OR_RETURN(const auto font_dict, dict(data, range.start, range.end));
      const cff::DictEntry* priv = first(font_dict, OP_PRIVATE);
      if (priv && priv->operands.size() == 2) {
        const std::pair<double, double> key(priv->operands[0], priv->operands[1]);
        if (const auto it = seen.find(key); it != seen.end()) {
          result.local_subrs.push_back(it->second);
          continue;
        }
        BASE_ASSIGN_OR_RETURN(const auto subrs, private_subrs(data, table, font_dict));
        // The charge is the Private DICT's size plus its Subrs offset array: a 50-byte DICT with
        // 99 subroutines and 2-byte offsets costs 50 + 100 * 2 = 250. DICTs found in `seen` cost
        // nothing.
        const std::size_t cost = to_offset(key.first) + (subrs.count + 1) * subrs.off_size;
        if (cost > budget) return fail("CFF Private");
        budget -= cost;
        seen.emplace(key, subrs);
        result.local_subrs.push_back(subrs);
      } else {
        // A missing Private gives an empty Index here, while one with the wrong number of operands
        // makes private_subrs fail.
        BASE_ASSIGN_OR_RETURN(const auto subrs, private_subrs(data, table, font_dict));
        result.local_subrs.push_back(subrs);
      }
    }
    // Only the position is kept; append_cff reads the FDSelect format and contents for each glyph.
    BASE_ASSIGN_OR_RETURN(result.fd_select, read::add(table, to_offset(fd_select->operands[0])));
  } else {
    BASE_ASSIGN_OR_RETURN(const auto subrs, private_subrs(data, table, top));
    result.local_subrs.push_back(subrs);
  }
  return result;
}

}  // namespace ombric_sketch::font
