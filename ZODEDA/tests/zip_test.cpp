// ZIP archives: exact layout, round trips, the Info-ZIP tools as peers, and every read failure.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/io/zip.hpp"
#include "support/command.hpp"
#include "support/temp_dir.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using cadkernel::io::zip::Entry;
using cadkernel::io::zip::unzip;
using cadkernel::io::zip::WriteEntry;
using cadkernel::io::zip::zip;

Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// About one byte in seven takes any value and the others are a, b or c, so the data compresses but
// still holds varied literals. The generator is fixed by the standard, so a seed gives the same
// bytes on every run.
Bytes random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng() % 7 == 0 ? rng() : 'a' + rng() % 3);
  return b;
}

// ZIP fields are little-endian: the bytes 34 12 read as 0x1234. No bounds are checked, so the
// caller must keep the offset inside the buffer.
std::uint32_t get16(const Bytes& b, std::size_t at) { return b[at] | (std::uint32_t{b[at + 1]} << 8); }
// Joins two halves, low one first: 'P', 'K', 3, 4 gives 0x4B50 and 0x0403, together 0x04034B50.
std::uint32_t get32(const Bytes& b, std::size_t at) { return get16(b, at) | (get16(b, at + 2) << 16); }
// Overwrites in place and keeps only the low 16 bits; the buffer must already reach that far.
void set16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  set16(b, at, v & 0xFFFF);
  set16(b, at + 2, v >> 16);
}

// Owns the data behind a list of entries to write.
struct ZipSample {
  std::vector<std::pair<std::string, Bytes>> items;
  // The entries refer to the data held in items, so the sample must outlive the list and stay
  // unchanged while it is in use.
  std::vector<WriteEntry> refs() const {
    std::vector<WriteEntry> r;
    for (const auto& [name, data] : items) r.push_back({name, data});
    return r;
  }
  // What unzip should return for this sample: the same names and bytes in the same order,
  // duplicates included.
  std::vector<Entry> expected() const {
    std::vector<Entry> r;
    for (const auto& [name, data] : items) r.push_back({name, data});
    return r;
  }
};

// Other tests rely on the positions and the count: one renames index 3 and drops the last item,
// the size limit tests name the first and last entries, and the Python check expects five.
ZipSample mixed_sample() {
  return {{{"3D/3dmodel.model", random_bytes(50000, 1)},
           {"empty.txt", {}},
           {"dir/", {}},
           {"dir/b\xC3\xA9ta.bin", random_bytes(3000, 2)},
           {"empty.txt", to_bytes("duplicate names come back too")}}};
}

// Turns success into a text as well, so a table of cases can compare either outcome with one
// string and an unexpected success shows up as a plain mismatch.
std::string message(const cadkernel::Result<std::vector<Entry>>& r) {
  return r ? std::string("<no error>") : r.error().message();
}

TEST(Zip, NoEntriesIsOnlyTheEndRecord) {
  Bytes expected = {'P', 'K', 5, 6};
  // The end record is 22 bytes long. After the signature its counts, directory size, offset and
  // comment length are all zero for an empty archive.
  expected.resize(22, 0);
  const Bytes archive = zip({}).value();
  EXPECT_EQ(archive, expected);
  EXPECT_TRUE(unzip(archive).value().empty());
}

