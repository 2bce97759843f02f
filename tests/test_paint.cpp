// SPDX-License-Identifier: MIT
// Painting: the background in its styles, the frame, where the rows land, the
// erase requests, a row that fails to draw and minimum contrast in classic
// mode. Checked on the pixels the control painted and on the platform calls it
// made.
#include <QtTest>
#include <functional>
#include <memory>

#include "escape.h"
#include "testfiles.h"
#include "testsupport.h"

// Paints a probe view and judges the result twice: by the platform calls caught in a recorder and
// by the pixels, read from View.Surface() or from the picture behind a TPictureDC. A test sets up
// its view first and creates the recorder afterwards, so that the calls of the setup stay out.
// TFailingTextOut uses the same call hook to make a row fail, and hands the hook back when it is
// destroyed. The macro lets TRect be a column of a test table.
Q_DECLARE_METATYPE(TRect)

namespace {
// The three channels differ, so a mix-up of red and blue would show in the pixel checks.
constexpr TColor kPaper = 0x336699;

// A 160 x 160 picture whose every pixel tells where it lies: red is x, green is y.
QImage Pattern() {
  // 160 stays below 256, so both coordinates fit a colour channel and a single pixel tells which
  // point of the picture was drawn.
  QImage Image(160, 160, QImage::Format_RGB32);
  for (int Y = 0; Y < 160; ++Y)
    for (int X = 0; X < 160; ++X) Image.setPixel(X, Y, qRgb(X, Y, 200));
  return Image;
}

// Turns calls into text such as "FillRect(0,0,100,200,...)", so a failed comparison is readable.
// The string of a TextOut is not part of it.
QStringList Describe(const std::vector<TPlatformCall>& Calls) {
  QStringList Result;
  for (const TPlatformCall& Call : Calls) {
    QStringList Args;
    for (long long Arg : Call.Args) Args << QString::number(Arg);
    Result << QString::fromStdString(Call.Name) + "(" + Args.join(',') + ")";
  }
  return Result;
}

// The background calls among the recorded ones.
QStringList BackgroundCalls(const TPlatformCallRecorder& Recorder) {
  // Keeps the order of the calls, so tests can also check the sequence in which tiles are laid.
  std::vector<TPlatformCall> Calls;
  for (const TPlatformCall& Call : Recorder.Calls)
    if (Call.Name == "FillRect" || Call.Name == "BitBlt" || Call.Name == "StretchBlt")
      Calls.push_back(Call);
  return Describe(Calls);
}

// The bounding box of the pixels in Area that differ from Color.
QRect InkBox(const QImage& Image, const QRect& Area, TColor Color) {
  QRect Box;
  // An area reaching past the picture is cut to it, so callers may pass generous rectangles. The
  // result is empty when nothing differs from Color.
  const QRect Clipped = Area & Image.rect();
  for (int Y = Clipped.top(); Y <= Clipped.bottom(); ++Y)
    for (int X = Clipped.left(); X <= Clipped.right(); ++X)
      if (PixelColor(Image, X, Y) != Color) Box |= QRect(X, Y, 1, 1);
  return Box;
}

// Also true for an area with no pixels in the picture, so a caller has to pass one that really
// overlaps it.
bool AllPixels(const QImage& Image, const QRect& Area, TColor Color) {
  return InkBox(Image, Area, Color).isEmpty();
}

// A shown view of 504 x 316 client pixels on a plain background.
struct TShownView {
  // Scroll bars are set before the client size, so the size holds with the bars in place.
  explicit TShownView(int Lines = 0, int Length = 300, TScrollStyle Bars = ssNone) {
    View.SetColor(kPaper);
    View.SetScrollBars(Bars);
    View.ShowWithClientSize(504, 316);
    View.SetLines(MakeLines(Lines, Length, "row", '.').get());
    View.SetMaxLineLength(Length);
  }
  TChromapaneProbe View;
};

// A device context drawing into a picture of its own, the size of the
// rectangle it stands for.
struct TPictureDC {
  // The black fill marks pixels nobody drew: the erase tests recognise a request that did nothing
  // by a picture still wholly black.
  explicit TPictureDC(QSize Size) : Image(Size, QImage::Format_RGB32) {
    Image.fill(Qt::black);
    Painter.begin(&Image);
    DC = std::make_unique<TDeviceContext>(&Painter, QRegion(Image.rect()));
  }
  // Ends the painter before the pixels are read. The DC draws through that painter, so nothing can
  // be drawn with it afterwards.
  const QImage& Finish() {
    Painter.end();
    return Image;
  }
  // The order of the three members matters. They are destroyed from the last up, so the DC goes
  // before the painter it uses and the painter before its picture.
  QImage Image;
  QPainter Painter;
  std::unique_ptr<TDeviceContext> DC;
};

// Throws a range error from the Nth text output; records the rows drawn.
class TFailingTextOut {
 public:
  // The hook holds a pointer to this object, so it must stay where it is until the destructor has
  // put the former hook back.
  explicit TFailingTextOut(int FailingCall) : FFailingCall(FailingCall) {
    FPrevious = SetPlatformCallHook([this](const TPlatformCall& Call) {
      // Other calls pass uncounted, so FailingCall is a number among text outputs, starting at 1.
      if (Call.Name != "TextOut") return;
      // Thrown before the text is recorded, so Drawn holds just the outputs that got through. A
      // later output would be recorded again, which shows whether painting really stopped.
      if (++FCount == FFailingCall) throw ERangeError("Range check error");
      Drawn.push_back(Call.Text);
    });
  }
  ~TFailingTextOut() { SetPlatformCallHook(FPrevious); }
  std::vector<std::string> Drawn;

