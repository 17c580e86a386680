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
ombric_library(tarnel_fe DEPS ombric_render ombric_core ombric_agent ombric_bridge ombric_sync cadkernel ombric_base fmt::fmt ombric_imgui)
# The interface fonts, compiled in: one source per file, `tarnel_fe::theme::fonts::data::<file name>()`.
set(ombric_ui_font_files TN-Sans-400 TN-Sans-500 TN-Sans-600 TN-Sans-700 TN-Sans-Display-400 TN-Sans-Display-500
    TN-Sans-Display-600 TN-Sans-Display-700 TN-Numeric-400 TN-Numeric-500 TN-Numeric-600 TN-Numeric-700
    TN-Ident-400 TN-Ident-500 TN-Ident-600 TN-Ident-700 TN-Mono TN-Symbols Inter-Subset)
foreach(file ${ombric_ui_font_files})
  string(TOLOWER "${file}" function)
  string(REPLACE "-" "_" function "${function}")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/generated/fonts/${function}.cpp")
  add_custom_command(OUTPUT "${source}"
    COMMAND "${CMAKE_COMMAND}" "-DINPUT=${PROJECT_SOURCE_DIR}/assets/fonts/${file}.ttf" "-DOUTPUT=${source}"
            -DNAMESPACE=tarnel_fe::theme::fonts::data "-DFUNCTION=${function}" -P "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/assets/fonts/${file}.ttf" "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
    VERBATIM)
  target_sources(tarnel_fe PRIVATE "${source}")
  set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
# The notices text, assembled at build time from the Debian copyright files of what the program links and
# the licences of the fonts it embeds; compiled in as `tarnel_fe::chrome::licences::data::notices_text()`.
set(ombric_notices_text "${CMAKE_CURRENT_BINARY_DIR}/generated/notices.txt")
set(ombric_notices_source "${CMAKE_CURRENT_BINARY_DIR}/generated/notices_text.cpp")
add_custom_command(OUTPUT "${ombric_notices_source}"
  COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/scripts/make_notices.py" "${ombric_notices_text}"
          "${PROJECT_SOURCE_DIR}/assets/fonts"
  COMMAND "${CMAKE_COMMAND}" "-DINPUT=${ombric_notices_text}" "-DOUTPUT=${ombric_notices_source}"
          -DNAMESPACE=tarnel_fe::chrome::licences::data -DFUNCTION=notices_text -P "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
  DEPENDS "${PROJECT_SOURCE_DIR}/scripts/make_notices.py" "${PROJECT_SOURCE_DIR}/cmake/embed.cmake"
  VERBATIM)
