// SPDX-License-Identifier: MIT
// The platform layer's promises that the control builds on: font change
// notifications and measures, text cells on the canvas, the line list and the
// message boxes, and menu items whose own command rebuilds their menu.
#include <QAction>
#include <QFontInfo>
#include <QFontMetrics>
#include <QtTest>
#include <functional>

#include "cp1251.h"
#include "menus.h"
#include "stringlist.h"
#include "testsupport.h"

using namespace chromapane;

using FontEdit = std::function<void(TFont&)>;
// Makes the function type known to Qt's metatype system, through which addColumn and QFETCH carry
// an edit as a column of test data.
Q_DECLARE_METATYPE(FontEdit)

namespace {
// Opaque white. QImage::pixel reports alpha 0xFF for an RGB32 picture, so the alpha bits have to
// be set here for a blank pixel to compare equal.
constexpr QRgb kPaper = 0xFFFFFFFF;

// The installed line list does not show how a large file is read: only the
// library's own mappedlines.h reaches the mapping.
template <typename List>
concept ShowsItsMapping = requires(const List& Lines) {
  Lines.MappedLines();
};
template <typename List>
concept LoadsForItsCaller = requires(List& Lines, const std::string& Name) {
  Lines.BeginLoadFromFile(Name);
};
// Positive control for the two concepts: it has both methods, so the first assertion below proves
// that the concepts can hold. Without it, a misspelt method name in a concept would let the
// negative assertion pass for nothing. The methods need no bodies, since a requires expression is
// not evaluated.
struct TListShowingItsMapping {
  const void* MappedLines() const;
  const void* BeginLoadFromFile(const std::string& Name);
};
static_assert(ShowsItsMapping<TListShowingItsMapping> && LoadsForItsCaller<TListShowingItsMapping>);
// If either method becomes callable on the installed list, the build stops here. The concepts
// check access too, so a private method of that name would still be allowed.
static_assert(!ShowsItsMapping<TStringList> && !LoadsForItsCaller<TStringList>);

// The bounding box of every pixel that is not paper.
QRect InkBox(const QImage& Image) {
  // Starts as a null rectangle, which a union ignores, so the first ink pixel sets the box. Ink at
  // (3,4) and (5,4) gives left 3, right 5, width 3. A blank picture returns the null rectangle,
  // for which isEmpty() is true.
  QRect Box;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      if (Image.pixel(X, Y) != kPaper) Box |= QRect(X, Y, 1, 1);
  return Box;
}

// Draws with a canvas bound to a white picture, the way a paint binds it.
class TPaper {
 public:
  TPaper(int Width, int Height, const std::string& FontName = "Courier New")
      : Image(Width, Height, QImage::Format_RGB32) {
    // A new QImage has undefined pixels, so the fill must come before the painter starts and
    // before anything is compared with kPaper.
    Image.fill(kPaper);
    Painter.begin(&Image);
    DC = std::make_unique<TDeviceContext>(&Painter, QRegion(Image.rect()));
    Canvas.Bind(DC.get());
    Canvas.Font()->SetName(FontName);
    Canvas.Font()->SetColor(clBlack);
    // With a clear brush the text cells leave the paper untouched, so InkBox measures glyphs
    // alone. A test about the background sets its own style after construction.
    Canvas.Brush()->Style = bsClear;
  }
  // Ends the drawing and returns the picture.
  const QImage& Finish() {
    // The canvas lets go of the device context before its painter ends. The picture returned is a
    // member, so the reference holds no longer than this object.
    Canvas.Bind(nullptr);
    Painter.end();
    return Image;
  }

  // Members are destroyed in reverse order: canvas, device context, painter, picture. Each goes
  // before the object it was bound to, so keep this order.
  QImage Image;
  QPainter Painter;
  std::unique_ptr<TDeviceContext> DC;
  TCanvas Canvas;
};

// Appends to whatever the list already holds; it does not clear it first.
TStringList& Fill(TStringList& List, std::initializer_list<const char*> Lines) {
  for (const char* Line : Lines) List.Add(Line);
  return List;
}

// Latin-1 maps each byte to the code point of the same number, so escape bytes and 8-bit text
// compare byte for byte. The size is passed along, so a zero byte would not cut a line short.
QStringList Contents(const TStringList& List) {
  QStringList Result;
  for (int I = 0; I < List.Count(); ++I)
    Result << QString::fromLatin1(List.Strings(I).data(), qsizetype(List.Strings(I).size()));
  return Result;
}
}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table first, and the slot of the same stem then runs once per row.
class TestPlatform : public QObject {
  Q_OBJECT

