// SPDX-License-Identifier: MIT
// The view's core: construction, properties, the layout of the character grid,
// the scroll position and the scroll bars.
#include <QMetaProperty>
#include <QRegularExpression>
#include <QScrollBar>
#include <QtTest>
#include <climits>
#include <memory>

#include "testfiles.h"
#include "testhooks.h"
#include "testsupport.h"

namespace {
// The calls that touch the window, its scroll bars or its painting, as
// "Name(arg,arg)" strings in the order they were made.
QStringList WindowCalls(const TPlatformCallRecorder& Recorder) {
  // Calls outside this list, such as the TextOut calls of a paint, are dropped, so an expected
  // list does not depend on how much text a paint draws.
  static const QStringList Names{"ScrollWindowEx", "SetScrollPos", "SetScrollRange",
                                 "InvalidateRect", "Update",       "Repaint",
                                 "WM_PAINT",       "RecreateWnd"};
  QStringList Result;
  for (const TPlatformCall& Call : Recorder.Calls) {
    const QString Name = QString::fromStdString(Call.Name);
    if (!Names.contains(Name)) continue;
    QStringList Args;
    for (long long Arg : Call.Args) Args << QString::number(Arg);
    // Only the numeric arguments are kept, joined by commas without spaces: ScrollWindowEx with 0
    // and -45 becomes "ScrollWindowEx(0,-45)", and a call without arguments becomes "Update()".
    // Expected lists must use exactly this form.
    Result << Name + "(" + Args.join(',') + ")";
  }
  return Result;
}

// Looks through everything recorded, not just the names WindowCalls keeps, and ignores how often
// or in which order the call was made.
bool Called(const TPlatformCallRecorder& Recorder, const std::string& Name) {
  return !Recorder.Named(Name).empty();
}

// A shown view of 504 x 316 client pixels on an 8 x 15 grid, holding Lines
// lines whose longest is MaxLength characters.
struct TShownView {
  // The bars are chosen before the window is shown, because changing them on a shown view
  // recreates its window. The length is given by hand at the end, since SetLines neither measures
  // the lines nor lays them out. With 30 lines of at most 80 characters this leaves a page of 63 x
  // 21 cells, FMaxLeftCol 37 and FMaxTopLine 9.
  explicit TShownView(int Lines, int MaxLength, TScrollStyle Bars = ssNone) {
    View.SetScrollBars(Bars);
    View.ShowWithClientSize(504, 316);
    // The temporary list is gone after this statement; that works because the view copies the
    // lines into a list of its own.
    View.SetLines(MakeLines(Lines, MaxLength).get());
    View.SetGrid(8, 15);
    View.SetMaxLineLength(MaxLength);
  }
  TChromapaneProbe View;
};

// Replaces the line-list factory for the lifetime of the object.
struct TLineListFactory {
  // Saved is filled in the initializer list, before the body overwrites the global pointer, so the
  // old factory is not lost.
  explicit TLineListFactory(std::unique_ptr<TStringList> (*Factory)())
      : Saved(testhooks::CreateLineList) {
    testhooks::CreateLineList = Factory;
  }
  // Also runs when a failed check returns early from a test, so a replaced factory does not leak
  // into the tests that follow in the same process.
  ~TLineListFactory() { testhooks::CreateLineList = Saved; }
  // A plain function pointer, so a lambda given to this type must not capture anything.
  std::unique_ptr<TStringList> (*Saved)();
};
}  // namespace

// The tests share no fields; each slot builds its own view, so they can run alone or in any order.
// Qt Test pairs a slot with the one of the same name ending in _data, and runs it once for each
// row that one adds.
class TestLayout : public QObject {
  Q_OBJECT

 private slots:
  void constructorDefaults();
  void propertiesAreSetByNameInStoredOrder();
  void lineListFailureShowsOneBoxAndLeavesHarmlessControl();
  void writeAccessorsIgnoreTheCurrentValue_data();
  void writeAccessorsIgnoreTheCurrentValue();

  void layoutFromClientSizeAndGrid_data();
  void layoutFromClientSizeAndGrid();
  void singleBorderWidensRangesAtNextLayout();
  void windowGrowthPullsPositionBackShrinkKeepsIt();

  void scrollToClamps_data();
  void scrollToClamps();
  void scrollToCurrentPositionDoesNothing_data();
  void scrollToCurrentPositionDoesNothing();
  void scrollToBeforeWindowExistsOnlyStores();
  void scrollToMovesContentAndRepaints_data();
  void scrollToMovesContentAndRepaints();

  void scrollBarsShowRangesAndPositions_data();
  void scrollBarsShowRangesAndPositions();
  void updateScrollBarsSetsOnlyTheChosenBars_data();
  void updateScrollBarsSetsOnlyTheChosenBars();
  void scrollBarsChangeRecreatesTheWindow();

  void textColorSameValueChangesNothing();
  void textColorNewValueRecoloursFontAndReturnsToColumn0();
  void fontSizeChangeReturnsToColumn0_data();
  void fontSizeChangeReturnsToColumn0();
  void setLinesKeepsLayoutAndPosition();
  void backgroundSettersDoNotRepaint();
};

// ---------------------------------------------------------------------------
// Construction and properties

