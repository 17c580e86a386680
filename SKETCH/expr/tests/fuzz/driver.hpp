// Fuzz driver of the expression language: the bytes are one entry, parsed and evaluated in every
// expected kind and display unit, with a decimal point and a decimal comma. Returns what went wrong,
// empty when nothing did; replay_test.cpp replays corpus/, libfuzzer.cc runs it under libFuzzer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace fuzz {

// An accepted value must be finite and its canonical text must evaluate to the same value, with no
// further assumptions where a length or an angle was expected.
std::string expr_entry(std::span<const std::uint8_t> data);

}  // namespace fuzz
