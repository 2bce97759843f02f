// SPDX-License-Identifier: MIT
// Scrolling input: scroll codes, the key table, F1, the dialog code, the scroll
// bars and the mouse wheel.
#include <QDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

#include "testsupport.h"

namespace {
// Feeds scroll messages, key presses, scroll bar actions, thumb drags and wheel events to a text
// view, then checks which column and line it shows at the left and top edges. Nearly all tests
// build a fresh view with MakeView, whose round geometry turns expected positions into simple
// sums, and HasAssumedLayout guards that geometry where table rows depend on it. A recording
// subclass notes scroll messages on their way to the control, so the scroll bar tests can check
// the codes as well as the result. Qt Test runs each data function first, then the test of the
// same name once per row.
constexpr int kCharWidth = 8;
constexpr int kLineHeight = 15;
constexpr int kHelpTopic = 4711;

// Records every scroll message before the control handles it.
class TRecordingView : public TChromapaneProbe {
 public:
  using TChromapaneProbe::TChromapaneProbe;
  struct Message {
    int Bar;
    int Code;
    int Pos;
    // QCOMPARE on a whole vector of messages needs this memberwise equality.
    bool operator==(const Message&) const = default;
  };
  // Both bars append here in order of arrival and nothing clears the list, so a test that compares
  // all of it needs a fresh view.
  std::vector<Message> Messages;

  void WMHScroll(TWMScroll& Message) override {
    // The fields are copied before the base call because the base receives the message by
    // reference and could change it. The bar comes from which handler ran, not from the message.
    Messages.push_back({SB_HORZ, Message.ScrollCode, Message.Pos});
    TChromapaneProbe::WMHScroll(Message);
  }
  void WMVScroll(TWMScroll& Message) override {
    Messages.push_back({SB_VERT, Message.ScrollCode, Message.Pos});
    TChromapaneProbe::WMVScroll(Message);
  }
  // Drops bar and position, for tests where the position depends on the style's geometry or does
  // not fit the message.
  std::vector<int> Codes() const {
    std::vector<int> Result;
    for (const Message& M : Messages) Result.push_back(M.Code);
    return Result;
  }
};

// Lines lines on a 400 x 300 client area with an 8 x 15 grid: 50 columns and 20
// lines to a page; a longest line of 200 gives FMaxLeftCol 200, and the default
// 120 lines give FMaxTopLine 100.
std::unique_ptr<TRecordingView> MakeView(TScrollStyle Bars = ssNone, int Lines = 120) {
  auto View = std::make_unique<TRecordingView>();
  View->SetScrollBars(Bars);
  View->ShowWithClientSize(50 * kCharWidth, 20 * kLineHeight);
  View->SetGrid(kCharWidth, kLineHeight);
  std::string Text;
  // The newline after the last line is not expected to add an empty one: thumbDragBeyond16Bits
  // asks for 40100 lines and expects a last top line of 40080, which is 40100 - 20.
  for (int Index = 0; Index < Lines; ++Index) Text += "line\n";
  View->Lines()->SetText(Text);
  // The text itself is only four characters wide, so the horizontal range comes from this call.
  View->SetMaxLineLength(200);
  return View;
}

// The rows hard-code positions, so a different page size or range should fail here and not as a
// puzzling mismatch later. The last left column is the full line length of 200, not 200 - 50,
// while the last top line does subtract the page: 120 - 20 = 100.
bool HasAssumedLayout(const TRecordingView& View) {
  return View.FPageCols == 50 && View.FPageLines == 20 && View.FMaxLeftCol == 200 &&
         View.FMaxTopLine == View.Lines()->Count() - 20;
}

// Installs a recorder of help requests for the lifetime of the object.
struct THelpRecorder {
  THelpRecorder() {
    // The handler captures this object's address, so a recorder must not be copied or moved while
    // installed. There is one handler slot: a second recorder would replace the first, and the
    // destructor clears the slot without restoring an earlier handler.
    Application()->OnHelp = [this](int Context) {
      Contexts.push_back(Context);
      return true;
    };
  }
  ~THelpRecorder() { Application()->OnHelp = nullptr; }
  std::vector<int> Contexts;
};

// Delivery through sendEvent is synchronous, so the event can live on the stack and its accepted
// flag is final when the call returns. Accepted must point to a valid bool.
void SendWheel(QWidget* Viewport, QPoint AngleDelta, Qt::KeyboardModifiers Modifiers,
               bool* Accepted) {
  const QPointF At(10, 10);
  // The pixel delta is left null, so the angle delta alone carries the movement.
  QWheelEvent Event(At, Viewport->mapToGlobal(At), QPoint(), AngleDelta, Qt::NoButton, Modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(Viewport, &Event);
  *Accepted = Event.isAccepted();
}

// Asks the style where it places the thumb, using an option filled by hand from the bar's public
// state because the bar's own initStyleOption is protected. The result is in the bar's
// coordinates, ready for simulated mouse events, and goes stale once the range, size or position
// changes.
QRect ThumbRect(QScrollBar* Bar) {
  QStyleOptionSlider Option;
  Option.initFrom(Bar);
  Option.subControls = QStyle::SC_All;
  Option.orientation = Bar->orientation();
  Option.minimum = Bar->minimum();
  Option.maximum = Bar->maximum();
  Option.sliderPosition = Bar->sliderPosition();
  Option.sliderValue = Bar->value();
  Option.singleStep = Bar->singleStep();
  Option.pageStep = Bar->pageStep();
  // The orientation field does not set this flag, and styles may read either one.
  if (Bar->orientation() == Qt::Horizontal) Option.state |= QStyle::State_Horizontal;
  return Bar->style()->subControlRect(QStyle::CC_ScrollBar, &Option, QStyle::SC_ScrollBarSlider,
                                      Bar);
}
}  // namespace

// Each test builds its own view, so no slot relies on another having run before it.
class TestInput : public QObject {
  Q_OBJECT

