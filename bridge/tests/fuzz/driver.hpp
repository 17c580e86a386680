// Fuzz driver of the bridge's JSON reader: the bytes are one text. Returns what went wrong, empty when
// nothing did; replay_test.cpp replays corpus/, libfuzzer.cc runs it under libFuzzer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace fuzz {

// The text must be refused with one sentence, or read as a value whose compact form reads back as the
// same value. The bytes read as a frame, a control message or document metadata must write back alike.
std::string bridge_json(std::span<const std::uint8_t> data);

}  // namespace fuzz
