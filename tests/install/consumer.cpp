// SPDX-License-Identifier: MIT
// A program's own translation unit that happens to use the names the control's
// platform layer uses (RGB, TRect, Word) at global scope: including the public
// header after them must compile, and the control must be usable by its
// namespace.
#include <cstdint>

#define RGB(R, G, B) (std::uint32_t(R) | (std::uint32_t(G) << 8) | (std::uint32_t(B) << 16))
struct TRect {
  long Left, Top, Right, Bottom;
};
using Word = unsigned short;

#include <chromapane/chromapane.h>

#include <QApplication>

int main(int argc, char* argv[]) {
  QApplication App(argc, argv);
  chromapane::TChromapane View;
  chromapane::TStringList Text;
  Text.Add("\x1b[31mred\x1b[0m");
  View.SetLines(&Text);
  const TRect Own{0, 0, 1, 1};
  const Word Count = Word(View.Lines()->Count());
  const std::uint32_t White = RGB(255, 255, 255);
  return Count == 1 && Own.Right == 1 && White == 0xFFFFFF ? 0 : 1;
}