 private slots:
  void scrollCommand_data();
  void scrollCommand();
  void keyTable_data();
  void keyTable();
  void helpKey_data();
  void helpKey();
  void keyClearedByHandler_data();
  void keyClearedByHandler();
  void keysInsideDialog();
  void scrollBarActions_data();
  void scrollBarActions();
  void thumbDrag_data();
  void thumbDrag();
  void thumbDragBeyond16Bits();
  void thumbDragWithMouse();
  void mouseWheel_data();
  void mouseWheel();
};

void TestInput::scrollCommand_data() {
  QTest::addColumn<int>("bar");  // 0 and 1 by their messages, others straight to ScrollCommand
  QTest::addColumn<int>("code");
  QTest::addColumn<int>("pos");
  QTest::addColumn<QPoint>("start");  // column, line
  QTest::addColumn<QPoint>("end");

  const QPoint Mid(100, 50);
  QTest::newRow("line down") << 1 << SB_LINEDOWN << 0 << Mid << QPoint(100, 51);
  QTest::newRow("line up") << 1 << SB_LINEUP << 0 << Mid << QPoint(100, 49);
  QTest::newRow("line up at the top") << 1 << SB_LINEUP << 0 << QPoint(100, 0) << QPoint(100, 0);
  // The position 80 must have no effect; only the thumb codes use it.
  QTest::newRow("line codes ignore the thumb") << 1 << SB_LINEDOWN << 80 << Mid << QPoint(100, 51);
  QTest::newRow("page down") << 1 << SB_PAGEDOWN << 0 << Mid << QPoint(100, 70);
  // 90 + 20 = 110 is cut to the last top line, 100.
  QTest::newRow("page down clamped") << 1 << SB_PAGEDOWN << 0 << QPoint(0, 90) << QPoint(0, 100);
  QTest::newRow("page up") << 1 << SB_PAGEUP << 0 << Mid << QPoint(100, 30);
  QTest::newRow("page up clamped") << 1 << SB_PAGEUP << 0 << QPoint(0, 10) << QPoint(0, 0);
  QTest::newRow("thumb position") << 1 << SB_THUMBPOSITION << 37 << Mid << QPoint(100, 37);
  QTest::newRow("thumb track") << 1 << SB_THUMBTRACK << 42 << Mid << QPoint(100, 42);
  QTest::newRow("thumb beyond the end") << 1 << SB_THUMBTRACK << 500 << Mid << QPoint(100, 100);
  QTest::newRow("thumb above 32767 arrives negative")
      << 1 << SB_THUMBTRACK << 40000 << Mid << QPoint(100, 0);
  QTest::newRow("top") << 1 << SB_TOP << 0 << Mid << QPoint(100, 0);
  QTest::newRow("bottom") << 1 << SB_BOTTOM << 0 << Mid << QPoint(100, 100);
  QTest::newRow("end scroll") << 1 << SB_ENDSCROLL << 77 << Mid << Mid;
  QTest::newRow("unknown code") << 1 << 9 << 77 << Mid << Mid;
  QTest::newRow("negative code") << 1 << -1 << 77 << Mid << Mid;
  QTest::newRow("column right") << 0 << SB_LINERIGHT << 0 << Mid << QPoint(101, 50);
  QTest::newRow("column left") << 0 << SB_LINELEFT << 0 << Mid << QPoint(99, 50);
  QTest::newRow("page of columns right") << 0 << SB_PAGERIGHT << 0 << Mid << QPoint(150, 50);
  // 180 + 50 = 230 is cut to 200.
  QTest::newRow("page right clamped") << 0 << SB_PAGERIGHT << 0 << QPoint(180, 0) << QPoint(200, 0);
  QTest::newRow("page of columns left") << 0 << SB_PAGELEFT << 0 << Mid << QPoint(50, 50);
  QTest::newRow("column thumb") << 0 << SB_THUMBPOSITION << 123 << Mid << QPoint(123, 50);
  QTest::newRow("first column") << 0 << SB_LEFT << 0 << Mid << QPoint(0, 50);
  QTest::newRow("last column") << 0 << SB_RIGHT << 0 << Mid << QPoint(200, 50);
  QTest::newRow("column end scroll") << 0 << SB_ENDSCROLL << 0 << Mid << Mid;
  QTest::newRow("other bar") << 2 << SB_BOTTOM << 0 << Mid << Mid;
}

void TestInput::scrollCommand() {
  QFETCH(int, bar);
  QFETCH(int, code);
  QFETCH(int, pos);
  QFETCH(QPoint, start);
  QFETCH(QPoint, end);

  auto View = MakeView();
  QVERIFY(HasAssumedLayout(*View));
  View->ScrollTo(start.x(), start.y());
  QCOMPARE(QPoint(View->FLeftCol, View->FTopLine), start);

  // Created after the initial ScrollTo, so that only calls caused by the command under test are
  // recorded.
  TPlatformCallRecorder Calls;
  TWMScroll Message;
  Message.ScrollCode = short(code);
  Message.Pos = short(pos);  // 16 bits with sign, as the message carries it
  if (bar == SB_HORZ) {
    Message.Msg = WM_HSCROLL;
    View->WMHScroll(Message);
  } else if (bar == SB_VERT) {
    View->WMVScroll(Message);
  } else {
    // Only the horizontal and vertical bars have a message, so any other bar number has to be
    // passed in directly.
    View->ScrollCommand(bar, code, pos);
  }
  QCOMPARE(QPoint(View->FLeftCol, View->FTopLine), end);
  // Where the position must stay, an unchanged position is not enough: the command must not reach
  // the platform at all.
  if (end == start) QVERIFY(Calls.Calls.empty());
}

void TestInput::keyTable_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<QPoint>("end");  // from column 100, line 50

