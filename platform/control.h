// SPDX-License-Identifier: MIT
// TCustomControl: the base of custom-drawn controls, a real Qt widget whose
// viewport is the client area, with the window services that such controls call.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QRegion>
#include <functional>
#include <memory>

#include "chromapane_export.h"
#include "graphics.h"
#include "stringlist.h"
#include "types.h"

class QScrollBar;

namespace chromapane {

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TMouseButton { mbLeft, mbRight, mbMiddle };

// The style words that decide how a control's window is made.
struct CHROMAPANE_EXPORT TCreateParams {
  unsigned Style = 0;
  unsigned ExStyle = 0;
};

// Window messages that reach a control's handlers.
constexpr unsigned WM_SIZE = 5;
constexpr unsigned WM_ERASEBKGND = 20;
constexpr unsigned WM_GETDLGCODE = 135;
constexpr unsigned WM_HSCROLL = 276;
constexpr unsigned WM_VSCROLL = 277;
constexpr int SIZE_RESTORED = 0;

struct CHROMAPANE_EXPORT TWMSize {
  unsigned Msg = WM_SIZE;
  int SizeType = SIZE_RESTORED;
  int Width = 0;   // new client width
  int Height = 0;  // new client height
  long Result = 0;
};

struct CHROMAPANE_EXPORT TWMScroll {
  unsigned Msg = WM_VSCROLL;
  short ScrollCode = 0;  // SB_LINEUP .. SB_ENDSCROLL
  short Pos = 0;         // thumb position, 16 bits with sign
  void* ScrollBar = nullptr;
  // The thumb's full position, of which Pos holds the low 16 bits (what the
  // platform's scroll-info query reports as the track position).
  int TrackPos = 0;
  long Result = 0;
};

struct CHROMAPANE_EXPORT TWMEraseBkgnd {
  unsigned Msg = WM_ERASEBKGND;
  HDC DC = nullptr;
  long Result = 0;
};

struct CHROMAPANE_EXPORT TWMGetDlgCode {
  unsigned Msg = WM_GETDLGCODE;
  long Result = 0;
};

class TCustomControl;
using HWND = TCustomControl*;

using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

class CHROMAPANE_EXPORT TCustomControl : public QAbstractScrollArea, public TObject {
  Q_OBJECT

 public:
  explicit TCustomControl(QWidget* Owner = nullptr);
  ~TCustomControl() override;

  // Outer size, scroll bars included.
  int Width() const { return width(); }
  int Height() const { return height(); }
  void SetWidth(int Value);
  void SetHeight(int Value);
  // The client area: the outer size less the scroll bars.
  int ClientWidth() const;
  int ClientHeight() const;
  TRect ClientRect() const { return {0, 0, ClientWidth(), ClientHeight()}; }
  QWidget* Parent() const { return parentWidget(); }
  // The parent's client rectangle: (0, 0, its client width, its client height).
  TRect ParentClientRect() const;

  // Whether the control's window exists: from the first time it is shown.
  bool HandleAllocated() const { return FHandleAllocated; }
  HWND Handle() { return this; }
  // Makes the window anew when it exists, with the style CreateParams now gives.
  void RecreateWnd();
  // Invalidates the whole client area and paints it before returning.
  void Repaint();
  // Paints every invalid part of the client area before returning.
  void Update();

  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value);
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int Value) { FHelpContext = Value; }

  // The canvas: bound to the paint's device context while Paint runs; outside a
  // paint it draws straight onto the window's current picture.
  TCanvas* Canvas() { return FCanvas.get(); }
  // The window's current picture, as last painted.
  const QImage& Surface() const { return FSurface; }

  // Whether the control is being edited in a form designer.
  bool Designing() const { return FDesigning; }
  void SetDesigning(bool Value) { FDesigning = Value; }

  TKeyEvent OnKeyDown;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;

  // Window services; the free functions below forward to these.
  void ScrollClientArea(int Dx, int Dy, const TRect* Clip);
  void SetBarRange(int Bar, int Min, int Max, bool Redraw);
  void SetBarPos(int Bar, int Pos, bool Redraw);
  int BarPos(int Bar) const;
  void BarRange(int Bar, int* Min, int* Max) const;
  void InvalidateClient(const TRect* Rect, bool Erase);

 protected:
  virtual void CreateParams(TCreateParams& Params);
  // Draws the control; the canvas is bound to the paint's device context.
  virtual void Paint() {}
  // Fires OnKeyDown, which may set Key to 0.
  virtual void KeyDown(Word& Key, TShiftState Shift);
  virtual void WMSize(TWMSize& Message);
  virtual void WMEraseBkgnd(TWMEraseBkgnd& Message);
  virtual void WMHScroll(TWMScroll&) {}
  virtual void WMVScroll(TWMScroll&) {}
  virtual void WMGetDlgCode(TWMGetDlgCode&) {}
  // A turn of the mouse wheel (WheelDelta: 120 a notch); true when handled.
  virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, bool Horizontal);

  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void scrollContentsBy(int, int) override {}
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  bool event(QEvent* Event) override;

 private:
  void ApplyCreateParams();
  void SendSizeMessage();
  void PaintSurface(const QRegion& Region);
  void ResizeSurface();
  // The client area's picture in client coordinates (its pixels may be finer).
  QSize SurfaceSize() const;
  QRect SurfaceRect() const;
  void OnScrollBarAction(int Bar, int Action);
  // The Qt scroll bar of SB_HORZ or SB_VERT.
  QScrollBar* ScrollBarOf(int Bar) const;
  void SendScrollMessage(int Bar, int Code, int Pos);
  void FollowParent();
  void DrawOutsidePaint(const std::function<void(HDC)>& Draw);

  std::unique_ptr<TCanvas> FCanvas;
  QImage FSurface;
  QRegion FInvalid;
  bool FHandleAllocated = false;
  bool FDesigning = false;
  bool FTabStop = false;
  int FHelpContext = 0;
  TAlign FAlign = alNone;
  QWidget* FAlignedTo = nullptr;
};

// Moves the pixels of the client area by (Dx, Dy); only the part inside Clip changes.
CHROMAPANE_EXPORT int ScrollWindowEx(HWND Window, int Dx, int Dy, const TRect* Scroll,
                                     const TRect* Clip, void* UpdateRegion, TRect* UpdateRect,
                                     unsigned Flags);
CHROMAPANE_EXPORT int SetScrollRange(HWND Window, int Bar, int Min, int Max, bool Redraw);
CHROMAPANE_EXPORT int SetScrollPos(HWND Window, int Bar, int Pos, bool Redraw);
CHROMAPANE_EXPORT int GetScrollPos(HWND Window, int Bar);
CHROMAPANE_EXPORT bool GetScrollRange(HWND Window, int Bar, int* Min, int* Max);
// Adds Rect (the whole client area when none) to the region that the next paint draws.
CHROMAPANE_EXPORT bool InvalidateRect(HWND Window, const TRect* Rect, bool Erase);

// The virtual-key code of a Qt key, 0 when it has none.
CHROMAPANE_EXPORT Word QtKeyToVirtualKey(int QtKey);
CHROMAPANE_EXPORT TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers,
                                           Qt::MouseButtons Buttons = {});

}  // namespace chromapane
