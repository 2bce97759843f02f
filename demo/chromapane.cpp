// SPDX-License-Identifier: MIT
// chromapane: the everyday viewer of coloured logs and program output, the
// demonstration's window with its View menu, status bar, find bar, keys and
// defaults that read today's terminal output.
//
//   chromapane [--terminal] [--encoding auto|utf-8|windows-1251] [--follow]
//              [FILE | - | --exec PROGRAM [ARGS...]]
//   chromapane --help | --version
#include "Unit1.h"

int main(int argc, char* argv[]) {
  return RunViewer(argc, argv, TViewerFlavour::Everyday);
}