  const Qt::KeyboardModifiers None;
  const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
  const Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
  const Qt::KeyboardModifiers Alt = Qt::AltModifier;
  const QPoint Mid(100, 50);
  // The key column holds an int, so the cast is done here once for all rows.
  auto Row = [](const char* Name, Qt::Key Key, Qt::KeyboardModifiers Modifiers, QPoint End) {
    QTest::newRow(Name) << int(Key) << Modifiers << End;
  };
  Row("Down", Qt::Key_Down, None, {100, 51});
  Row("Shift+Down", Qt::Key_Down, Shift, {100, 51});
  Row("Alt+Down", Qt::Key_Down, Alt, {100, 51});
  // Ctrl turns this key off, while Shift, Alt and the keypad flag above leave it working.
  Row("Ctrl+Down", Qt::Key_Down, Ctrl, Mid);
  Row("keypad Down", Qt::Key_Down, Qt::KeypadModifier, {100, 51});
  Row("Up", Qt::Key_Up, None, {100, 49});
  Row("Left", Qt::Key_Left, None, {99, 50});
  Row("Right", Qt::Key_Right, None, {101, 50});
  Row("Ctrl+Left", Qt::Key_Left, Ctrl, {50, 50});
  Row("Ctrl+Right", Qt::Key_Right, Ctrl, {150, 50});
  // Ctrl pages sideways only when it is the sole modifier. With Shift or Alt added the key steps
  // one column, giving 99 here and not 100 - 50 = 50.
  Row("Ctrl+Shift+Left", Qt::Key_Left, Ctrl | Shift, {99, 50});
  Row("Ctrl+Alt+Right", Qt::Key_Right, Ctrl | Alt, {101, 50});
  Row("Home", Qt::Key_Home, None, {100, 0});
  Row("Shift+Home", Qt::Key_Home, Shift, {100, 0});
  Row("End", Qt::Key_End, None, {100, 100});
  // Without Ctrl, Home and End change the line and keep the column; with Ctrl they change the
  // column and keep the line.
  Row("Ctrl+Home", Qt::Key_Home, Ctrl, {0, 50});
  Row("Ctrl+End", Qt::Key_End, Ctrl, {200, 50});
  Row("PageUp", Qt::Key_PageUp, None, {100, 30});
  Row("PageDown", Qt::Key_PageDown, None, {100, 70});
  Row("Ctrl+PageDown", Qt::Key_PageDown, Ctrl, Mid);
  Row("Space", Qt::Key_Space, None, {100, 70});
  Row("Shift+Space", Qt::Key_Space, Shift, {100, 70});
  Row("Ctrl+Space", Qt::Key_Space, Ctrl, Mid);
  // F2, F3 and F4 lead to the same places as PageUp, Home and End.
  Row("F2", Qt::Key_F2, None, {100, 30});
  Row("F3", Qt::Key_F3, None, {100, 0});
  Row("F4", Qt::Key_F4, None, {100, 100});
  Row("Ctrl+F4", Qt::Key_F4, Ctrl, Mid);
  Row("letter", Qt::Key_A, None, Mid);
  Row("Return", Qt::Key_Return, None, Mid);
  Row("Escape", Qt::Key_Escape, None, Mid);
}