target_sources(tarnel_fe PRIVATE "${ombric_notices_source}")
set_source_files_properties("${ombric_notices_source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The commit the program is built from, fixed at configure time ("00000000" outside a git checkout).
execute_process(COMMAND git rev-parse HEAD WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE ombric_commit
                RESULT_VARIABLE ombric_commit_failed OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(ombric_commit_failed OR NOT ombric_commit MATCHES "^[0-9a-f]+$")
  set(ombric_commit "00000000")
endif()
string(SUBSTRING "${ombric_commit}00000000" 0 8 ombric_commit)
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/generated/build_id.cpp" CONTENT
  "// The commit the program is built from, written by fe.cmake at configure time.\n#include <string_view>\n\nnamespace tarnel_fe::chrome::about::data {\n\nstd::string_view commit() { return \"${ombric_commit}\"; }\n\n}  // namespace tarnel_fe::chrome::about::data\n")
target_sources(tarnel_fe PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/generated/build_id.cpp")
set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/generated/build_id.cpp" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The source folder the program is built from: the terminal's agents find the plug-in in it when the program runs
# from its build folder.
file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/generated/source_dir.cpp" CONTENT
  "// The folder the program is built from, written by fe.cmake at configure time.\n#include <string_view>\n\nnamespace tarnel_fe::terminal::data {\n\nstd::string_view source_dir() { return R\"(${PROJECT_SOURCE_DIR})\"; }\n\n}  // namespace tarnel_fe::terminal::data\n")
target_sources(tarnel_fe PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/generated/source_dir.cpp")
set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/generated/source_dir.cpp" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# "System" appearance: the desktop portal's colour scheme over D-Bus.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OMBRIC_GIO REQUIRED IMPORTED_TARGET gio-2.0)
target_link_libraries(tarnel_fe PRIVATE PkgConfig::OMBRIC_GIO)
# The relay pairing lives in the desktop's keyring, reached through libsecret.
pkg_check_modules(OMBRIC_SECRET REQUIRED IMPORTED_TARGET libsecret-1)
target_link_libraries(tarnel_fe PRIVATE PkgConfig::OMBRIC_SECRET)
# The terminal core: libvterm, and forkpty from libutil.
pkg_check_modules(OMBRIC_VTERM REQUIRED IMPORTED_TARGET vterm)
target_link_libraries(tarnel_fe PRIVATE PkgConfig::OMBRIC_VTERM util)
# The design engine's plain sentences change letter case through ICU.
find_package(ICU REQUIRED COMPONENTS uc)
target_link_libraries(tarnel_fe PRIVATE ICU::uc)
# The kernel's test support lends its temporary folder and command runner to the Python oracles.
# The design engine, the STEP check, the terminal core and the worker hold point run real threads: they run
# under ThreadSanitizer too.
ombric_tests(tarnel_fe_tests LIBS tarnel_fe LABEL fe SHARDS 3 THREADED "Design*:StepCheck.*:TerminalCore.*:AsmHold.*:BridgeDriver.*:BridgeSignIn.*:BridgeRefresh.*")
# The renderer's test support lends its one GL context to the viewport tests.
if(TARGET tarnel_fe_tests)
  target_include_directories(tarnel_fe_tests PRIVATE "${PROJECT_SOURCE_DIR}/ZODEDA/tests" "${PROJECT_SOURCE_DIR}/render/tests")
  target_sources(tarnel_fe_tests PRIVATE "${PROJECT_SOURCE_DIR}/render/tests/support/gl.cpp"
    "${PROJECT_SOURCE_DIR}/ZODEDA/tests/support/nurbs_forms.cpp" "${PROJECT_SOURCE_DIR}/ZODEDA/tests/support/golden.cpp")
  # libpng reads and writes the golden pictures.
  find_package(PNG REQUIRED)
  target_link_libraries(tarnel_fe_tests PRIVATE PNG::PNG)
  # The bridge's test support lends its relay on 127.0.0.1 and its run-time certificates to the bridge driver's tests.
  target_link_libraries(tarnel_fe_tests PRIVATE ombric_relay_support)
endif()
# Sources that include the GUI toolkit take our settings header: its assertions raise base::InternalError.
if(TARGET tarnel_fe)
  target_compile_definitions(tarnel_fe PUBLIC IMGUI_USER_CONFIG="tarnel_fe/imgui_config.hpp")
endif()
# The tests compile in batches of eight: a batch shares the instantiations every test file makes (gtest, fmt,
# the state's containers), which cost most of a lone test file's compile. A sanitised batch peaks near 3 GB.
# The compiler's collector waits until a batch holds a gigabyte: a tenth of a batch's time is collection, and
# waiting saves most of it for about a quarter of a gigabyte more a batch (the largest near 4 GB).
if(TARGET tarnel_fe_tests)
  set_target_properties(tarnel_fe_tests PROPERTIES UNITY_BUILD_BATCH_SIZE 8)
  target_compile_options(tarnel_fe_tests PRIVATE --param=ggc-min-heapsize=1048576)
endif()
# The front end's own batches start from its precompiled headers (three quarters of a gigabyte): under the
# sanitizers the collector then costs a sixth of a batch, and waiting until a gigabyte and then ten times as much
# saves most of it for a few hundred megabytes more (the largest batch near 3.1 GB).
if(OMBRIC_SANITIZE_ANY)
  target_compile_options(tarnel_fe PRIVATE --param=ggc-min-heapsize=1048576 --param=ggc-min-expand=1000)
endif()
if(OMBRIC_HEAVY_JOBS GREATER 0)
  set_property(TARGET tarnel_fe PROPERTY JOB_POOL_COMPILE ombric_heavy)
  if(TARGET tarnel_fe_tests)
    set_property(TARGET tarnel_fe_tests PROPERTY JOB_POOL_COMPILE ombric_heavy)
  endif()
endif()
# With OMBRIC_PCH the front end and its tests parse the standard library, fmt, the GUI toolkit, the window's
# state and the open assembly's document once per target instead of once per source; the embedded data and
# generated sources go without.
if(OMBRIC_PCH)
  set(fe_pch_common <algorithm> <array> <cmath> <cstddef> <cstdint> <expected> <functional> <map>
      <memory> <optional> <set> <span> <string> <string_view> <utility> <variant> <vector> <fmt/core.h>
      <fmt/format.h> <imgui.h> <imgui_internal.h> <tarnel_fe/app.hpp> <tarnel_fe/engine/design.hpp>
      <ombric_core/assembly_doc.hpp>)
  target_precompile_headers(tarnel_fe PRIVATE ${fe_pch_common})
  get_target_property(fe_sources tarnel_fe SOURCES)
  list(FILTER fe_sources INCLUDE REGEX "/generated/")
  set_source_files_properties(${fe_sources} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  if(TARGET tarnel_fe_tests)
    target_precompile_headers(tarnel_fe_tests PRIVATE ${fe_pch_common} <random> <gtest/gtest.h>)
  endif()
endif()
# The program: one window through GLFW with an OpenGL 3.3 core context made through EGL.
pkg_check_modules(OMBRIC_GLFW REQUIRED IMPORTED_TARGET glfw3)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
# The shell (window, toolkit, frame loop) is a library of its own so the window benchmarks drive it too.
add_library(ombric_shell STATIC program/desktop.cpp)
target_include_directories(ombric_shell PUBLIC "${PROJECT_SOURCE_DIR}/program")
target_link_libraries(ombric_shell PUBLIC tarnel_fe PRIVATE PkgConfig::OMBRIC_GLFW OpenGL::OpenGL)
add_executable(tarnel-fe program/main.cpp)
target_link_libraries(tarnel-fe PRIVATE ombric_shell)
# The window links the `ombric` client beside it into its agent folder.
add_dependencies(tarnel-fe ombric)
# The window test: the program under an X server of its own, driven by xdotool, read back with xprop,
# ImageMagick's import and PIL. Each test starts its Xvfb with -displayfd, which takes a display no other
# server holds.
if(OMBRIC_TESTS AND NOT OMBRIC_SANITIZE STREQUAL "thread")
  add_test(NAME fe.window
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window PROPERTIES LABELS fe TIMEOUT 600)
  # The relay pairing in a real keyring: gnome-keyring in a D-Bus session of the test's own.
  add_test(NAME fe.keyring
    COMMAND /usr/bin/dbus-run-session -- /bin/sh "${PROJECT_SOURCE_DIR}/tests/window/keyring.sh"
            /usr/bin/env OMBRIC_KEYRING_TEST=1 "$<TARGET_FILE:tarnel_fe_tests>" "--gtest_filter=BridgeKeyring.*")
  set_tests_properties(fe.keyring PROPERTIES LABELS fe TIMEOUT 120)
  # A paired window over a relay of the test's own, the pairing in that keyring: it wakes for the relay.
  add_test(NAME fe.window_relay
    COMMAND /usr/bin/dbus-run-session -- /bin/sh "${PROJECT_SOURCE_DIR}/tests/window/keyring.sh"
            /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/relay_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_relay PROPERTIES LABELS fe TIMEOUT 600)
  # The file panels and sheets: Open and Save As through the in-window panel, recovery and the quit sheet.
  add_test(NAME fe.window_files
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/files_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_files PROPERTIES LABELS fe TIMEOUT 600)
  # The agent socket: the built client from a plain shell against the window's socket, token and modes.
  add_test(NAME fe.window_agent
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/agent_window_test.py" "$<TARGET_FILE:tarnel-fe>"
            "$<TARGET_FILE:ombric>")
  set_tests_properties(fe.window_agent PROPERTIES LABELS fe TIMEOUT 600)
  # The agent on an open assembly: reads, a refused part line, an insert shown in the window and taken back by
  # ⌘Z, and reads of the Enclosure starter that leave the screen as it was.
  add_test(NAME fe.window_agent_asm
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/agent_asm_window_test.py" "$<TARGET_FILE:tarnel-fe>"
            "$<TARGET_FILE:ombric>")
  set_tests_properties(fe.window_agent_asm PROPERTIES LABELS fe TIMEOUT 600)
  # Markup for the agent: ⇧⌘M, a pen drag over the part and ⌘L paste the prompt into a stub agent's session.
  add_test(NAME fe.window_markup
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/markup_window_test.py" "$<TARGET_FILE:tarnel-fe>"
            "$<TARGET_FILE:ombric>")
  set_tests_properties(fe.window_markup PROPERTIES LABELS fe TIMEOUT 600)
  # The terminal in the running program: ⌃` starts the login shell of the opened design's session in its project
  # folder with the session's variables; closing the window hangs it up.
  add_test(NAME fe.window_terminal
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/terminal_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_terminal PROPERTIES LABELS fe TIMEOUT 600)
  # The in-window menus' Select All and Copy in the terminal, onto the X clipboard.
  add_test(NAME fe.window_menu_clicks
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/menu_clicks_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_menu_clicks PROPERTIES LABELS fe TIMEOUT 600)
  # A feature command driven by keys and clicks: Fillet on the Planter shelf, committed and rebuilt.
  add_test(NAME fe.window_commands
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/command_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_commands PROPERTIES LABELS fe TIMEOUT 600)
  # The command palette: Ctrl+K over the canvas, a typed query and Return arming Fillet, Escape closing it.
  add_test(NAME fe.window_palette
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/palette_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_palette PROPERTIES LABELS fe TIMEOUT 600)
  # The verbs of a picked face in the canvas menu, against a golden picture.
  add_test(NAME fe.window_verbs
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/verbs_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_verbs PROPERTIES LABELS fe TIMEOUT 600)
  # The inspector card: shown for an armed command, the fit clear of it, hidden again by Escape.
  add_test(NAME fe.window_card
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/card_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_card PROPERTIES LABELS fe TIMEOUT 600)
  # The chrome: drawn icons and the light and dark palettes, on an Xvfb display of its own.
  add_test(NAME fe.window_chrome
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/chrome_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_chrome PROPERTIES LABELS fe TIMEOUT 600)
  # The header, status line and notices: overflowing tabs, a back tab fronted, a notice card dismissed.
  add_test(NAME fe.window_header
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/header_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_header PROPERTIES LABELS fe TIMEOUT 600)
  # Assembly tabs: ⌥⌘N opens a new assembly, ⌘O an assembly file in a tab of its own, and the window quits unasked.
  add_test(NAME fe.window_asm
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/asm_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_asm PROPERTIES LABELS fe TIMEOUT 600)
  # The assembly view: an opened assembly's placed part shows, a click selects it, one on the bare canvas clears.
  add_test(NAME fe.window_asm_view
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/asm_view_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_asm_view PROPERTIES LABELS fe TIMEOUT 600)
  add_test(NAME fe.window_asm_save
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/asm_save_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_asm_save PROPERTIES LABELS fe TIMEOUT 600)
  add_test(NAME fe.window_insert
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/insert_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_insert PROPERTIES LABELS fe TIMEOUT 600)
  # Files dropped on the window by an X drag-and-drop source: a notice on a part design, an insert on an assembly.
  add_test(NAME fe.window_drop
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/drop_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_drop PROPERTIES LABELS fe TIMEOUT 600)
  # The bill of materials: the Robot example's sheet shown by B and closed by Return.
  add_test(NAME fe.window_bom
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/bom_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_bom PROPERTIES LABELS fe TIMEOUT 600)
  # The model tree: a row clicked to the accent fill, Delete from a row's menu and ⌘Z bringing it back.
  add_test(NAME fe.window_tree
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/tree_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_tree PROPERTIES LABELS fe TIMEOUT 600)
  # The open sketch's tree row: Edit from a sketch's row opens it, and the row shows its degrees of freedom.
  add_test(NAME fe.window_sketch_rows
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/sketch_rows_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_sketch_rows PROPERTIES LABELS fe TIMEOUT 600)
  # The card's subject panels: an opened sketch's panel shown by ⌃⌘I, and Inspect's panel with Mass & CG added.
  add_test(NAME fe.window_sketch_card
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/subject_cards_window_test.py" "$<TARGET_FILE:tarnel-fe>" sketch)
  set_tests_properties(fe.window_sketch_card PROPERTIES LABELS fe TIMEOUT 600)
  add_test(NAME fe.window_analyses_card
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/subject_cards_window_test.py" "$<TARGET_FILE:tarnel-fe>" inspect)
  set_tests_properties(fe.window_analyses_card PROPERTIES LABELS fe TIMEOUT 600)
  # Lines in an open sketch: S, S, L, three clicks and a right click draw a chain of two lines that Return and
  # Save As write; one ⌘Z before Return takes the whole chain back.
  add_test(NAME fe.window_sketch_lines
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/sketch_lines_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_sketch_lines PROPERTIES LABELS fe TIMEOUT 600)
  # A DXF inserted into the open sketch through the palette and the in-window panel shows its lines.
  add_test(NAME fe.window_sketch_insert
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/sketch_insert_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_sketch_insert PROPERTIES LABELS fe TIMEOUT 600)
  # A model edge projected into a sketch on the Enclosure's top face: U and a click on the edge draw it as a
  # sketch curve, and the saved design's sketch holds the linked line.
  add_test(NAME fe.window_sketch_project
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/sketch_project_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_sketch_project PROPERTIES LABELS fe TIMEOUT 600)
  # Horizontal on two picked lines from its key, the bar and the canvas menu levels both; one ⌘Z takes it off both.
  add_test(NAME fe.window_sketch_relations
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/sketch_relations_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_sketch_relations PROPERTIES LABELS fe TIMEOUT 900)
  # A typed distance that a line's length already sets shows the conflict card clear of the view cube; Escape
  # takes it away and the line keeps its length.
  add_test(NAME fe.window_sketch_conflict
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/sketch_conflict_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_sketch_conflict PROPERTIES LABELS fe TIMEOUT 600)
  # The command forms in the card: e, 2 and 5 typed at once fill the Extrude form's depth, ⌘⏎ and ⌘S write it.
  add_test(NAME fe.window_forms
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/form_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_forms PROPERTIES LABELS fe TIMEOUT 600)
  # The feature panel in the card: the extrude's tree row clicked, against a golden picture, then the sketch's row.
  add_test(NAME fe.window_feature_card
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/feature_card_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_feature_card PROPERTIES LABELS fe TIMEOUT 600)
  # The keys sheet: "?" opens it over the bar, a pressed key's cap is tinted, its close button and Escape close it.
  add_test(NAME fe.window_keysheet
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/keysheet_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_keysheet PROPERTIES LABELS fe TIMEOUT 600)
  # The start page: ⇧⌘N brings the card, ↓ ↓ ⏎ open the Robot, New Design fronts Untitled, the Keys pop-up writes
  # the preference file, and a window 1100 points wide shows the navigator's rail.
  add_test(NAME fe.window_start
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/start_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_start PROPERTIES LABELS fe TIMEOUT 600)
  # The toolbar's Menus button: File ▸ Rename… from the in-window menu renames the tab and its file; Escape keeps it.
  add_test(NAME fe.window_toolbar
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/toolbar_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_toolbar PROPERTIES LABELS fe TIMEOUT 600)
  # The tall bar and the all-tools sheet: 48-point tiles, "/" opens the sheet, "fil" and Return arm a tool,
  # Escape closes it.
  add_test(NAME fe.window_alltools
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/alltools_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_alltools PROPERTIES LABELS fe TIMEOUT 600)
  # The operation bar of a design with a closed sketch: e lights the command chip for Extrude; at 1024 × 640 the bar
  # still shows every option key and, after Escape, every slot key.
  add_test(NAME fe.window_bar
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/bar_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_bar PROPERTIES LABELS fe TIMEOUT 600)
  # The all-tools sheet over a design with a body opened through the Open panel: "fil" and Return arm Fillet.
  add_test(NAME fe.window_alltools_body
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/alltools_body_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_alltools_body PROPERTIES LABELS fe TIMEOUT 600)
  # A length typed while drawing a line: L, a click, 5 0 Return give a line 50 mm long in the saved design.
  add_test(NAME fe.window_sketch_typed
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/sketch_typed_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_sketch_typed PROPERTIES LABELS fe TIMEOUT 600)
  # A finished sketch's line shown on the Enclosure's lid: a click 3 pixels from it picks the line, a click on the
  # face beside it the face.
  add_test(NAME fe.window_sketch_pick
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/sketch_pick_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_sketch_pick PROPERTIES LABELS fe TIMEOUT 600)
  # A 3D sketch drawn and finished: arm it from the palette, L, two clicks, Return, Done.
  add_test(NAME fe.window_sketch3
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/sketch3_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_sketch3 PROPERTIES LABELS fe TIMEOUT 600)
  # An assembly follows its design: Bracket.part saved as Bracket 2.part leaves Gearbox edited, and ⌘Z takes it back.
  add_test(NAME fe.window_asm_edit
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/asm_edit_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_asm_edit PROPERTIES LABELS fe TIMEOUT 600)
  # Placed parts edited from the keys (K, Y, ⌘C ⌘V, ⌫, each taken back by ⌘Z) and a mate of two faces, its
  # proposal's freedom arrows shown, finished by ⏎.
  add_test(NAME fe.window_asm_parts
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/asm_parts_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_asm_parts PROPERTIES LABELS fe TIMEOUT 900)
  # The tree's menu of a placed part of an opened assembly: Unfix and Fix, Hide, Rename… (ended by ⏎ and by a
  # click), Suppress, Duplicate and Delete, and a group's Ungroup, each taken back by ⌘Z.
  add_test(NAME fe.window_asm_tree
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/asm_tree_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_asm_tree PROPERTIES LABELS fe TIMEOUT 1200)
  # The STEP import sheet of an opened assembly: shown by File ▸ Import…, its Cancel and Import buttons.
  add_test(NAME fe.window_import_sheet
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/import_sheet_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_import_sheet PROPERTIES LABELS fe TIMEOUT 600)
  # The card on the Planter shelf: a picked top face's panel and the document panel, and the hole form after H and
  # a click on the top face, against golden pictures.
  add_test(NAME fe.window_face_card
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/face_card_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_face_card PROPERTIES LABELS fe TIMEOUT 600)
  # The 3D view on the GPU in the window: the shell driven in-process (pictures of both paths, picks through the
  # id texture, the renderer's GL objects) and the program's report of its path.
  add_executable(ombric_window_tests "${PROJECT_SOURCE_DIR}/tests/window/gpu_window_test.cpp"
                 "${PROJECT_SOURCE_DIR}/cmake/test_main.cpp")
  target_link_libraries(ombric_window_tests PRIVATE ombric_shell PkgConfig::OMBRIC_GLFW OpenGL::OpenGL GTest::gtest)
  if(OMBRIC_SANITIZE_ANY)
    target_compile_options(ombric_window_tests PRIVATE -O0)
  endif()
  # The Extrude's depth arrow dragged 50 px, a ruler beside it, and given up with Escape: the canvas comes back
  # as it was.
  add_test(NAME fe.window_depth_arrow
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/depth_arrow_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_depth_arrow PROPERTIES LABELS fe TIMEOUT 600)
  add_test(NAME fe.window_shelf_dims
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/shelf_dims_window_test.py" "$<TARGET_FILE:tarnel-fe>")
  set_tests_properties(fe.window_shelf_dims PROPERTIES LABELS fe TIMEOUT 600)
  add_test(NAME fe.window_gpu
    COMMAND /usr/bin/python3 "${PROJECT_SOURCE_DIR}/tests/window/gpu_window_test.py" "$<TARGET_FILE:tarnel-fe>"
            "$<TARGET_FILE:ombric_window_tests>")
  set_tests_properties(fe.window_gpu PROPERTIES LABELS fe TIMEOUT 900)
endif()