 private slots:
  void fontNotifiesRealChangesOnly_data();
  void fontNotifiesRealChangesOnly();
  void fontSizeAndHeightConvertAt96Ppi_data();
  void fontSizeAndHeightConvertAt96Ppi();
  void missingFamilyResolvesToFixedPitchCyrillic_data();
  void missingFamilyResolvesToFixedPitchCyrillic();

  void textOutPutsFirstCellTopLeftAtXY();
  void everyByteIsOneCell_data();
  void everyByteIsOneCell();
  void solidBrushFillsTheTextCell();

  void stringListInsertsAndDeletes();
  void stringListAssignCopies();
  void stringListShowsAnothersLines();
  void stringListRaisesOutsideItsLines_data();
  void stringListRaisesOutsideItsLines();

  void decodesCodePage1251_data();
  void decodesCodePage1251();
  void messageBoxHookCapturesBoxes();

  void menuItemMayClearItsOwnMenu();
};

// ---------------------------------------------------------------------------
// Fonts

void TestPlatform::fontNotifiesRealChangesOnly_data() {
  QTest::addColumn<FontEdit>("edit");
  QTest::addColumn<int>("notifications");

  // Every edit starts from Courier New, -11 pixels, black, no style.
  auto Other = [](auto Change) {
    // Edits a copy and hands it back, so the tested font sees a single Assign however many
    // properties differ. Change is captured by value because the returned function runs long after
    // Other has ended.
    return FontEdit([Change](TFont& Font) {
      TFont Source;
      Source.Assign(Font);
      Change(Source);
      Font.Assign(Source);
    });
  };
  QTest::newRow("name same") << FontEdit([](TFont& F) { F.SetName("Courier New"); }) << 0;
  QTest::newRow("name other") << FontEdit([](TFont& F) { F.SetName("Arial"); }) << 1;
  QTest::newRow("height same") << FontEdit([](TFont& F) { F.SetHeight(-11); }) << 0;
  QTest::newRow("height other") << FontEdit([](TFont& F) { F.SetHeight(-20); }) << 1;
  // 8 points at 96 pixels per inch are 8 * 96 / 72 = 10.67, rounded to 11 pixels: the height the
  // font already has, so nothing is notified.
  QTest::newRow("size to same height") << FontEdit([](TFont& F) { F.SetSize(8); }) << 0;
  QTest::newRow("size other") << FontEdit([](TFont& F) { F.SetSize(14); }) << 1;
  QTest::newRow("color same") << FontEdit([](TFont& F) { F.SetColor(clBlack); }) << 0;
  QTest::newRow("color other") << FontEdit([](TFont& F) { F.SetColor(clRed); }) << 1;
  QTest::newRow("style same") << FontEdit([](TFont& F) { F.SetStyle(0); }) << 0;
  QTest::newRow("style other") << FontEdit([](TFont& F) { F.SetStyle(fsBold); }) << 1;
  QTest::newRow("assign identical") << Other([](TFont&) {}) << 0;
  QTest::newRow("assign itself") << FontEdit([](TFont& F) { F.Assign(F); }) << 0;
  QTest::newRow("assign other colour") << Other([](TFont& F) { F.SetColor(clTeal); }) << 1;
  // Four properties differ, yet one Assign has to notify once, not once per property.
  QTest::newRow("assign many changes") << Other([](TFont& F) {
    F.SetName("fixedsys");
    F.SetHeight(-30);
    F.SetColor(clRed);
    F.SetStyle(fsItalic);
  }) << 1;
}

void TestPlatform::fontNotifiesRealChangesOnly() {
  QFETCH(FontEdit, edit);
  QFETCH(int, notifications);
  TFont Font;
  Font.SetName("Courier New");
  Font.SetHeight(-11);
  Font.SetColor(clBlack);
  int Count = 0;
  // Attached after the starting values are set, so that the set-up's own changes are not counted.
  Font.OnChange = [&Count](TObject*) { ++Count; };
  edit(Font);
  QCOMPARE(Count, notifications);
}