void TestInput::keyTable() {
  QFETCH(int, key);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(QPoint, end);

  auto View = MakeView();
  QVERIFY(HasAssumedLayout(*View));
  View->ScrollTo(100, 50);
  // Shows that no key in this table raises a help request; F1 has its own test.
  THelpRecorder Help;
  QTest::keyClick(View.get(), Qt::Key(key), modifiers);
  QCOMPARE(QPoint(View->FLeftCol, View->FTopLine), end);
  QVERIFY(Help.Contexts.empty());
}

void TestInput::helpKey_data() {
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<int>("topic");

  QTest::newRow("F1") << Qt::KeyboardModifiers() << kHelpTopic;
  QTest::newRow("Shift+F1") << Qt::KeyboardModifiers(Qt::ShiftModifier) << kHelpTopic;
  QTest::newRow("Ctrl+F1") << Qt::KeyboardModifiers(Qt::ControlModifier) << kHelpTopic;
  QTest::newRow("Alt+F1") << Qt::KeyboardModifiers(Qt::AltModifier) << kHelpTopic;
  QTest::newRow("Ctrl+Shift+Alt+F1")
      << (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier) << kHelpTopic;
  // A topic of 0 is still passed on as a request and does not silence the key.
  QTest::newRow("F1 without a topic") << Qt::KeyboardModifiers() << 0;
}

void TestInput::helpKey() {
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(int, topic);

  auto View = MakeView();
  View->SetHelpContext(topic);
  View->ScrollTo(100, 50);
  THelpRecorder Help;
  TPlatformCallRecorder Calls;
  QTest::keyClick(View.get(), Qt::Key_F1, modifiers);
  // Comparing the whole list also proves there was exactly one request, so the modifier presses
  // that keyClick sends along with F1 raise none.
  QCOMPARE(Help.Contexts, std::vector<int>{topic});
  QCOMPARE(QPoint(View->FLeftCol, View->FTopLine), QPoint(100, 50));
  // Ending at the start position could hide a scroll away and back, so the scroll calls are
  // checked too. The recorder was created after ScrollTo and does not see that one.
  QVERIFY(Calls.Named("ScrollWindowEx").empty());
}

