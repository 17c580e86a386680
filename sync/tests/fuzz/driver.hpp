// Fuzz driver of the sync frame decoder: the bytes are one frame. Returns what went wrong, empty when
// nothing did; replay_test.cpp replays corpus/, libfuzzer.cc runs it under libFuzzer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace fuzz {

// A frame must be refused with one of the decoder's sentences, or read as a frame whose encoding reads
// back equal and encodes again byte for byte.
std::string sync_frame(std::span<const std::uint8_t> data);

}  // namespace fuzz
