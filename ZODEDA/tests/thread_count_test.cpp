// Kernel answers must not depend on the worker count: a fresh child process running on one worker
// reproduces the fingerprint of meshes, integrals, classifications and boolean results computed here on all
// workers.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/hash.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "support/bodies.hpp"

namespace {

namespace fx = cadkernel::support;

void vec(base::Hasher& h, cadkernel::math::Vec3 v) {
  h.f64(v.x);
  h.f64(v.y);
  h.f64(v.z);
}

// Every vertex, edge and face of a boolean's raw result, in order.
void body(base::Hasher& h, const cadkernel::topo::Solid& s) {
  for (const auto& v : s.vertices) vec(h, v);
  for (const auto& e : s.edges) {
    h.u64(e.curve.kind.index());
    h.f64(e.t0);
    h.f64(e.t1);
    h.u64(e.v0);
    h.u64(e.v1);
    vec(h, e.curve.eval(0.5 * (e.t0 + e.t1)));
  }
  for (const auto& f : s.faces) {
    h.u64(f.tag);
    h.u64(f.reversed ? 1 : 0);
    for (const auto& loop : f.loops) {
      h.u64(loop.size());
      for (const auto& c : loop) h.u64(c.edge * 2 + (c.fwd ? 1 : 0));
    }
  }
}

// Booleans with more than eight face pairs and fragments, so both of their parallel phases use workers; a shell.
void booleans(base::Hasher& h) {
  using cadkernel::ops::boolean::BoolOp;
  cadkernel::topo::Solid holes;
  for (int i = 0; i < 4; ++i) holes = holes.merged(fx::moved(fx::cylinder(2, 4), {10.0 * i + 5, 5, -1}));
  const cadkernel::topo::Solid plate = fx::box({0, 0, 0}, {40, 10, 2});
  const cadkernel::topo::Solid cubes[] = {fx::box({0, 0, 0}, {2, 2, 2}), fx::box({1, 1, 1}, {3, 3, 3})};
  for (BoolOp op : {BoolOp::Union, BoolOp::Intersect, BoolOp::Subtract}) {
    body(h, cadkernel::ops::boolean::boolean_raw_with(plate, holes, op, {}).value());
    body(h, cadkernel::ops::boolean::boolean_raw_with(cubes[0], cubes[1], op, {}).value());
  }
  // A shell subtracts its inner body with the full boolean.
  const std::size_t top[] = {7};
  body(h, cadkernel::ops::offset::shell(fx::plate_with_hole(4, 3, 1, 0.5), top, 0.2).value());
}

std::uint64_t fingerprint() {
  base::Hasher h;
  const cadkernel::topo::Solid bodies[] = {fx::sphere(2), fx::torus(5, 1), fx::torus(5, 2e-5), fx::pillow(),
                                           fx::plate_with_hole(4, 3, 1, 0.5)};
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
  booleans(h);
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