void TestInput::keyClearedByHandler_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<int>("virtualKey");
  QTest::addColumn<uint>("shift");

  QTest::newRow("F1") << int(Qt::Key_F1) << Qt::KeyboardModifiers() << int(VK_F1) << 0u;
  QTest::newRow("Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers() << int(VK_DOWN) << 0u;
  QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << Qt::KeyboardModifiers(Qt::ControlModifier)
                             << int(VK_HOME) << uint(ssCtrl);
  QTest::newRow("Shift+Alt+End") << int(Qt::Key_End) << (Qt::ShiftModifier | Qt::AltModifier)
                                 << int(VK_END) << uint(ssShift | ssAlt);
  QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers() << int(VK_SPACE) << 0u;
}

// A handler that sets the key to 0 must suppress both the scrolling and the help request, yet
// still see the translated key and its modifier state first.
void TestInput::keyClearedByHandler() {
  QFETCH(int, key);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(int, virtualKey);
  QFETCH(uint, shift);

  auto View = MakeView();
  View->ScrollTo(100, 50);
  View->SetHelpContext(kHelpTopic);
  std::vector<std::pair<int, TShiftState>> Seen;
  View->OnKeyDown = [&Seen](TObject*, Word& Key, TShiftState Shift) {
    // keyClick presses the modifiers as keys of their own, so Ctrl+Home also delivers VK_CONTROL.
    // Those are cleared like the rest but kept out of the list, which must then hold exactly one
    // entry.
    if (Key != VK_SHIFT && Key != VK_CONTROL && Key != VK_MENU) Seen.emplace_back(Key, Shift);
    Key = 0;
  };
  THelpRecorder Help;
  QTest::keyClick(View.get(), Qt::Key(key), modifiers);
  QCOMPARE(Seen, (std::vector<std::pair<int, TShiftState>>{{virtualKey, shift}}));
  QVERIFY(Help.Contexts.empty());
  QCOMPARE(QPoint(View->FLeftCol, View->FTopLine), QPoint(100, 50));
}

// The control keeps arrow and character keys from the dialog's navigation; Tab,
// Return and Escape still serve the dialog.
void TestInput::keysInsideDialog() {
  QDialog Dialog;
  auto* Layout = new QVBoxLayout(&Dialog);
  // The dialog owns its children and deletes them when it goes out of scope, so nothing here is
  // freed by hand.
  auto* View = new TRecordingView(&Dialog);
  View->setMinimumSize(50 * kCharWidth, 20 * kLineHeight);
  auto* Ok = new QPushButton("OK", &Dialog);
  auto* Cancel = new QPushButton("Cancel", &Dialog);
  Layout->addWidget(View);
  Layout->addWidget(Ok);
  Layout->addWidget(Cancel);
  Ok->setDefault(true);
  int Accepted = 0;
  // The button only counts clicks and does not close the dialog, which has to stay open for the
  // Tab and Escape steps.
  connect(Ok, &QPushButton::clicked, &Dialog, [&Accepted] { ++Accepted; });
  Dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&Dialog));
  View->SetGrid(kCharWidth, kLineHeight);
  std::string Text;
  for (int Index = 0; Index < 120; ++Index) Text += "line\n";
  View->Lines()->SetText(Text);
  View->SetMaxLineLength(200);
  std::vector<int> Seen;
  // Records the key but leaves it unchanged, so the control still acts on it.
  View->OnKeyDown = [&Seen](TObject*, Word& Key, TShiftState) { Seen.push_back(Key); };

  // Keys go to the window and not to the view, so that they take the real route through the focus
  // widget and the dialog. The window handle exists only once the dialog has been shown.
  QWindow* Window = Dialog.windowHandle();
  View->setFocus();
  QCOMPARE(Dialog.focusWidget(), View);
  QTest::keyClick(Window, Qt::Key_Down);
  QTest::keyClick(Window, Qt::Key_Right);
  // One step down and one right from the origin; had the dialog used the arrows for navigation,
  // the position would still be (0, 0).
  QCOMPARE(QPoint(View->FLeftCol, View->FTopLine), QPoint(1, 1));
  QTest::keyClick(Window, Qt::Key_Left);
  QTest::keyClick(Window, Qt::Key_Up);
  QCOMPARE(QPoint(View->FLeftCol, View->FTopLine), QPoint(0, 0));
  QTest::keyClick(Window, Qt::Key_X);
  // Compared before Return, Tab and Escape are sent, so the list says nothing about whether the
  // handler sees those.
  QCOMPARE(Seen, (std::vector<int>{VK_DOWN, VK_RIGHT, VK_LEFT, VK_UP, 'X'}));
  QCOMPARE(Dialog.focusWidget(), View);

  QTest::keyClick(Window, Qt::Key_Return);
  QCOMPARE(Accepted, 1);

  QTest::keyClick(Window, Qt::Key_Tab);
  QVERIFY(Dialog.focusWidget() != View);
  QVERIFY(Dialog.focusWidget() == Ok || Dialog.focusWidget() == Cancel);

  // Tab has moved the focus away, and Escape must be tried from inside the view.
  View->setFocus();
  QTest::keyClick(Window, Qt::Key_Escape);
  QVERIFY(!Dialog.isVisible());
  QCOMPARE(Dialog.result(), int(QDialog::Rejected));
}