TEST(Zip, RecordFields) {
  const Bytes data = to_bytes("hello hello hello");
  const std::vector<WriteEntry> in = {{"a.txt", data}, {"e", {}}};
  const Bytes a = zip(in).value();
  // zlib computes the reference value, so the check does not depend on the library's own checksum
  // code.
  const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));
  // First local header.
  EXPECT_EQ(get32(a, 0), 0x04034B50u);
  EXPECT_EQ(get16(a, 4), 20u);
  EXPECT_EQ(get16(a, 6), 0u);
  EXPECT_EQ(get16(a, 8), 8u);
  // Constant time fields keep the output independent of the clock, which the byte-for-byte
  // comparison in the round-trip test needs.
  EXPECT_EQ(get32(a, 10), 0u);  // time and date
  EXPECT_EQ(get32(a, 14), crc);
  // The compressed size depends on the compressor, so it is read rather than predicted, and then
  // used to find the second header.
  const std::uint32_t csize = get32(a, 18);
  EXPECT_EQ(get32(a, 22), data.size());
  EXPECT_EQ(get16(a, 26), 5u);
  EXPECT_EQ(get16(a, 28), 0u);
  // The empty entry: CRC 0, stored as the two-byte empty stream.
  const std::size_t second = 30 + 5 + csize;
  // A local header takes 30 bytes and "a.txt" five, with no extra field and nothing after the
  // data, so the next header starts at 35 + csize.
  EXPECT_EQ(get32(a, second), 0x04034B50u);
  EXPECT_EQ(get32(a, second + 14), 0u);
  EXPECT_EQ(get32(a, second + 18), 2u);
  EXPECT_EQ(get32(a, second + 22), 0u);
  // The stream sits at 30 + 1, after the name "e". Its bits are one final block with fixed codes
  // that holds just the end-of-block code.
  EXPECT_EQ(a[second + 31], 0x03);
  EXPECT_EQ(a[second + 32], 0x00);
  // End record, then the central headers it points at.
  const std::size_t end = a.size() - 22;
  EXPECT_EQ(get32(a, end), 0x06054B50u);
  EXPECT_EQ(get16(a, end + 8), 2u);
  EXPECT_EQ(get16(a, end + 10), 2u);
  const std::size_t cd = get32(a, end + 16);
  // The directory follows the second entry directly: 30 header bytes, one name byte and two data
  // bytes.
  EXPECT_EQ(cd, second + 30 + 1 + 2);
  EXPECT_EQ(get32(a, end + 12), end - cd);
  EXPECT_EQ(get32(a, cd), 0x02014B50u);
  EXPECT_EQ(get16(a, cd + 4), 20u);
  EXPECT_EQ(get16(a, cd + 6), 20u);
  EXPECT_EQ(get16(a, cd + 10), 8u);
  EXPECT_EQ(get32(a, cd + 16), crc);
  EXPECT_EQ(get32(a, cd + 20), csize);
  EXPECT_EQ(get32(a, cd + 24), data.size());
  EXPECT_EQ(get16(a, cd + 28), 5u);
  EXPECT_EQ(get32(a, cd + 42), 0u);
  // The first central record takes 46 + 5 bytes, and the local header offset lies 42 bytes into
  // the second.
  EXPECT_EQ(get32(a, cd + 46 + 5 + 42), second);
}

TEST(Zip, Crc32MatchesZlib) {
  EXPECT_EQ(cadkernel::io::zip::crc32({}), 0u);
  // The lengths lie below, at and just above 8, with two long ones besides, so both short
  // remainders and long runs are compared.
  for (const std::size_t n : {1u, 3u, 7u, 8u, 9u, 15u, 1000u, 65537u}) {
    const Bytes b = random_bytes(n, static_cast<std::uint32_t>(n));
    EXPECT_EQ(cadkernel::io::zip::crc32(b), ::crc32(0, b.data(), static_cast<uInt>(n)));
  }
  // Run on over a split anywhere, the checksum is that of the whole.
  const Bytes b = random_bytes(2000, 7);
  const std::span<const std::uint8_t> all(b);
  // The checksum of the first part is passed in as the starting value for the rest. Cuts at 0 and
  // 2000 leave one side empty, which must not change the running value.
  for (const std::size_t cut : {0u, 1u, 15u, 16u, 17u, 767u, 768u, 1000u, 1999u, 2000u})
    EXPECT_EQ(cadkernel::io::zip::crc32(all.subspan(cut), cadkernel::io::zip::crc32(all.first(cut))),
              ::crc32(0, b.data(), 2000u))
        << cut;
}

TEST(Zip, RoundTripKeepsOrderDuplicatesAndDirectories) {
  const ZipSample s = mixed_sample();
  const Bytes a = zip(s.refs()).value();
  EXPECT_EQ(unzip(a).value(), s.expected());
  EXPECT_EQ(zip(s.refs()).value(), a);  // same bytes every time
}