 private:
  int FFailingCall;
  int FCount = 0;
  TPlatformCallHook FPrevious;
};
}  // namespace

// The Q_OBJECT class holds three groups: background, frame and rows, and what happens on erase
// requests and failures.
class TestPaint : public QObject {
  Q_OBJECT

 private slots:
  void solidBackgroundFillsTheClientArea_data();
  void solidBackgroundFillsTheClientArea();
  void backgroundStylesOnScreen_data();
  void backgroundStylesOnScreen();
  void drawBackgroundPlacesRectAtDcOrigin_data();
  void drawBackgroundPlacesRectAtDcOrigin();

  void singleBorderOutlinesTheClientArea_data();
  void singleBorderOutlinesTheClientArea();
  void rowsStartAtLeftColumnPixelsAndBorder_data();
  void rowsStartAtLeftColumnPixelsAndBorder();
  void scrolledColumnLandsAtItsPixelOffset();
  void rowsStopAfterTheLastLine_data();
  void rowsStopAfterTheLastLine();
  void noRowWhenClientIsBelowOneLine();
  void colouredRunShowsInItsColour();
  void classicMinimumContrastKeepsTextReadable_data();
  void classicMinimumContrastKeepsTextReadable();

  void eraseRequestsDrawOnlyAfterGrowth_data();
  void eraseRequestsDrawOnlyAfterGrowth();
  void rangeErrorInARowShowsOneBoxAndStops();
};

// ---------------------------------------------------------------------------
// Background

void TestPaint::solidBackgroundFillsTheClientArea_data() {
  QTest::addColumn<uint>("color");
  QTest::newRow("plain colour") << uint(kPaper);
  QTest::newRow("white") << uint(clWhite);
  // clWindow names a system colour and is no RGB value itself, so the expected pixels go through
  // ColorToRGB.
  QTest::newRow("system colour") << uint(clWindow);
}

void TestPaint::solidBackgroundFillsTheClientArea() {
  QFETCH(uint, color);
  TShownView Shown;
  Shown.View.SetColor(color);
  Shown.View.Repaint();
  const QImage& Surface = Shown.View.Surface();
  QCOMPARE(Surface.size(), QSize(504, 316));
  QVERIFY(AllPixels(Surface, Surface.rect(), ColorToRGB(color)));
}

void TestPaint::backgroundStylesOnScreen_data() {
  QTest::addColumn<int>("style");
  QTest::addColumn<bool>("picture");
  QTest::addColumn<QString>("shows");  // solid, tiled or stretched
  // The picture is set here too, which shows that the style alone can switch it off.
  QTest::newRow("no bitmap style") << int(bsNoBitmap) << true << "solid";
  // A style that needs a picture falls back to the plain fill when there is none, instead of
  // leaving the area unpainted.
  QTest::newRow("stretched without picture") << int(bsStretched) << false << "solid";
  QTest::newRow("tiled without picture") << int(bsTiled) << false << "solid";
  QTest::newRow("tiled and scrolled without picture")
      << int(bsTiledAndScrolled) << false << "solid";
  QTest::newRow("tiled") << int(bsTiled) << true << "tiled";
  QTest::newRow("tiled and scrolled") << int(bsTiledAndScrolled) << true << "tiled";
  QTest::newRow("stretched") << int(bsStretched) << true << "stretched";
}

