// The display-mesh record read back exactly and refused whole when damaged, checked against Python's own
// decoding; and the display list built through the record cache.
#include <bit>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ombric_assembly/display.hpp"
#include "ombric_assembly/lightweight.hpp"
#include "ombric_assembly/resolve.hpp"
#include "python_oracle.hpp"
#include "resolve_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace resolve_fixture;
using cadkernel::math::Vec3;
using lightweight::DisplayMesh;
using ombric_part::feature::EdgeRef;
using ombric_part::feature::FaceRef;
using ombric_part::feature::VertexRef;
using resolve::Path;
using Bytes = std::vector<std::uint8_t>;

// Three points, one triangle, spans with and without colour and reference, an edge line of each kind and
// vertex marks with and without hints; -0 and tiny numbers to show bits survive.
DisplayMesh record_sample() {
  DisplayMesh m;
  // 5e-324 is the smallest positive double, a subnormal that a pass through text or a flush to
  // zero would easily lose.
  m.positions = {{0, 0, 0}, {-0.0, 1.5, 5e-324}, {1e300, -2, 3}};
  m.triangles = {{0, 1, 2}, {2, 1, 0}};
  // One normal for each corner, so three vectors or 72 bytes per triangle. There must be as many
  // entries as triangles.
  m.normals = {{Vec3{0, 0, 1}, Vec3{0, 0, 1}, Vec3{0.6, 0, 0.8}}, {Vec3{0, 0, -1}, Vec3{0, 0, -1}, Vec3{0, 0, -1}}};
  const FaceRef plain{7, 9, std::nullopt};
  const FaceRef hinted{8, 1, Vec3{1, -0.0, 2}};
  // The last two numbers of a span are its first triangle and the one past its last: 0 to 1, 1 to
  // 2, and an empty span 2 to 2 at the very end, which is still valid.
  m.faces = {{plain, 0, 3, 0, 1, ombric_part::part::Rgb{1, 2, 3}}, {std::nullopt, 1, 0, 1, 2, std::nullopt},
             {hinted, 2, 4, 2, 2, std::nullopt}};
  // Edge lines index into the three positions. The middle one has neither points nor a reference,
  // so an empty list is covered too.
  m.edges = {{EdgeRef{{plain, hinted}, Vec3{4, 5, 6}}, {0, 1, 2}, 0, 11}, {std::nullopt, {}, 1, 2},
             {EdgeRef{{hinted, plain}, std::nullopt}, {2}, 0, 3}};
  m.vertices = {{VertexRef{{plain, hinted, plain}, Vec3{7, 8, 9}}, 0, 4, {1, 2, 3}},
                {std::nullopt, 1, 5, {-1, -2, -3}},
                {VertexRef{{hinted, hinted, hinted}, std::nullopt}, 2, 6, {0, 0, 0}}};
  return m;
}

// Byte offsets of the sample's fields, worked out from the layout.
constexpr std::size_t SAMPLE_TRIANGLES = 8 + 4 + 3 * 24;  // the triangle count
// 84 + 4 + 24 = 112, the normals count. Each triangle is three 4-byte indices.
constexpr std::size_t SAMPLE_NORMALS = SAMPLE_TRIANGLES + 4 + 2 * 12;
// 112 + 4 + 144 = 260, the face count.
constexpr std::size_t SAMPLE_FACES = SAMPLE_NORMALS + 4 + 2 * 72;
// At 264 the first span begins: four 4-byte numbers, a colour tag at 16 followed by three colour
// bytes, the reference flag at 20, two 8-byte numbers, and the hint flag at 37. The damage tests
// below aim at these places.
constexpr std::size_t SAMPLE_FIRST_SPAN = SAMPLE_FACES + 4;

