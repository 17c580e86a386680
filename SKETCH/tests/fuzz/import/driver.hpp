// Fuzz drivers of the DXF and SVG readers: the bytes are one file. Each returns what went wrong, empty when
// nothing did; replay_test.cpp replays corpus/dxf and corpus/svg, libfuzzer.cc runs one under libFuzzer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace fuzz {

// An import into an empty sketch is refused with a UTF-8 sentence, or gives a sketch that validates and
// whose text storage reads back to the same sketch.
std::string dxf_file(std::span<const std::uint8_t> data);
std::string svg_file(std::span<const std::uint8_t> data);

}  // namespace fuzz
