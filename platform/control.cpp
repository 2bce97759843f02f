// SPDX-License-Identifier: MIT
#include "control.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <cstring>

#include "trace.h"

namespace chromapane {

// Gives custom-drawn controls a Windows-style window on top of a Qt scroll area. Drawing goes to
// an image, FSurface: InvalidateClient gathers the area to redraw in FInvalid, PaintSurface erases
// and paints it, and paintEvent copies the image to the viewport. Scroll bar actions, sizes, keys
// and wheel turns become messages or virtual calls that a derived control answers. The first show
// creates the surface and sends the first size message; until then, painting and scrolling the
// client area do nothing. The free functions at the end forward to the control they are given.
TCustomControl::TCustomControl(QWidget* Owner)
    : QAbstractScrollArea(Owner), FCanvas(std::make_unique<TCanvas>()) {
  setFrameStyle(QFrame::NoFrame);
  setFocusPolicy(Qt::ClickFocus);
  viewport()->setAutoFillBackground(false);
  // paintEvent covers its whole region from FSurface, so Qt need not clear the viewport first,
  // which could flicker.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (int Bar : {SB_HORZ, SB_VERT}) {
    QScrollBar* ScrollBar = ScrollBarOf(Bar);
    {
      QSignalBlocker Blocker(ScrollBar);
      ScrollBar->setRange(0, 0);
      ScrollBar->setSingleStep(1);
      ScrollBar->setPageStep(1);
    }
    connect(ScrollBar, &QAbstractSlider::actionTriggered, this,
            [this, Bar](int Action) { OnScrollBarAction(Bar, Action); });
    // OnScrollBarAction has put the slider back to the bar's value by now, so this reports the
    // position that the control itself last set.
    connect(ScrollBar, &QAbstractSlider::sliderReleased, this, [this, Bar, ScrollBar] {
      SendScrollMessage(Bar, SB_THUMBPOSITION, ScrollBar->sliderPosition());
    });
    // The filter is how the control learns of the mouse release that ends a scroll; see
    // eventFilter.
    ScrollBar->installEventFilter(this);
  }
  FCanvas->SetDeviceProvider(
      [this](const std::function<void(HDC)>& Draw) { DrawOutsidePaint(Draw); });
}

TCustomControl::~TCustomControl() {
  if (FAlignedTo) FAlignedTo->removeEventFilter(this);
}

void TCustomControl::SetWidth(int Value) {
  resize(Value, height());
}
void TCustomControl::SetHeight(int Value) {
  resize(width(), Value);
}

int TCustomControl::ClientWidth() const {
  return viewport()->width();
}
int TCustomControl::ClientHeight() const {
  return viewport()->height();
}

// Only the size of the parent's contents is used, moved to the origin: contents at (4, 4) of 192
// by 92 give (0, 0, 192, 92). Without a parent the control's own client area stands in.
TRect TCustomControl::ParentClientRect() const {
  QWidget* Owner = parentWidget();
  if (!Owner) return ClientRect();
  const QRect Inner = Owner->contentsRect();
  return {0, 0, Inner.width(), Inner.height()};
}

// ---------------------------------------------------------------------------
// Window creation and the size message

void TCustomControl::CreateParams(TCreateParams& Params) {
  Params = TCreateParams{};
}