void TestPaint::backgroundStylesOnScreen() {
  QFETCH(int, style);
  QFETCH(bool, picture);
  QFETCH(QString, shows);
  TShownView Shown;
  TBitmap Bitmap;
  // Without this the bitmap is still handed to the view but holds no image, so the fallback is
  // tested with an empty bitmap and not with a missing one.
  if (picture) Bitmap.SetImage(Pattern());
  Shown.View.SetBackgroundBitmap(&Bitmap);
  Shown.View.SetBackgroundStyle(TBackgroundStyle(style));
  TPlatformCallRecorder Recorder;
  Shown.View.Repaint();
  const QImage& Surface = Shown.View.Surface();
  const QStringList Calls = BackgroundCalls(Recorder);

  if (shows == "solid") {
    // Exactly one fill and no picture call: the surface is not first filled and then covered.
    QCOMPARE(Calls, QStringList{"FillRect(0,0,504,316," + QString::number(kPaper) + ")"});
    QVERIFY(AllPixels(Surface, Surface.rect(), kPaper));
  } else if (shows == "tiled") {
    QStringList Tiles;
    // Tiles go row by row. 504 pixels need the columns 0, 160, 320 and 480, and 316 need the rows
    // 0 and 160; the last ones hang over the edge and are cut.
    for (int Y : {0, 160})
      for (int X : {0, 160, 320, 480}) Tiles << QString("BitBlt(%1,%2,160,160,0,0)").arg(X).arg(Y);
    QCOMPARE(Calls, Tiles);
    for (int Y = 0; Y < Surface.height(); ++Y)
      for (int X = 0; X < Surface.width(); ++X)
        QCOMPARE(Surface.pixel(X, Y), qRgb(X % 160, Y % 160, 200));
  } else {
    QCOMPARE(Calls, QStringList{"StretchBlt(0,0,504,316,0,0,160,160)"});
    // The whole picture spans the client area: each pixel shows the picture's
    // pixel at the scaled position.
    for (QPoint At : {QPoint(0, 0), QPoint(100, 50), QPoint(252, 158), QPoint(503, 315)}) {
      // At x = 252 the picture's pixel is 252 * 160 / 504 = 80. One step of difference is allowed
      // because scaling may round either way.
      const QRgb Pixel = Surface.pixel(At);
      QVERIFY(qAbs(qRed(Pixel) - At.x() * 160 / 504) <= 1);
      QVERIFY(qAbs(qGreen(Pixel) - At.y() * 160 / 316) <= 1);
    }
  }
}

void TestPaint::drawBackgroundPlacesRectAtDcOrigin_data() {
  QTest::addColumn<int>("style");
  QTest::addColumn<TRect>("rect");
  QTest::addColumn<QStringList>("calls");
  const QString Paper = QString::number(kPaper);
  // The rectangle is 100 wide and 200 high, and the fill starts at 0,0: the DC's origin stands for
  // the rectangle's corner, not the client's.
  QTest::newRow("solid") << int(bsNoBitmap) << TRect{10, 20, 110, 220}
                         << QStringList{"FillRect(0,0,100,200," + Paper + ")"};
  // A rectangle the size of one tile still gives four calls. Its right edge 480 is the start of
  // the next column, 480 / 160 = 3, and that column is included; the same goes for the bottom. The
  // extra three fall outside the DC.
  const QStringList Four{"BitBlt(0,0,160,160,0,0)", "BitBlt(160,0,160,160,0,0)",
                         "BitBlt(0,160,160,160,0,0)", "BitBlt(160,160,160,160,0,0)"};
  QTest::newRow("tiled, rect on tile edges") << int(bsTiled) << TRect{320, 160, 480, 320} << Four;
  QTest::newRow("tiled and scrolled, rect on tile edges")
      << int(bsTiledAndScrolled) << TRect{320, 160, 480, 320} << Four;
  // Client x 170 lies in the tile that starts at 160, so the tile begins at 160 - 170 = -10 in the
  // DC. For y it is 0 - 10 = -10.
  QTest::newRow("tiled, rect inside one tile")
      << int(bsTiled) << TRect{170, 10, 200, 40} << QStringList{"BitBlt(-10,-10,160,160,0,0)"};
  // Tiles start at client 0 and 160, which become 0 - 150 = -150 and 160 - 150 = 10 in both
  // directions.
  QTest::newRow("tiled, rect across tiles")
      << int(bsTiled) << TRect{150, 150, 170, 170}
      << QStringList{"BitBlt(-150,-150,160,160,0,0)", "BitBlt(10,-150,160,160,0,0)",
                     "BitBlt(-150,10,160,160,0,0)", "BitBlt(10,10,160,160,0,0)"};
  // The picture is stretched over the whole client area and shifted by the rectangle's corner, so
  // a partial draw fits the rest without a seam.
  QTest::newRow("stretched over the client area")
      << int(bsStretched) << TRect{100, 50, 200, 150}
      << QStringList{"StretchBlt(-100,-50,504,316,0,0,160,160)"};
}