void TestLayout::constructorDefaults() {
  // The view is not shown here, so the checks see what the constructor alone has set up.
  TChromapaneProbe View;
  QCOMPARE(View.Color(), clWhite);
  QCOMPARE(View.TextColor(), clBlack);
  QCOMPARE(View.SelectColor(), TColor(0x0000FF));
  QCOMPARE(View.Font()->Name(), std::string("Courier New"));
  QCOMPARE(View.Font()->Color(), clBlack);
  // Compared with a fresh TFont instead of a number, because the test only asks that the
  // constructor leaves the default height alone.
  QCOMPARE(View.Font()->Height(), TFont().Height());
  QCOMPARE(View.Width(), 200);
  QCOMPARE(View.Height(), 300);
  QCOMPARE(View.BorderStyle(), bsNone);
  QCOMPARE(View.ScrollBars(), ssNone);
  QCOMPARE(View.ShowPages(), false);
  QCOMPARE(View.BackgroundStyle(), bsNoBitmap);
  // The bitmap and the line list must exist even while they are empty. The && keeps a null pointer
  // from being dereferenced and turns it into a failed check.
  QVERIFY(View.BackgroundBitmap() && View.BackgroundBitmap()->Empty());
  QVERIFY(View.Lines() && View.Lines()->Count() == 0);
  QCOMPARE(View.Align(), alNone);
  QCOMPARE(View.TabStop(), false);
  QCOMPARE(View.HelpContext(), 0);
  QCOMPARE(View.FDrawColor, TColor(0));
  QCOMPARE(View.FDrawBkColor, TColor(0));
  QCOMPARE(View.FBright, false);

  // The font is measured, but nothing is laid out before the window exists.
  const TEXTMETRIC Metrics = MeasureFont(View.Font()->ToQFont());
  // The expected cell size is measured here from the same font, since it depends on the fonts the
  // machine has. The line height includes the external leading, not just the height of the
  // characters.
  QCOMPARE(View.FCharWidth, Metrics.tmAveCharWidth);
  QCOMPARE(View.FLineHeight, Metrics.tmHeight + Metrics.tmExternalLeading);
  QVERIFY(View.FCharWidth > 0 && View.FLineHeight > 0);
  // Without a window there is no client size to divide into cells, which is why the layout fields
  // in the loop below are still 0.
  QVERIFY(!View.HandleAllocated());
  for (int Field : {View.FPageCols, View.FPageLines, View.FDrawLines, View.FMaxLeftCol,
                    View.FMaxTopLine, View.FLeftCol, View.FTopLine, View.FMaxLineLength,
                    View.FLastClientWidth, View.FLastClientHeight})
    QCOMPARE(Field, 0);
}