// Pairs each slider action with the one scroll code it must turn into, besides the position it
// must lead to.
void TestInput::scrollBarActions_data() {
  QTest::addColumn<int>("bar");
  QTest::addColumn<int>("action");
  QTest::addColumn<QPoint>("start");
  QTest::addColumn<int>("code");
  QTest::addColumn<QPoint>("end");

  const QPoint Mid(100, 50);
  auto Row = [](const char* Name, int Bar, int Action, QPoint Start, int Code, QPoint End) {
    QTest::newRow(Name) << Bar << Action << Start << Code << End;
  };
  Row("line down", SB_VERT, QAbstractSlider::SliderSingleStepAdd, Mid, SB_LINEDOWN, {100, 51});
  Row("line up", SB_VERT, QAbstractSlider::SliderSingleStepSub, Mid, SB_LINEUP, {100, 49});
  Row("page down", SB_VERT, QAbstractSlider::SliderPageStepAdd, Mid, SB_PAGEDOWN, {100, 70});
  Row("page down clamped", SB_VERT, QAbstractSlider::SliderPageStepAdd, {0, 90}, SB_PAGEDOWN,
      {0, 100});
  Row("page up", SB_VERT, QAbstractSlider::SliderPageStepSub, Mid, SB_PAGEUP, {100, 30});
  Row("top", SB_VERT, QAbstractSlider::SliderToMinimum, Mid, SB_TOP, {100, 0});
  Row("bottom", SB_VERT, QAbstractSlider::SliderToMaximum, Mid, SB_BOTTOM, {100, 100});
  Row("column right", SB_HORZ, QAbstractSlider::SliderSingleStepAdd, Mid, SB_LINERIGHT, {101, 50});
  Row("column left", SB_HORZ, QAbstractSlider::SliderSingleStepSub, Mid, SB_LINELEFT, {99, 50});
  Row("page right", SB_HORZ, QAbstractSlider::SliderPageStepAdd, Mid, SB_PAGERIGHT, {150, 50});
  Row("page left", SB_HORZ, QAbstractSlider::SliderPageStepSub, Mid, SB_PAGELEFT, {50, 50});
  Row("first column", SB_HORZ, QAbstractSlider::SliderToMinimum, Mid, SB_LEFT, {0, 50});
  Row("last column", SB_HORZ, QAbstractSlider::SliderToMaximum, Mid, SB_RIGHT, {200, 50});
}

