// The seams the open assemblies' engines answer: titles, paths, the worker's state, the edited mark, the
// change count, retitling and the recovery entry; their histories, drags and the prompt's reading.
#pragma once

#include "tarnel_fe/state/seams.hpp"

namespace tarnel_fe::state::asm_ {

void install(Seams& seams);

}  // namespace tarnel_fe::state::asm_
