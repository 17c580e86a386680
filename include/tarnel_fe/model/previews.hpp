// The start page's previews of the example designs: a document over each example's thumbnail model, its
// camera framed a little tighter than the home view, and the model's scene. Built once per process.
#pragma once

#include <vector>

#include "tarnel_fe/state/document.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace tarnel_fe::model {

struct Preview {
  state::document::Document document;
  viewport::scene::Scene scene;
};

// Built on first use, on the asking thread; every later call returns the same list.
const std::vector<Preview>& previews();

}  // namespace tarnel_fe::model