void TestPaint::drawBackgroundPlacesRectAtDcOrigin() {
  QFETCH(int, style);
  QFETCH(TRect, rect);
  QFETCH(QStringList, calls);
  TShownView Shown;
  TBitmap Bitmap;
  Bitmap.SetImage(Pattern());
  Shown.View.SetBackgroundBitmap(&Bitmap);
  Shown.View.SetBackgroundStyle(TBackgroundStyle(style));

  TPictureDC Picture(QSize(rect.Width(), rect.Height()));
  TPlatformCallRecorder Recorder;
  Shown.View.DrawBackground(Picture.DC.get(), rect);
  // Compares all recorded calls, not just the background ones, so drawing the background may not
  // touch anything else.
  QCOMPARE(Describe(Recorder.Calls), calls);

  // DC pixel (x, y) shows the background at client (Left + x, Top + y).
  const QImage& Image = Picture.Finish();
  for (QPoint At : {QPoint(0, 0), QPoint(rect.Width() - 1, rect.Height() - 1),
                    QPoint(rect.Width() / 2, rect.Height() / 3)}) {
    // The rectangle's corner is added back, so the pixel is judged by the client position it
    // stands for.
    const QPoint Client = At + QPoint(rect.Left, rect.Top);
    const QRgb Pixel = Image.pixel(At);
    if (style == bsNoBitmap)
      QCOMPARE(PixelColor(Image, At.x(), At.y()), kPaper);
    else if (style == bsStretched)
      QVERIFY(qAbs(qRed(Pixel) - Client.x() * 160 / 504) <= 1 &&
              qAbs(qGreen(Pixel) - Client.y() * 160 / 316) <= 1);
    else
      QCOMPARE(Pixel, qRgb(Client.x() % 160, Client.y() % 160, 200));
  }
}

// ---------------------------------------------------------------------------
// Frame and rows

void TestPaint::singleBorderOutlinesTheClientArea_data() {
  QTest::addColumn<int>("bars");
  QTest::addColumn<bool>("rightEdgeSeen");
  QTest::addColumn<bool>("bottomEdgeSeen");
  QTest::newRow("no scroll bars") << int(ssNone) << true << true;
  QTest::newRow("vertical bar hides the right edge") << int(ssVertical) << false << true;
  QTest::newRow("both bars hide right and bottom") << int(ssBoth) << false << false;
}

void TestPaint::singleBorderOutlinesTheClientArea() {
  QFETCH(int, bars);
  QFETCH(bool, rightEdgeSeen);
  QFETCH(bool, bottomEdgeSeen);
  TShownView Shown(0, 0, TScrollStyle(bars));
  TPlatformCallRecorder Recorder;
  // No Repaint follows: changing the border has to repaint by itself, or the recorder would stay
  // empty.
  Shown.View.SetBorderStyle(bsSingle);
  QVERIFY(!Recorder.Named("SetViewportOrgEx").empty());  // even with no lines
  QVERIFY(Recorder.Named("TextOut").empty());
  const QImage& Surface = Shown.View.Surface();
  const int W = Surface.width(), H = Surface.height();
  QCOMPARE(W, 504);
  QCOMPARE(H, 316);
  QVERIFY(AllPixels(Surface, QRect(0, 0, W, 1), clBlack));
  // Leaves out the bottom left corner, which belongs to the bottom edge and is not drawn when a
  // bar hides that edge.
  QVERIFY(AllPixels(Surface, QRect(0, 0, 1, H - 1), clBlack));
  // A bar moves the edge out of the surface, so this column then shows background and the
  // comparison expects false.
  QCOMPARE(AllPixels(Surface, QRect(W - 1, 1, 1, H - 2), clBlack), rightEdgeSeen);
  QCOMPARE(AllPixels(Surface, QRect(1, H - 1, W - 2, 1), clBlack), bottomEdgeSeen);
  // The inside is not filled.
  QVERIFY(AllPixels(Surface, QRect(1, 1, W - 2, H - 2), kPaper));
}

