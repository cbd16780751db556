#pragma once
// The modes the two model terminals keep, one table for both (support/virtual_terminal.h,
// an ANSI terminal; support/entry_terminal.h, a terminal known by its terminfo entry's
// strings): what an ANSI terminal's control sequences call each (the parameters of
// `CSI ... h`, `CSI ... l` and of the mode question `CSI ... $ p`; none for a mode that
// only an entry's strings set), the state a fresh terminal has it in, and whether a mode
// question is answered with its state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace qs::test {

enum class ModelMode : uint8_t {
  AlternateScreen,
  MetaSendsEscape,
  Autowrap,
  CursorShown,
  OriginMode,
  Margins,  // left and right margins may be set
  SynchronizedOutput,
  InsertMode,
  LineDrawing,  // an entry's line-drawing set is on (an ANSI terminal has G0 and G1 instead)
};

struct ModelModeRow {
  ModelMode mode = ModelMode::AlternateScreen;
  std::string_view ansi_params;  // "?1049", "4"; empty: not an ANSI terminal's mode
  bool fresh = false;            // the state of a fresh terminal
  bool reported = true;          // false: the mode question's answer says "not recognized"
};

// In the order of ModelMode.
inline constexpr ModelModeRow MODEL_MODES[] = {
    {.mode = ModelMode::AlternateScreen, .ansi_params = "?1049"},
    {.mode = ModelMode::MetaSendsEscape, .ansi_params = "?1036", .reported = false},
    {.mode = ModelMode::Autowrap, .ansi_params = "?7", .fresh = true},
    {.mode = ModelMode::CursorShown, .ansi_params = "?25", .fresh = true},
    {.mode = ModelMode::OriginMode, .ansi_params = "?6"},
    {.mode = ModelMode::Margins, .ansi_params = "?69"},
    {.mode = ModelMode::SynchronizedOutput, .ansi_params = "?2026"},
    {.mode = ModelMode::InsertMode, .ansi_params = "4"},
    {.mode = ModelMode::LineDrawing, .ansi_params = {}},
};

constexpr bool InModeOrder() {
  for (size_t i = 0; i < std::size(MODEL_MODES); ++i) {
    if (static_cast<size_t>(MODEL_MODES[i].mode) != i) return false;
  }
  return true;
}
static_assert(InModeOrder(), "MODEL_MODES is indexed by ModelMode");

// The state of every mode of the table, as a fresh terminal has them to begin with.
class ModelModes {
 public:
  ModelModes() {
    for (const ModelModeRow& row : MODEL_MODES) on_[Index(row.mode)] = row.fresh;
  }
  bool operator[](ModelMode mode) const { return on_[Index(mode)]; }
  bool& operator[](ModelMode mode) { return on_[Index(mode)]; }

  // The row an ANSI sequence's parameters name ("?25", "4"); nullptr for none.
  static const ModelModeRow* ByAnsiParams(std::string_view params) {
    if (params.empty()) return nullptr;
    for (const ModelModeRow& row : MODEL_MODES) {
      if (row.ansi_params == params) return &row;
    }
    return nullptr;
  }

 private:
  static size_t Index(ModelMode mode) { return static_cast<size_t>(mode); }
  std::array<bool, std::size(MODEL_MODES)> on_{};
};

}  // namespace qs::test
