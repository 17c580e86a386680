// What the open sketch's editor is in the middle of, as the sketch's keys, its undo and its prompt read it.
#pragma once

namespace ombric_sketch::editor {
class Editor;
}  // namespace ombric_sketch::editor

namespace tarnel_fe::sketch::keys {

// A value being typed (a dimension entry open, or typed text in the drawing tool's input); the editor
// owning the arrows, ⇥ and esc (a draw input holding text or a locked field, or for any tool but Point,
// or a line chain under way); ⏎ having something to finish (typed text, a locked field or a chain).
struct Busy {
  bool typing = false;
  bool fields = false;
  bool drawing = false;

  static Busy of(const ombric_sketch::editor::Editor& editor);

  friend bool operator==(const Busy&, const Busy&) = default;
};

}  // namespace tarnel_fe::sketch::keys