void TestPaint::rowsStartAtLeftColumnPixelsAndBorder_data() {
  QTest::addColumn<bool>("single");
  QTest::addColumn<int>("leftCol");
  QTest::newRow("no border, column 0") << false << 0;
  QTest::newRow("single border, column 0") << true << 0;
  QTest::newRow("no border, column 10") << false << 10;
  QTest::newRow("single border, column 10") << true << 10;
}

void TestPaint::rowsStartAtLeftColumnPixelsAndBorder() {
  QFETCH(bool, single);
  QFETCH(int, leftCol);
  TShownView Shown(30);
  TChromapaneProbe& View = Shown.View;
  View.SetBorderStyle(single ? bsSingle : bsNone);
  // A fixed grid makes the numbers independent of the font: 316 / 15 gives 21 whole rows. With a
  // border, row 20 runs from 301 to 316 and still fits.
  View.SetGrid(8, 15);
  View.ScrollTo(leftCol, 0);
  QCOMPARE(View.FLeftCol, leftCol);
  TPlatformCallRecorder Recorder;
  View.Repaint();
  const int B = single ? 1 : 0;
  const auto Origins = Recorder.Named("SetViewportOrgEx");
  QCOMPARE(Origins.size(), std::size_t(1));
  // The horizontal scroll is done by moving the origin once per paint: column 10 with cells of 8
  // pixels gives -80.
  QCOMPARE(Origins[0].Args, (std::vector<long long>{-leftCol * 8, 0}));
  const auto Texts = Recorder.Named("TextOut");
  QCOMPARE(int(Texts.size()), 21);
  for (int Row = 0; Row < 21; ++Row) {
    // The column number is added to x as pixels, not as cells. For column 10 with a border x is
    // 11, and with the origin at -80 the row starts at device x -69.
    QCOMPARE(Texts[std::size_t(Row)].Args.at(0), (long long)(leftCol + B));
    QCOMPARE(Texts[std::size_t(Row)].Args.at(1), (long long)(B + Row * 15));
    QCOMPARE(Texts[std::size_t(Row)].Text, std::string(View.Lines()->Strings(Row)));
  }
}

void TestPaint::scrolledColumnLandsAtItsPixelOffset() {
  // With the font's own grid, column FLeftCol of a line starts FLeftCol pixels
  // from the left edge: column 9 lies left of device x 10, column 10 right of it.
  TShownView Shown;
  TChromapaneProbe& View = Shown.View;
  auto Lines = std::make_unique<TStringList>();
  // Both lines are 100 characters long and carry a single letter, in column 9 and column 10, so
  // the ink in a row shows where that column lands.
  Lines->Add(std::string(9, ' ') + "H" + std::string(90, ' '));
  Lines->Add(std::string(10, ' ') + "H" + std::string(89, ' '));
  View.SetLines(Lines.get());
  View.SetMaxLineLength(100);
  View.ScrollTo(10, 0);
  QCOMPARE(View.FLeftCol, 10);
  View.Repaint();
  const int Cell = View.FCharWidth, Row = View.FLineHeight;
  const QImage& Surface = View.Surface();
  const QRect Column9 = InkBox(Surface, QRect(0, 0, 504, Row), kPaper);
  const QRect Column10 = InkBox(Surface, QRect(0, Row, 504, Row), kPaper);
  QVERIFY(!Column9.isEmpty() && !Column10.isEmpty());
  // The line starts at 10 - 10 * Cell, so column 9 covers 10 - Cell up to 10 and column 10 the
  // cell after it. Ink past either limit would mean a shift.
  QVERIFY(Column9.left() >= 10 - Cell && Column9.right() < 10);
  QVERIFY(Column10.left() >= 10 && Column10.right() < 10 + Cell);
}

