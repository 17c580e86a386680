// Design files in memory behind a counting file-system backend, small part designs and assembly
// instances for the design-library and walk tests.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"

namespace ombric_assembly::resolve_fixture {

namespace vfs = cadkernel::vfs;

// Files by absolute path; folders are the paths' prefixes. Counts the reads of each path.
class MemFiles final : public vfs::Backend {
 public:
  // Replaces the text if the path is there already. The read count stays, so a test can change a
  // file and see whether it is read again.
  void put(const std::string& path, const std::string& text) {
    const std::lock_guard guard(lock_);
    files_[path] = text;
  }
  // A path nobody has read gives 0, and asking does not create an entry.
  std::uint64_t reads(const std::string& path) const {
    const std::lock_guard guard(lock_);
    const auto at = reads_.find(path);
    return at == reads_.end() ? 0 : at->second;
  }
  std::uint64_t all_reads() const {
    const std::lock_guard guard(lock_);
    std::uint64_t n = 0;
    for (const auto& [p, k] : reads_) n += k;
    return n;
  }

  vfs::IoResult<vfs::Bytes> read(const vfs::Path& path) const override {
    const std::lock_guard guard(lock_);
    // Counted before the lookup, so a read of a missing file counts too. Tests of caching can thus
    // see repeated failed attempts as well.
    ++reads_[path];
    const auto at = files_.find(path);
    if (at == files_.end())
      return std::unexpected(vfs::IoError{vfs::IoError::Kind::NotFound, 2, "No such file or directory (os error 2)"});
    return vfs::Bytes(at->second.begin(), at->second.end());
  }
  vfs::IoResult<std::vector<vfs::DirEntry>> read_dir(const vfs::Path& path) const override {
    const std::lock_guard guard(lock_);
    // The closing slash keeps a folder apart from others that begin with its name: /w must not
    // list /work/a.part.
    const std::string prefix = path.ends_with('/') ? path : path + "/";
    // Keyed by full path, so several files below one subfolder give a single entry, and the
    // listing comes out sorted.
    std::map<std::string, bool> seen;
    for (const auto& [file, text] : files_) {
      if (!file.starts_with(prefix)) continue;
      const auto rest = file.substr(prefix.size());
      const auto slash = rest.find('/');
      // With the prefix /w/, /w/cube.part leaves no slash and is listed as a file, while
      // /w/sub/a.part is cut down to /w/sub and listed as a folder.
      if (slash == std::string::npos)
        seen[prefix + rest] = false;
      else
        seen[prefix + rest.substr(0, slash)] = true;
    }
    // A folder exists only through the files below it, so an empty folder and a missing one give
    // the same error.
    if (seen.empty())
      return std::unexpected(vfs::IoError{vfs::IoError::Kind::NotFound, 2, "No such file or directory (os error 2)"});
    std::vector<vfs::DirEntry> out;
    for (const auto& [p, dir] : seen) out.push_back({p, dir});
    return out;
  }
  vfs::IoResult<vfs::Metadata> metadata(const vfs::Path& path) const override {
    const std::lock_guard guard(lock_);
    // Looks up files only, so asking about a folder gives NotFound even when read_dir lists it.
    const auto at = files_.find(path);
    if (at == files_.end())
      return std::unexpected(vfs::IoError{vfs::IoError::Kind::NotFound, 2, "No such file or directory (os error 2)"});
    return vfs::Metadata{std::nullopt, at->second.size(), false};
  }
  vfs::IoResult<void> write(const vfs::Path& p, const vfs::Bytes& b) const override {
    const std::lock_guard guard(lock_);
    // Creates or overwrites without asking for a parent folder, and does not touch the read
    // counts.
    files_[p] = std::string(b.begin(), b.end());
    return {};
  }
  vfs::IoResult<void> create_dir_all(const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> remove_file(const vfs::Path& p) const override {
    const std::lock_guard guard(lock_);
    // Erasing an absent path does nothing, so removing a missing file still succeeds.
    files_.erase(p);
    return {};
  }
  vfs::IoResult<void> remove_dir_all(const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> rename(const vfs::Path&, const vfs::Path&) const override { return {}; }
  vfs::IoResult<void> append(const vfs::Path&, const vfs::Bytes&) const override { return {}; }
  // The write swaps the whole text under the lock, so readers see the old text or the new. The
  // lock must not be taken here as well: write takes it, and a std::mutex cannot be locked twice
  // by one thread.
  vfs::IoResult<void> write_atomic(const vfs::Path& p, const vfs::Bytes& b) const override { return write(p, b); }

 private:
  // Mutable, like the maps, because the backend's interface is const even for writes. It guards
  // both maps, so parallel reads by the library count correctly.
  mutable std::mutex lock_;
  mutable std::map<std::string, std::string> files_;
  mutable std::map<std::string, std::uint64_t> reads_;
};

// Expects the fingerprint worked out again in a child with CADKERNEL_THREADS=1 to equal `here` (a death test).
inline void expect_one_worker_fingerprint(std::uint64_t here, std::uint64_t (*fingerprint)()) {
  // In this style the child starts the test program afresh and runs up to the death test, instead
  // of carrying on from a fork. It therefore sees the variable from its very start, before any
  // worker count could be settled.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto expected = fmt::format("fingerprint {:016x}", here);
  const char* old = std::getenv("CADKERNEL_THREADS");
  // Copied before the variable is set, as setenv may invalidate the text getenv pointed to.
  // Afterwards the old pointer serves only to tell whether there was a value.
  const std::string saved = old ? old : "";
  // Must come before EXPECT_EXIT, since the child inherits the environment at its launch.
  setenv("CADKERNEL_THREADS", "1", 1);
  // The child prints to stderr because that is the stream the pattern is matched against. Both
  // sides pad to 16 hex digits: 255 reads 00000000000000ff in each.
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "fingerprint %016" PRIx64 "\n", fingerprint());
        std::exit(0);
      },
      testing::ExitedWithCode(0), expected);
  // Put back, or unset if it was not there, so that later tests in this process do not run with
  // one worker.
  if (old)
    setenv("CADKERNEL_THREADS", saved.c_str(), 1);
  else
    unsetenv("CADKERNEL_THREADS");
}

