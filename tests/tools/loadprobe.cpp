// SPDX-License-Identifier: MIT
// Loads a file into a view under an address-space limit and reports what the
// user would see: the message boxes raised, then the line count. A test runs
// it as a child process, so that running out of memory cannot hurt the suite.
//   loadprobe LIMIT_MB FILE
#include <sys/resource.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "chromapane.h"

using namespace chromapane;

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  TChromapane View;
  View.show();
  QApplication::processEvents();
  SetMessageBoxHook([](const std::string& Text, const std::string&, unsigned) {
    std::printf("box: %s\n", Text.c_str());
    return IDOK;
  });

  const rlim_t Limit = rlim_t(std::atol(argv[1])) << 20;
  const rlimit Cap{Limit, Limit};
  if (setrlimit(RLIMIT_AS, &Cap) != 0) return 3;
  View.LoadFromFile(argv[2]);
  View.Repaint();
  std::printf("lines: %d\n", View.Lines()->Count());
  return 0;
}