void TestInput::scrollBarActions() {
  QFETCH(int, bar);
  QFETCH(int, action);
  QFETCH(QPoint, start);
  QFETCH(int, code);
  QFETCH(QPoint, end);

  auto View = MakeView(ssBoth);
  // Also confirms that showing both bars leaves the client area at 50 columns by 20 lines.
  QVERIFY(HasAssumedLayout(*View));
  View->ScrollTo(start.x(), start.y());
  QScrollBar* Horizontal = View->horizontalScrollBar();
  QScrollBar* Vertical = View->verticalScrollBar();
  // The bars must have followed ScrollTo, because the action below starts from the bar's own
  // value.
  QCOMPARE(QPoint(Horizontal->value(), Vertical->value()), start);

  (bar == SB_HORZ ? Horizontal : Vertical)->triggerAction(QAbstractSlider::SliderAction(action));
  // Exactly one message is allowed. This also shows that moving the bars from code, as ScrollTo
  // did, sends none, and that these codes carry position 0.
  QCOMPARE(View->Messages, (std::vector<TRecordingView::Message>{{bar, code, 0}}));
  QCOMPARE(QPoint(View->FLeftCol, View->FTopLine), end);
  // The bars show where the view now stands, thumbs included.
  QCOMPARE(QPoint(Horizontal->value(), Vertical->value()), end);
  QCOMPARE(QPoint(Horizontal->sliderPosition(), Vertical->sliderPosition()), end);
}

void TestInput::thumbDrag_data() {
  QTest::addColumn<int>("bar");
  QTest::newRow("vertical") << SB_VERT;
  QTest::newRow("horizontal") << SB_HORZ;
}

void TestInput::thumbDrag() {
  QFETCH(int, bar);

  auto View = MakeView(ssBoth);
  QScrollBar* Bar = bar == SB_HORZ ? View->horizontalScrollBar() : View->verticalScrollBar();
  // A reference to the live field, so each comparison below reads the current position. It must
  // not outlive View.
  const int& Position = bar == SB_HORZ ? View->FLeftCol : View->FTopLine;
  Bar->setSliderDown(true);
  Bar->setSliderPosition(37);
  QCOMPARE(Position, 37);  // the view follows the thumb while it is dragged
  QCOMPARE(Bar->value(), 37);
  Bar->setSliderPosition(64);
  QCOMPARE(Position, 64);
  Bar->setSliderDown(false);
  // Each move sends a track message, and letting go repeats the last position as SB_THUMBPOSITION.
  // No SB_ENDSCROLL is expected here; thumbDragWithMouse, which releases a real button, covers
  // that code.
  QCOMPARE(View->Messages,
           (std::vector<TRecordingView::Message>{
               {bar, SB_THUMBTRACK, 37}, {bar, SB_THUMBTRACK, 64}, {bar, SB_THUMBPOSITION, 64}}));
  QCOMPARE(Position, 64);
  QCOMPARE(Bar->value(), 64);
  QCOMPARE(Bar->sliderPosition(), 64);
}

// The scroll message carries 16 bits, yet a thumb dragged past 32767 in a long
// document takes the view to where the thumb is, not back to the start.
void TestInput::thumbDragBeyond16Bits() {
  auto View = MakeView(ssVertical, 40100);
  QCOMPARE(View->FMaxTopLine, 40080);
  QScrollBar* Bar = View->verticalScrollBar();
  QCOMPARE(Bar->maximum(), 40080);
  Bar->setSliderDown(true);
  Bar->setSliderPosition(40000);
  QCOMPARE(View->FTopLine, 40000);
  Bar->setSliderDown(false);
  QCOMPARE(View->FTopLine, 40000);
  QCOMPARE(Bar->value(), 40000);
  // Only the codes are compared, since the recorded positions cannot hold 40000.
  QCOMPARE(View->Codes(), (std::vector<int>{SB_THUMBTRACK, SB_THUMBPOSITION}));
}

