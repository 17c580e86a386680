// Fuzz driver of the sketch text reader: the bytes are one text. Returns what went wrong, empty when
// nothing did; replay_test.cpp replays corpus/, libfuzzer.cc runs it under libFuzzer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace fuzz {

// A text must be refused with a sentence, or read as a sketch that validates, writes a text that reads
// back equal, and writes that text again byte for byte.
std::string sketch_text(std::span<const std::uint8_t> data);

}  // namespace fuzz
