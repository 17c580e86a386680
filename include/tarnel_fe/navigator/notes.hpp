// The navigator's Notes page: for now its empty state and a "New Note" button that says notes come later.
#pragma once

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"

namespace tarnel_fe::navigator::notes {

// The explanation's wrap width in a page that wide: 24 less, at most 200.
float wrap_width(float page_width);

// The page in its rectangle; "New Note" queues the not-yet notice.
void show(ImGuiContext& ui, const layout::Rect& rect, app::Cx& cx, keys::Gui& gui);

}  // namespace tarnel_fe::navigator::notes
