// Type tests of the form code's visitors.
#pragma once

#include <type_traits>

namespace ombric_part::form_detail {

template <class T, class K>
inline constexpr bool is = std::is_same_v<T, K>;

}  // namespace ombric_part::form_detail
