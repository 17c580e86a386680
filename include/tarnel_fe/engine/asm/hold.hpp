// The pause point of background jobs: while the user-interface thread holds it, a job that reaches `wait`
// marks itself waiting, wakes the holder and sleeps until the hold is released.
#pragma once

#include <chrono>
#include <cstddef>

namespace tarnel_fe::engine::asm_::hold {

// Raises the process-wide hold flag; jobs reaching `wait` pause until `release`.
void hold();
void release();
bool held();
// Returns at once without a hold; else sleeps until the hold is released.
void wait();
// Jobs sleeping at the pause point now.
std::size_t waiting();
// The holder's wait until at least `n` jobs sleep at the pause point; false when the time ran out.
bool await_waiting(std::size_t n, std::chrono::milliseconds limit);

}  // namespace tarnel_fe::engine::asm_::hold