void TestLayout::propertiesAreSetByNameInStoredOrder() {
  // The order is part of the check: later values may build on earlier ones, as TextColor does on
  // Font. A new property goes at the end, with its value at the same place in Values.
  const QStringList Stored{"Font", "Color", "Lines", "SelectColor", "TextColor", "Align",
                           "HelpContext", "BorderStyle", "ScrollBars", "ShowPages", "TabStop",
                           "BackgroundBitmap", "BackgroundStyle",
                           // Added after the original properties, in their order.
                           "EscapeMode", "PaletteName", "MinimumContrast", "ShowControlChars",
                           "Encoding", "ShowLineNumbers", "WordWrap", "Follow", "Decompress"};
  const QMetaObject& Meta = TChromapane::staticMetaObject;
  QStringList Declared;
  // Starting at propertyOffset skips the properties inherited from the base classes and leaves
  // those TChromapane declares itself.
  for (int I = Meta.propertyOffset(); I < Meta.propertyCount(); ++I)
    Declared << Meta.property(I).name();
  QCOMPARE(Declared, Stored);

  TFont Font;
  Font.SetName("fixedsys");
  Font.SetSize(14);
  Font.SetColor(clTeal);
  // Values holds only a raw pointer to this list, so the owner has to stay alive until all
  // properties are set.
  auto Lines = MakeLines(3, 10);
  TBitmap Bitmap;
  QImage Picture(4, 6, QImage::Format_RGB32);
  Picture.fill(Qt::green);
  Bitmap.SetImage(Picture);
  // Matched to Stored by index: the first value goes to "Font", the second to "Color" and so on.
  // Enumerations are passed as int.
  const QList<QVariant> Values{QVariant::fromValue(&Font),
                               QVariant(0x00FF00u),
                               QVariant::fromValue(Lines.get()),
                               QVariant(0x123456u),
                               QVariant(0x654321u),
                               QVariant(int(alTop)),
                               QVariant(42),
                               QVariant(int(bsSingle)),
                               QVariant(int(ssBoth)),
                               QVariant(true),
                               QVariant(true),
                               QVariant::fromValue(&Bitmap),
                               QVariant(int(bsTiled)),
                               QVariant(int(emTerminal)),
                               QVariant(QStringLiteral("xterm")),
                               QVariant(4.5),
                               QVariant(true),
                               QVariant(int(teAutomatic)),
                               QVariant(true),
                               QVariant(true),
                               QVariant(true),
                               QVariant(true)};

  TChromapaneProbe View;
  // setProperty returns false for an unknown name or a value it cannot convert; the message then
  // names the property at fault.
  for (int I = 0; I < Stored.size(); ++I)
    QVERIFY2(View.setProperty(Stored[I].toLatin1(), Values[I]), qPrintable(Stored[I]));

  // The object properties are copied into the control's own objects.
  QVERIFY(View.Font() != &Font);
  QCOMPARE(View.Font()->Name(), std::string("fixedsys"));
  QCOMPARE(View.Font()->Size(), 14);
  // Setting the font must also have measured it again, so the cell width belongs to the new font
  // and not to the one from the constructor.
  QCOMPARE(View.FCharWidth, MeasureFont(View.Font()->ToQFont()).tmAveCharWidth);
  QCOMPARE(View.Color(), TColor(0x00FF00));
  QVERIFY(View.Lines() != Lines.get());
  // Not exactly 3, because ShowPages was switched on after Lines and puts its marker lines into
  // the same list.
  QVERIFY(View.Lines()->Count() >= 3);
  QCOMPARE(View.SelectColor(), TColor(0x123456));
  QCOMPARE(View.TextColor(), TColor(0x654321));
  QCOMPARE(View.Font()->Color(), TColor(0x654321));  // TextColor came after Font
  QCOMPARE(View.Align(), alTop);
  QCOMPARE(View.HelpContext(), 42);
  QCOMPARE(View.BorderStyle(), bsSingle);
  QCOMPARE(View.ScrollBars(), ssBoth);
  QCOMPARE(View.ShowPages(), true);
  QCOMPARE(View.TabStop(), true);
  QCOMPARE(View.EscapeMode(), emTerminal);
  // The property takes a name; this checks that "xterm" was resolved to the palette itself.
  QCOMPARE(View.Palette(), XtermPalette());
  QCOMPARE(View.MinimumContrast(), 4.5);
  QCOMPARE(View.ShowControlChars(), true);
  QCOMPARE(View.Encoding(), teAutomatic);
  QVERIFY(View.ShowLineNumbers());
  QVERIFY(View.WordWrap());
  QVERIFY(View.Follow());
  QVERIFY(View.Decompress());
  QVERIFY(View.BackgroundBitmap() != &Bitmap);
  QCOMPARE(View.BackgroundBitmap()->Width(), 4);
  QCOMPARE(View.BackgroundBitmap()->Height(), 6);
  QCOMPARE(View.BackgroundStyle(), bsTiled);
  // Font at index 0, Lines and BackgroundBitmap are left out: reading them gives the control's own
  // object, which differs from the pointer that was set. The remaining values must read back
  // unchanged.
  for (int I = 1; I < Stored.size(); ++I) {
    if (Stored[I] == "Lines" || Stored[I] == "BackgroundBitmap") continue;
    QCOMPARE(View.property(Stored[I].toLatin1()), Values[I]);
  }
}

// Makes the creation of the line list throw inside the constructor, then checks that the exception
// stays inside, that one box appears, and that the half-built control can still be used without
// its font and lines.
void TestLayout::lineListFailureShowsOneBoxAndLeavesHarmlessControl() {
  TMessageBoxRecorder Boxes;
  std::unique_ptr<TChromapaneProbe> View;
  {
    // The factory throws only while this block runs, so the calls further down see the normal one
    // again. The return type is spelled out because a body that only throws would be deduced as
    // void and would not convert to the factory's pointer type.
    TLineListFactory Failing(
        []() -> std::unique_ptr<TStringList> { throw EOutOfMemory("Out of memory"); });
    try {
      View = std::make_unique<TChromapaneProbe>();
    } catch (...) {
      QFAIL("the constructor let an exception through");
    }
  }
  QCOMPARE(Boxes.Boxes.size(), std::size_t(1));
  QCOMPARE(Boxes.Boxes[0].Text, std::string("Can`t create List for text lines"));
  QCOMPARE(Boxes.Boxes[0].Caption, std::string("Error"));
  QCOMPARE(Boxes.Boxes[0].Type, MB_OK);
  // The constructor stopped right after the box.
  QVERIFY(!View->Lines());
  QVERIFY(!View->Font());
  // A colour of 0 instead of clWhite shows that the defaults checked in constructorDefaults were
  // not reached.
  QCOMPARE(View->Color(), TColor(0));

  // Shown, resized, painted and fed property changes, it stays harmless.
  View->ShowWithClientSize(300, 200);
  View->Repaint();
  View->ShowWithClientSize(400, 250);
  TFont Font;
  auto Lines = MakeLines(5, 10);
  TBitmap Bitmap;
  // The arguments from here on are valid objects, but the view has no font or line list of its own
  // to copy them into; each setter has to cope with that.
  View->SetFont(&Font);
  View->SetLines(Lines.get());
  View->SetColor(clRed);
  View->SetTextColor(clRed);
  View->SetBackgroundBitmap(&Bitmap);
  View->SetBackgroundStyle(bsTiled);
  View->SetBorderStyle(bsSingle);
  View->SetScrollBars(ssBoth);
  View->ScrollTo(5, 5);
  View->Repaint();
  // Grabbing renders the control once more into an image, which gives another paint without a font
  // or lines.
  QCOMPARE(View->grab().size(), View->size());
  // Still the single box from the constructor: none of the later calls reported the missing list
  // again.
  QCOMPARE(Boxes.Boxes.size(), std::size_t(1));
}

