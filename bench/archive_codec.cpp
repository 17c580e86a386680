// Deflate and inflate of 10 MB of mesh-like data, beside zlib at level 6 on the same bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "cadkernel/io/inflate.hpp"
#include "cadkernel/render/png.hpp"
#include "support/codec_inputs.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// 10 × 2^20, or 10,485,760 bytes.
constexpr std::size_t DATA_SIZE = 10u << 20;

// Generated on first use and then shared, so every codec works on identical bytes. The benchmarks
// call it before their loops, which keeps the generation untimed.
const Bytes& mesh_data() {
  static const Bytes data = cadkernel::support::mesh_like_bytes(DATA_SIZE);
  return data;
}

// Negative window bits ask zlib for a bare deflate stream with a 32 KiB window and no header or
// checksum, the form that the inflate under test is given.
Bytes zlib_deflate(const Bytes& in) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound is the worst-case size for these settings, so it is asked after the init and a
  // single Z_FINISH call has enough room. The buffer is cut to the real length afterwards.
  Bytes out(deflateBound(&z, in.size()));
  // zlib declares next_in without const by default, but only reads through it.
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// The caller must pass the unpacked size, as a bare deflate stream doesn't record it. The window
// bits must match the packing side.
Bytes zlib_inflate(const Bytes& in, std::size_t size) {
  z_stream z{};
  inflateInit2(&z, -15);
  Bytes out(size);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return out;
}

// Throughput counts unpacked bytes in both directions, so packing and unpacking rates can be
// compared. The ratio is packed over unpacked: 2,621,440 bytes would give 0.25, and smaller is
// better.
void report(benchmark::State& state, std::size_t compressed) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * DATA_SIZE));
  state.counters["compressed_bytes"] = static_cast<double>(compressed);
  state.counters["ratio"] = static_cast<double>(compressed) / static_cast<double>(DATA_SIZE);
}

void BM_Deflate(benchmark::State& state) {
  const Bytes& data = mesh_data();
  // Kept outside the loop because each run's output is gone before the report is made.
  std::size_t size = 0;
  for (auto _ : state) {
    const Bytes out = cadkernel::render::png::deflate(data);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, size);
}

void BM_Inflate(benchmark::State& state) {
  // Packed once before the loop, so only the decoding is timed.
  const Bytes packed = cadkernel::render::png::deflate(mesh_data());
  for (auto _ : state) {
    const auto out = cadkernel::io::inflate::inflate(packed);
    // A result of the wrong length counts as a failure too, so a truncated output isn't reported
    // as a fast one.
    if (!out || out->size() != DATA_SIZE) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out->data());
  }
  report(state, packed.size());
}

void BM_ZlibDeflate6(benchmark::State& state) {
  const Bytes& data = mesh_data();
  std::size_t size = 0;
  for (auto _ : state) {
    const Bytes out = zlib_deflate(data);
    size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  report(state, size);
}

void BM_ZlibInflate6(benchmark::State& state) {
  const Bytes packed = zlib_deflate(mesh_data());
  for (auto _ : state) {
    const Bytes out = zlib_inflate(packed, DATA_SIZE);
    benchmark::DoNotOptimize(out.data());
  }
  report(state, packed.size());
}

// Our decoder on zlib's dynamic-block stream of the same data.
void BM_InflateZlibStream(benchmark::State& state) {
  // The same packed bytes as in BM_ZlibInflate6, so those two differ only in the decoder; against
  // BM_Inflate only the encoder differs.
  const Bytes packed = zlib_deflate(mesh_data());
  for (auto _ : state) {
    const auto out = cadkernel::io::inflate::inflate(packed);
    if (!out || out->size() != DATA_SIZE) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out->data());
  }
  report(state, packed.size());
}

// Registered so that the two packers print together, followed by the three unpackers.
BENCHMARK(BM_Deflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibDeflate6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Inflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflateZlibStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate6)->Unit(benchmark::kMillisecond);

}  // namespace