void TestInput::thumbDragWithMouse() {
  auto View = MakeView(ssBoth);
  QScrollBar* Bar = View->verticalScrollBar();
  const QRect Thumb = ThumbRect(Bar);
  QVERIFY(!Thumb.isEmpty());
  const QPoint Grab = Thumb.center();
  QTest::mousePress(Bar, Qt::LeftButton, {}, Grab);
  QTest::mouseMove(Bar, Grab + QPoint(0, Bar->height() / 3));
  // How far a third of the bar's height scrolls depends on the style, so the test asks only for
  // some movement and for the bar and view to agree.
  QVERIFY(View->FTopLine > 0);
  QCOMPARE(Bar->value(), View->FTopLine);
  QCOMPARE(Bar->sliderPosition(), View->FTopLine);
  const int Dragged = View->FTopLine;
  // Released at the point of the last move, so that letting go adds no movement of its own.
  QTest::mouseRelease(Bar, Qt::LeftButton, {}, Grab + QPoint(0, Bar->height() / 3));
  // Retries while events are processed, so the final code may arrive some time after the release.
  QTRY_COMPARE(View->Codes().back(), SB_ENDSCROLL);

  const std::vector<int> Codes = View->Codes();
  QVERIFY(Codes.size() >= 3);
  // The number of track messages is not fixed. With five codes, indexes 0 to 2 must be tracks, 3
  // the final position and 4 the end. Adding 2 to the index avoids subtracting from an unsigned
  // size.
  for (std::size_t Index = 0; Index + 2 < Codes.size(); ++Index)
    QCOMPARE(Codes[Index], SB_THUMBTRACK);
  QCOMPARE(Codes[Codes.size() - 2], SB_THUMBPOSITION);
  QCOMPARE(View->FTopLine, Dragged);
  QCOMPARE(Bar->value(), Dragged);
}

void TestInput::mouseWheel_data() {
  QTest::addColumn<QList<QPoint>>("deltas");  // angle deltas, 120 a notch
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<QPoint>("end");  // from column 100, line 50

  const Qt::KeyboardModifiers None;
  const QPoint Mid(100, 50);
  // One notch moves three lines or columns: 50 + 3 = 53.
  QTest::newRow("notch down") << QList<QPoint>{{0, -120}} << None << QPoint(100, 53);
  QTest::newRow("notch up") << QList<QPoint>{{0, 120}} << None << QPoint(100, 47);
  QTest::newRow("two notches at once") << QList<QPoint>{{0, -240}} << None << QPoint(100, 56);
  // Shift redirects vertical wheel movement to the columns: 100 + 3 = 103.
  QTest::newRow("Shift+notch down")
      << QList<QPoint>{{0, -120}} << Qt::KeyboardModifiers(Qt::ShiftModifier) << QPoint(103, 50);
  QTest::newRow("sideways right") << QList<QPoint>{{-120, 0}} << None << QPoint(103, 50);
  QTest::newRow("sideways left") << QList<QPoint>{{120, 0}} << None << QPoint(97, 50);
  QTest::newRow("diagonal goes by its vertical part")
      << QList<QPoint>{{-30, -120}} << None << QPoint(100, 53);
  // Four times 30 makes one full notch, so the remainder has to be kept between events.
  QTest::newRow("quarter notches add up")
      << QList<QPoint>{{0, -30}, {0, -30}, {0, -30}, {0, -30}} << None << QPoint(100, 53);
  // 60 + 50 = 110 falls short of 120, and nothing moves until a whole notch is reached.
  QTest::newRow("short of a notch") << QList<QPoint>{{0, -60}, {0, -50}} << None << Mid;
  // The opposite movement cancels the remainder, leaving 60 at the end. Adding up sizes without
  // their sign would reach 120 and scroll.
  QTest::newRow("partial and back") << QList<QPoint>{{0, -60}, {0, 60}, {0, -60}} << None << Mid;
  // A remainder shared by both axes would reach 120 here and scroll.
  QTest::newRow("partial notches on two axes stay apart")
      << QList<QPoint>{{0, -60}, {-60, 0}} << None << Mid;
  QTest::newRow("beyond the end") << QList<QPoint>(20, {0, -120}) << None << QPoint(100, 100);
}

void TestInput::mouseWheel() {
  QFETCH(QList<QPoint>, deltas);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(QPoint, end);

  auto View = MakeView();
  QVERIFY(HasAssumedLayout(*View));
  View->ScrollTo(100, 50);
  for (const QPoint& Delta : deltas) {
    bool Accepted = false;
    SendWheel(View->viewport(), Delta, modifiers, &Accepted);
    // Holds for every event, including those that move nothing because the notch is incomplete or
    // the end has been reached.
    QVERIFY(Accepted);
  }
  QCOMPARE(QPoint(View->FLeftCol, View->FTopLine), end);
}

// Creates a full QApplication, which the widgets used here need.
QTEST_MAIN(TestInput)
#include "test_input.moc"