// A library with the folder /w, reading through in-memory files for the test's length.
struct OnMemFiles : ::testing::Test {
  // Declared first because the guard below is built from it, and members are built in the order of
  // declaration.
  std::shared_ptr<MemFiles> files = std::make_shared<MemFiles>();
  // Keeps the in-memory files installed for as long as the fixture lives. Members go in reverse
  // order, so the library is destroyed before the guard is.
  cadkernel::vfs::Restore guard{files};
  resolve::Library lib = [] {
    auto l = resolve::Library::new_();
    l.folder = "/w";
    return l;
  }();
};

// A box from x0 to x0 + 5 across, 5 deep and high.
inline cadkernel::topo::Solid box_from(double x0) {
  // An unexpected failure of the box builder throws here, which fails the test at once.
  return cadkernel::ops::primitives::make_box({x0, 0, 0}, {x0 + 5, 5, 5}).value();
}

// A design named `name` whose first feature imports `bodies` boxes in a row (body keys (1, i)), with a
// length parameter W and a configuration "Big" that changes it.
inline ombric_part::part::Part boxes_design(const std::string& name, int bodies) {
  auto part = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids;
  // Box i starts at 10·i and is 5 wide, so a gap of 5 separates neighbours and they stay distinct
  // bodies: 0 to 5, 10 to 15 and so on.
  for (int i = 0; i < bodies; ++i) solids.push_back(box_from(10.0 * i));
  part.add("Bodies", ombric_part::feature::FeatureKind::import("boxes.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = name; });
  (void)part.set_param("W", "40 mm");
  // The configuration overrides W with 60 mm, while the plain design stays at 40 mm.
  const std::pair<std::string, std::string> big[] = {{"W", "60 mm"}};
  (void)part.set_config("Big", big);
  return part;
}

// Takes the id from the design itself, so the file stored under the path should be the text of
// this same design. The placement is left at its default; tests move the instance afterwards.
inline model::Instance part_instance(std::uint64_t id, const ombric_part::part::Part& design, const std::string& path,
                                     std::uint32_t ordinal = 1) {
  model::Instance i;
  i.id = id;
  i.source = model::Source::Part{design.state.meta.id, path, std::nullopt};
  i.ordinal = ordinal;
  return i;
}

// An instance showing one body of a design.
inline model::Instance body_instance(std::uint64_t id, const ombric_part::part::Part& design, const std::string& path,
                                     ombric_part::feature::BodyKey body, std::uint32_t ordinal = 1) {
  auto i = part_instance(id, design, path, ordinal);
  // Replaces the whole-part source with one naming a single body; id and ordinal stay as set
  // above.
  i.source = model::Source::DesignPart{design.state.meta.id, path, body, std::nullopt};
  return i;
}

// Refers to the assembly by its id and path only, so the library must be able to find it there,
// from a file or by insert_assembly.
inline model::Instance sub_instance(std::uint64_t id, const assembly::Assembly& sub, const std::string& path,
                                    std::uint32_t ordinal = 1) {
  model::Instance i;
  i.id = id;
  i.source = model::Source::Sub{sub.state.id, path, false};
  i.ordinal = ordinal;
  return i;
}

// The first face of body b of a built part on a surface of kind K (facing `normal`, for planes).
template <class K>
ombric_part::interface::Connector::Face face_on(const ombric_part::part::Part& built, std::size_t b,
                                                std::optional<cadkernel::math::Vec3> normal = std::nullopt) {
  // Reads the bodies after the last feature, so the part must already be built and b must be in
  // range.
  const auto& solid = (*built.results.back().bodies)[b];
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const auto* s = solid.faces[f].surface.template as<K>();
    if (s == nullptr) continue;
    if constexpr (std::is_same_v<K, cadkernel::geom::surface::Surface::Plane>) {
      // A reversed face looks against its surface's own normal, so the sign is turned to get the
      // direction out of the body.
      const auto n = solid.faces[f].reversed ? -s->f.z : s->f.z;
      // Unit vectors with a dot product of 0.999 are about 2.6 degrees apart, so rounding passes
      // and the other sides of a box do not.
      if (normal && n.dot(*normal) < 0.999) continue;
    }
    return {*built.face_ref(b, f)};
  }
  // Marks the test as failed but does not stop it; the caller goes on with an empty reference.
  ADD_FAILURE() << "no such face on body " << b;
  return {};
}

// The edge of body b on a curve of kind K (the one starting nearest `near`), named by its two faces.
template <class K>
ombric_part::interface::Connector::Edge edge_on(const ombric_part::part::Part& built, std::size_t b,
                                                std::optional<cadkernel::math::Vec3> near = std::nullopt) {
  const auto& solid = (*built.results.back().bodies)[b];
  // Lists the faces that use each edge, under the edge's own index.
  const auto uses = solid.edge_faces();
  std::optional<ombric_part::interface::Connector::Edge> best;
  double best_distance = 0.0;
  for (std::size_t e = 0; e < solid.edges.size(); ++e) {
    // An edge is named by its two faces, so one used once, at the rim of an open body, or more
    // than twice is passed over.
    if (solid.edges[e].curve.template as<K>() == nullptr || uses[e].size() != 2) continue;
    const auto f0 = built.face_ref(b, uses[e][0].face);
    const auto f1 = built.face_ref(b, uses[e][1].face);
    // Both faces need a reference, and the two must differ. The seam of a cylinder, for instance,
    // has the same face on both sides and could not be told from others by that pair.
    if (!f0 || !f1 || *f0 == *f1) continue;
    // Distance is measured from the edge's start alone, so the wanted edge is chosen by its start
    // point and not by its middle or its nearest point.
    const auto start = solid.edges[e].curve.eval(solid.edges[e].t0);
    const double d = near ? start.distance(*near) : 0.0;
    // Strictly less, so the first of several equally near edges wins and the choice is repeatable.
    if (!best || d < best_distance) {
      best = ombric_part::interface::Connector::Edge{{{*f0, *f1}, start}};
      best_distance = d;
    }
    // Without a point to compare, the first fitting edge is the answer.
    if (!near) break;
  }
  if (!best) ADD_FAILURE() << "no such edge on body " << b;
  return best.value_or(ombric_part::interface::Connector::Edge{});
}

// A pure shift: the axes keep the defaults of a new frame.
inline cadkernel::math::Frame moved_by(double x, double y, double z) {
  cadkernel::math::Frame f;
  f.o = {x, y, z};
  return f;
}

}  // namespace ombric_assembly::resolve_fixture