// The "current" column holds the values a new view starts with, so the test needs no preparation.
// "effect" names a call the other value must cause: a repaint for most, a new window for
// ScrollBars.
void TestLayout::writeAccessorsIgnoreTheCurrentValue_data() {
  QTest::addColumn<QString>("property");
  QTest::addColumn<QVariant>("current");
  QTest::addColumn<QVariant>("other");
  QTest::addColumn<QString>("effect");
  QTest::newRow("Color") << "Color" << QVariant(0xFFFFFFu) << QVariant(0x00FF00u) << "Repaint";
  QTest::newRow("SelectColor") << "SelectColor" << QVariant(0x0000FFu) << QVariant(0x00FF00u)
                               << "Repaint";
  QTest::newRow("BorderStyle") << "BorderStyle" << QVariant(int(bsNone)) << QVariant(int(bsSingle))
                               << "Repaint";
  QTest::newRow("ScrollBars") << "ScrollBars" << QVariant(int(ssNone)) << QVariant(int(ssVertical))
                              << "RecreateWnd";
}

void TestLayout::writeAccessorsIgnoreTheCurrentValue() {
  QFETCH(QString, property);
  QFETCH(QVariant, current);
  QFETCH(QVariant, other);
  QFETCH(QString, effect);
  TShownView Shown(30, 80);
  {
    TPlatformCallRecorder Recorder;
    // Writing the value already held must not reach the window at all. This recorder ends with the
    // block, so the next one sees only the calls of the real change.
    Shown.View.setProperty(property.toLatin1(), current);
    QCOMPARE(WindowCalls(Recorder), QStringList());
  }
  TPlatformCallRecorder Recorder;
  Shown.View.setProperty(property.toLatin1(), other);
  QCOMPARE(Shown.View.property(property.toLatin1()), other);
  // Checks that the effect is among the calls, not that it is the only one; a recreated window,
  // for example, causes more.
  QVERIFY(Called(Recorder, effect.toStdString()));
}

// ---------------------------------------------------------------------------
// Layout

void TestLayout::layoutFromClientSizeAndGrid_data() {
  QTest::addColumn<QSize>("client");
  QTest::addColumn<int>("maxLength");
  QTest::addColumn<int>("lines");
  QTest::addColumn<bool>("single");
  QTest::addColumn<int>("pageCols");
  QTest::addColumn<int>("pageLines");
  QTest::addColumn<int>("maxLeftCol");
  QTest::addColumn<int>("maxTopLine");

  // On the 8 x 15 grid, 504 / 8 gives 63 columns and 316 / 15 gives 21 lines, with one pixel left
  // over.
  const QSize Client(504, 316);
  // The view can scroll a quarter past the longest line: 80 * 5 / 4 = 100 columns, less the 63 on
  // the page, gives 37. Lines get no such extra: 30 - 21 = 9.
  QTest::newRow("80 columns, 30 lines") << Client << 80 << 30 << false << 63 << 21 << 37 << 9;
  // 50 * 5 / 4 is 62, one less than a page, and 10 lines are fewer than 21; both ranges stop at 0
  // instead of going negative.
  QTest::newRow("document fits") << Client << 50 << 10 << false << 63 << 21 << 0 << 0;
  // A single border adds 1 to each range after the limit at 0. Added before it, the columns would
  // give 62 - 63 + 1 = 0 and not the expected 1.
  QTest::newRow("document fits, single border") << Client << 50 << 10 << true << 63 << 21 << 1 << 1;
  QTest::newRow("80 columns, single border") << Client << 80 << 30 << true << 63 << 21 << 38 << 10;
  // The integer division matters here: 51 * 5 / 4 is 63.75, cut to 63, which just fills the page.
  QTest::newRow("exactly one page") << Client << 51 << 21 << false << 63 << 21 << 0 << 0;
  // One more character gives 52 * 5 / 4 = 65 and so 2 columns to scroll, while one more line gives
  // just 1.
  QTest::newRow("one beyond a page") << Client << 52 << 22 << false << 63 << 21 << 2 << 1;
  // 511 is 63 * 8 + 7 and 329 is 21 * 15 + 14, the largest sizes that still hold no further whole
  // cell.
  QTest::newRow("partial cells dropped")
      << QSize(511, 329) << 80 << 30 << false << 63 << 21 << 37 << 9;
  QTest::newRow("empty document") << Client << 0 << 0 << false << 63 << 21 << 0 << 0;
}

void TestLayout::layoutFromClientSizeAndGrid() {
  QFETCH(QSize, client);
  QFETCH(int, maxLength);
  QFETCH(int, lines);
  QFETCH(bool, single);
  QFETCH(int, pageCols);
  QFETCH(int, pageLines);
  QFETCH(int, maxLeftCol);
  QFETCH(int, maxTopLine);

  // Built by hand instead of with TShownView because the client size and the border differ by row.
  // The border is set before the grid and the length, since on its own it does not compute the
  // ranges again.
  TChromapaneProbe View;
  View.ShowWithClientSize(client.width(), client.height());
  // All expected numbers start from the client size, so a window of another size is caught here
  // first.
  QCOMPARE(View.ClientWidth(), client.width());
  QCOMPARE(View.ClientHeight(), client.height());
  View.SetLines(MakeLines(lines, maxLength).get());
  View.SetBorderStyle(single ? bsSingle : bsNone);
  View.SetGrid(8, 15);
  View.SetMaxLineLength(maxLength);
  QCOMPARE(View.FPageCols, pageCols);
  QCOMPARE(View.FPageLines, pageLines);
  QCOMPARE(View.FDrawLines, pageLines);
  QCOMPARE(View.FMaxLeftCol, maxLeftCol);
  QCOMPARE(View.FMaxTopLine, maxTopLine);
}