// Overwrites four bytes in place, lowest byte first, as the record stores its numbers: 0x7fffffff
// becomes ff ff ff 7f. The four bytes must already exist.
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(MeshRecord, EmptyMeshIsThirtyTwoBytesAndNamesAreHex) {
  // Four bytes of magic, four of version and six counts of four bytes each make 8 + 24 = 32.
  const auto bytes = lightweight::encode({});
  const Bytes expected = {'O', 'M', 'D', 'M', 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(lightweight::decode(bytes), DisplayMesh{});
  // The name is the key as 16 hex digits, padded with zeros. A folder given with a closing slash
  // must not yield a double one.
  EXPECT_EQ(lightweight::MeshCache{"/c"}.file_of(0x1f), "/c/000000000000001f.mesh");
  EXPECT_EQ(lightweight::MeshCache{"/c/"}.file_of(0xfedcba9876543210ull), "/c/fedcba9876543210.mesh");
}

TEST(MeshRecord, RoundTripsBitForBitAndIgnoresTrailingBytes) {
  const auto sample = record_sample();
  const auto bytes = lightweight::encode(sample);
  const auto back = lightweight::decode(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, sample);
  EXPECT_EQ(lightweight::encode(*back), bytes);  // -0 and subnormals kept exactly
  // The sign is tested by itself because -0.0 == 0.0 is true, so comparing values cannot show that
  // it was kept.
  EXPECT_TRUE(std::signbit(back->positions[1].x));
  EXPECT_TRUE(std::signbit(back->faces[2].face->hint->y));
  // NaN payloads survive as bit patterns.
  auto odd = sample;
  // A NaN is unequal even to itself, so this mesh cannot be compared after decoding. Encoding it
  // again and comparing the bytes does the job.
  odd.normals[0][1].y = std::bit_cast<double>(0x7ff80000deadbeefull);
  const auto odd_bytes = lightweight::encode(odd);
  EXPECT_EQ(lightweight::encode(*lightweight::decode(odd_bytes)), odd_bytes);

  auto longer = bytes;
  // Extra bytes after the last section are ignored, so a record that is too long is still a hit,
  // while one that is too short is refused.
  longer.insert(longer.end(), {1, 2, 3, 'O', 'M'});
  EXPECT_EQ(lightweight::decode(longer), sample);
}

TEST(MeshRecord, EveryDamageReadsAsNoRecord) {
  const auto good = lightweight::encode(record_sample());
  // Every cut short.
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_FALSE(lightweight::decode(std::span(good).first(n))) << "cut at " << n;

  // One way to spoil a good record. The text names the case in a failure message, and the function
  // edits a copy of the bytes.
  struct Damage {
    const char* what;
    std::function<void(Bytes&)> edit;
  };
  // Offsets are built from the constants above. The third corner of the first triangle is at
  // SAMPLE_TRIANGLES + 4 + 8, and 3 is the first index outside three positions. A span end of 3
  // exceeds the two triangles, and a span start of 2 lies past its end of 1.
  const std::vector<Damage> damages = {
      {"version 2", [](Bytes& b) { put_u32(b, 4, 2); }},
      {"version 4", [](Bytes& b) { put_u32(b, 4, 4); }},
      {"other magic", [](Bytes& b) { b[3] = 'X'; }},
      {"corner index at the position count", [](Bytes& b) { put_u32(b, SAMPLE_TRIANGLES + 4 + 8, 3); }},
      {"normals short of the triangles", [](Bytes& b) {
         // One normal entry fewer: count 1 and its 72 bytes gone.
         put_u32(b, SAMPLE_NORMALS, 1);
         // Removing the second entry's 72 bytes along with lowering the count keeps the later
         // sections readable. The record is then refused for the mismatch with two triangles, not
         // for running out of bytes.
         b.erase(b.begin() + static_cast<std::ptrdiff_t>(SAMPLE_NORMALS + 4 + 72),
                 b.begin() + static_cast<std::ptrdiff_t>(SAMPLE_NORMALS + 4 + 144));
       }},
      {"span ending past the triangles", [](Bytes& b) { put_u32(b, SAMPLE_FIRST_SPAN + 12, 3); }},
      {"span starting after its end", [](Bytes& b) { put_u32(b, SAMPLE_FIRST_SPAN + 8, 2); }},
      {"face reference flag 2", [](Bytes& b) { b[SAMPLE_FIRST_SPAN + 20] = 2; }},
      {"face hint flag 2", [](Bytes& b) { b[SAMPLE_FIRST_SPAN + 21 + 16] = 2; }},
      {"a count beyond the bytes", [](Bytes& b) { put_u32(b, 8, 0xffffffffu); }},
      {"triangle count beyond the bytes", [](Bytes& b) { put_u32(b, SAMPLE_TRIANGLES, 0x7fffffffu); }},
  };
  for (const auto& d : damages) {
    // Each case starts from the undamaged record, so a refusal comes from that one edit.
    auto bytes = good;
    d.edit(bytes);
    EXPECT_FALSE(lightweight::decode(bytes)) << d.what;
  }
}

// An edge line whose point index reaches past the positions would make drawing read outside them.
TEST(MeshRecord, EdgePointsBeyondThePositionsAreRefused) {
  auto mesh = record_sample();
  // The sample has three positions, so 3 is the first bad index and 2, tried further down, the
  // last good one.
  mesh.edges[2].points = {3};
  EXPECT_FALSE(lightweight::decode(lightweight::encode(mesh)));
  // The largest 32-bit index, which would wrap round to 0 if a check added one to it in 32 bits.
  mesh.edges[2].points = {0xffffffffu};
  EXPECT_FALSE(lightweight::decode(lightweight::encode(mesh)));
  // Shows that the two refusals came from the index and not from having a single point.
  mesh.edges[2].points = {2};
  EXPECT_TRUE(lightweight::decode(lightweight::encode(mesh)));
  // Vertex marks are not checked against anything.
  mesh.vertices[0].body = 1000;
  EXPECT_TRUE(lightweight::decode(lightweight::encode(mesh)));
}

TEST(MeshRecord, ColourTagsOtherThanOneReadAsNoColour) {
  auto bytes = lightweight::encode(record_sample());
  // The colour tag sits 16 bytes into the span. Unlike the reference and hint flags, which refuse
  // the record at 2, another value here means no colour.
  bytes[SAMPLE_FIRST_SPAN + 16] = 2;
  const auto back = lightweight::decode(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->faces[0].color, std::nullopt);
  // The colour takes four bytes whether or not it is set, so the spans after it must still be read
  // in step.
  EXPECT_EQ(back->faces[1], record_sample().faces[1]);
}

// An independent reader of the layout and of the record key, in Python.
constexpr const char* RECORD_ORACLE = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = 0
def take(fmt):
    global at
    v = struct.unpack_from('<' + fmt, data, at); at += struct.calcsize('<' + fmt); return v
def face_ref():
    take('QQ'); hint()
def hint():
    if take('B')[0] == 1: take('ddd')
assert data[:4] == b'OMDM'; at = 8
counts = [take('I')[0]]
(V,) = counts; take('d' * 3 * V)
counts.append(take('I')[0]); take('I' * 3 * counts[-1])
counts.append(take('I')[0]); take('d' * 9 * counts[-1])
counts.append(take('I')[0])
for _ in range(counts[-1]):
    take('IIII4B')
    if take('B')[0] == 1: face_ref()
counts.append(take('I')[0])
for _ in range(counts[-1]):
    take('II'); (p,) = take('I'); take('I' * p)
    if take('B')[0] == 1: face_ref(); face_ref(); hint()
counts.append(take('I')[0])
for _ in range(counts[-1]):
    take('IIddd')
    if take('B')[0] == 1: face_ref(); face_ref(); face_ref(); hint()
print(struct.unpack_from('<I', data, 4)[0], *counts, at == len(data))
print('%016x' % sip13(struct.pack('<QdI', 0x0123456789abcdef, 0.002, 3)))
)";