TEST(Zip, PassesUnzipTest) {
  if (!cadkernel::support::have_tool("unzip")) GTEST_SKIP() << "unzip not installed";
  ZipSample s = mixed_sample();
  // Dropping the last item first leaves index 3 as the final one, the entry renamed on the next
  // line.
  s.items.pop_back();                    // extraction would overwrite the duplicate
  s.items[3].first = "dir/beta.bin";  // without the UTF-8 flag, unzip reads names in its own code page
  cadkernel::support::TempDir dir;
  cadkernel::support::spill(dir / "a.zip", zip(s.refs()).value());
  const std::string q = "'" + dir.path().string() + "'";
  // With -t the tool checks the stored checksums without writing files, and exit status 0 means it
  // found no error. The extraction after it compares the actual contents.
  ASSERT_EQ(std::system(("unzip -tqq " + q + "/a.zip >/dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("unzip -qq " + q + "/a.zip -d " + q + "/out").c_str()), 0);
  for (const auto& [name, data] : s.items) {
    // A name ending in a slash is a folder and has no content to compare.
    if (name.back() == '/') continue;
    EXPECT_EQ(cadkernel::support::slurp(dir / ("out/" + name)), data) << name;
  }
}

TEST(Zip, ReadsArchivesMadeByZip) {
  if (!cadkernel::support::have_tool("zip")) GTEST_SKIP() << "zip not installed";
  cadkernel::support::TempDir dir;
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"one.txt", to_bytes("the quick brown fox\n")},
      {"sub/two.bin", random_bytes(120000, 9)},
      {"sub/three.bin", Bytes(70000, 0x5A)},
      {"zero", {}},
  };
  std::filesystem::create_directories(dir.path() / "src" / "sub");
  std::string list;
  for (const auto& [name, data] : files) {
    cadkernel::support::spill(dir / ("src/" + name), data);
    list += " " + name;
  }
  // Level 0 stores the files as they are and the others deflate them, so both entry methods are
  // read from an archive made by another program.
  for (const std::string level : {"-0", "-6", "-9"}) {
    // The names are passed in the order of the table, and the comparison below expects the archive
    // to keep it. They contain no spaces, so they can stand unquoted.
    const std::string cmd = "cd '" + dir.path().string() + "/src' && zip -qX " + level + " ../a" + level + ".zip" + list;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const auto read = unzip(cadkernel::support::slurp(dir / ("a" + level + ".zip")));
    ASSERT_TRUE(read.has_value()) << read.error().message();
    ASSERT_EQ(read->size(), files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
      EXPECT_EQ((*read)[k].name, files[k].first) << level;
      EXPECT_EQ((*read)[k].data, files[k].second) << level << " " << files[k].first;
    }
  }
}

TEST(Zip, EndRecordSearchAllowsAComment) {
  const ZipSample s = mixed_sample();
  Bytes a = zip(s.refs()).value();
  const std::size_t end = a.size() - 22;
  // The comment length field is the last two bytes of the end record, 20 bytes into it.
  set16(a, end + 20, 1000);
  a.insert(a.end(), 1000, 'c');
  EXPECT_EQ(unzip(a).value(), s.expected());
  // The longest comment there can be still works; one byte more hides the record.
  a.resize(end + 22);
  // The length field still says 1000 while 65535 bytes follow. The archive is expected to read
  // anyway, so the search must not insist that the declared comment reaches the end of the file.
  a.insert(a.end(), 65535, 'c');
  EXPECT_EQ(unzip(a).value(), s.expected());
  a.push_back('c');
  EXPECT_EQ(message(unzip(a)), "zip: no end of central directory");
}

TEST(Zip, RefusesWhatTheFieldsCannotHold) {
  // One entry more than the 16-bit count can express.
  std::vector<WriteEntry> many(65536, WriteEntry{"x", {}});
  EXPECT_EQ(zip(many).error().message(), "zip: more than 65535 entries; the archive cannot hold them");
  const std::string long_name(65536, 'n');
  EXPECT_EQ(zip(std::vector<WriteEntry>{{long_name, {}}}).error().message(),
            "zip: entry name longer than 65535 bytes");
  // A 4 GiB entry: the size is refused before any byte is read, so untouched address space serves.
  const std::size_t huge = std::size_t{0xFFFFFFFF};
  // The mapping is read-only and reserves no memory, so it costs little as long as no page is
  // touched. Its length 0xFFFFFFFF would fit in 32 bits, but ZIP64 uses that value as a marker, so
  // it must be refused too.
  void* p = mmap(nullptr, huge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) GTEST_SKIP() << "no address space for 4 GiB";
  // A valid entry comes first, so the message has to name the offending one and not simply the
  // first.
  const std::vector<WriteEntry> big = {{"ok", {}}, {"big.bin", {static_cast<const std::uint8_t*>(p), huge}}};
  const auto r = zip(big);
  // Unmapped before the assertions, since a failing ASSERT leaves the test at once.
  munmap(p, huge);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "zip: big.bin: entry of 4 GiB or more; sizes cannot hold it");
  EXPECT_EQ(r.error().kind(), cadkernel::Error::Kind::InvalidInput);
}

// Builds an archive, then lets `edit` damage it; the edit gets the central directory's offset.
template <class Edit>
std::string read_damaged(const ZipSample& s, Edit edit) {
  Bytes a = zip(s.refs()).value();
  // Holds only for an archive without a comment, where the end record is exactly the last 22
  // bytes. The offset is fetched before the edit because some edits cut or clear the archive.
  const std::size_t cd = get32(a, a.size() - 22 + 16);
  edit(a, cd);
  return message(unzip(a));
}