// Changing the border repaints at once but leaves the ranges as they were; the extra column and
// line appear when UpdateLayout runs next.
void TestLayout::singleBorderWidensRangesAtNextLayout() {
  // Ten lines of at most 50 characters fit the page, so both ranges start at 0 and any 1 seen
  // later comes from the border.
  TShownView Shown(10, 50);
  TChromapaneProbe& View = Shown.View;
  QCOMPARE(View.FMaxLeftCol, 0);
  QCOMPARE(View.FMaxTopLine, 0);
  {
    TPlatformCallRecorder Recorder;
    View.SetBorderStyle(bsSingle);
    QVERIFY(Called(Recorder, "Repaint"));
    QVERIFY(!Called(Recorder, "SetScrollRange"));
  }
  QCOMPARE(View.FMaxLeftCol, 0);
  QCOMPARE(View.FMaxTopLine, 0);
  View.UpdateLayout();
  QCOMPARE(View.FMaxLeftCol, 1);
  QCOMPARE(View.FMaxTopLine, 1);
}

void TestLayout::windowGrowthPullsPositionBackShrinkKeepsIt() {
  TShownView Shown(30, 80);
  TChromapaneProbe& View = Shown.View;
  // Moves to the far end on both axes, where a smaller range must pull the position back.
  View.ScrollTo(37, 9);
  QCOMPARE(View.FLeftCol, 37);
  QCOMPARE(View.FTopLine, 9);

  // The ranges shrink to 100 - 75 = 25 columns and 30 - 26 = 4 lines, so the position (37,9) lies
  // outside and is moved to the new end.
  View.ShowWithClientSize(600, 400);  // 75 columns, 26 lines
  QCOMPARE(View.FMaxLeftCol, 25);
  QCOMPARE(View.FMaxTopLine, 4);
  QCOMPARE(View.FLeftCol, 25);
  QCOMPARE(View.FTopLine, 4);

  // The old ranges return, but the old position does not: (25,4) is still inside them, and the
  // view does not remember where it was before.
  View.ShowWithClientSize(504, 316);
  QCOMPARE(View.FMaxLeftCol, 37);
  QCOMPARE(View.FMaxTopLine, 9);
  QCOMPARE(View.FLeftCol, 25);
  QCOMPARE(View.FTopLine, 4);
}

// ---------------------------------------------------------------------------
// Scroll position

void TestLayout::scrollToClamps_data() {
  QTest::addColumn<int>("column");
  QTest::addColumn<int>("line");
  QTest::addColumn<int>("toColumn");
  QTest::addColumn<int>("toLine");
  // Each axis is limited by itself, to 0..37 for columns and 0..9 for lines, so one can hit its
  // start while the other hits its end.
  QTest::newRow("before start, beyond end") << -5 << 1000 << 0 << 9;
  QTest::newRow("beyond end, before start") << 1000 << -5 << 37 << 0;
  QTest::newRow("inside") << 12 << 4 << 12 << 4;
  QTest::newRow("at both ends") << 37 << 9 << 37 << 9;
  // The limits have to be applied before any arithmetic on the request; a difference or a pixel
  // distance taken from these values would overflow int.
  QTest::newRow("integer extremes") << INT_MIN << INT_MAX << 0 << 9;
}

void TestLayout::scrollToClamps() {
  QFETCH(int, column);
  QFETCH(int, line);
  QFETCH(int, toColumn);
  QFETCH(int, toLine);
  TShownView Shown(30, 80);
  Shown.View.ScrollTo(column, line);
  QCOMPARE(Shown.View.FLeftCol, toColumn);
  QCOMPARE(Shown.View.FTopLine, toLine);
}

void TestLayout::scrollToCurrentPositionDoesNothing_data() {
  QTest::addColumn<QPoint>("at");
  QTest::addColumn<QPoint>("request");
  QTest::newRow("origin") << QPoint(0, 0) << QPoint(0, 0);
  QTest::newRow("inside") << QPoint(12, 4) << QPoint(12, 4);
  // The request is limited to (37,9) before it is compared with the current position, so it counts
  // as no move.
  QTest::newRow("past the end while at the end") << QPoint(37, 9) << QPoint(500, 500);
  QTest::newRow("before the start while at it") << QPoint(0, 0) << QPoint(-3, -8);
}

void TestLayout::scrollToCurrentPositionDoesNothing() {
  QFETCH(QPoint, at);
  QFETCH(QPoint, request);
  TShownView Shown(30, 80);
  Shown.View.ScrollTo(at.x(), at.y());
  // The pixels are kept as well as the calls, so a change to the picture that went past the
  // recorder would still be noticed.
  const QImage Before = Shown.View.Surface();
  TPlatformCallRecorder Recorder;
  Shown.View.ScrollTo(request.x(), request.y());
  // Counts every recorded call, also the drawing calls that WindowCalls would leave out.
  QCOMPARE(Recorder.Calls.size(), std::size_t(0));
  QCOMPARE(Shown.View.Surface(), Before);
}