// Writes a real file for the script, which reads the layout without any of the C++ code. Both
// sides sharing one mistake, which a round trip would hide, therefore shows up here.
TEST(MeshRecord, PythonReadsTheLayoutAndTheKey) {
  const std::string record = ::testing::TempDir() + "/mesh_record_sample.mesh";
  const auto bytes = lightweight::encode(record_sample());
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the script opens the file.
  std::ofstream(record, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  const auto out = python_oracle::run_script("mesh_record_oracle.py",
                                             std::string(python_oracle::SIP13_PY) + RECORD_ORACLE, record);
  if (out.empty()) GTEST_SKIP() << "python3 not available";
  // The script prints version 3, then the counts: 3 positions, 2 triangles, 2 normal entries, 3
  // faces, 3 edges and 3 vertices. True means it used up the record to the last byte. The key is
  // hashed from 20 packed bytes: the document hash, the tolerance as a double, and the number 3.
  EXPECT_EQ(out, fmt::format("3 3 2 2 3 3 3 True\n{:016x}\n", lightweight::record_key(0x0123456789abcdefull, 0.002)));
}

// In-memory files whose writes can be refused.
class GuardedFiles final : public vfs::Backend {
 public:
  explicit GuardedFiles(std::shared_ptr<MemFiles> inner) : inner_(std::move(inner)) {}
  bool refuse = false;
  // Mutable because the backend's write methods are const, and atomic so that writes from several
  // threads are counted correctly.
  mutable std::atomic<int> writes{0};

  vfs::IoResult<vfs::Bytes> read(const vfs::Path& p) const override { return inner_->read(p); }
  vfs::IoResult<void> write(const vfs::Path& p, const vfs::Bytes& b) const override { return guarded(p, b); }
  vfs::IoResult<void> write_atomic(const vfs::Path& p, const vfs::Bytes& b) const override { return guarded(p, b); }
  vfs::IoResult<void> create_dir_all(const vfs::Path& p) const override {
    if (refuse) return std::unexpected(vfs::IoError{vfs::IoError::Kind::Os, 13, "Permission denied (os error 13)"});
    return inner_->create_dir_all(p);
  }
  vfs::IoResult<std::vector<vfs::DirEntry>> read_dir(const vfs::Path& p) const override { return inner_->read_dir(p); }
  vfs::IoResult<vfs::Metadata> metadata(const vfs::Path& p) const override { return inner_->metadata(p); }
  vfs::IoResult<void> remove_file(const vfs::Path& p) const override { return inner_->remove_file(p); }
  vfs::IoResult<void> remove_dir_all(const vfs::Path& p) const override { return inner_->remove_dir_all(p); }
  vfs::IoResult<void> rename(const vfs::Path& a, const vfs::Path& b) const override { return inner_->rename(a, b); }
  vfs::IoResult<void> append(const vfs::Path& p, const vfs::Bytes& b) const override { return inner_->append(p, b); }

 private:
  // The common path of both writes. A refused write returns before the counter, so writes holds
  // just those let through. An atomic write becomes a plain one on the inner files.
  vfs::IoResult<void> guarded(const vfs::Path& p, const vfs::Bytes& b) const {
    if (refuse) return std::unexpected(vfs::IoError{vfs::IoError::Kind::Os, 13, "Permission denied (os error 13)"});
    ++writes;
    return inner_->write(p, b);
  }
  std::shared_ptr<MemFiles> inner_;
};

TEST_F(OnMemFiles, MeshCacheWritesAndReadsRecordsThroughTheBackend) {
  const lightweight::MeshCache cache{"/c"};
  // A record that does not exist is an ordinary miss, not an error.
  EXPECT_EQ(cache.get(5), std::nullopt);
  ASSERT_TRUE(cache.put(5, record_sample()));
  EXPECT_EQ(cache.get(5), record_sample());
  // Four bytes hold the magic alone, so the file is found but cannot be decoded, and get must
  // treat that like a missing one.
  files->put("/c/0000000000000006.mesh", "OMDM");
  EXPECT_EQ(cache.get(6), std::nullopt);

  auto guarded = std::make_shared<GuardedFiles>(files);
  guarded->refuse = true;
  const vfs::Restore inner{guarded};
  // The message names the cache folder, not the record's file, together with the system's text.
  EXPECT_EQ(cache.put(7, {}), std::unexpected(std::string("/c: Permission denied (os error 13)")));
}

// An assembly over part files held in memory, with a mesh cache in /c. Tests put the part files
// first, place instances of them, and then display with libraries from fresh(), so that what one
// library built cannot help the next.
struct CachedFiles : OnMemFiles {
  assembly::Assembly top = assembly::Assembly::new_();
  // Ids run from 1 in order of placing, so a test can name the fifth instance as Path{5}.
  std::uint64_t next = 1;
  lightweight::MeshCache cache{"/c"};

  void place(const std::string& file, const cadkernel::math::Frame& at,
             std::optional<ombric_part::feature::BodyKey> body = {}) {
    // Reads the design through the fixture's own library, leaving the libraries under test
    // untouched. The file must already have been put, as the result is dereferenced unchecked.
    const auto design = *lib.part_doc(file);
    const auto id = next++;
    // With a body key the instance shows that one body of the part, otherwise the whole part. The
    // two need different meshes even for the same file.
    top.state.instances.push_back(body ? body_instance(id, design, file, *body, static_cast<std::uint32_t>(id))
                                       : part_instance(id, design, file, static_cast<std::uint32_t>(id)));
    top.state.instances.back().placement = at;
  }
  // A library as a newly opened document has it: nothing built while resolving.
  static resolve::Library fresh() {
    auto l = resolve::Library::new_();
    l.folder = "/w";
    // With this set, resolving leaves builds empty, so a build found later was caused by the
    // display. The tests count builds on that ground.
    l.lightweight = true;
    return l;
  }
  // Counts the files in the cache folder. A folder that cannot be listed, as before the first
  // write, counts as 0.
  std::size_t records() const {
    const auto list = files->read_dir("/c");
    return list ? list->size() : 0;
  }
};

TEST_F(CachedFiles, SecondDisplayTakesEveryPartMeshFromTheCache) {
  files->put("/w/a.part", boxes_design("A", 2).text(true));
  files->put("/w/b.part", boxes_design("B", 1).text(true));
  place("a.part", moved_by(0, 0, 0));
  place("a.part", moved_by(0, 30, 0), ombric_part::feature::BodyKey{1, 1});
  place("b.part", moved_by(0, 60, 0));
  place("a.part", moved_by(0, 90, 0));
  place("b.part", moved_by(0, 120, 0));
  place("b.part", moved_by(0, 150, 0));

  auto first_lib = fresh();
  auto r = first_lib.resolve(top);
  // Instances 5 and 6 are both b.part and get the same cut. They still receive a mesh each, since
  // cut leaves do not share.
  r.leaf_cuts[Path{5}] = {"cut 1", {box_from(0)}};
  r.leaf_cuts[Path{6}] = {"cut 1", {box_from(0)}};
  ASSERT_TRUE(first_lib.builds.empty());
  const auto first = lightweight::display_cached(first_lib, r, cache, 0.002);
  // Three distinct keys (the whole a, one body of a, b), then one mesh per cut leaf.
  ASSERT_EQ(first.meshes.size(), 5u);
  // Cut meshes are not stored: the three records belong to the uncut part meshes.
  EXPECT_EQ(records(), 3u);
  // Two builds for three meshes, because the whole of a and its single body come from the same
  // build.
  EXPECT_EQ(first_lib.builds.size(), 2u);
  EXPECT_EQ(first_lib.display_meshes.size(), 3u);
  // Mesh index for each item in placing order: a is 0, its body 1, b 2, the second a shares 0, and
  // the cut leaves take 3 and 4 after the part meshes.
  const std::vector<std::size_t> order = {0, 1, 2, 0, 3, 4};
  ASSERT_EQ(first.items.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(first.items[i].mesh, order[i]) << i;
  EXPECT_EQ(first.meshes[3].second, display::display_mesh_of(std::vector{box_from(0)}, 0.002));
  // The part meshes are those `display` makes for the same leaves.
  auto plain_lib = fresh();
  auto plain_r = plain_lib.resolve(top);
  // The plain display needs built parts, and resolving has built none here, so they are built
  // first. This result has no cuts, which is why only the first three meshes are compared.
  plain_lib.build_occurrences(plain_r.leaves, std::vector<Path>{{}});
  const auto plain = display::display(plain_lib, plain_r, 0.002);
  for (std::size_t m = 0; m < 3; ++m) EXPECT_EQ(first.meshes[m], plain.meshes[m]) << m;

  // A new library builds nothing: every part mesh is read back.
  auto second_lib = fresh();
  // Resolving the assembly does not bring the cuts that were set by hand, so they are copied over
  // to make both displays comparable.
  const auto r2 = [&] {
    auto out = second_lib.resolve(top);
    out.leaf_cuts = r.leaf_cuts;
    return out;
  }();
  const auto second = lightweight::display_cached(second_lib, r2, cache, 0.002);
  EXPECT_TRUE(second_lib.builds.empty());
  EXPECT_EQ(second, first);

  // A record that differs from what a build would make is taken as it is.
  const auto key = lightweight::record_key(*second_lib.doc_hash(r.leaves[2].key), 0.002);
  // Leaf 2 is the first b.part. A mesh of one point, which no build would give, replaces its
  // record, so finding it in the display proves that it came from the cache.
  DisplayMesh marker;
  marker.positions = {{1, 1, 1}};
  ASSERT_TRUE(cache.put(key, marker));
  auto third_lib = fresh();
  // No cuts are set this time, but part meshes come first, so b's is still at index 2.
  const auto third = lightweight::display_cached(third_lib, third_lib.resolve(top), cache, 0.002);
  EXPECT_EQ(third.meshes[2].second, marker);
  EXPECT_TRUE(third_lib.builds.empty());
}

TEST_F(CachedFiles, AChangedDesignGetsANewRecordAndDamagedRecordsAreRebuilt) {
  files->put("/w/a.part", boxes_design("A", 1).text(true));
  auto b = boxes_design("B", 1);
  files->put("/w/b.part", b.text(true));
  place("a.part", moved_by(0, 0, 0));
  place("b.part", moved_by(0, 20, 0));
  {
    // The library lives only in this block, so what the later steps find again must come from the
    // record files.
    auto l = fresh();
    (void)lightweight::display_cached(l, l.resolve(top), cache, 0.002);
  }
  ASSERT_EQ(records(), 2u);
  // Works out b's key from the file as it is now. A new library each time keeps an earlier reading
  // of the design from being hashed again.
  auto b_key = [&] {
    auto l = fresh();
    return lightweight::record_key(*l.doc_hash({"/w/b.part", std::nullopt, std::nullopt}), 0.002);
  };
  const auto old_b = b_key();
  (void)b.transact([](ombric_part::part::State& s) { s.meta.name = "B changed"; });
  // Only the name was changed, no geometry, yet the document's hash and so its key differ.
  files->put("/w/b.part", b.text(true));
  const auto new_b = b_key();
  ASSERT_NE(old_b, new_b);
  {
    auto l = fresh();
    const auto shown = lightweight::display_cached(l, l.resolve(top), cache, 0.002);
    // One build means that a.part was served from its old record and just the changed design was
    // built.
    EXPECT_EQ(l.builds.size(), 1u);
    EXPECT_TRUE(l.builds.contains({"/w/b.part", std::nullopt, std::nullopt}));
    EXPECT_EQ(shown.items.size(), 2u);
  }
  EXPECT_EQ(records(), 3u);  // the old record stays
  EXPECT_TRUE(cache.get(old_b));

  // A damaged record is a miss, and the rebuilt mesh replaces it.
  files->put(cache.file_of(new_b), "OMDM\x03");
  auto l = fresh();
  const auto shown = lightweight::display_cached(l, l.resolve(top), cache, 0.002);
  EXPECT_EQ(l.builds.size(), 1u);
  ASSERT_EQ(shown.meshes.size(), 2u);
  // Reading the file back shows that the rebuilt mesh was written over the damaged record.
  EXPECT_EQ(cache.get(new_b), shown.meshes[1].second);
}

TEST_F(CachedFiles, AnUnwritableFolderGivesTheSameDisplayRebuiltEachTime) {
  files->put("/w/a.part", boxes_design("A", 2).text(true));
  place("a.part", moved_by(0, 0, 0));
  place("a.part", moved_by(10, 0, 0));
  auto writable = fresh();
  // Made with a working cache before writes are refused, as the result to match. Both instances
  // share one mesh, so one build is enough per display.
  const auto expected = lightweight::display_cached(writable, writable.resolve(top), cache, 0.002);

  auto guarded = std::make_shared<GuardedFiles>(files);
  guarded->refuse = true;
  const vfs::Restore inner{guarded};
  // Another folder than /c, where the display above left its record. Reads are still allowed, so
  // using /c would hit that record and build nothing.
  const lightweight::MeshCache elsewhere{"/locked"};
  // The second round must build again, because the first could store nothing. The failed write is
  // not reported as an error and does not change the display.
  for (int round = 0; round < 2; ++round) {
    auto l = fresh();
    EXPECT_EQ(lightweight::display_cached(l, l.resolve(top), elsewhere, 0.002), expected);
    EXPECT_EQ(l.builds.size(), 1u);
  }
  EXPECT_EQ(guarded->writes.load(), 0);
  // A missing design gives no mesh and no items; nothing is written for it.
  top.state.instances.push_back(part_instance(9, boxes_design("Gone", 1), "gone.part", 9));
  auto l = fresh();
  const auto shown = lightweight::display_cached(l, l.resolve(top), cache, 0.002);
  // The two instances of a.part remain, so one missing design does not spoil the rest of the
  // display.
  EXPECT_EQ(shown.items.size(), 2u);
}

}  // namespace
}  // namespace ombric_assembly
