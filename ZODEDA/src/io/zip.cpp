// ZIP writer and reader after the PKWARE layout: no ZIP64, encryption, data descriptors or extra fields
// on writing; ZIP64 end records and size fields followed on reading.
#include "cadkernel/io/zip.hpp"

#include "base/utf8.hpp"
#include "base/try.hpp"
#include "cadkernel/io/inflate.hpp"
#include "cadkernel/render/png.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <limits>
#include <map>

namespace cadkernel::io::zip {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t LOCAL_SIG = 0x04034B50;
constexpr std::uint32_t CENTRAL_SIG = 0x02014B50;
constexpr std::uint32_t END_SIG = 0x06054B50;
constexpr std::size_t LOCAL_LEN = 30;
constexpr std::size_t CENTRAL_LEN = 46;
constexpr std::size_t END_LEN = 22;
constexpr std::size_t MAX_COMMENT = 65535;  // the end record may be followed by a comment this long
constexpr std::uint16_t VERSION = 20;       // 2.0: deflate
constexpr std::uint16_t METHOD_STORED = 0;
constexpr std::uint16_t METHOD_DEFLATE = 8;
constexpr std::size_t MAX_FIELD16 = 0xFFFF;
// Largest size or offset a 32-bit field holds; 0xFFFFFFFF would tell readers to look for ZIP64 records.
constexpr std::uint64_t MAX_FIELD32 = 0xFFFFFFFE;
// Read only: a saturated count, size or offset whose value lies in the ZIP64 records.
constexpr std::uint64_t SATURATED16 = 0xFFFF;
constexpr std::uint64_t SATURATED32 = 0xFFFFFFFF;
constexpr std::uint32_t ZIP64_LOCATOR_SIG = 0x07064B50;
constexpr std::uint32_t ZIP64_END_SIG = 0x06064B50;
constexpr std::size_t LOCATOR_LEN = 20;
constexpr std::size_t ZIP64_END_LEN = 56;
constexpr std::uint32_t ZIP64_EXTRA_ID = 0x0001;

// Table k gives the CRC of a byte followed by k zero bytes, so sixteen bytes are folded in one step.
constexpr auto CRC_TABLES = [] {
  std::array<std::array<std::uint32_t, 256>, 16> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 16; ++k)
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
  return t;
}();

std::uint32_t load32le(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Product of two polynomials modulo the CRC polynomial, in the CRC's reflected bit order.
constexpr std::uint32_t crc_mul(std::uint32_t a, std::uint32_t b) {
  std::uint32_t p = 0;
  for (std::uint32_t m = 1u << 31; m != 0; m >>= 1) {
    if (a & m) p ^= b;
    b = (b & 1u) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
  }
  return p;
}

// Entry k is x^(8·2^k) modulo the polynomial: running a CRC register over 2^k zero bytes multiplies by it.
constexpr auto CRC_ZERO_POWERS = [] {
  std::array<std::uint32_t, 64> t{};
  std::uint32_t p = 1u << 23;  // x^8
  for (auto& v : t) {
    v = p;
    p = crc_mul(p, p);
  }
  return t;
}();

// The CRC register after running on over n zero bytes.
std::uint32_t crc_after_zeros(std::uint32_t c, std::size_t n) {
  for (std::size_t k = 0; n != 0; n >>= 1, ++k)
    if (n & 1u) c = crc_mul(CRC_ZERO_POWERS[k], c);
  return c;
}

// Sixteen bytes folded into the register.
std::uint32_t crc_fold16(std::uint32_t c, const std::uint8_t* p) {
  const auto& t = CRC_TABLES;
  const auto fold4 = [&t](std::uint32_t w, std::size_t k) {
    return t[k + 3][w & 0xFFu] ^ t[k + 2][(w >> 8) & 0xFFu] ^ t[k + 1][(w >> 16) & 0xFFu] ^ t[k][w >> 24];
  };
  return fold4(c ^ load32le(p), 12) ^ fold4(load32le(p + 4), 8) ^ fold4(load32le(p + 8), 4) ^
         fold4(load32le(p + 12), 0);
}

// Below this many bytes the three-way split does not pay for joining its parts.
constexpr std::size_t CRC_SPLIT_MIN = 768;

void put16(Bytes& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint64_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

std::uint32_t get16(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8);
}

std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
  return get16(b, at) | (get16(b, at + 2) << 16);
}

std::uint64_t get64(std::span<const std::uint8_t> b, std::size_t at) {
  return get32(b, at) | (std::uint64_t{get32(b, at + 4)} << 32);
}

// A 64-bit offset or size as an index; values past the address space stay past any archive.
std::size_t clamp_offset(std::uint64_t v) {
  return v > std::numeric_limits<std::size_t>::max() ? std::numeric_limits<std::size_t>::max()
                                                      : static_cast<std::size_t>(v);
}