void TestPaint::rowsStopAfterTheLastLine_data() {
  QTest::addColumn<int>("lines");
  QTest::addColumn<bool>("single");
  QTest::addColumn<int>("topLine");
  QTest::addColumn<int>("rows");
  QTest::newRow("empty document") << 0 << false << 0 << 0;
  QTest::newRow("short document") << 5 << false << 0 << 5;
  QTest::newRow("full page") << 30 << false << 0 << 21;
  // 30 - 21 = 9 is the last top line with a full page below it.
  QTest::newRow("top line at the end") << 30 << false << 9 << 21;
  QTest::newRow("single border, one line past a page") << 30 << true << 10 << 20;
}

void TestPaint::rowsStopAfterTheLastLine() {
  QFETCH(int, lines);
  QFETCH(bool, single);
  QFETCH(int, topLine);
  QFETCH(int, rows);
  TShownView Shown(lines);
  TChromapaneProbe& View = Shown.View;
  View.SetBorderStyle(single ? bsSingle : bsNone);
  View.SetGrid(8, 15);
  View.ScrollTo(0, topLine);
  // Makes sure the scroll was not cut back, since the expected texts start from topLine.
  QCOMPARE(View.FTopLine, topLine);
  TPlatformCallRecorder Recorder;
  View.Repaint();
  const auto Texts = Recorder.Named("TextOut");
  QCOMPARE(int(Texts.size()), rows);
  for (int Row = 0; Row < rows; ++Row)
    QCOMPARE(Texts[std::size_t(Row)].Text, std::string(View.Lines()->Strings(topLine + Row)));
  // Below the last row only background shows (the frame aside).
  const int B = single ? 1 : 0;
  // For a full page this is a strip of 316 - 21 * 15 = 1 pixel; for the empty document it is the
  // whole area.
  const QRect Below = QRect(B, B + rows * 15, 504 - 2 * B, 316 - 2 * B - rows * 15);
  QVERIFY(AllPixels(View.Surface(), Below, kPaper));
}

void TestPaint::noRowWhenClientIsBelowOneLine() {
  TChromapaneProbe View;
  View.SetColor(kPaper);
  // One pixel less than the row height of 15, so no whole row fits and no text is drawn, while the
  // background is still painted.
  View.ShowWithClientSize(504, 14);
  View.SetLines(MakeLines(5, 300, "row", '.').get());
  View.SetGrid(8, 15);
  QCOMPARE(View.FDrawLines, 0);
  TPlatformCallRecorder Recorder;
  View.Repaint();
  QVERIFY(Recorder.Named("TextOut").empty());
  QVERIFY(AllPixels(View.Surface(), View.Surface().rect(), kPaper));
}

void TestPaint::colouredRunShowsInItsColour() {
  TShownView Shown;
  TChromapaneProbe& View = Shown.View;
  View.SetColor(clWhite);
  auto Lines = std::make_unique<TStringList>();
  // Cells 0 and 1 have the default colour, 2 to 5 are red and 6 and 7 follow the reset. The
  // escapes take up no cells.
  Lines->Add("HH\x1b[1;31mHHHH\x1b[0mHH");
  View.SetLines(Lines.get());
  View.Repaint();
  const int Cell = View.FCharWidth, Row = View.FLineHeight;
  const QImage& Surface = View.Surface();
  // Glyph edges are blended with the white paper, so pixels are sorted by hue:
  // red ink keeps red well above green and blue, black ink stays grey.
  auto Has = [&](int FirstCell, int Cells, bool Red) {
    for (int Y = 0; Y < Row; ++Y)
      for (int X = FirstCell * Cell; X < (FirstCell + Cells) * Cell; ++X) {
        const QRgb Pixel = Surface.pixel(X, Y);
        const int R = qRed(Pixel), G = qGreen(Pixel), B = qBlue(Pixel);
        // The margin of 96 skips pale blended pixels, and the limit of 128 below keeps white paper
        // from counting as black. One fitting pixel is enough for a true result.
        const bool IsRed = R - qMax(G, B) > 96;
        const bool IsBlack = R < 128 && qAbs(R - G) < 16 && qAbs(R - B) < 16;
        if (Red ? IsRed : IsBlack) return true;
      }
    return false;
  };
  QVERIFY(Has(0, 2, false));
  QVERIFY(!Has(0, 2, true));
  QVERIFY(Has(2, 4, true));
  QVERIFY(!Has(2, 4, false));
  QVERIFY(Has(6, 2, false));
  QVERIFY(!Has(6, 2, true));
  // The rectangle is far larger than what remains of the surface; InkBox cuts it to size.
  QVERIFY(AllPixels(Surface, QRect(8 * Cell + 1, 0, 504, 316), clWhite));
}