void TestPlatform::fontSizeAndHeightConvertAt96Ppi_data() {
  QTest::addColumn<bool>("setSize");  // else set Height
  QTest::addColumn<int>("value");
  QTest::addColumn<int>("size");
  QTest::addColumn<int>("height");
  // 11 * 96 / 72 = 14.67 rounds to 15; the 9 points of the next row give exactly 12. Heights are
  // negative when they measure the characters.
  QTest::newRow("size 11") << true << 11 << 11 << -15;
  QTest::newRow("size 9") << true << 9 << 9 << -12;
  // 11 * 72 / 96 = 8.25 reads back as size 8, while the height must stay the -11 that was set.
  QTest::newRow("height -11") << false << -11 << 8 << -11;
  QTest::newRow("height -16") << false << -16 << 12 << -16;
}

void TestPlatform::fontSizeAndHeightConvertAt96Ppi() {
  QFETCH(bool, setSize);
  QFETCH(int, value);
  QFETCH(int, size);
  QFETCH(int, height);
  TFont Font;
  // One property is set and both are read back, so each row checks the conversion as well as the
  // stored value.
  if (setSize)
    Font.SetSize(value);
  else
    Font.SetHeight(value);
  QCOMPARE(Font.Size(), size);
  QCOMPARE(Font.Height(), height);
}

void TestPlatform::missingFamilyResolvesToFixedPitchCyrillic_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("fixedsys") << "fixedsys";
  QTest::newRow("Courier New") << "Courier New";
  QTest::newRow("unknown family") << "No Such Family 42";
}

void TestPlatform::missingFamilyResolvesToFixedPitchCyrillic() {
  QFETCH(QString, name);
  TFont Font;
  Font.SetName(name.toStdString());
  const QFont& Resolved = Font.ToQFont();
  // QFontInfo describes the font that was really matched, not the one asked for, so a fallback to
  // a proportional font shows up here, with its family in the message.
  QVERIFY2(QFontInfo(Resolved).fixedPitch(), qPrintable(QFontInfo(Resolved).family()));
  const QFontMetrics Metrics(Resolved);
  // U+0401 lies outside the unbroken run from U+0410 to U+044F, and U+2116 outside the Cyrillic
  // block, so a font with just the plain alphabet fails.
  for (char32_t Code : {U'\u0416', U'\u0436', U'\u0401', U'\u044F', U'\u2116'})
    QVERIFY2(Metrics.inFontUcs4(Code), qPrintable(QString::number(Code, 16)));
}

// ---------------------------------------------------------------------------
// Canvas text

void TestPlatform::textOutPutsFirstCellTopLeftAtXY() {
  TPaper Paper(200, 80);
  const int Cell = Paper.Canvas.TextWidth("x");
  const int Height = Paper.Canvas.TextHeight("x");
  // Capitals, descenders and one 8-bit letter: five bytes, hence five cells in the check of the
  // right edge.
  Paper.Canvas.TextOut(30, 20, "HMgj\xC6");
  const QRect Ink = InkBox(Paper.Finish());
  QVERIFY(!Ink.isEmpty());
  // Were Y taken as the baseline, the capitals would rise above row 20 and fail here.
  QVERIFY2(Ink.top() >= 20 && Ink.left() >= 30,
           qPrintable(QString("ink from %1,%2").arg(Ink.left()).arg(Ink.top())));
  QVERIFY(Ink.bottom() < 20 + Height);
  // QRect::right() is the last column inside the box, so the ink must end before the column where
  // a sixth cell would begin.
  QVERIFY(Ink.right() < 30 + 5 * Cell);
  // The capitals reach near the top of the cell, the descenders near its bottom.
  QVERIFY(Ink.top() < 20 + Height / 2);
  QVERIFY(Ink.bottom() >= 20 + Height / 2);
}

