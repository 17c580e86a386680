// Builds one visitor for std::visit out of several lambdas.
#pragma once

namespace ombric_expr {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace ombric_expr