void TestPaint::classicMinimumContrastKeepsTextReadable_data() {
  QTest::addColumn<double>("Ratio");
  QTest::addColumn<bool>("Picture");
  // A ratio of 1 switches the correction off, as no two colours can have less contrast than that.
  QTest::newRow("off, on a picture") << 1.0 << true;
  QTest::newRow("off, on the control's colour") << 1.0 << false;
  QTest::newRow("4.5:1 on a picture") << 4.5 << true;
  QTest::newRow("4.5:1 on the control's colour") << 4.5 << false;
}

void TestPaint::classicMinimumContrastKeepsTextReadable() {
  QFETCH(double, Ratio);
  QFETCH(bool, Picture);
  // Navy text (code 34) on a dark blue behind it: a ratio of about 1.2.
  constexpr TColor kDark = RGB(0, 0, 60);
  // Codes 30 to 37 select palette entries 0 to 7, so 34 is entry 4.
  const TColor Navy = SgrPalette[4];
  TShownView Shown;
  TChromapaneProbe& View = Shown.View;
  QImage Image(16, 16, QImage::Format_RGB32);
  // The same colour as kDark, so the cases with and without a picture share one expected contrast.
  Image.fill(qRgb(0, 0, 60));
  TBitmap Bitmap;
  Bitmap.SetImage(Image);
  if (Picture) {
    // White under the picture: text is measured against what shows, the picture.
    View.SetColor(clWhite);
    View.SetBackgroundBitmap(&Bitmap);
    View.SetBackgroundStyle(bsTiled);
  } else {
    View.SetColor(kDark);
  }
  View.SetMinimumContrast(Ratio);
  auto Lines = std::make_unique<TStringList>();
  Lines->Add("\x1b[34mHHHH");
  View.SetLines(Lines.get());
  TPlatformCallRecorder Recorder;
  View.Repaint();
  std::vector<TColor> Drawn;
  // Picks the run by its text, whatever else is drawn; the third argument of the call is the text
  // colour.
  for (const TPlatformCall& Call : Recorder.Named("TextOut"))
    if (Call.Text == "HHHH") Drawn.push_back(TColor(Call.Args[2]));
  QCOMPARE(Drawn.size(), std::size_t(1));
  // The brightest ink on the screen, against the dark behind it.
  double Brightest = 1;
  const QImage& Surface = View.Surface();
  for (int Y = 0; Y < View.FLineHeight; ++Y)
    for (int X = 0; X < 4 * View.FCharWidth; ++X)
      Brightest = std::max(Brightest, ContrastRatio(PixelColor(Surface, X, Y), kDark));
  // With the correction off the palette colour has to be drawn untouched, and no pixel may stand
  // out more than it does. The checks after the return apply to corrected text alone.
  if (Ratio <= 1) {
    QCOMPARE(Drawn[0], Navy);
    QVERIFY(Brightest <= ContrastRatio(Navy, kDark) + 0.01);
    return;
  }
  QVERIFY(Drawn[0] != Navy);
  // The tiny addition absorbs floating-point error when the corrected colour lands exactly on the
  // wanted ratio.
  QVERIFY(ContrastRatio(Drawn[0], kDark) + 1e-9 >= Ratio);
  QVERIFY(GetBValue(Drawn[0]) > GetBValue(Navy));  // lightened, still blue
  QVERIFY(Brightest >= Ratio * 0.9);               // glyph cores show the colour drawn
}

// ---------------------------------------------------------------------------
// Erase requests

void TestPaint::eraseRequestsDrawOnlyAfterGrowth_data() {
  QTest::addColumn<QSize>("last");  // the size seen at the previous request
  QTest::addColumn<bool>("designing");
  QTest::addColumn<bool>("draws");
  // Nothing has been seen before, so 0 x 0 counts as smaller than any real client area.
  QTest::newRow("first request") << QSize(0, 0) << false << true;
  QTest::newRow("after shrinking") << QSize(600, 400) << false << false;
  QTest::newRow("same size") << QSize(504, 316) << false << false;
  QTest::newRow("grown in width only") << QSize(400, 316) << false << true;
  QTest::newRow("grown in height only") << QSize(504, 200) << false << true;
  // Growth in one direction is enough: the width went down from 600 to 504, but the height rose
  // from 200 to 316 and uncovered new space.
  QTest::newRow("grown but wider before") << QSize(600, 200) << false << true;
  // While designing nothing is drawn, even though the size has grown.
  QTest::newRow("designing") << QSize(0, 0) << true << false;
}