// Whether `len` bytes are available at `at` (without overflowing on hostile offsets).
bool has(std::span<const std::uint8_t> b, std::size_t at, std::size_t len) {
  return at <= b.size() && len <= b.size() - at;
}

Error fail(const std::string& what) { return Error::invalid_input("zip: " + what); }

// A name is unsafe when extracting it could write outside the target folder.
bool unsafe_name(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return true;
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return true;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return true;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = std::min(name.find_first_of("/\\", start), name.size());
    if (name.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

// The fields local and central headers share, from "version needed to extract" to "extra field length".
void common_fields(Bytes& out, std::uint32_t crc, std::size_t csize, std::size_t usize, std::string_view name) {
  put16(out, VERSION);
  put16(out, 0);  // flags
  put16(out, METHOD_DEFLATE);
  put16(out, 0);  // time
  put16(out, 0);  // date
  put32(out, crc);
  put32(out, csize);
  put32(out, usize);
  put16(out, name.size());
  put16(out, 0);  // extra field length
}

void local_header(Bytes& out, std::uint32_t crc, std::size_t csize, std::size_t usize, std::string_view name) {
  put32(out, LOCAL_SIG);
  common_fields(out, crc, csize, usize, name);
  out.insert(out.end(), name.begin(), name.end());
}

void central_header(Bytes& out, std::uint32_t crc, std::size_t csize, std::size_t usize, std::string_view name,
                    std::size_t offset) {
  put32(out, CENTRAL_SIG);
  put16(out, VERSION);  // made by
  common_fields(out, crc, csize, usize, name);
  put16(out, 0);  // comment length
  put16(out, 0);  // disk number start
  put16(out, 0);  // internal attributes
  put32(out, 0);  // external attributes
  put32(out, offset);
  out.insert(out.end(), name.begin(), name.end());
}

// Records [from, to) unless it overlaps a range already taken.
bool take(std::map<std::size_t, std::size_t>& taken, std::size_t from, std::size_t to) {
  auto next = taken.lower_bound(from);
  if (next != taken.end() && next->first < to) return false;
  if (next != taken.begin() && std::prev(next)->second > from) return false;
  taken.emplace_hint(next, from, to);
  return true;
}

// Where the central directory lies and how many records it holds, from the end record and, where its
// fields are saturated, the ZIP64 end record its locator points at.
struct Directory {
  std::size_t end = 0;  // the end record
  std::size_t at = 0;   // the first central header
  std::uint64_t count = 0;
};

Result<Directory> find_directory(std::span<const std::uint8_t> archive) {
  const std::size_t len = archive.size();
  const std::size_t first = len >= END_LEN ? len - END_LEN : 0;
  const std::size_t last = len >= END_LEN + MAX_COMMENT ? len - END_LEN - MAX_COMMENT : 0;
  std::size_t end = len;  // len: not found
  for (std::size_t p = first + 1; p-- > last;) {
    if (has(archive, p, 4) && get32(archive, p) == END_SIG) {
      end = p;
      break;
    }
  }
  if (end == len) return std::unexpected(fail("no end of central directory"));
  if (!has(archive, end, 20)) return std::unexpected(fail("truncated"));
  Directory dir{end, get32(archive, end + 16), get16(archive, end + 10)};
  const bool saturated = dir.count == SATURATED16 || dir.at == SATURATED32;
  if (saturated && end >= LOCATOR_LEN && get32(archive, end - LOCATOR_LEN) == ZIP64_LOCATOR_SIG) {
    const std::uint64_t record = get64(archive, end - LOCATOR_LEN + 8);
    if (!has(archive, record, 4)) return std::unexpected(fail("truncated"));
    if (get32(archive, record) != ZIP64_END_SIG) return std::unexpected(fail("bad ZIP64 end record"));
    if (!has(archive, record, ZIP64_END_LEN)) return std::unexpected(fail("truncated"));
    if (dir.count == SATURATED16) dir.count = get64(archive, record + 32);
    if (dir.at == SATURATED32) dir.at = clamp_offset(get64(archive, record + 48));
  }
  return dir;
}

// Replaces the saturated 32-bit values of a central header by the 64-bit ones of its ZIP64 extra field,
// which holds, in this order, only those that are saturated.
bool apply_zip64_extra(std::span<const std::uint8_t> extra, Listed& e) {
  std::uint64_t* wanted[] = {e.size == SATURATED32 ? &e.size : nullptr,
                             e.compressed_size == SATURATED32 ? &e.compressed_size : nullptr,
                             e.local_offset == SATURATED32 ? &e.local_offset : nullptr};
  if (!wanted[0] && !wanted[1] && !wanted[2]) return true;
  for (std::size_t at = 0; has(extra, at, 4);) {
    const std::uint32_t id = get16(extra, at);
    const std::size_t size = get16(extra, at + 2);
    if (!has(extra, at + 4, size)) break;
    if (id == ZIP64_EXTRA_ID) {
      std::size_t field = at + 4;
      for (std::uint64_t* w : wanted) {
        if (!w) continue;
        if (field + 8 > at + 4 + size) return false;
        *w = get64(extra, field);
        field += 8;
      }
      return true;
    }
    at += 4 + size;
  }
  return false;
}

// The central header at `at`, moving `at` past it.
Result<Listed> next_record(std::span<const std::uint8_t> archive, std::size_t& at) {
  if (!has(archive, at, 4)) return std::unexpected(fail("truncated"));
  if (get32(archive, at) != CENTRAL_SIG) return std::unexpected(fail("bad central header"));
  if (!has(archive, at, CENTRAL_LEN)) return std::unexpected(fail("truncated"));
  Listed e;
  e.method = get16(archive, at + 10);
  e.crc = get32(archive, at + 16);
  e.compressed_size = get32(archive, at + 20);
  e.size = get32(archive, at + 24);
  const std::size_t name_len = get16(archive, at + 28);
  const std::size_t extra_len = get16(archive, at + 30);
  const std::size_t comment_len = get16(archive, at + 32);
  e.local_offset = get32(archive, at + 42);
  if (!has(archive, at + CENTRAL_LEN, name_len)) return std::unexpected(fail("truncated"));
  const auto name_bytes = archive.subspan(at + CENTRAL_LEN, name_len);
  e.name = base::utf8_lossy(std::string_view(reinterpret_cast<const char*>(name_bytes.data()), name_bytes.size()));
  const std::size_t extra_at = at + CENTRAL_LEN + name_len;
  const auto extra = archive.subspan(extra_at, has(archive, extra_at, extra_len) ? extra_len : 0);
  if (!apply_zip64_extra(extra, e)) return std::unexpected(fail(e.name + ": bad ZIP64 extra field"));
  at += CENTRAL_LEN + name_len + extra_len + comment_len;
  return e;
}

// The packed data of an entry, after checking its local header.
Result<std::span<const std::uint8_t>> locate(std::span<const std::uint8_t> archive, const Listed& e) {
  const std::size_t local = clamp_offset(e.local_offset);
  if (!has(archive, local, 4)) return std::unexpected(fail("truncated"));
  if (get32(archive, local) != LOCAL_SIG) return std::unexpected(fail("bad local header"));
  if (!has(archive, local, LOCAL_LEN)) return std::unexpected(fail("truncated"));
  const std::size_t start = local + LOCAL_LEN + get16(archive, local + 26) + get16(archive, local + 28);
  const std::size_t csize = clamp_offset(e.compressed_size);
  if (!has(archive, start, csize)) return std::unexpected(fail("truncated entry"));
  return archive.subspan(start, csize);
}

// The entry's data from its packed bytes, checked against the declared size and CRC.
Result<Bytes> decode(std::span<const std::uint8_t> packed, const Listed& e) {
  Bytes data;
  if (e.method == METHOD_STORED) {
    data.assign(packed.begin(), packed.end());
  } else if (e.method == METHOD_DEFLATE) {
    // Decoding stops at the declared size, so a small hostile entry cannot exhaust memory.
    auto inflated = inflate::inflate(packed, clamp_offset(e.size));
    if (!inflated) {
      if (inflated.error() == inflate::TOO_LARGE) return std::unexpected(fail(e.name + ": size or CRC mismatch"));
      return std::unexpected(Error::invalid_input("deflate: " + inflated.error()));
    }
    data = std::move(*inflated);
  } else {
    return std::unexpected(fail(e.name + ": compression method " + std::to_string(e.method)));
  }
  if (data.size() != e.size || crc32(data) != e.crc) return std::unexpected(fail(e.name + ": size or CRC mismatch"));
  return data;
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
  std::uint32_t c = crc ^ 0xFFFFFFFFu;
  const std::uint8_t* p = data.data();
  std::size_t n = data.size();
  if (n >= CRC_SPLIT_MIN) {
    // Three runs side by side keep three independent chains of table look-ups in flight; the registers of
    // the later runs start at zero and are joined by running the earlier ones over their lengths of zeros.
    const std::size_t part = n / 3 / 16 * 16;
    std::uint32_t c1 = 0, c2 = 0;
    for (std::size_t i = 0; i < part; i += 16) {
      c = crc_fold16(c, p + i);
      c1 = crc_fold16(c1, p + part + i);
      c2 = crc_fold16(c2, p + 2 * part + i);
    }
    c = crc_after_zeros(crc_after_zeros(c, part) ^ c1, part) ^ c2;
    p += 3 * part;
    n -= 3 * part;
  }
  for (; n >= 16; p += 16, n -= 16) c = crc_fold16(c, p);
  for (; n > 0; ++p, --n) c = CRC_TABLES[0][(c ^ *p) & 0xFFu] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

Result<Bytes> zip(std::span<const WriteEntry> entries) {
  if (entries.size() > MAX_FIELD16) {
    return std::unexpected(fail("more than 65535 entries; the archive cannot hold them"));
  }
  const auto too_large = [] { return std::unexpected(fail("archive of 4 GiB or more; sizes and offsets cannot hold it")); };
  Bytes out;
  Bytes central;
  for (const WriteEntry& e : entries) {
    if (e.name.size() > MAX_FIELD16) return std::unexpected(fail("entry name longer than 65535 bytes"));
    const auto entry_too_large = [&] {
      return std::unexpected(fail(std::string(e.name) + ": entry of 4 GiB or more; sizes cannot hold it"));
    };
    if (e.data.size() > MAX_FIELD32) return entry_too_large();
    const Bytes packed = render::png::deflate(e.data);
    if (packed.size() > MAX_FIELD32) return entry_too_large();
    const std::uint32_t crc = crc32(e.data);
    const std::size_t offset = out.size();
    if (offset > MAX_FIELD32) return too_large();
    local_header(out, crc, packed.size(), e.data.size(), e.name);
    out.insert(out.end(), packed.begin(), packed.end());
    central_header(central, crc, packed.size(), e.data.size(), e.name, offset);
  }
  const std::size_t central_offset = out.size();
  if (central_offset > MAX_FIELD32 || central.size() > MAX_FIELD32) return too_large();
  out.insert(out.end(), central.begin(), central.end());
  put32(out, END_SIG);
  put16(out, 0);  // this disk
  put16(out, 0);  // disk of the central directory
  put16(out, entries.size());
  put16(out, entries.size());
  put32(out, central.size());
  put32(out, central_offset);
  put16(out, 0);  // comment length
  return out;
}

Result<std::vector<Listed>> list(std::span<const std::uint8_t> archive) {
  BASE_ASSIGN_OR_RETURN(Directory dir, find_directory(archive));
  std::vector<Listed> result;
  result.reserve(std::min(dir.count, archive.size() / CENTRAL_LEN));
  for (std::uint64_t k = 0; k < dir.count; ++k) {
    BASE_ASSIGN_OR_RETURN(Listed entry, next_record(archive, dir.at));
    result.push_back(std::move(entry));
  }
  return result;
}

Result<Bytes> extract(std::span<const std::uint8_t> archive, const Listed& entry) {
  BASE_ASSIGN_OR_RETURN(const auto packed, locate(archive, entry));
  return decode(packed, entry);
}

Result<std::vector<Entry>> unzip(std::span<const std::uint8_t> archive, std::size_t limit) {
  BASE_ASSIGN_OR_RETURN(Directory dir, find_directory(archive));

  // Byte ranges taken so far, by start: each entry's local header and data, and everything from the
  // central directory on. Records sharing data would multiply the output of a small archive.
  std::map<std::size_t, std::size_t> taken{{std::min(dir.at, dir.end), archive.size()}};
  std::size_t total = 0;

  // Every record is judged, and the declared sizes summed, before any entry is inflated: decoding stops
  // at an entry's declared size, so the output stays within the limit even when the sizes lie.
  std::vector<std::pair<Listed, std::span<const std::uint8_t>>> records;
  records.reserve(std::min(dir.count, archive.size() / CENTRAL_LEN));
  for (std::uint64_t k = 0; k < dir.count; ++k) {
    BASE_ASSIGN_OR_RETURN(Listed entry, next_record(archive, dir.at));
    if (unsafe_name(entry.name)) return std::unexpected(fail(entry.name + ": unsafe entry name"));
    BASE_ASSIGN_OR_RETURN(const auto packed, locate(archive, entry));
    const std::size_t data_end = static_cast<std::size_t>(packed.data() - archive.data()) + packed.size();
    if (!take(taken, entry.local_offset, data_end)) return std::unexpected(fail(entry.name + ": overlapping entries"));
    if (entry.size > limit - total) return std::unexpected(fail(entry.name + ": output too large"));
    total += entry.size;
    records.emplace_back(std::move(entry), packed);
  }

  std::vector<Entry> result;
  result.reserve(records.size());
  for (auto& [entry, packed] : records) {
    BASE_ASSIGN_OR_RETURN(Bytes data, decode(packed, entry));
    result.push_back({std::move(entry.name), std::move(data)});
  }
  return result;
}

}  // namespace cadkernel::io::zip
