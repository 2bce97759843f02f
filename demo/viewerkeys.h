// SPDX-License-Identifier: MIT
// The everyday viewer's keys beyond the view's own table: document start and
// end on Ctrl+Home and Ctrl+End, and the keys a pager's user types without
// thinking (b, g, G, <, >, /, n, N, F, Shift+Space), as window-free tables.
#pragma once

#include <Qt>

namespace chromapane {

/// What a key of the everyday viewer asks for.
enum class TViewerKeyCommand {
  None,
  DocumentStart,
  DocumentEnd,
  PageUp,
  OpenFindBar,
  FindNext,
  FindPrevious,
  ToggleFollow
};

/// A key with its Ctrl and Shift state.
struct TViewerKeyStroke {
  int Key;
  bool Ctrl;
  bool Shift;
  TViewerKeyCommand Command;
};

/// A typed character.
struct TViewerCharKey {
  char Text;
  TViewerKeyCommand Command;
};

// Keys looked at before the typed character: Shift+Space types a blank too.
inline constexpr TViewerKeyStroke kViewerKeyStrokes[] = {
    {Qt::Key_Home, true, false, TViewerKeyCommand::DocumentStart},
    {Qt::Key_End, true, false, TViewerKeyCommand::DocumentEnd},
    {Qt::Key_Space, false, true, TViewerKeyCommand::PageUp},
};

// Characters as typed, whatever key and layout made them; without Ctrl or Alt.
inline constexpr TViewerCharKey kViewerCharKeys[] = {
    {'b', TViewerKeyCommand::PageUp},        {'g', TViewerKeyCommand::DocumentStart},
    {'<', TViewerKeyCommand::DocumentStart}, {'G', TViewerKeyCommand::DocumentEnd},
    {'>', TViewerKeyCommand::DocumentEnd},   {'/', TViewerKeyCommand::OpenFindBar},
    {'n', TViewerKeyCommand::FindNext},      {'N', TViewerKeyCommand::FindPrevious},
    {'F', TViewerKeyCommand::ToggleFollow},
};

/// The command of Key pressed with Modifiers that typed Text (0: none); None
/// for the keys the view's own table answers.
constexpr TViewerKeyCommand ViewerKeyCommand(int Key, Qt::KeyboardModifiers Modifiers,
                                             char16_t Text) {
  const bool Ctrl = Modifiers.testFlag(Qt::ControlModifier);
  const bool Shift = Modifiers.testFlag(Qt::ShiftModifier);
  const bool Alt = Modifiers.testFlag(Qt::AltModifier) || Modifiers.testFlag(Qt::MetaModifier);
  for (const TViewerKeyStroke& Stroke : kViewerKeyStrokes)
    if (Stroke.Key == Key && Stroke.Ctrl == Ctrl && Stroke.Shift == Shift && !Alt)
      return Stroke.Command;
  if (Ctrl || Alt) return TViewerKeyCommand::None;
  for (const TViewerCharKey& Char : kViewerCharKeys)
    if (char16_t(Char.Text) == Text) return Char.Command;
  return TViewerKeyCommand::None;
}

}  // namespace chromapane
