// The 10-point Gauss–Legendre rule on [−1, 1] of the tests' dense reference quadratures.
#pragma once

#include <array>

namespace cadkernel::support {

// Nodes of the rule in ascending order, symmetric about 0; none lies on an end of the interval.
// For an integral over [a, b], take the points (a + b)/2 + node · (b − a)/2 and scale the sum by
// (b − a)/2.
inline constexpr std::array<double, 10> GAUSS10{-0.9739065285171717, -0.8650633666889845, -0.6794095682990244,
                                                -0.4333953941292472, -0.1488743389816312, 0.1488743389816312,
                                                0.4333953941292472,  0.6794095682990244,  0.8650633666889845,
                                                0.9739065285171717};
// Entry i belongs to node i of GAUSS10, so both arrays must keep the same order. The weights sum
// to 2, the length of [−1, 1].
inline constexpr std::array<double, 10> GAUSS10_WEIGHTS{0.0666713443086881, 0.1494513491505806, 0.2190863625159820,
                                                        0.2692667193099963, 0.2955242247147529, 0.2955242247147529,
                                                        0.2692667193099963, 0.2190863625159820, 0.1494513491505806,
                                                        0.0666713443086881};

}  // namespace cadkernel::support