void TestPlatform::everyByteIsOneCell_data() {
  QTest::addColumn<QByteArray>("prefix");
  QTest::newRow("latin") << QByteArray("abc");
  QTest::newRow("tab") << QByteArray("\t");
  QTest::newRow("control 0x01") << QByteArray("\x01");
  // Code page 1251 assigns no character to 0x98, yet the byte must still take up a cell.
  QTest::newRow("unassigned 0x98") << QByteArray("\x98");
  QTest::newRow("cyrillic") << QByteArray("\xC6\xE6\xA8\xB9");
  QTest::newRow("mixed") << QByteArray("a\t\x01\x98\xC6z");
}

void TestPlatform::everyByteIsOneCell() {
  QFETCH(QByteArray, prefix);
  const std::string Prefix = prefix.toStdString();
  TPaper Line(300, 40);
  const int Cell = Line.Canvas.TextWidth("x");
  // With a cell width of 0 the width comparisons below would hold as 0 == 0 and prove nothing.
  QVERIFY(Cell > 0);
  QCOMPARE(Line.Canvas.TextWidth(Prefix), int(Prefix.size()) * Cell);
  QCOMPARE(Line.Canvas.TextWidth(Prefix + "H"), int(Prefix.size() + 1) * Cell);

  // The letter after the prefix lands exactly where a letter drawn alone in
  // that cell does.
  const int Start = 10;
  // For the prefix "abc" and a cell 8 pixels wide, the letter's cell starts at 10 + 3 * 8 = 34.
  const int LetterX = Start + int(Prefix.size()) * Cell;
  Line.Canvas.TextOut(Start, 5, Prefix + "H");
  TPaper Alone(300, 40);
  Alone.Canvas.TextOut(LetterX, 5, "H");
  // Leaves out the cell's first column, where the edge of the prefix's last glyph could spill over
  // and differ from the letter drawn alone.
  const QRect LetterCell(LetterX + 1, 0, Cell - 1, 40);
  QCOMPARE(Line.Finish().copy(LetterCell), Alone.Finish().copy(LetterCell));
}

void TestPlatform::solidBrushFillsTheTextCell() {
  for (TBrushStyle Style : {bsSolid, bsClear}) {
    TPaper Paper(100, 60);
    const int Cell = Paper.Canvas.TextWidth("x");
    const int Height = Paper.Canvas.TextHeight("x");
    Paper.Canvas.Brush()->Color = clRed;
    Paper.Canvas.Brush()->Style = Style;
    // Spaces carry no ink of their own, so a pixel that is not paper must come from the brush.
    Paper.Canvas.TextOut(10, 7, "  ");
    const QImage& Image = Paper.Finish();
    const QRect Filled(10, 7, 2 * Cell, Height);
    if (Style == bsSolid) {
      QCOMPARE(InkBox(Image), Filled);
      QCOMPARE(PixelColor(Image, 10, 7), clRed);
      // right() and bottom() name the last pixel inside the rectangle, so this is the corner
      // opposite (10, 7). The box above proves the extent, the two corners the colour.
      QCOMPARE(PixelColor(Image, Filled.right(), Filled.bottom()), clRed);
    } else {
      QVERIFY(InkBox(Image).isEmpty());
    }
  }
}

// ---------------------------------------------------------------------------
// Line list

void TestPlatform::stringListInsertsAndDeletes() {
  TStringList List;
  Fill(List, {"one", "two"});
  // An index equal to Count() is valid for Insert and appends the line.
  List.Insert(List.Count(), "three");
  List.Insert(0, "zero");
  List.Insert(2, "");
  QCOMPARE(Contents(List), (QStringList{"zero", "one", "", "two", "three"}));
  // Of zero, one, "", two, three this takes the empty line, then the last of the remaining four,
  // then the first, which leaves one, two.
  List.Delete(2);
  List.Delete(List.Count() - 1);
  List.Delete(0);
  QCOMPARE(Contents(List), (QStringList{"one", "two"}));
  // Two lines are left: Insert accepts 0 to 2, so 3 is the first index to fail, while Delete fails
  // at 2 already. The failed calls must leave the list as it was.
  QVERIFY_THROWS_EXCEPTION(EStringListError, List.Insert(List.Count() + 1, "far"));
  QVERIFY_THROWS_EXCEPTION(EStringListError, List.Insert(-1, "before"));
  QVERIFY_THROWS_EXCEPTION(EStringListError, List.Delete(2));
  QCOMPARE(List.Count(), 2);
}