void TestLayout::scrollToBeforeWindowExistsOnlyStores() {
  TChromapaneProbe View;
  // No layout has run without a window, so both ranges are still 0 and any request would end at
  // the origin. They are set by hand to give ScrollTo something to limit against.
  View.FMaxLeftCol = 37;
  View.FMaxTopLine = 9;
  TPlatformCallRecorder Recorder;
  View.ScrollTo(5, 1000);
  QCOMPARE(Recorder.Calls.size(), std::size_t(0));
  // The column is stored as asked and the line is still cut from 1000 to 9, although no window
  // call was made.
  QCOMPARE(View.FLeftCol, 5);
  QCOMPARE(View.FTopLine, 9);
}

void TestLayout::scrollToMovesContentAndRepaints_data() {
  QTest::addColumn<QPoint>("from");
  QTest::addColumn<QPoint>("to");
  QTest::addColumn<QStringList>("calls");
  const QStringList Repaint{"InvalidateRect(1)", "Update()", "WM_PAINT()"};
  QTest::newRow("down 3 lines") << QPoint(0, 10) << QPoint(0, 13)
                                << QStringList{"ScrollWindowEx(0,-45)", "SetScrollPos(1,13,1)"} +
                                       Repaint;
  QTest::newRow("right 5 columns")
      << QPoint(0, 10) << QPoint(5, 10)
      << QStringList{"ScrollWindowEx(-40,0)", "SetScrollPos(0,5,1)"} + Repaint;
  // Both axes move in a single ScrollWindowEx: (5 - 2) * 8 = 24 to the right and (13 - 10) * 15 =
  // 45 down. The vertical bar is then set before the horizontal one.
  QTest::newRow("back on both axes")
      << QPoint(5, 13) << QPoint(2, 10)
      << QStringList{"ScrollWindowEx(24,45)", "SetScrollPos(1,10,1)", "SetScrollPos(0,2,1)"} +
             Repaint;
}

void TestLayout::scrollToMovesContentAndRepaints() {
  QFETCH(QPoint, from);
  QFETCH(QPoint, to);
  QFETCH(QStringList, calls);
  // The ranges are 200 * 5 / 4 - 63 = 187 columns and 100 - 21 = 79 lines, so no position in the
  // table gets cut and the pixel distances stay exact.
  TShownView Shown(100, 200);
  TChromapaneProbe& View = Shown.View;
  // The starting position is reached before the recorder exists, so its calls do not mix with
  // those under test.
  View.ScrollTo(from.x(), from.y());
  TPlatformCallRecorder Recorder;
  View.ScrollTo(to.x(), to.y());
  QCOMPARE(WindowCalls(Recorder), calls);
  // The paint before ScrollTo returned drew the new first line at the top.
  const auto Texts = Recorder.Named("TextOut");
  QVERIFY(!Texts.empty());
  QCOMPARE(Texts.front().Text, std::string(View.Lines()->Strings(to.y())));
  QCOMPARE(Texts.front().Args.at(1), 0LL);
}

// ---------------------------------------------------------------------------
// Scroll bars

void TestLayout::scrollBarsShowRangesAndPositions_data() {
  QTest::addColumn<int>("lines");
  QTest::addColumn<int>("maxLength");
  QTest::addColumn<QPoint>("scroll");
  QTest::newRow("document fits") << 10 << 20 << QPoint(0, 0);
  QTest::newRow("long document at its start") << 100 << 200 << QPoint(0, 0);
  QTest::newRow("long document scrolled") << 100 << 200 << QPoint(17, 33);
  // Far outside both ranges, so the bars must show the limited position and not the requested one.
  QTest::newRow("long document at its end") << 100 << 200 << QPoint(1000, 1000);
}

void TestLayout::scrollBarsShowRangesAndPositions() {
  QFETCH(int, lines);
  QFETCH(int, maxLength);
  QFETCH(QPoint, scroll);
  TShownView Shown(lines, maxLength, ssBoth);
  TChromapaneProbe& View = Shown.View;
  View.ScrollTo(scroll.x(), scroll.y());
  QVERIFY(View.horizontalScrollBar()->isVisible());
  QVERIFY(View.verticalScrollBar()->isVisible());
  // Indexed by bar: SB_HORZ is 0 and SB_VERT is 1. The upper limit is at least 1 because Windows
  // hides a standard scroll bar whose two limits are equal, and a chosen bar has to stay visible
  // even when the document fits.
  const int Max[2] = {IntMax(1, View.FMaxLeftCol), IntMax(1, View.FMaxTopLine)};
  const int Pos[2] = {View.FLeftCol, View.FTopLine};
  for (int Bar : {SB_HORZ, SB_VERT}) {
    int Min = -1, MaxValue = -1;
    QVERIFY(GetScrollRange(&View, Bar, &Min, &MaxValue));
    QCOMPARE(Min, 0);
    QCOMPARE(MaxValue, Max[Bar]);
    QCOMPARE(GetScrollPos(&View, Bar), Pos[Bar]);
  }
  // Makes sure the row for the fitting document really has empty ranges, so that the limit of 1
  // above came from the minimum and not from the layout.
  if (lines == 10) {
    QCOMPARE(View.FMaxLeftCol, 0);
    QCOMPARE(View.FMaxTopLine, 0);
  }
}

