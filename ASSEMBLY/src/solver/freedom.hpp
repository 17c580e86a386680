// The freedom left to the vars of one connected group, and the records of group members and held instances.
#pragma once

#include <span>

#include "ombric_assembly/solver.hpp"

namespace ombric_assembly::solver {

// Appends one InstanceDof and one Hanging per var of the group and adds its free motions to total_dof.
void group_freedom(const System& sys, std::span<const std::size_t> vars, std::span<const std::size_t> eqs,
                   const linalg::Sparse& jacobian, std::span<const Frame> poses, Solution& out);
// Member copies of their representative's records, the held instances, and dofs in var order.
void finish_freedom(const System& sys, Solution& out);

}  // namespace ombric_assembly::solver