TEST(Zip, ReadFailures) {
  // The five-letter name puts the compressed data at 35 and leaves room for "../ab" to replace it
  // without changing a length.
  const ZipSample one = {{{"a.bin", random_bytes(5000, 4)}}};
  const std::size_t name_at = 46;  // within the central header
  struct Case {
    const char* what;
    std::function<void(Bytes&, std::size_t)> edit;
    std::string message;
  };
  // Offsets from cd are central header fields: 10 method, 16 CRC, 20 compressed size, 24 size, 28
  // name length, 42 local header offset. The local header keeps its correct sizes and CRC, so
  // these failures show that the reader goes by the central values: 4999 is refused for 5000 real
  // bytes.
  const Case cases[] = {
      {"intact", [](Bytes&, std::size_t) {}, "<no error>"},
      {"end record only",
       [](Bytes& a, std::size_t) {
         // What stays is an end record that still announces one entry. With its directory offset
         // set to 0, the expected central header falls on the end record's own signature.
         a.erase(a.begin(), a.end() - 22);
         set32(a, 16, 0);
       },
       "zip: bad central header"},
      {"end record cut", [](Bytes& a, std::size_t) { a = {'P', 'K', 5, 6, 0, 0}; }, "zip: truncated"},
      {"nothing", [](Bytes& a, std::size_t) { a.clear(); }, "zip: no end of central directory"},
      {"directory past the end", [](Bytes& a, std::size_t) { set32(a, a.size() - 6, 0x7FFFFFFF); }, "zip: truncated"},
      {"bad central signature", [](Bytes& a, std::size_t cd) { a[cd] = 'X'; }, "zip: bad central header"},
      {"name past the end", [](Bytes& a, std::size_t cd) { set16(a, cd + 28, 60000); }, "zip: truncated"},
      {"local offset past the end", [](Bytes& a, std::size_t cd) { set32(a, cd + 42, 0xFFFFFF00); }, "zip: truncated"},
      {"bad local signature", [](Bytes& a, std::size_t) { a[1] = 'X'; }, "zip: bad local header"},
      {"local header cut",
       [](Bytes& a, std::size_t cd) {
         // A local signature in the archive comment, too close to the end for a whole header.
         set16(a, a.size() - 2, 14);
         // Must run before the insertion: a.size() is still the place where the appended bytes
         // will start.
         set32(a, cd + 42, static_cast<std::uint32_t>(a.size()));
         // Only 14 bytes follow where a local header needs 30, although the signature is right.
         a.insert(a.end(), {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
       },
       "zip: truncated"},
      {"compressed size past the end", [](Bytes& a, std::size_t cd) { set32(a, cd + 20, 0x10000000); },
       "zip: truncated entry"},
      {"method 12", [](Bytes& a, std::size_t cd) { set16(a, cd + 10, 12); }, "zip: a.bin: compression method 12"},
      {"wrong size", [](Bytes& a, std::size_t cd) { set32(a, cd + 24, 4999); }, "zip: a.bin: size or CRC mismatch"},
      {"size too big", [](Bytes& a, std::size_t cd) { set32(a, cd + 24, 5001); }, "zip: a.bin: size or CRC mismatch"},
      {"wrong CRC", [](Bytes& a, std::size_t cd) { a[cd + 16] ^= 1; }, "zip: a.bin: size or CRC mismatch"},
      {"reserved block", [](Bytes& a, std::size_t) { a[30 + 5] |= 0x06; }, "deflate: reserved block type"},
      {"unsafe name", [](Bytes& a, std::size_t cd) { std::copy_n("../ab", 5, a.begin() + cd + name_at); },
       "zip: ../ab: unsafe entry name"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_damaged(one, c.edit), c.message) << c.what;
}

TEST(Zip, StoredEntriesAndUnsafeNames) {
  // A stored entry as another program writes it: method 0 in the central header, the bytes as they are.
  const auto stored = [](const std::string& name, const Bytes& data) {
    Bytes a;
    // Appends the n low bytes of v, lowest first, so put(0x04034B50, 4) gives 50 4B 03 04.
    const auto put = [&](std::uint32_t v, int n) {
      for (int k = 0; k < n; ++k) a.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    const std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));
    put(0x04034B50, 4), put(10, 2), put(0, 2), put(0, 2), put(0, 4), put(crc, 4);
    put(static_cast<std::uint32_t>(data.size()), 4), put(static_cast<std::uint32_t>(data.size()), 4);
    put(static_cast<std::uint32_t>(name.size()), 2), put(4, 2);
    a.insert(a.end(), name.begin(), name.end());
    // These four bytes match the extra length 4 in the local header, while the central header says
    // 0. A reader that located the data by the central length would start four bytes early.
    put(0xCAFE, 2), put(0, 2);  // an extra field only in the local header
    a.insert(a.end(), data.begin(), data.end());
    const std::size_t cd = a.size();
    put(0x02014B50, 4), put(10, 2), put(10, 2), put(0, 2), put(0, 2), put(0, 4), put(crc, 4);
    put(static_cast<std::uint32_t>(data.size()), 4), put(static_cast<std::uint32_t>(data.size()), 4);
    put(static_cast<std::uint32_t>(name.size()), 2), put(0, 2), put(3, 2), put(0, 2), put(0, 2), put(0, 4), put(0, 4);
    a.insert(a.end(), name.begin(), name.end());
    // The comment belongs to the central record, so it counts towards the directory size taken on
    // the next line.
    a.insert(a.end(), {'c', 'm', 't'});
    const std::size_t cd_size = a.size() - cd;
    put(0x06054B50, 4), put(0, 4), put(1, 2), put(1, 2), put(static_cast<std::uint32_t>(cd_size), 4);
    put(static_cast<std::uint32_t>(cd), 4), put(0, 2);
    return a;
  };
  EXPECT_EQ(unzip(stored("plain.txt", to_bytes("as is"))).value(), (std::vector<Entry>{{"plain.txt", to_bytes("as is")}}));
  // A name that is not valid UTF-8 is repaired rather than refused: the byte FF becomes U+FFFD.
  EXPECT_EQ(unzip(stored("bad\xFFname", {})).value()[0].name, "bad\xEF\xBF\xBDname");
  // Refused are ".." as a whole path component, a leading slash, a drive letter and a NUL, and a
  // backslash separates components just as a slash does.
  const std::vector<std::string> unsafe = {"../x", "/etc/passwd", "a/../../b", "a/..",        "..", "..\\x",
                                          "a\\..\\b", "\\x",          "C:x",       std::string("a\0b", 3)};
  for (const std::string& bad : unsafe) {
    EXPECT_EQ(message(unzip(stored(bad, {}))), "zip: " + bad + ": unsafe entry name") << bad;
  }
  // Dots inside a longer component are ordinary characters: "a..b" and "..." do not lead to a
  // parent folder.
  for (const std::string fine : {"a..b", "./x", "x/.../y", "..x", "x..", "dir/"}) {
    EXPECT_TRUE(unzip(stored(fine, {})).has_value()) << fine;
  }
}

TEST(Zip, FlippedBytesNeverPassUnnoticed) {
  const ZipSample one = {{{"m.bin", random_bytes(20000, 5)}}};
  const Bytes a = zip(one.refs()).value();
  const std::size_t csize = get32(a, 18);
  // 35 is the 30-byte header plus the five-letter name, so only compressed data is hit. The step
  // of 97 samples it instead of trying every byte.
  for (std::size_t at = 35; at < 35 + csize; at += 97) {
    Bytes damaged = a;
    damaged[at] ^= 0x10;
    const std::string m = message(unzip(damaged));
    // Damage may break the stream itself or decode to other bytes. The size and CRC check has to
    // catch the second kind, so both messages are accepted.
    EXPECT_TRUE(m.starts_with("deflate: ") || m == "zip: m.bin: size or CRC mismatch") << at << ": " << m;
  }
}

}  // namespace

namespace {

// Extra central records, copies of the first, all pointing at its local entry.
Bytes with_shared_records(Bytes a, std::size_t copies) {
  const std::size_t end = a.size() - 22, cd = get32(a, end + 16);
  // Counts the fixed 46 bytes and the name alone, as zip writes them; a record with an extra field
  // or comment would be cut short.
  const std::size_t record = 46 + get16(a, cd + 28);
  const Bytes first(a.begin() + static_cast<std::ptrdiff_t>(cd), a.begin() + static_cast<std::ptrdiff_t>(cd + record));
  Bytes tail(a.begin() + static_cast<std::ptrdiff_t>(end), a.end());
  // The end record is taken off first so that the copies directly continue the directory, and it
  // is put back after them.
  a.resize(end);
  for (std::size_t k = 0; k < copies; ++k) a.insert(a.end(), first.begin(), first.end());
  const std::uint32_t count = get16(tail, 10) + static_cast<std::uint32_t>(copies);
  set16(tail, 8, count);
  set16(tail, 10, count);
  // The directory grows by the copies but still starts at the same place, so its offset field
  // stays as it was.
  set32(tail, 12, get32(tail, 12) + static_cast<std::uint32_t>(copies * record));
  a.insert(a.end(), tail.begin(), tail.end());
  return a;
}

TEST(Zip, RecordsSharingDataAreRefused) {
  // 3000 records naming one well-compressed MiB would read back as 3 GiB.
  const Bytes mib(1 << 20, 'z');
  const std::vector<WriteEntry> one{{"a.bin", mib}};
  const Bytes a = zip(one).value();
  EXPECT_EQ(unzip(a).value().size(), 1u);
  // The archive stays small because the copies add only directory records, yet 3001 of them claim
  // the same data.
  EXPECT_EQ(message(unzip(with_shared_records(a, 3000))), "zip: a.bin: overlapping entries");

  const ZipSample two = {{{"a.bin", random_bytes(500, 6)}, {"b.bin", random_bytes(700, 7)}}};
  struct Case {
    const char* what;
    std::function<void(Bytes&, std::size_t)> edit;
    std::string message;
  };
  // The second central record starts at cd + 46 + 5. Entries lie back to back, so one extra byte
  // of compressed size is enough to reach into what follows: the next local header for a.bin, the
  // directory for b.bin.
  const Case cases[] = {
      {"second record names the first entry",
       [](Bytes& z, std::size_t cd) { set32(z, cd + 46 + 5 + 42, 0); }, "zip: b.bin: overlapping entries"},
      {"first entry's data runs into the second's header",
       [](Bytes& z, std::size_t cd) { set32(z, cd + 20, get32(z, cd + 20) + 1); }, "zip: b.bin: overlapping entries"},
      {"second entry's data runs into the central directory",
       [](Bytes& z, std::size_t cd) { set32(z, cd + 46 + 5 + 20, get32(z, cd + 46 + 5 + 20) + 1); },
       "zip: b.bin: overlapping entries"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_damaged(two, c.edit), c.message) << c.what;
}

TEST(Zip, TotalOutputIsCapped) {
  const ZipSample s = mixed_sample();
  const Bytes a = zip(s.refs()).value();
  std::size_t total = 0;
  for (const auto& [name, data] : s.items) total += data.size();
  // A limit equal to the total must pass. The sample holds 50000 + 3000 + 29 = 53029 bytes, so
  // 53028 is refused, and only at the last entry.
  EXPECT_EQ(unzip(a, total).value(), s.expected());
  // The first entry alone passes a limit one byte short of the total; the last one does not fit.
  EXPECT_EQ(message(unzip(a, total - 1)), "zip: empty.txt: output too large");
  EXPECT_EQ(message(unzip(a, 0)), "zip: 3D/3dmodel.model: output too large");
}

// Sets the declared size of every central record; the records follow one another from `cd`.
Bytes with_declared_sizes(Bytes a, std::uint32_t size) {
  std::size_t at = get32(a, a.size() - 22 + 16);
  for (std::size_t k = 0, n = get16(a, a.size() - 22 + 10); k < n; ++k) {
    set32(a, at + 24, size);
    // Steps over the name, extra field and comment as well, whose lengths stand in the record
    // being left.
    at += 46 + get16(a, at + 28) + get16(a, at + 30) + get16(a, at + 32);
  }
  return a;
}

TEST(Zip, DeclaredSizesAreJudgedBeforeInflating) {
  // Three well-compressed MiB under a limit of two and a half: nothing is inflated, the third is named.
  const Bytes mib(1 << 20, 'z');
  const std::vector<WriteEntry> three{{"a.bin", mib}, {"b.bin", mib}, {"c.bin", mib}};
  const Bytes a = zip(three).value();
  // That is 2621440 bytes: two entries make 2097152 and fit, the third brings the sum to 3145728.
  const std::size_t limit = (5u << 20) / 2;
  EXPECT_EQ(message(unzip(a, limit)), "zip: c.bin: output too large");
  EXPECT_EQ(unzip(a, 3u << 20).value().size(), 3u);

  // A directory declaring 400 MB per entry is refused on its sizes alone, not on the first entry's data.
  EXPECT_EQ(message(unzip(with_declared_sizes(a, 400'000'000))), "zip: c.bin: output too large");

  // Sizes that lie low keep every entry's decoding at its declared size: the first entry stops there.
  const Bytes lying = with_declared_sizes(a, 1000);
  // The declared sizes add up to 3000 and pass the limit of 4000, so decoding begins and finds far
  // more than 1000 bytes in a.bin.
  EXPECT_EQ(message(unzip(lying, 4000)), "zip: a.bin: size or CRC mismatch");
  // One byte under the declared sum, c.bin is named instead. Had a.bin been decoded first, its
  // mismatch would have been reported, so the sizes must be added up beforehand.
  EXPECT_EQ(message(unzip(lying, 2999)), "zip: c.bin: output too large");
}

}  // namespace

namespace {

// What a ZIP64 writer saturates in the 32- and 16-bit fields and moves into the ZIP64 records.
struct Zip64Form {
  bool sizes = false;    // both sizes of every central header
  bool offsets = false;  // local header offsets, and the central directory's offset and size
  bool count = false;    // the end record's entry counts
  bool other_extra_first = false;  // an unrelated extra field before the ZIP64 one
};

void put_le(Bytes& b, std::uint64_t v, int n) {
  for (int k = 0; k < n; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// The same archive with its central directory and end records rewritten in ZIP64 form.
Bytes as_zip64(const Bytes& a, Zip64Form form) {
  const std::size_t end = a.size() - 22, cd = get32(a, end + 16), count = get16(a, end + 10);
  // The local entries are copied unchanged, so their offsets stay valid in the new archive.
  Bytes out(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(cd));
  std::size_t at = cd;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t name_len = get16(a, at + 28);
    Bytes head(a.begin() + static_cast<std::ptrdiff_t>(at), a.begin() + static_cast<std::ptrdiff_t>(at + 46));
    Bytes zip64;
    // The ZIP64 field holds only the values whose ordinary fields are saturated, in a fixed order:
    // size, compressed size, then offset. Adding them in another order would make a reader mix
    // them up.
    if (form.sizes) {
      put_le(zip64, get32(a, at + 24), 8);
      put_le(zip64, get32(a, at + 20), 8);
      set32(head, 20, 0xFFFFFFFF);
      set32(head, 24, 0xFFFFFFFF);
    }
    if (form.offsets) {
      put_le(zip64, get32(a, at + 42), 8);
      set32(head, 42, 0xFFFFFFFF);
    }
    Bytes extra;
    if (form.other_extra_first) put_le(extra, 0x5455, 2), put_le(extra, 5, 2), put_le(extra, 0x0102030405, 5);
    // With only the count saturated there is nothing to move, and the record gets no ZIP64 field
    // at all.
    if (!zip64.empty()) {
      put_le(extra, 1, 2), put_le(extra, zip64.size(), 2);
      extra.insert(extra.end(), zip64.begin(), zip64.end());
    }
    set16(head, 30, static_cast<std::uint32_t>(extra.size()));
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), a.begin() + static_cast<std::ptrdiff_t>(at + 46),
               a.begin() + static_cast<std::ptrdiff_t>(at + 46 + name_len));
    out.insert(out.end(), extra.begin(), extra.end());
    // Moves through the source archive, whose records have a name but no extra field or comment.
    at += 46 + name_len;
  }
  const std::size_t cd_size = out.size() - cd, record = out.size();
  // The ZIP64 end record is 56 bytes long and states its length without the first 12, hence 44.
  // The 45 stands for version 4.5.
  put_le(out, 0x06064B50, 4), put_le(out, 44, 8), put_le(out, 45, 2), put_le(out, 45, 2);
  put_le(out, 0, 4), put_le(out, 0, 4), put_le(out, count, 8), put_le(out, count, 8);
  put_le(out, cd_size, 8), put_le(out, cd, 8);
  // The 20-byte locator sits directly before the ordinary end record and gives the position of the
  // ZIP64 one.
  put_le(out, 0x07064B50, 4), put_le(out, 0, 4), put_le(out, record, 8), put_le(out, 1, 4);
  put_le(out, 0x06054B50, 4), put_le(out, 0, 4);
  // Values that are not saturated are written in their ordinary fields too, so each form tests one
  // reason for consulting the ZIP64 records.
  put_le(out, form.count ? 0xFFFF : count, 2), put_le(out, form.count ? 0xFFFF : count, 2);
  put_le(out, form.offsets ? 0xFFFFFFFF : cd_size, 4), put_le(out, form.offsets ? 0xFFFFFFFF : cd, 4);
  put_le(out, 0, 2);
  return out;
}

TEST(Zip, FollowsZip64Records) {
  const ZipSample s = mixed_sample();
  const Bytes a = zip(s.refs()).value();
  const Zip64Form forms[] = {
      {.sizes = true, .offsets = true, .count = true},
      {.offsets = true},
      {.count = true},
      {.sizes = true, .offsets = true, .count = true, .other_extra_first = true},
  };
  cadkernel::support::TempDir dir;
  for (const Zip64Form& form : forms) {
    const Bytes z = as_zip64(a, form);
    EXPECT_EQ(unzip(z).value(), s.expected());
    EXPECT_EQ(cadkernel::io::zip::list(z).value().size(), s.items.size());
    // Python's zipfile reads the rewritten archive too, so it is sound ZIP64.
    cadkernel::support::spill(dir / "z.zip", z);
    const std::string names = cadkernel::support::command_output(
        "/usr/bin/python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
        "print(z.testzip(), len(z.infolist()))\" " + (dir / "z.zip"));
    // testzip returns None when it finds no bad entry; the 5 counts the sample's items, the
    // duplicate name included.
    EXPECT_EQ(names, "None 5\n");
  }
}

TEST(Zip, Zip64Failures) {
  const ZipSample one = {{{"a.bin", random_bytes(5000, 4)}}};
  const Bytes z = as_zip64(zip(one.refs()).value(), {.sizes = true, .offsets = true, .count = true});
  // Counted back from the end: 22 bytes of end record, 20 of locator, 56 of ZIP64 end record.
  const std::size_t locator = z.size() - 22 - 20, record = locator - 56;
  // The directory is one record: 46 fixed bytes, the five-letter name and 28 of extra field, which
  // are a 4-byte header and three 8-byte values.
  const std::size_t cd = record - (46 + 5 + 28);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
    std::string message;
  };
  // The 64-bit fields are edited in halves. Writing 1 at record + 52 adds 4 GiB to the directory
  // offset, and filling record + 36 makes the count enormous without touching its low half. A
  // field length of 16 leaves no room for the third value the saturated header calls for.
  const Case cases[] = {
      {"intact", [](Bytes&) {}, "<no error>"},
      {"no ZIP64 extra field", [&](Bytes& b) { b[cd + 46 + 5] = 9; }, "zip: a.bin: bad ZIP64 extra field"},
      {"ZIP64 extra field too short", [&](Bytes& b) { set16(b, cd + 46 + 5 + 2, 16); },
       "zip: a.bin: bad ZIP64 extra field"},
      {"locator points at no record", [&](Bytes& b) { set32(b, locator + 8, 0); }, "zip: bad ZIP64 end record"},
      {"locator points past the end", [&](Bytes& b) { b[locator + 15] = 0x7F; }, "zip: truncated"},
      {"record's directory past the end", [&](Bytes& b) { set32(b, record + 52, 1); }, "zip: truncated"},
      {"record's count past the directory", [&](Bytes& b) { set32(b, record + 32, 2); }, "zip: bad central header"},
      {"huge count", [&](Bytes& b) { set32(b, record + 36, 0xFFFFFFFF); }, "zip: bad central header"},
      // Without a locator the saturated offset is taken as it stands.
      {"no locator", [&](Bytes& b) { b[locator] = 'X'; }, "zip: truncated"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one edit does not carry over into the next.
    Bytes b = z;
    c.edit(b);
    EXPECT_EQ(message(unzip(b)), c.message) << c.what;
  }
}

TEST(Zip, ListThenExtractOneEntry) {
  const ZipSample s = mixed_sample();
  const Bytes a = zip(s.refs()).value();
  const auto listed = cadkernel::io::zip::list(a).value();
  ASSERT_EQ(listed.size(), s.items.size());
  for (std::size_t k = 0; k < listed.size(); ++k) {
    EXPECT_EQ(listed[k].name, s.items[k].first);
    EXPECT_EQ(listed[k].size, s.items[k].second.size());
    // Extraction goes by the listed record and not by its name, so the two entries called
    // "empty.txt" give their own contents.
    EXPECT_EQ(cadkernel::io::zip::extract(a, listed[k]).value(), s.items[k].second) << k;
  }
  // Records sharing one local entry are listed without inflating anything; each extracts on its own.
  const Bytes shared = with_shared_records(zip(std::vector<WriteEntry>{{"a.bin", Bytes(1 << 20, 'z')}}).value(), 3000);
  const auto many = cadkernel::io::zip::list(shared).value();
  // The original record plus 3000 copies. unzip refuses this same archive for overlapping entries,
  // while list accepts it.
  ASSERT_EQ(many.size(), 3001u);
  EXPECT_EQ(cadkernel::io::zip::extract(shared, many.back()).value().size(), std::size_t{1} << 20);
  // A declared size below the data stops inflation there.
  auto small = listed[0];
  // The size in the listed record is the bound for decoding: with 100 in place of 50000 the entry
  // is reported as a mismatch.
  small.size = 100;
  EXPECT_EQ(cadkernel::io::zip::extract(a, small).error().message(), "zip: 3D/3dmodel.model: size or CRC mismatch");
}

}  // namespace