void TestLayout::updateScrollBarsSetsOnlyTheChosenBars_data() {
  QTest::addColumn<int>("bars");
  QTest::addColumn<QStringList>("calls");
  // The arguments are bar, lower limit, upper limit and redraw. The range is passed with redraw 0
  // and the position after it with 1, so a bar is drawn once, when both are known.
  const QStringList Horizontal{"SetScrollRange(0,0,37,0)", "SetScrollPos(0,0,1)"};
  const QStringList Vertical{"SetScrollRange(1,0,9,0)", "SetScrollPos(1,0,1)"};
  QTest::newRow("none") << int(ssNone) << QStringList();
  QTest::newRow("horizontal") << int(ssHorizontal) << Horizontal;
  QTest::newRow("vertical") << int(ssVertical) << Vertical;
  QTest::newRow("both") << int(ssBoth) << Horizontal + Vertical;
}

void TestLayout::updateScrollBarsSetsOnlyTheChosenBars() {
  QFETCH(int, bars);
  QFETCH(QStringList, calls);
  TShownView Shown(30, 80, TScrollStyle(bars));
  // The client size must be the same whichever bars are shown; otherwise the expected 37 and 9
  // would not hold for each row.
  QCOMPARE(Shown.View.ClientWidth(), 504);
  QCOMPARE(Shown.View.ClientHeight(), 316);
  TPlatformCallRecorder Recorder;
  // Only a layout runs while recording. The position is already inside the ranges, so no scroll or
  // repaint joins the list.
  Shown.View.UpdateLayout();
  QCOMPARE(WindowCalls(Recorder), calls);
}

