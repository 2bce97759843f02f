// SPDX-License-Identifier: MIT
// Helpers for the control's tests: access to its state, and recorders for the
// message boxes and platform calls it makes.
#pragma once

#include <QApplication>
#include <QImage>
#include <string>
#include <vector>

#include "chromapane_p.h"
#include "dialogs.h"
#include "trace.h"

using namespace chromapane;

// Opens the control's internals to the tests.
class TChromapaneProbe : public TChromapane {
 public:
  using TChromapane::KeyDown;
  using TChromapane::TChromapane;
  using TChromapane::WMEraseBkgnd;
  using TChromapane::WMHScroll;
  using TChromapane::WMVScroll;

  TChromapanePrivate& Inside() { return TChromapanePrivate::Of(*this); }
  const TChromapanePrivate& Inside() const { return TChromapanePrivate::Of(*this); }

  bool& FBright = Inside().FBright;
  int& FCharWidth = Inside().FCharWidth;
  int& FDrawLines = Inside().FDrawLines;
  int& FLastClientHeight = Inside().FLastClientHeight;
  int& FLastClientWidth = Inside().FLastClientWidth;
  int& FLeftCol = Inside().FLeftCol;
  int& FLineHeight = Inside().FLineHeight;
  int& FMaxLeftCol = Inside().FMaxLeftCol;
  int& FMaxLineLength = Inside().FMaxLineLength;
  int& FMaxTopLine = Inside().FMaxTopLine;
  int& FPageCols = Inside().FPageCols;
  int& FPageLines = Inside().FPageLines;
  int& FTopLine = Inside().FTopLine;

  void DrawBackground(HDC DC, TRect Rect) { Inside().DrawBackground(DC, Rect); }
  void DrawColoredLine(TCanvas* Canvas, int X, int Y, std::string_view Line) {
    Inside().DrawColoredLine(Canvas, X, Y, Line);
  }
  int CellColumnAt(int X) const { return Inside().CellColumnAt(X); }
  void ScrollCommand(int Bar, int Code, int ThumbPos) {
    Inside().ScrollCommand(Bar, Code, ThumbPos);
  }
  void ScrollTo(int Column, int Line) { Inside().ScrollTo(Column, Line); }
  void UpdateLayout() { Inside().UpdateLayout(); }

  // Shows the control with a client area of exactly Width x Height pixels.
  void ShowWithClientSize(int Width, int Height) {
    show();
    const int ExtraW = this->Width() - ClientWidth();
    const int ExtraH = this->Height() - ClientHeight();
    resize(Width + ExtraW, Height + ExtraH);
    QApplication::processEvents();
  }

  // Sets the grid directly, as if the font measured so.
  void SetGrid(int CharWidth, int LineHeight) {
    FCharWidth = CharWidth;
    FLineHeight = LineHeight;
    UpdateLayout();
  }

  void SetMaxLineLength(int Length) {
    FMaxLineLength = Length;
    UpdateLayout();
  }
};

// Records every message box while it lives, instead of showing it.
class TMessageBoxRecorder {
 public:
  struct Box {
    std::string Text;
    std::string Caption;
    unsigned Type;
  };
  TMessageBoxRecorder() {
    FPrevious = SetMessageBoxHook(
        [this](const std::string& Text, const std::string& Caption, unsigned Type) {
          Boxes.push_back({Text, Caption, Type});
          return IDOK;
        });
  }
  ~TMessageBoxRecorder() { SetMessageBoxHook(FPrevious); }
  std::vector<Box> Boxes;

 private:
  TMessageBoxHook FPrevious;
};

// Records the platform calls made while it lives.
class TPlatformCallRecorder {
 public:
  TPlatformCallRecorder() {
    FPrevious = SetPlatformCallHook([this](const TPlatformCall& Call) { Calls.push_back(Call); });
  }
  ~TPlatformCallRecorder() { SetPlatformCallHook(FPrevious); }
  std::vector<TPlatformCall> Named(const std::string& Name) const {
    std::vector<TPlatformCall> Result;
    for (const auto& Call : Calls)
      if (Call.Name == Name) Result.push_back(Call);
    return Result;
  }
  std::vector<TPlatformCall> Calls;

 private:
  TPlatformCallHook FPrevious;
};

// The colour of a pixel as $00BBGGRR.
inline TColor PixelColor(const QImage& Image, int X, int Y) {
  const QRgb Pixel = Image.pixel(X, Y);
  return RGB(std::uint8_t(qRed(Pixel)), std::uint8_t(qGreen(Pixel)), std::uint8_t(qBlue(Pixel)));
}
