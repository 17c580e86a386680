// Fuzz driver of the font reader: the bytes are a font file (the last byte also picks the collection
// face). Returns what went wrong, empty when nothing did; replay_test.cpp replays corpus/ and mutated
// built fonts, libfuzzer.cc runs it under libFuzzer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace fuzz {

// Parsing, the outlines of the first glyphs, a layout and some kerning either succeed with closed
// quadratic contours of finite points and finite kerning, or fail with one of the font error texts.
std::string font_entry(std::span<const std::uint8_t> data);

}  // namespace fuzz
