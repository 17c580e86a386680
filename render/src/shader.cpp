// The viewport shader module: its text (compiled into the library) and where its GLSL names bind.
#include "ombric_render/shader.hpp"

#include <string>

namespace ombric_render {

extern const std::string_view VIEWPORT_GLSL;

gpu::ShaderModule viewport_shader() {
  using gpu::BindingKind;
  return {"shader.wgsl",
          std::string(VIEWPORT_GLSL),
          {
              {"Uniforms", 0, 0, BindingKind::UniformBuffer},
              {"resolved", 0, 1, BindingKind::Texture},
              {"ItemBlock", 1, 0, BindingKind::UniformBuffer},
              {"picture_tex", 1, 1, BindingKind::Texture},
              {"StyleBlock", 2, 0, BindingKind::UniformBuffer},
              {"mask", 3, 0, BindingKind::Texture},
              {"OutlineBlock", 3, 1, BindingKind::UniformBuffer},
          }};
}

}  // namespace ombric_render