void TestPaint::eraseRequestsDrawOnlyAfterGrowth() {
  QFETCH(QSize, last);
  QFETCH(bool, designing);
  QFETCH(bool, draws);
  TShownView Shown;
  TChromapaneProbe& View = Shown.View;
  // The paints so far remembered the client size.
  QCOMPARE(QSize(View.FLastClientWidth, View.FLastClientHeight), QSize(504, 316));
  // Written in directly, so the next request compares the present 504 x 316 with a size of the
  // test's choice, without resizing the window.
  View.FLastClientWidth = last.width();
  View.FLastClientHeight = last.height();
  View.SetDesigning(designing);

  TPictureDC Picture(QSize(504, 316));
  TWMEraseBkgnd Message;
  Message.DC = Picture.DC.get();
  TPlatformCallRecorder Recorder;
  // The handler is called directly with a DC of the test's own, so what it draws lands in the
  // picture and not on the window.
  View.WMEraseBkgnd(Message);
  const QImage& Image = Picture.Finish();

  if (draws) {
    QCOMPARE(BackgroundCalls(Recorder),
             QStringList{"FillRect(0,0,504,316," + QString::number(kPaper) + ")"});
    QVERIFY(AllPixels(Image, Image.rect(), kPaper));
  } else {
    QVERIFY(Recorder.Calls.empty());
    QVERIFY(AllPixels(Image, Image.rect(), clBlack));
  }
  // A result of 1 tells the system that erasing is taken care of, also when nothing was drawn, so
  // it does not erase the area itself. While designing the result stays 0.
  QCOMPARE(Message.Result, designing ? 0L : 1L);
  // The size is stored after shrinking too, so a later growth is measured from the latest size.
  // While designing the stored size is left alone.
  const QSize Remembered = designing ? last : QSize(504, 316);
  QCOMPARE(QSize(View.FLastClientWidth, View.FLastClientHeight), Remembered);
}

// ---------------------------------------------------------------------------
// Failures

void TestPaint::rangeErrorInARowShowsOneBoxAndStops() {
  TShownView Shown(40);
  TChromapaneProbe& View = Shown.View;
  View.ScrollTo(0, 5);
  QCOMPARE(View.FTopLine, 5);
  TMessageBoxRecorder Boxes;
  {
    // The block ends the failure before the second paint, because the destructor puts the former
    // hook back.
    TFailingTextOut Failing(4);
    View.Repaint();  // returns normally
    // The fourth output failed and none came after it, as a fifth would have been recorded.
    QCOMPARE(Failing.Drawn.size(), std::size_t(3));
  }
  // One box for the whole paint, not one for each row left undrawn.
  QCOMPARE(Boxes.Boxes.size(), std::size_t(1));
  QCOMPARE(Boxes.Boxes[0].Text,
           std::string("Can`t draw line \xB9 3 . Message :\"Range check error\""));
  QCOMPARE(Boxes.Boxes[0].Caption, std::string("Error"));
  QCOMPARE(Boxes.Boxes[0].Type, MB_OK);
  // Rows 0 to 2 stay drawn; from row 3 down only the background shows.
  const int Row = View.FLineHeight;
  const QImage& Surface = View.Surface();
  QVERIFY(!AllPixels(Surface, QRect(0, 2 * Row, 504, Row), kPaper));
  // The background was painted before the rows, so the part without text shows it and not old
  // content.
  QVERIFY(AllPixels(Surface, QRect(0, 3 * Row, 504, 316 - 3 * Row), kPaper));

  // Nothing was changed: the next paint draws every row.
  TPlatformCallRecorder Recorder;
  View.Repaint();
  QCOMPARE(int(Recorder.Named("TextOut").size()), View.FDrawLines);
  // Still the box of the first paint; the second one raised none.
  QCOMPARE(Boxes.Boxes.size(), std::size_t(1));
}

QTEST_MAIN(TestPaint)
#include "test_paint.moc"