void TCustomControl::ApplyCreateParams() {
  TCreateParams Params;
  CreateParams(Params);
  // A bar is either permanently shown or permanently hidden, so a change of scroll range never
  // alters the client size.
  setHorizontalScrollBarPolicy((Params.Style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                           : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy((Params.Style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn
                                                         : Qt::ScrollBarAlwaysOff);
}

void TCustomControl::showEvent(QShowEvent* Event) {
  QAbstractScrollArea::showEvent(Event);
  // Only the first show creates the window; hiding and showing again keeps the surface and sends
  // no new size message.
  if (FHandleAllocated) return;
  FHandleAllocated = true;
  // The style comes first because scroll bars take room from the viewport, and the surface and the
  // size message must use what is left. The policy change can itself resize the viewport, so
  // WMSize must cope with being called twice with the same size.
  ApplyCreateParams();
  ResizeSurface();
  SendSizeMessage();
}

void TCustomControl::RecreateWnd() {
  if (!FHandleAllocated) return;
  TracePlatformCall("RecreateWnd", {}, this);
  ApplyCreateParams();
  // An empty range also forces both positions to 0. This comes before the size message, so that a
  // WMSize handler can set ranges without having them wiped afterwards.
  for (int Bar : {SB_HORZ, SB_VERT}) SetBarRange(Bar, 0, 0, false);
  ResizeSurface();
  SendSizeMessage();
}

void TCustomControl::resizeEvent(QResizeEvent*) {
  // Reaches here for resizes of the viewport, that is of the client area.
  if (!FHandleAllocated) return;
  ResizeSurface();
  SendSizeMessage();
}

// The client area's picture holds device pixels: at a device pixel ratio of 2
// it is twice as wide and high, and everything drawn on it in client
// coordinates lands at full resolution, never scaled up afterwards.
void TCustomControl::ResizeSurface() {
  // At least one pixel each way, because QPainter cannot paint on a null image.
  const QSize Size = viewport()->size().expandedTo(QSize(1, 1));
  const qreal Ratio = viewport()->devicePixelRatioF();
  if (SurfaceSize() != Size || FSurface.devicePixelRatio() != Ratio) {
    // The pixel size is rounded and SurfaceSize rounds it back: 101 wide at ratio 1.5 gives 152
    // pixels, and 152 / 1.5 = 101.33 gives 101 again, so an unchanged size does not make a new
    // image each time.
    QImage Resized((QSizeF(Size) * Ratio).toSize(), QImage::Format_RGB32);
    Resized.setDevicePixelRatio(Ratio);
    Resized.fill(Qt::black);
    FSurface = Resized;
  }
  // Runs even when the image was kept, so every size change or recreation leads to a full paint.
  InvalidateClient(nullptr, true);
}

QSize TCustomControl::SurfaceSize() const {
  return FSurface.deviceIndependentSize().toSize();
}

QRect TCustomControl::SurfaceRect() const {
  return QRect(QPoint(0, 0), SurfaceSize());
}

void TCustomControl::SendSizeMessage() {
  TWMSize Message;
  Message.Width = ClientWidth();
  Message.Height = ClientHeight();
  WMSize(Message);
}

void TCustomControl::WMSize(TWMSize&) {}

// ---------------------------------------------------------------------------
// Painting

void TCustomControl::InvalidateClient(const TRect* Rect, bool Erase) {
  TracePlatformCall("InvalidateRect",
                    Rect ? std::initializer_list<long long>{Rect->Left, Rect->Top, Rect->Right,
                                                            Rect->Bottom, Erase}
                         : std::initializer_list<long long>{Erase},
                    this);
  // The request is cut to the surface: on a client area 100 wide, a rectangle from 80 to 120
  // invalidates 80 to 100. Before the first show the surface is null and Whole empty, so nothing
  // is recorded. Erase goes only to the trace, since PaintSurface sends the erase message on every
  // paint.
  const QRect Whole = SurfaceRect();
  const QRect Area =
      Rect ? QRect(Rect->Left, Rect->Top, Rect->Width(), Rect->Height()) & Whole : Whole;
  if (Area.isEmpty()) return;
  FInvalid += Area;
  viewport()->update(Area);
}

void TCustomControl::Update() {
  TracePlatformCall("Update", {}, this);
  if (!FHandleAllocated || FInvalid.isEmpty()) return;
  // The region is taken and cleared before painting, so that whatever Paint itself invalidates
  // stays recorded for the next paint. Only FSurface is drawn here; the viewport shows it at the
  // paint event that InvalidateClient requested.
  const QRegion Region = FInvalid;
  FInvalid = QRegion();
  PaintSurface(Region);
}

void TCustomControl::Repaint() {
  if (!FHandleAllocated) return;
  TracePlatformCall("Repaint", {}, this);
  InvalidateClient(nullptr, true);
  Update();
}

void TCustomControl::PaintSurface(const QRegion& Region) {
  TracePlatformCall("WM_PAINT", {}, this);
  QPainter Painter(&FSurface);
  Painter.setClipRegion(Region);
  TDeviceContext DC(&Painter, Region);
  TWMEraseBkgnd Erase;
  Erase.DC = &DC;
  WMEraseBkgnd(Erase);
  // Undoes any shift of origin or transform left by the erase handler, so that Paint starts at the
  // client area's corner.
  DC.ViewportOrg = QPoint();
  Painter.resetTransform();
  FCanvas->Bind(&DC);
  // Declared after DC and Painter, so it is destroyed before them: the canvas lets go of the
  // device context while that still exists, even when Paint throws.
  struct Unbind {
    TCanvas* Canvas;
    ~Unbind() { Canvas->Bind(nullptr); }
  } Guard{FCanvas.get()};
  Paint();
}

// Fills the bounding rectangle of the region, but the clip set in PaintSurface keeps the fill to
// the invalid parts, so valid pixels between two separate areas survive. An override that fills
// the background itself can leave this out.
void TCustomControl::WMEraseBkgnd(TWMEraseBkgnd& Message) {
  if (Message.DC && Message.DC->Painter)
    Message.DC->Painter->fillRect(Message.DC->Clip.boundingRect(),
                                  palette().color(QPalette::Window));
  Message.Result = 1;
}

void TCustomControl::paintEvent(QPaintEvent* Event) {
  // Draws what is still invalid before copying; after an Update there may be nothing left to draw,
  // and the event only copies the finished picture.
  if (!FInvalid.isEmpty()) {
    const QRegion Region = FInvalid;
    FInvalid = QRegion();
    PaintSurface(Region);
  }
  QPainter Painter(viewport());
  const qreal Ratio = FSurface.devicePixelRatio();
  // The target is in client coordinates and the source in image pixels: at ratio 2, a rectangle at
  // (10, 20) of 30 by 40 is read from (20, 40) with 60 by 80.
  for (const QRect& Rect : Event->region())
    Painter.drawImage(QRectF(Rect), FSurface,
                      QRectF(QPointF(Rect.topLeft()) * Ratio, QSizeF(Rect.size()) * Ratio));
}

// Serves canvas calls made outside Paint by drawing on the surface with the whole client area as
// clip. FInvalid is left alone, so Paint is not run for this, and anything drawn on a part that is
// still invalid is painted over at the next paint.
void TCustomControl::DrawOutsidePaint(const std::function<void(HDC)>& Draw) {
  if (!FHandleAllocated || FSurface.isNull()) return;
  {
    QPainter Painter(&FSurface);
    TDeviceContext DC(&Painter, QRegion(SurfaceRect()));
    Draw(&DC);
  }
  viewport()->update();
}

void TCustomControl::ScrollClientArea(int Dx, int Dy, const TRect* Clip) {
  TracePlatformCall("ScrollWindowEx", {Dx, Dy}, this);
  if (!FHandleAllocated || FSurface.isNull() || (Dx == 0 && Dy == 0)) return;
  QRect Area = SurfaceRect();
  if (Clip) Area &= QRect(Clip->Left, Clip->Top, Clip->Width(), Clip->Height());
  if (Area.isEmpty()) return;
  const qreal Ratio = FSurface.devicePixelRatio();
  // The pixels are copied first because source and target overlap. With an area 100 wide and Dx =
  // -10, columns 10 to 99 land on 0 to 89, while 90 to 99 keep their old pixels until the caller
  // invalidates and repaints them.
  QImage Before = FSurface.copy(
      QRectF(QPointF(Area.topLeft()) * Ratio, QSizeF(Area.size()) * Ratio).toAlignedRect());
  Before.setDevicePixelRatio(Ratio);
  QPainter Painter(&FSurface);
  Painter.setClipRect(Area);
  Painter.setCompositionMode(QPainter::CompositionMode_Source);
  Painter.drawImage(Area.topLeft() + QPoint(Dx, Dy), Before);
  viewport()->update();
}

// ---------------------------------------------------------------------------
// Scroll bars

void TCustomControl::SetBarRange(int Bar, int Min, int Max, bool Redraw) {
  TracePlatformCall("SetScrollRange", {Bar, Min, Max, Redraw}, this);
  QScrollBar* ScrollBar = ScrollBarOf(Bar);
  // Signals are blocked so that setting the range does not come back as a scroll. Qt also pulls
  // the value into the new range: 80 becomes 50 when the range turns to 0 to 50.
  QSignalBlocker Blocker(ScrollBar);
  ScrollBar->setRange(Min, Max);
}

void TCustomControl::SetBarPos(int Bar, int Pos, bool Redraw) {
  TracePlatformCall("SetScrollPos", {Bar, Pos, Redraw}, this);
  QScrollBar* ScrollBar = ScrollBarOf(Bar);
  QSignalBlocker Blocker(ScrollBar);
  // Qt clamps the value to the range, so 70 in a range of 0 to 50 is stored as 50; the slider then
  // takes that stored value, not Pos.
  ScrollBar->setValue(Pos);
  ScrollBar->setSliderPosition(ScrollBar->value());
}

int TCustomControl::BarPos(int Bar) const {
  return ScrollBarOf(Bar)->value();
}

void TCustomControl::BarRange(int Bar, int* Min, int* Max) const {
  const QScrollBar* ScrollBar = ScrollBarOf(Bar);
  if (Min) *Min = ScrollBar->minimum();
  if (Max) *Max = ScrollBar->maximum();
}

// Pos is narrowed to 16 bits while TrackPos keeps it whole: 70000 arrives as Pos 4464 (70000 -
// 65536) and TrackPos 70000. Handlers of long ranges must read TrackPos.
void TCustomControl::SendScrollMessage(int Bar, int Code, int Pos) {
  TWMScroll Message;
  Message.Msg = Bar == SB_HORZ ? WM_HSCROLL : WM_VSCROLL;
  Message.ScrollCode = short(Code);
  Message.Pos = short(Pos);  // the message carries 16 bits, as the platform's does
  Message.TrackPos = Pos;
  Message.ScrollBar = ScrollBarOf(Bar);
  if (Bar == SB_HORZ)
    WMHScroll(Message);
  else
    WMVScroll(Message);
}

QScrollBar* TCustomControl::ScrollBarOf(int Bar) const {
  return Bar == SB_HORZ ? horizontalScrollBar() : verticalScrollBar();
}

// Turns an action of the Qt bar into a scroll code and leaves the move to the handler. With the
// value at 40 and the thumb dragged to 55, the handler gets SB_THUMBTRACK with 55 while the bar is
// back at 40; it goes to 55 only if the handler calls SetBarPos.
void TCustomControl::OnScrollBarAction(int Bar, int Action) {
  QScrollBar* ScrollBar = ScrollBarOf(Bar);
  int Code = -1;
  switch (Action) {
    case QAbstractSlider::SliderSingleStepSub:
      Code = SB_LINEUP;
      break;
    case QAbstractSlider::SliderSingleStepAdd:
      Code = SB_LINEDOWN;
      break;
    case QAbstractSlider::SliderPageStepSub:
      Code = SB_PAGEUP;
      break;
    case QAbstractSlider::SliderPageStepAdd:
      Code = SB_PAGEDOWN;
      break;
    case QAbstractSlider::SliderToMinimum:
      Code = SB_TOP;
      break;
    case QAbstractSlider::SliderToMaximum:
      Code = SB_BOTTOM;
      break;
    case QAbstractSlider::SliderMove:
      Code = SB_THUMBTRACK;
      break;
    default:
      break;
  }
  const int Pos = ScrollBar->sliderPosition();
  // The bar itself never moves: the control decides the position and sets it.
  ScrollBar->setSliderPosition(ScrollBar->value());
  if (Code >= 0) SendScrollMessage(Bar, Code, Code == SB_THUMBTRACK ? Pos : 0);
  // Qt sets the bar's value from the slider position once this signal returns, so the two must
  // agree here, or the bar would move by itself.
  ScrollBar->setSliderPosition(ScrollBar->value());
}

// Watches two kinds of object: the parent, whose resize an alClient control follows, and the bars,
// whose mouse release ends a scroll. The events are passed on to the base class, so the watched
// widgets still handle them.
bool TCustomControl::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FAlignedTo && Event->type() == QEvent::Resize) {
    FollowParent();
  } else if ((Watched == horizontalScrollBar() || Watched == verticalScrollBar()) &&
             Event->type() == QEvent::MouseButtonRelease) {
    const int Bar = Watched == horizontalScrollBar() ? SB_HORZ : SB_VERT;
    // Let the bar finish the release (a dragged thumb reports its last position
    // first), then tell the control that the scrolling has ended.
    QMetaObject::invokeMethod(
        this, [this, Bar] { SendScrollMessage(Bar, SB_ENDSCROLL, 0); }, Qt::QueuedConnection);
  }
  return QAbstractScrollArea::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------
// Alignment, focus

void TCustomControl::SetAlign(TAlign Value) {
  // The old filter goes before a new one is set, because the parent may have changed since. Only
  // alClient has an effect on the geometry; the other values are just stored.
  FAlign = Value;
  if (FAlignedTo) FAlignedTo->removeEventFilter(this);
  FAlignedTo = nullptr;
  if (FAlign == alClient && parentWidget()) {
    FAlignedTo = parentWidget();
    FAlignedTo->installEventFilter(this);
    FollowParent();
  }
}

void TCustomControl::FollowParent() {
  if (FAlign == alClient && FAlignedTo) setGeometry(FAlignedTo->contentsRect());
}

void TCustomControl::SetTabStop(bool Value) {
  FTabStop = Value;
  setFocusPolicy(Value ? Qt::StrongFocus : Qt::ClickFocus);
}

bool TCustomControl::event(QEvent* Event) {
  // After a change of parent FAlignedTo still names the old one; setting the same alignment again
  // moves the filter and the geometry to the new parent.
  if (Event->type() == QEvent::ParentChange && FAlign == alClient) SetAlign(alClient);
  return QAbstractScrollArea::event(Event);
}

// ---------------------------------------------------------------------------
// Keyboard and mouse

Word QtKeyToVirtualKey(int QtKey) {
  // Function keys, letters and digits are consecutive in both numberings, so an offset is enough:
  // Key_F5 gives VK_F1 + 4. Keys in neither these ranges nor the table give 0, and keyPressEvent
  // then leaves them to Qt.
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return Word(VK_F1 + (QtKey - Qt::Key_F1));
  if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) return Word('A' + (QtKey - Qt::Key_A));
  if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return Word('0' + (QtKey - Qt::Key_0));
  switch (QtKey) {
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Insert:
      return VK_INSERT;
    case Qt::Key_Delete:
      return VK_DELETE;
    default:
      return 0;
  }
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
  TShiftState Shift = 0;
  if (Modifiers & Qt::ShiftModifier) Shift |= ssShift;
  if (Modifiers & Qt::AltModifier) Shift |= ssAlt;
  if (Modifiers & Qt::ControlModifier) Shift |= ssCtrl;
  if (Buttons & Qt::LeftButton) Shift |= ssLeft;
  if (Buttons & Qt::RightButton) Shift |= ssRight;
  if (Buttons & Qt::MiddleButton) Shift |= ssMiddle;
  return Shift;
}

void TCustomControl::KeyDown(Word& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TCustomControl::keyPressEvent(QKeyEvent* Event) {
  Word Key = QtKeyToVirtualKey(Event->key());
  if (Key == 0) {
    Event->ignore();
    return;
  }
  // The dialog code says which keys the control keeps from the focus navigation.
  TWMGetDlgCode Code;
  WMGetDlgCode(Code);
  // The range test relies on the four arrow codes being consecutive, from VK_LEFT through up and
  // right to VK_DOWN.
  const bool Arrow = Key >= VK_LEFT && Key <= VK_DOWN;
  const bool Character = !Event->text().isEmpty() && Event->text().at(0).isPrint();
  // Arrows need DLGC_WANTARROWS, and printable keys need DLGC_WANTCHARS or DLGC_WANTALLKEYS unless
  // Ctrl or Alt is held. So a plain letter is passed on when the control asks for nothing, while
  // Ctrl with a letter, or F5, still reaches KeyDown.
  if ((Arrow && !(Code.Result & DLGC_WANTARROWS)) ||
      (Character && !Arrow && !(Code.Result & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) &&
       !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))) {
    Event->ignore();
    return;
  }
  KeyDown(Key, ShiftStateOf(Event->modifiers()));
  // Return and Escape belong to the window's default and cancel buttons unless
  // the control asks for all keys or its key handler took them (Key 0).
  const bool DialogKey = Key == VK_RETURN || Key == VK_ESCAPE;
  if (DialogKey && !(Code.Result & DLGC_WANTALLKEYS)) {
    Event->ignore();
    return;
  }
  Event->accept();
}

bool TCustomControl::DoMouseWheel(TShiftState, int, bool) {
  return false;
}

void TCustomControl::wheelEvent(QWheelEvent* Event) {
  const QPoint Delta = Event->angleDelta();
  // Counts as horizontal only when there is no vertical part: (120, 0) is a horizontal 120, while
  // (30, -120) is a vertical -120. A turn that is zero or not handled is ignored, so that Qt
  // offers it to the parent.
  const bool Horizontal = Delta.x() != 0 && Delta.y() == 0;
  const int WheelDelta = Horizontal ? Delta.x() : Delta.y();
  if (WheelDelta != 0 &&
      DoMouseWheel(ShiftStateOf(Event->modifiers(), Event->buttons()), WheelDelta, Horizontal))
    Event->accept();
  else
    Event->ignore();
}

namespace {
TMouseButton ButtonOf(Qt::MouseButton Button) {
  if (Button == Qt::RightButton) return mbRight;
  if (Button == Qt::MiddleButton) return mbMiddle;
  return mbLeft;
}
}  // namespace

void TCustomControl::mousePressEvent(QMouseEvent* Event) {
  if (FTabStop || focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
  if (OnMouseDown)
    OnMouseDown(this, ButtonOf(Event->button()), ShiftStateOf(Event->modifiers(), Event->buttons()),
                Event->position().toPoint().x(), Event->position().toPoint().y());
}

// Qt's button state no longer holds the released button, so Shift lacks ssLeft when the left one
// goes up. OnClick follows OnMouseUp, and a release outside the viewport, after dragging out,
// gives no click.
void TCustomControl::mouseReleaseEvent(QMouseEvent* Event) {
  const QPoint At = Event->position().toPoint();
  if (OnMouseUp)
    OnMouseUp(this, ButtonOf(Event->button()), ShiftStateOf(Event->modifiers(), Event->buttons()),
              At.x(), At.y());
  if (OnClick && Event->button() == Qt::LeftButton && viewport()->rect().contains(At))
    OnClick(this);
}

// Qt sends moves without a pressed button only when mouse tracking is on for the viewport, and the
// constructor does not turn it on.
void TCustomControl::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint At = Event->position().toPoint();
  if (OnMouseMove)
    OnMouseMove(this, ShiftStateOf(Event->modifiers(), Event->buttons()), At.x(), At.y());
}

// Qt sends this in place of the second press, so OnMouseDown does not fire for that one.
void TCustomControl::mouseDoubleClickEvent(QMouseEvent*) {
  if (OnDblClick) OnDblClick(this);
}

// ---------------------------------------------------------------------------
// Free-function forms of the window services

int ScrollWindowEx(HWND Window, int Dx, int Dy, const TRect*, const TRect* Clip, void*,
                   TRect* UpdateRect, unsigned) {
  if (!Window) return 0;
  Window->ScrollClientArea(Dx, Dy, Clip);
  // Reports the whole client area rather than the uncovered strip, so a caller that repaints this
  // rectangle redraws everything.
  if (UpdateRect) *UpdateRect = Window->ClientRect();
  return 1;
}

int SetScrollRange(HWND Window, int Bar, int Min, int Max, bool Redraw) {
  if (!Window) return 0;
  Window->SetBarRange(Bar, Min, Max, Redraw);
  return 1;
}

int SetScrollPos(HWND Window, int Bar, int Pos, bool Redraw) {
  if (!Window) return 0;
  // Read before the change, because the result is the old position. A null window also gives 0,
  // which a caller cannot tell from a bar that stood at 0.
  const int Previous = Window->BarPos(Bar);
  Window->SetBarPos(Bar, Pos, Redraw);
  return Previous;
}

int GetScrollPos(HWND Window, int Bar) {
  return Window ? Window->BarPos(Bar) : 0;
}

bool GetScrollRange(HWND Window, int Bar, int* Min, int* Max) {
  // On false Min and Max are not written, so the caller's variables keep what they held.
  if (!Window) return false;
  Window->BarRange(Bar, Min, Max);
  return true;
}

bool InvalidateRect(HWND Window, const TRect* Rect, bool Erase) {
  if (!Window) return false;
  Window->InvalidateClient(Rect, Erase);
  return true;
}

}  // namespace chromapane