void TestPlatform::stringListAssignCopies() {
  TStringList Source;
  Fill(Source, {"alpha", "\x1b[31mbeta", "\xC6\xE6"});
  TStringList Copy;
  Fill(Copy, {"old"});
  Copy.Assign(Source);
  // Taken before either list changes, so it keeps the lines as they were at the time of the copy.
  const QStringList Expected = Contents(Source);
  QCOMPARE(Contents(Copy), Expected);

  // Either list changes on its own afterwards.
  Source.Delete(0);
  Source.Add("gamma");
  Source.Insert(0, "first");
  QCOMPARE(Contents(Copy), Expected);
  Source.Clear();
  QCOMPARE(Contents(Copy), Expected);
  Copy.Add("delta");
  QCOMPARE(Source.Count(), 0);
  QCOMPARE(Contents(Copy), Expected + QStringList{"delta"});
}

// A list showing another's lines reads through, puts its own markers over
// them, and makes its changes in the other list, markers stored first.
void TestPlatform::stringListShowsAnothersLines() {
  auto Source = std::make_shared<TStringList>();
  Fill(*Source, {"a", "b", "c"});
  TStringList Shown;
  Shown.ShowLinesOf(Source);
  TStringList Plain;
  Plain.ShowLinesOf(Source);
  // With no markers of its own, a list showing another's lines reports the same version as that
  // list.
  QCOMPARE(Shown.ContentVersion(), Source->ContentVersion());
  Shown.ShowHeadingRows(2, [](int Page) { return "page " + std::to_string(Page); });
  // Two source lines to a page and pages numbered from 1: the markers stand before a and before c,
  // making 3 + 2 = 5 rows.
  QCOMPARE(Contents(Shown), (QStringList{"page 1", "a", "b", "page 2", "c"}));
  QVERIFY(Shown.ContentVersion() != Source->ContentVersion());

  // Lines the source gains show at once, the markers placed anew.
  Source->Add("d");
  // The fourth line fills page 2, so the marker of page 3 follows at once although that page has
  // no lines yet: 4 + 3 = 7 rows.
  QCOMPARE(Contents(Shown), (QStringList{"page 1", "a", "b", "page 2", "c", "d", "page 3"}));
  QCOMPARE(Contents(Plain), (QStringList{"a", "b", "c", "d"}));

  // A copy of the list shows what it shows, and stays as it was.
  TStringList Copy;
  Copy.Assign(Shown);
  QCOMPARE(Contents(Copy), Contents(Shown));

  // A change through the list stores its markers in the source first.
  Shown.Add("e");
  QCOMPARE(Contents(*Source), (QStringList{"page 1", "a", "b", "page 2", "c", "d", "page 3", "e"}));
  QCOMPARE(Contents(Plain), Contents(*Source));
  // The markers are ordinary lines of the source now. A spacing still in force would put a second
  // set over them.
  QCOMPARE(Shown.HeadingRowSpacing(), 0);
  QCOMPARE(Contents(Copy), (QStringList{"page 1", "a", "b", "page 2", "c", "d", "page 3"}));

  // Showing another list leaves the first one's lines where they are.
  Shown.ShowLinesOf(std::make_shared<TStringList>());
  QCOMPARE(Shown.Count(), 0);
  QCOMPARE(Source->Count(), 8);
  // Plain still shows the first list, so clearing it empties that list.
  Plain.Clear();
  QCOMPARE(Source->Count(), 0);
}

void TestPlatform::stringListRaisesOutsideItsLines_data() {
  QTest::addColumn<int>("lines");
  QTest::addColumn<int>("index");
  QTest::newRow("negative") << 3 << -1;
  // The valid indexes are 0 to 2, so the count itself is the first one past the end.
  QTest::newRow("count") << 3 << 3;
  QTest::newRow("far beyond") << 3 << 1000000;
  QTest::newRow("empty list") << 0 << 0;
}

void TestPlatform::stringListRaisesOutsideItsLines() {
  QFETCH(int, lines);
  QFETCH(int, index);
  TStringList List;
  for (int I = 0; I < lines; ++I) List.Add("line");
  QVERIFY_THROWS_EXCEPTION(EStringListError, List.Strings(index));
  QVERIFY_THROWS_EXCEPTION(EStringListError, List[index]);
}

