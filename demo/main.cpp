// SPDX-License-Identifier: MIT
// chromapane-demo: the demonstration of the view control, its window exactly
// as the stored layout describes it.
//
//   chromapane-demo [--terminal] [--encoding auto|utf-8|windows-1251] [--follow] [FILE]
//   chromapane-demo --help | --version
//
// --terminal shows this run in terminal colours and --encoding reads its
// documents in that encoding; --follow follows FILE as it grows.
#include "Unit1.h"

int main(int argc, char* argv[]) {
  return RunViewer(argc, argv, TViewerFlavour::Demo);
}
