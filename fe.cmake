# The front end `tarnel_fe` at the repository's root: include/tarnel_fe/, src/, tests/. Its design model and
# mesh toolkit are kernel-free; its file layer goes through the kernel's file-system backend and core's
# sentences and clock; its 3D viewport paints and picks through the renderer.
# Dear ImGui: Debian's static library with its backends (GLFW, OpenGL 3) built in; one target, found once,
# for the viewport's painter and the application window.
if(NOT TARGET ombric_imgui)
  find_path(OMBRIC_IMGUI_INCLUDE imgui.h PATH_SUFFIXES imgui REQUIRED)
  find_library(OMBRIC_IMGUI_LIBRARY imgui REQUIRED)
  # Its font rasteriser comes from Debian's stb.
  find_library(OMBRIC_STB_LIBRARY stb REQUIRED)
  add_library(ombric_imgui INTERFACE IMPORTED GLOBAL)
  target_include_directories(ombric_imgui SYSTEM INTERFACE "${OMBRIC_IMGUI_INCLUDE}" "${OMBRIC_IMGUI_INCLUDE}/backends")
  target_link_libraries(ombric_imgui INTERFACE "${OMBRIC_IMGUI_LIBRARY}" "${OMBRIC_STB_LIBRARY}" ${CMAKE_DL_LIBS})
endif()
ombric_library(tarnel_fe DEPS ombric_render ombric_core cadkernel ombric_base fmt::fmt ombric_imgui)
# The design engine's plain sentences change letter case through ICU.
find_package(ICU REQUIRED COMPONENTS uc)
target_link_libraries(tarnel_fe PRIVATE ICU::uc)
# The kernel's test support lends its temporary folder and command runner to the Python oracles.
# The design engine and the STEP check run real worker threads: they run under ThreadSanitizer too.
ombric_tests(tarnel_fe_tests LIBS tarnel_fe LABEL fe THREADED "Design*:StepCheck.*")
# The renderer's test support lends its one GL context to the viewport tests.
if(TARGET tarnel_fe_tests)
  target_include_directories(tarnel_fe_tests PRIVATE "${PROJECT_SOURCE_DIR}/ZODEDA/tests" "${PROJECT_SOURCE_DIR}/render/tests")
  target_sources(tarnel_fe_tests PRIVATE "${PROJECT_SOURCE_DIR}/render/tests/support/gl.cpp"
    "${PROJECT_SOURCE_DIR}/ZODEDA/tests/support/nurbs_forms.cpp")
endif()
