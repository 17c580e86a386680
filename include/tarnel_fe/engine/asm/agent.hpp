// The call words of an agent's assembly lines and the mate kind words they take.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel_fe::engine::asm_::agent {

// The 17 assembly call words, in table order.
std::span<const std::string_view> calls();
// Whether the word is one of them.
bool runs(std::string_view call);
// The mate kinds' titles lower-cased, spaces as "_", in kind order.
std::vector<std::string> kinds();

}  // namespace tarnel_fe::engine::asm_::agent