// ---------------------------------------------------------------------------
// Message boxes

void TestPlatform::decodesCodePage1251_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  QTest::newRow("number sign") << QByteArray("\xB9") << QString(QChar(0x2116));
  QTest::newRow("ascii") << QByteArray("Can`t draw") << QString("Can`t draw");
  // 0xC0 to 0xFF map in order to U+0410 to U+044F: 0xFF is 0x0410 + 0x3F = 0x044F. The letter Yo,
  // the number sign and the euro sign lie outside that run.
  QTest::newRow("capital A") << QByteArray("\xC0") << QString(QChar(0x0410));
  QTest::newRow("small ya") << QByteArray("\xFF") << QString(QChar(0x044F));
  QTest::newRow("capital Yo") << QByteArray("\xA8") << QString(QChar(0x0401));
  QTest::newRow("euro") << QByteArray("\x88") << QString(QChar(0x20AC));
  QTest::newRow("tab stays") << QByteArray("a\tb") << QString("a\tb");
  QTest::newRow("draw-line message")
      << QByteArray("line \xB9 3 .") << (QString("line ") + QChar(0x2116) + " 3 .");
}

void TestPlatform::decodesCodePage1251() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  QCOMPARE(DecodeCp1251(bytes.toStdString()), text);
}

void TestPlatform::messageBoxHookCapturesBoxes() {
  TMessageBoxRecorder Outer;
  {
    TMessageBoxRecorder Inner;
    // The recorder answers in place of the user, so the call returns at once with IDOK. The text
    // is kept as raw bytes, not decoded.
    QCOMPARE(MessageBoxA(nullptr, "Can`t draw line \xB9 3", "Error", MB_OK), IDOK);
    QCOMPARE(Inner.Boxes.size(), std::size_t(1));
    QCOMPARE(Inner.Boxes[0].Text, std::string("Can`t draw line \xB9 3"));
    QCOMPARE(Inner.Boxes[0].Caption, std::string("Error"));
    QCOMPARE(Inner.Boxes[0].Type, MB_OK);
  }
  // The inner recorder gave the hook back when it ended.
  MessageBoxA(nullptr, "second", "Error", MB_OK | MB_ICONERROR);
  // One box, the second: the first went to the inner recorder and was not passed on.
  QCOMPARE(Outer.Boxes.size(), std::size_t(1));
  QCOMPARE(Outer.Boxes[0].Type, MB_OK | MB_ICONERROR);
}

// ---------------------------------------------------------------------------
// Menus

// A list rebuilt by one of its own entries (recent files, reopened) frees the
// entry while its action is still delivering the choice: the entry must stay
// alive until the choice has returned.
void TestPlatform::menuItemMayClearItsOwnMenu() {
  QObject Owner;
  auto* Menu = new TMenuItem(&Owner);
  int Rebuilds = 0;
  // Held in a named std::function so that the entries' closures can call it again by reference
  // from inside a click.
  std::function<void()> Rebuild = [&] {
    Menu->Clear();
    for (int Index = 0; Index < 3; ++Index) {
      auto* Entry = new TMenuItem(&Owner);
      Entry->SetCaption(QStringLiteral("&%1").arg(Index + 1));
      // Index is captured by value because the loop variable is gone by the time of the click; the
      // rest outlives the menu's use and is captured by reference.
      Entry->OnClick = [&, Index](TObject*) {
        ++Rebuilds;
        Rebuild();
        QCOMPARE(Index, 1);  // the closure that runs is still the chosen entry's
      };
      Menu->Add(Entry);
    }
  };
  Rebuild();
  // A QPointer turns null when its object is destroyed, which lets the test see when the entry is
  // really freed.
  QPointer<TMenuItem> Chosen = Menu->Items(1);
  Chosen->Action()->trigger();
  QCOMPARE(Rebuilds, 1);
  QCOMPARE(Menu->Count(), 3);
  QVERIFY(Menu->Items(1) != Chosen.data());
  QVERIFY(Chosen);  // freed only once control is back in the event loop
  // No event loop runs inside a test, so the pending deferred deletions are carried out by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QVERIFY(!Chosen);
}

QTEST_MAIN(TestPlatform)
#include "test_platform.moc"
