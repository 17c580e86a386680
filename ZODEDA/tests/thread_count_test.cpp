// Kernel answers must not depend on the worker count: a fresh child process running on one worker
// reproduces the fingerprint of meshes, integrals and classifications computed here on all workers.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/hash.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "fixtures.hpp"

namespace {

namespace fx = cadkernel::fixtures;

void vec(base::Hasher& h, cadkernel::math::Vec3 v) {
  h.f64(v.x);
  h.f64(v.y);
  h.f64(v.z);
}

std::uint64_t fingerprint() {
  base::Hasher h;
  const cadkernel::topo::Solid bodies[] = {fx::sphere(2), fx::torus(5, 1), fx::pillow(), fx::plate_with_hole(4, 3, 1, 0.5)};
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> coord(-6, 6);
  for (const auto& body : bodies) {
    const auto mesh = cadkernel::tess::tessellate(body, {0.1, 0.35});
    for (const auto& p : mesh.positions) vec(h, p);
    for (const auto& t : mesh.triangles)
      for (auto i : t) h.u64(i);
    for (const auto& n : mesh.normals)
      for (const auto& v : n) vec(h, v);
    for (auto f : mesh.face_of) h.u64(f);
    for (const auto& chain : mesh.edges) {
      h.u64(chain.size());
      for (auto i : chain) h.u64(i);
    }
    const auto in = cadkernel::integrate::solid_integrals_about(body, {0.25, -0.5, 1});
    h.f64(in.area);
    h.f64(in.volume);
    vec(h, in.area_moment);
    const auto index = cadkernel::query::SolidIndex::new_(body);
    for (int i = 0; i < 200; ++i) h.u64(static_cast<std::uint64_t>(index.classify({coord(rng), coord(rng), coord(rng)})));
  }
  return h.finish();
}

std::string hex(std::uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
  return buf;
}

TEST(ThreadCountDeathTest, OneWorkerGivesTheSameBitsAsAllWorkers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string here = hex(fingerprint());
  const char* old = std::getenv("CADKERNEL_THREADS");
  const std::string saved = old ? old : "";
  setenv("CADKERNEL_THREADS", "1", 1);
  EXPECT_EXIT(
      {
        std::fprintf(stderr, "fingerprint %s\n", hex(fingerprint()).c_str());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "fingerprint " + here);
  if (old) {
    setenv("CADKERNEL_THREADS", saved.c_str(), 1);
  } else {
    unsetenv("CADKERNEL_THREADS");
  }
}

}  // namespace