void TestLayout::scrollBarsChangeRecreatesTheWindow() {
  TShownView Shown(30, 80);
  TChromapaneProbe& View = Shown.View;
  QVERIFY(!View.verticalScrollBar()->isVisible());
  TPlatformCallRecorder Recorder;
  View.SetScrollBars(ssVertical);
  QVERIFY(Called(Recorder, "RecreateWnd"));
  // The chosen bar is permanently on and the other permanently off; neither depends on whether the
  // document fits.
  QCOMPARE(View.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(View.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // The size message of the new window laid the control out and set the bar.
  int Min = -1, Max = -1;
  GetScrollRange(&View, SB_VERT, &Min, &Max);
  QCOMPARE(Min, 0);
  QCOMPARE(Max, IntMax(1, View.FMaxTopLine));
  // The division by 8 shows that the grid survived the new window. The width is read from the
  // view, as the added bar may have changed it.
  QCOMPARE(View.FPageCols, View.ClientWidth() / 8);
}

// ---------------------------------------------------------------------------
// Font, text colour, lines and background

void TestLayout::textColorSameValueChangesNothing() {
  TShownView Shown(30, 80);
  TChromapaneProbe& View = Shown.View;
  // Red in the font against black in the view: if SetTextColor passed its unchanged value on, the
  // font would turn black. The grid is set after this line so that a new measurement caused by the
  // font change cannot replace 8 x 15.
  View.Font()->SetColor(clRed);
  View.SetGrid(8, 15);
  View.ScrollTo(10, 5);
  TPlatformCallRecorder Recorder;
  View.SetTextColor(clBlack);
  QCOMPARE(Recorder.Calls.size(), std::size_t(0));
  QCOMPARE(View.Font()->Color(), clRed);
  QCOMPARE(View.FCharWidth, 8);  // the font was not measured again
  QCOMPARE(View.FLeftCol, 10);
  QCOMPARE(View.FTopLine, 5);
}

void TestLayout::textColorNewValueRecoloursFontAndReturnsToColumn0() {
  TChromapaneProbe View;
  View.ShowWithClientSize(504, 316);
  View.SetLines(MakeLines(200, 300).get());
  View.Font()->SetColor(clRed);
  // A cell of 3 x 4 is unlike a real font's, so a new measurement shows up. It also leaves room to
  // scroll: 375 - 504 / 3 = 207 columns and 200 - 316 / 4 = 121 lines, so (10,50) is reached as
  // asked.
  View.SetGrid(3, 4);
  View.SetMaxLineLength(300);
  View.ScrollTo(10, 50);
  QCOMPARE(View.FLeftCol, 10);

  TPlatformCallRecorder Recorder;
  View.SetTextColor(clTeal);
  QCOMPARE(View.TextColor(), clTeal);
  QCOMPARE(View.Font()->Color(), clTeal);
  // FontChanged measured the font again, laid out, and went back to column 0.
  const TEXTMETRIC Metrics = MeasureFont(View.Font()->ToQFont());
  QCOMPARE(View.FCharWidth, Metrics.tmAveCharWidth);
  QCOMPARE(View.FLineHeight, Metrics.tmHeight + Metrics.tmExternalLeading);
  QCOMPARE(View.FLeftCol, 0);
  QCOMPARE(View.FTopLine, 50);
  const QStringList Calls = WindowCalls(Recorder);
  // The pattern has to match the whole string, hence the open end: the pixel distance depends on
  // the width of the measured font. The result is -1 when there was no scroll.
  const int Scroll = int(Calls.indexOf(QRegularExpression("ScrollWindowEx\\(.*")));
  QVERIFY(Scroll >= 0);
  // A repaint must follow the scroll back to column 0, so that the picture left on the screen
  // shows the new position.
  QCOMPARE(Calls.lastIndexOf("Repaint()") > Scroll, true);
}

void TestLayout::fontSizeChangeReturnsToColumn0_data() {
  QTest::addColumn<int>("lines");
  QTest::addColumn<int>("fromSize");
  QTest::addColumn<int>("toSize");
  QTest::addColumn<bool>("throughSetFont");
  QTest::addColumn<bool>("lineKept");
  QTest::newRow("larger font keeps the line") << 200 << 8 << 14 << false << true;
  QTest::newRow("larger font through SetFont") << 200 << 8 << 14 << true << true;
  QTest::newRow("smaller font pulls the line back") << 60 << 30 << 8 << false << false;
}

void TestLayout::fontSizeChangeReturnsToColumn0() {
  QFETCH(int, lines);
  QFETCH(int, fromSize);
  QFETCH(int, toSize);
  QFETCH(bool, throughSetFont);
  QFETCH(bool, lineKept);
  TChromapaneProbe View;
  View.ShowWithClientSize(504, 316);
  // The starting size comes first, so that the length set below is laid out with this font and
  // (10,50) is checked against its ranges.
  View.Font()->SetSize(fromSize);
  View.SetLines(MakeLines(lines, 300).get());
  View.SetMaxLineLength(300);
  View.ScrollTo(10, 50);
  QCOMPARE(View.FLeftCol, 10);
  QCOMPARE(View.FTopLine, 50);

  if (throughSetFont) {
    TFont Font;
    // Copies everything from the current font, so that the size is the only difference when
    // SetFont compares or applies it.
    Font.Assign(*View.Font());
    Font.SetSize(toSize);
    View.SetFont(&Font);
  } else {
    View.Font()->SetSize(toSize);
  }
  QCOMPARE(View.Font()->Size(), toSize);
  QCOMPARE(View.FLeftCol, 0);
  // The expected line comes from the new range because that depends on the measured line height,
  // which can differ between machines.
  QCOMPARE(View.FTopLine, IntMin(50, View.FMaxTopLine));
  // Checks that the row shows the case its name promises, a kept line or one pulled back.
  QCOMPARE(View.FTopLine == 50, lineKept);
  QCOMPARE(View.FPageLines, 316 / View.FLineHeight);
}

// SetLines replaces the text and repaints, but keeps the old longest line, ranges and position;
// loading a file is what brings those up to date.
void TestLayout::setLinesKeepsLayoutAndPosition() {
  TShownView Shown(30, 80);
  TChromapaneProbe& View = Shown.View;
  View.ScrollTo(20, 5);
  auto Longer = MakeLines(100, 500);
  TPlatformCallRecorder Recorder;
  View.SetLines(Longer.get());
  QCOMPARE(View.Lines()->Count(), 100);
  QVERIFY(View.Lines() != Longer.get());
  // A layout for the new lines would give 500 * 5 / 4 - 63 = 562 columns and 100 - 21 = 79 lines.
  // The old 80, 37 and 9 show that none was made.
  QCOMPARE(View.FMaxLineLength, 80);
  QCOMPARE(View.FMaxLeftCol, 37);
  QCOMPARE(View.FMaxTopLine, 9);
  QCOMPARE(View.FLeftCol, 20);
  QCOMPARE(View.FTopLine, 5);
  QVERIFY(Called(Recorder, "Repaint"));
  QVERIFY(!Called(Recorder, "SetScrollRange"));
  QVERIFY(!Called(Recorder, "ScrollWindowEx"));
}

// Both setters only store their value, even on a shown view; a caller who wants to see the new
// background has to repaint.
void TestLayout::backgroundSettersDoNotRepaint() {
  TShownView Shown(30, 80);
  TChromapaneProbe& View = Shown.View;
  TBitmap Bitmap;
  QImage Picture(16, 8, QImage::Format_RGB32);
  Picture.fill(Qt::blue);
  Bitmap.SetImage(Picture);
  {
    TPlatformCallRecorder Recorder;
    View.SetBackgroundStyle(bsTiled);
    View.SetBackgroundBitmap(&Bitmap);
    QCOMPARE(Recorder.Calls.size(), std::size_t(0));
  }
  QCOMPARE(View.BackgroundStyle(), bsTiled);
  QCOMPARE(View.BackgroundBitmap()->Width(), 16);
  QCOMPARE(View.BackgroundBitmap()->Height(), 8);

  // The control keeps its own copy.
  Bitmap.Assign(nullptr);
  QCOMPARE(View.BackgroundBitmap()->Width(), 16);
  TPlatformCallRecorder Recorder;
  // Null empties the view's own bitmap instead of removing it, so BackgroundBitmap() can still be
  // used afterwards.
  View.SetBackgroundBitmap(nullptr);
  QVERIFY(View.BackgroundBitmap()->Empty());
  QCOMPARE(Recorder.Calls.size(), std::size_t(0));
}

QTEST_MAIN(TestLayout)
#include "test_layout.moc"
