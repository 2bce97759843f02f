// SPDX-License-Identifier: MIT
#include "graphics.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QRawFont>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

#include "cp1251.h"
#include "trace.h"

namespace chromapane {

// ---------------------------------------------------------------------------
// Colours

COLORREF ColorToRGB(TColor Color) {
  // A value without the system flag is already a colour, so only its low 24 bits are kept. A
  // flagged one is looked up in the application palette on every call, so a palette change takes
  // effect the next time the colour is used.
  if (!(Color & clSystemColorFlag)) return Color & 0xFFFFFF;
  const QPalette Palette = QGuiApplication::palette();
  QColor Resolved;
  switch (Color) {
    case clActiveCaption:
    case clHighlight:
      Resolved = Palette.color(QPalette::Active, QPalette::Highlight);
      break;
    case clHighlightText:
      Resolved = Palette.color(QPalette::Active, QPalette::HighlightedText);
      break;
    case clWindow:
      Resolved = Palette.color(QPalette::Active, QPalette::Base);
      break;
    case clWindowText:
      Resolved = Palette.color(QPalette::Active, QPalette::Text);
      break;
    // System colours with no case above come out black.
    default:
      Resolved = Qt::black;
  }
  return RGB(std::uint8_t(Resolved.red()), std::uint8_t(Resolved.green()),
             std::uint8_t(Resolved.blue()));
}

QColor ToQColor(TColor Color) {
  COLORREF Rgb = ColorToRGB(Color);
  return QColor(GetRValue(Rgb), GetGValue(Rgb), GetBValue(Rgb));
}

TColor AverageColour(const QImage& Image) {
  // Besides defining the result for an empty picture, this keeps Count below from being zero,
  // since a QImage that is not null has at least one pixel.
  if (Image.isNull()) return clBlack;
  // The cast to QRgb below needs exactly one 32-bit value per pixel, which this format provides
  // whatever the input was.
  const QImage Pixels = Image.convertToFormat(QImage::Format_RGB32);
  // 64-bit sums leave room for large pictures. The final division truncates: two pixels with red
  // 255 and 0 average to 127.
  std::uint64_t Sums[3] = {0, 0, 0};
  for (int Y = 0; Y < Pixels.height(); ++Y) {
    const auto* Line = reinterpret_cast<const QRgb*>(Pixels.constScanLine(Y));
    for (int X = 0; X < Pixels.width(); ++X) {
      Sums[0] += std::uint64_t(qRed(Line[X]));
      Sums[1] += std::uint64_t(qGreen(Line[X]));
      Sums[2] += std::uint64_t(qBlue(Line[X]));
    }
  }
  const std::uint64_t Count = std::uint64_t(Pixels.width()) * std::uint64_t(Pixels.height());
  return RGB(std::uint8_t(Sums[0] / Count), std::uint8_t(Sums[1] / Count),
             std::uint8_t(Sums[2] / Count));
}

// ---------------------------------------------------------------------------
// Fonts

namespace {
constexpr const char* kFallbackFamily = "DejaVu Sans Mono";

// Works in double, so the product cannot overflow an int, and rounds to nearest: 11 * 72 / 96 is
// 8.25 and gives 8.
int MulDiv(int Number, int Numerator, int Denominator) {
  return int(std::lround(double(Number) * Numerator / Denominator));
}
}  // namespace

TFont::TFont() : FName("DejaVu Sans"), FHeight(-11), FColor(clWindowText) {}
TFont::~TFont() = default;

// One counter serves all fonts, so no two shape changes share a number. Dropping the handle
// destroys the TGdiFont, so pointers from Handle() and references from ToQFont() must not be kept
// across a shape change.
void TFont::ShapeChanged() {
  static std::uint64_t Versions = 0;
  FShapeVersion = ++Versions;
  FHandle.reset();
}

// The version moves before the notification, so a listener that measures text inside OnChange
// already gets the new shape.
void TFont::Changed() {
  ShapeChanged();
  if (OnChange) OnChange(this);
}

void TFont::SetName(const std::string& Value) {
  if (Value == FName) return;
  FName = Value;
  Changed();
}

void TFont::SetHeight(int Value) {
  if (Value == FHeight) return;
  FHeight = Value;
  Changed();
}

// The sign flips because a negative height gives a positive point size. At 96 pixels per inch a
// height of -13 is 9.75 points, reported as 10; a positive height comes back as a negative size.
int TFont::Size() const {
  return -MulDiv(FHeight, 72, FPixelsPerInch);
}

// Converts at the current PixelsPerInch, so set the resolution first; changing it later leaves the
// stored height as it was. Size 10 at 96 gives 13.33, stored as -13. Going through SetHeight means
// an unchanged height notifies nobody.
void TFont::SetSize(int Value) {
  SetHeight(-MulDiv(Value, FPixelsPerInch, 72));
}

// Colour is not part of the shape, so the handle and the version stay and measurements made from
// this font remain valid.
void TFont::SetColor(TColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  if (OnChange) OnChange(this);
}

void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TFont::SetCharset(std::uint8_t Value) {
  if (Value == FCharset) return;
  FCharset = Value;
  Changed();
}

// PixelsPerInch and OnChange are left out: fonts that differ only there count as the same, and
// Assign then does nothing.
bool TFont::SameAs(const TFont& Other) const {
  return FName == Other.FName && FHeight == Other.FHeight && FColor == Other.FColor &&
         FStyle == Other.FStyle && FCharset == Other.FCharset;
}

void TFont::Assign(const TFont& Source) {
  if (&Source == this || SameAs(Source)) return;
  // Must be worked out before the fields are copied, as afterwards nothing would differ. The
  // fields are then written directly rather than through the setters, which would fire OnChange
  // once for each change.
  const bool NewShape = FName != Source.FName || FHeight != Source.FHeight ||
                        FStyle != Source.FStyle || FCharset != Source.FCharset;
  FName = Source.FName;
  FHeight = Source.FHeight;
  FColor = Source.FColor;
  FStyle = Source.FStyle;
  FCharset = Source.FCharset;
  if (NewShape) ShapeChanged();
  if (OnChange) OnChange(this);
}

QString TFont::ResolveFamily(const std::string& Name) {
  // Answers, fallbacks included, are kept for the life of the process under the lower-cased name,
  // so a family installed later is not noticed once its name has been asked for.
  static QHash<QString, QString> Resolved;
  const QString Wanted = QString::fromStdString(Name);
  auto Known = Resolved.constFind(Wanted.toLower());
  if (Known != Resolved.constEnd()) return *Known;

  const QStringList Installed = QFontDatabase::families();
  // Returns the font database's own spelling of the family, or an empty string when it is not
  // installed; the chain of fallbacks below tests for that empty result.
  auto InstalledName = [&Installed](const QString& Family) -> QString {
    for (const QString& Candidate : Installed)
      if (Candidate.compare(Family, Qt::CaseInsensitive) == 0) return Candidate;
    return {};
  };
  QString Family = InstalledName(Wanted);
  // Courier New has a metric-compatible free twin; every other missing family
  // gets the fixed-pitch fallback, which covers Cyrillic.
  if (Family.isEmpty() && Wanted.compare("Courier New", Qt::CaseInsensitive) == 0)
    Family = InstalledName("Liberation Mono");
  if (Family.isEmpty()) Family = InstalledName(kFallbackFamily);
  // Last resort, when not even the fallback family is installed: whatever the system names as its
  // fixed-pitch font.
  if (Family.isEmpty()) Family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  Resolved.insert(Wanted.toLower(), Family);
  return Family;
}

const QFont& TFont::ToQFont() const {
  return Handle()->Font;
}

HFONT TFont::Handle() const {
  // Built on first use and kept until ShapeChanged drops it. The TFont keeps ownership, so callers
  // must not delete the result.
  if (!FHandle) {
    QFont Font(ResolveFamily(FName));
    // A negative height is the pixel size itself. A positive cell height is scaled by 5/6 to leave
    // out the spacing, so 24 becomes 20; heights of 0 and 1 would scale to 0 and are raised to 1.
    int Pixels = FHeight < 0 ? -FHeight : std::max(1, FHeight * 5 / 6);
    Font.setPixelSize(std::max(1, Pixels));
    Font.setBold(FStyle & fsBold);
    Font.setItalic(FStyle & fsItalic);
    Font.setUnderline(FStyle & fsUnderline);
    Font.setStrikeOut(FStyle & fsStrikeOut);
    // One glyph cell for every character, and whole-pixel advances, so that a
    // run of n characters is exactly n cells wide.
    Font.setStyleStrategy(QFont::NoFontMerging);
    Font.setHintingPreference(QFont::PreferFullHinting);
    Font.setKerning(false);
    FHandle = std::make_unique<TGdiFont>(Font);
  }
  return FHandle.get();
}

TEXTMETRIC MeasureFont(const QFont& Font) {
  QFontMetrics Metrics(Font);
  TEXTMETRIC Result;
  Result.tmAscent = Metrics.ascent();
  Result.tmDescent = Metrics.descent();
  // Height and widths are held to at least 1, so layout code can divide by them.
  Result.tmHeight = std::max(1, Metrics.height());
  Result.tmExternalLeading = std::max(0, Metrics.leading());
  // QFontInfo reports on the font actually matched, not the one requested. For fixed pitch the
  // advance of 'x' is used, the same measure the canvas takes as its cell width.
  Result.tmAveCharWidth = QFontInfo(Font).fixedPitch() ? Metrics.horizontalAdvance(QChar('x'))
                                                       : Metrics.averageCharWidth();
  Result.tmAveCharWidth = std::max(1, Result.tmAveCharWidth);
  Result.tmMaxCharWidth = std::max(1, Metrics.maxWidth());
  return Result;
}

// ---------------------------------------------------------------------------
// Device contexts

HDC GetDC(void*) {
  // The new context has no painter, image or clip, so it serves for measuring and drawing on it
  // paints nothing. The caller owns it and hands it back through ReleaseDC.
  return new TDeviceContext();
}

int ReleaseDC(void*, HDC DC) {
  // Only for contexts from GetDC. A bitmap's context belongs to the bitmap and would be destroyed
  // twice.
  delete DC;
  return 1;
}

// Only fonts are really selected. A null Object clears the selection, so restoring a null previous
// value works; any other kind of object changes nothing, and the current font is returned all the
// same. The context does not own the font, which must outlive its selection.
HGDIOBJ SelectObject(HDC DC, HGDIOBJ Object) {
  if (!DC) return nullptr;
  auto* Previous = const_cast<TGdiFont*>(DC->SelectedFont);
  if (auto* Font = dynamic_cast<TGdiFont*>(Object)) {
    DC->SelectedFont = Font;
    return Previous;
  }
  if (!Object) DC->SelectedFont = nullptr;
  return Previous;
}

bool GetTextMetrics(HDC DC, TEXTMETRIC* Metrics) {
  if (!DC || !Metrics) return false;
  *Metrics = MeasureFont(DC->SelectedFont ? DC->SelectedFont->Font : QFont());
  return true;
}

bool SetViewportOrgEx(HDC DC, int X, int Y, TPoint* Previous) {
  if (!DC) return false;
  TracePlatformCall("SetViewportOrgEx", {X, Y}, DC);
  // Saved before the origin is overwritten, so that a caller can restore it with a second call.
  if (Previous) *Previous = {DC->ViewportOrg.x(), DC->ViewportOrg.y()};
  DC->ViewportOrg = QPoint(X, Y);
  // The transform is replaced, not combined: origins are absolute, and two calls with (10, 0)
  // leave the origin at 10, not 20. Clip stays in device pixels.
  if (DC->Painter) DC->Painter->setTransform(QTransform::fromTranslate(X, Y));
  return true;
}

int GetClipBox(HDC DC, TRect* Rect) {
  constexpr int NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;
  if (!DC || !Rect) return 0;
  // Clip is in device pixels while callers work in logical ones: a clip from 100 to 200 with the
  // origin at 30 is reported as 70 to 170. Right and bottom are computed as left plus width and
  // top plus height because QRect's own right() and bottom() lie one pixel short of the exclusive
  // edge.
  QRect Box = DC->Clip.boundingRect().translated(-DC->ViewportOrg);
  *Rect = {Box.left(), Box.top(), Box.left() + Box.width(), Box.top() + Box.height()};
  if (DC->Clip.isEmpty()) return NULLREGION;
  return DC->Clip.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

HBRUSH CreateSolidBrush(COLORREF Color) {
  // The caller owns the brush and frees it with DeleteObject.
  return new TGdiBrush(Color & 0xFFFFFF);
}

// The virtual destructor of TGdiObject lets any kind be deleted through the base pointer. A font
// handle obtained from a TFont must not come here, because the TFont deletes it itself.
bool DeleteObject(HGDIOBJ Object) {
  delete Object;
  return Object != nullptr;
}

int FillRect(HDC DC, const TRect* Rect, HBRUSH Brush) {
  if (!DC || !Rect || !Brush) return 0;
  TracePlatformCall("FillRect", {Rect->Left, Rect->Top, Rect->Right, Rect->Bottom, Brush->Color},
                    DC);
  // A context without a painter or an empty rectangle paints nothing, yet the call is traced and
  // still returns 1; 0 is kept for null arguments.
  if (DC->Painter && Rect->Width() > 0 && Rect->Height() > 0)
    DC->Painter->fillRect(QRect(Rect->Left, Rect->Top, Rect->Width(), Rect->Height()),
                          ToQColor(Brush->Color));
  return 1;
}

bool BitBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Source, int SourceX, int SourceY,
            unsigned Rop) {
  // Plain copying is the only raster operation supported; others are refused before anything is
  // traced.
  if (!Dest || !Source || Rop != SRCCOPY) return false;
  TracePlatformCall("BitBlt", {X, Y, Width, Height, SourceX, SourceY}, Dest);
  // Pixels come from the source's Image, not its painter, so a source without an image copies
  // nothing and the call still succeeds. The destination position is moved by the viewport origin;
  // the source position is in image pixels.
  if (Dest->Painter && Source->Image)
    Dest->Painter->drawImage(QRect(X, Y, Width, Height), *Source->Image,
                             QRect(SourceX, SourceY, Width, Height));
  return true;
}

bool StretchBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Source, int SourceX, int SourceY,
                int SourceWidth, int SourceHeight, unsigned Rop) {
  if (!Dest || !Source || Rop != SRCCOPY) return false;
  TracePlatformCall("StretchBlt",
                    {X, Y, Width, Height, SourceX, SourceY, SourceWidth, SourceHeight}, Dest);
  // Works as in BitBlt, but the two rectangles may differ in size and drawImage scales one to the
  // other.
  if (Dest->Painter && Source->Image)
    Dest->Painter->drawImage(QRect(X, Y, Width, Height), *Source->Image,
                             QRect(SourceX, SourceY, SourceWidth, SourceHeight));
  return true;
}

// ---------------------------------------------------------------------------
// Bitmaps

TBitmap::TBitmap() : FDC(std::make_unique<TDeviceContext>()) {
  // The context points at the member rather than at one picture, so a picture set later is seen
  // through the same handle. It never gets a painter: it is a source for copies, and drawing goes
  // through the provider set in Canvas.
  FDC->Image = &FImage;
}
TBitmap::~TBitmap() = default;

// Every picture is stored as RGB32, a format QPainter can draw on; any alpha channel is lost here.
void TBitmap::SetImage(const QImage& Image) {
  FImage = Image.isNull() ? QImage() : Image.convertToFormat(QImage::Format_RGB32);
}

void TBitmap::Assign(const TBitmap* Source) {
  if (Source == this) return;
  SetImage(Source ? Source->FImage : QImage());
}

void TBitmap::LoadFromFile(const std::string& FileName) {
  // Decoding goes to a local image first, so a failed load throws and leaves the current picture
  // untouched.
  QImage Loaded;
  if (!Loaded.load(QString::fromStdString(FileName), "BMP"))
    throw EInvalidGraphic("Bitmap image is not valid: " + FileName);
  SetImage(Loaded);
}

void TBitmap::LoadFromBytes(std::string_view Bytes) {
  QImage Loaded =
      QImage::fromData(reinterpret_cast<const uchar*>(Bytes.data()), int(Bytes.size()), "BMP");
  if (Loaded.isNull()) throw EInvalidGraphic("Bitmap image is not valid");
  SetImage(Loaded);
}

// The canvas is created on first use and owned by the bitmap. The context bound to it has no
// painter, so each drawing call falls through to the provider, which opens a painter on FImage and
// closes it on return, leaving the image free to be read or replaced between calls.
TCanvas* TBitmap::Canvas() {
  if (!FCanvas) {
    FCanvas = std::make_unique<TCanvas>();
    FCanvas->Bind(FDC.get());
    FCanvas->SetDeviceProvider([this](const std::function<void(HDC)>& Draw) {
      // An empty bitmap has nothing to paint on, so the drawing is silently dropped.
      if (FImage.isNull()) return;
      QPainter Painter(&FImage);
      TDeviceContext DC(&Painter, QRegion(FImage.rect()));
      DC.Image = &FImage;
      Draw(&DC);
    });
  }
  return FCanvas.get();
}

// ---------------------------------------------------------------------------
// Canvas

// What the canvas knows of its current font, measured once per font.
// What the canvas knows of its current font, measured once per font. With a
// fixed-pitch font whose glyphs all advance by one cell, every byte maps
// straight to a glyph, and text is drawn as positioned glyphs without shaping.
struct TCanvas::FontCache {
  explicit FontCache(const QFont& Font)
      : Font(Font), Metrics(Font), FixedPitch(QFontInfo(Font).fixedPitch()) {
    Advance = Metrics.horizontalAdvance(QChar('x'));
    if (FixedPitch) MapGlyphs();
  }

  // Each early return leaves DirectGlyphs false, and TextOut then draws through drawText instead.
  // The flag is set last, once the glyph and position tables are complete.
  void MapGlyphs() {
    Raw = QRawFont::fromFont(Font);
    if (!Raw.isValid()) return;
    // All 256 byte values are decoded in order, so a glyph's index in Glyphs is the byte itself.
    // This relies on one character per byte, which the count check below backs up.
    const QString Characters = DecodeCp1251ForDisplay(AllBytes());
    int Count = 256;
    if (!Raw.glyphIndexesForChars(Characters.constData(), 256, Glyphs.data(), &Count) ||
        Count != 256)
      return;
    const QList<QPointF> Advances = Raw.advancesForGlyphIndexes(
        QList<quint32>(Glyphs.begin(), Glyphs.end()), QRawFont::SeparateAdvances);
    // One glyph with a different rounded advance is enough to rule out direct drawing, since the
    // position table assumes equal cells.
    for (const QPointF& GlyphAdvance : Advances)
      if (qRound(GlyphAdvance.x()) != Advance) return;
    for (std::size_t Index = 0; Index < kChunk; ++Index)
      Positions[Index] = QPointF(double(Index) * Advance, 0);
    // A raw font carries only glyph shapes, so underline and strike-out have to be set on the run.
    Run.setRawFont(Raw);
    Run.setUnderline(Font.underline());
    Run.setStrikeOut(Font.strikeOut());
    DirectGlyphs = true;
  }

  static std::string AllBytes() {
    std::string Bytes(256, '\0');
    for (int Byte = 0; Byte < 256; ++Byte) Bytes[std::size_t(Byte)] = char(Byte);
    return Bytes;
  }

  QFont Font;
  QFontMetrics Metrics;
  bool FixedPitch;
  int Advance;
  QRawFont Raw;
  std::array<quint32, 256> Glyphs{};
  bool DirectGlyphs = false;
  static constexpr std::size_t kChunk = 256;
  std::array<QPointF, kChunk> Positions;  // cell i of a chunk at i * Advance
  mutable QGlyphRun Run;                  // reused for every chunk drawn
  std::uint64_t Version = 0;              // the font's shape version measured
  // Cell text in the plain, bold, italic and bold italic faces, made on first use.
  std::array<std::unique_ptr<StyledGlyphs>, 4> Styled;
  StyledGlyphs& StyledFace(TFontStyles Style);
};

// One face of the font for cell text: glyphs by character, looked up once, and
// a font that may fall back to other families for characters the face lacks.
struct TCanvas::StyledGlyphs {
  // The face inherits NoFontMerging from TFont. Resetting the strategy on Fallback lets Qt borrow
  // glyphs from other families, while Raw stays limited to this face.
  explicit StyledGlyphs(QFont Face) : Raw(QRawFont::fromFont(Face)), Fallback(Face) {
    Fallback.setStyleStrategy(QFont::PreferDefault);
    Run.setRawFont(Raw);
    Direct.fill(kUnknown);
  }

  // The glyph of Ch in this face, 0 when the face has none.
  quint32 Glyph(char32_t Ch) {
    // Zero already means that the face has no glyph, so a separate marker stands for "not looked
    // up yet". Misses are remembered as well, both here and in Others.
    if (Ch < kDirectRange) {
      quint32& Known = Direct[Ch];
      if (Known == kUnknown) Known = LookUp(Ch);
      return Known;
    }
    auto Found = Others.constFind(Ch);
    if (Found != Others.constEnd()) return *Found;
    const quint32 Index = LookUp(Ch);
    Others.insert(Ch, Index);
    return Index;
  }

  quint32 LookUp(char32_t Ch) const {
    if (!Raw.isValid()) return 0;
    char16_t Units[2];
    int Length = 1;
    // Characters above 0xFFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving 0xD800
    // + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (Ch >= 0x10000) {
      Units[0] = char16_t(0xD800 + ((Ch - 0x10000) >> 10));
      Units[1] = char16_t(0xDC00 + ((Ch - 0x10000) & 0x3FF));
      Length = 2;
    } else {
      Units[0] = char16_t(Ch);
    }
    quint32 Indexes[2] = {0, 0};
    // Goes in as the capacity of Indexes and comes back as the number of glyphs; anything other
    // than exactly one is treated as missing.
    int Count = 2;
    if (!Raw.glyphIndexesForChars(reinterpret_cast<const QChar*>(Units), Length, Indexes, &Count))
      return 0;
    return Count == 1 ? Indexes[0] : 0;
  }

  static constexpr char32_t kDirectRange = 0x2600;  // Latin, Cyrillic, punctuation, box drawing
  static constexpr quint32 kUnknown = 0xFFFFFFFF;
  QRawFont Raw;
  QFont Fallback;
  std::array<quint32, kDirectRange> Direct;
  QHash<char32_t, quint32> Others;
  QGlyphRun Run;
};

TCanvas::StyledGlyphs& TCanvas::FontCache::StyledFace(TFontStyles Style) {
  // Bold counts 1 and italic 2, so bold italic is slot 3; other style bits are ignored. The style
  // only adds to the font: if the font itself is bold, slot 0 is bold too.
  const std::size_t Slot = (Style & fsBold ? 1 : 0) | (Style & fsItalic ? 2 : 0);
  if (!Styled[Slot]) {
    QFont Face = Font;
    Face.setBold(Font.bold() || (Style & fsBold));
    Face.setItalic(Font.italic() || (Style & fsItalic));
    Styled[Slot] = std::make_unique<StyledGlyphs>(Face);
  }
  return *Styled[Slot];
}

TCanvas::TCanvas() = default;
TCanvas::~TCanvas() = default;

HDC TCanvas::Handle() const {
  return FDC;
}

// The context is not owned and must stay alive until another one, or null, is bound.
void TCanvas::Bind(HDC DC) {
  FDC = DC;
}

// A bound context with a painter wins over the provider; with neither, nothing is drawn. The
// callbacks use DC->Painter unchecked and capture locals by reference, so a provider must supply a
// painter and run Draw before it returns.
void TCanvas::WithDevice(const std::function<void(HDC)>& Draw) {
  if (FDC && FDC->Painter)
    Draw(FDC);
  else if (FProvider)
    FProvider(Draw);
}

TCanvas::FontCache& TCanvas::Metrics() {
  // Checked for every run drawn or measured: a version compare, not a font compare.
  if (!FCache || FCache->Version != FFont.ShapeVersion()) {
    // Replacing the cache also discards the styled faces, so references from an earlier Metrics()
    // or StyledFace() call do not survive a shape change.
    FCache = std::make_unique<FontCache>(FFont.ToQFont());
    FCache->Version = FFont.ShapeVersion();
  }
  return *FCache;
}

TRect TCanvas::ClipRect() const {
  // Half the int range leaves callers room to offset the edges, and the width from INT_MIN / 2 to
  // INT_MAX / 2 still just fits in an int.
  if (!FDC || !FDC->Painter) return {INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};
  TRect Box;
  GetClipBox(FDC, &Box);
  return Box;
}

int TCanvas::TextWidth(std::string_view Text) {
  const FontCache& Cache = Metrics();
  // Fixed pitch needs no look at the text. The product is taken in 64 bits and capped: 300,000,000
  // bytes at 8 pixels would exceed an int and return INT_MAX.
  if (Cache.FixedPitch)
    return int(std::min<long long>((long long)Text.size() * Cache.Advance, INT_MAX));
  return Cache.Metrics.horizontalAdvance(DecodeCp1251ForDisplay(Text));
}

int TCanvas::TextHeight(std::string_view) {
  return Metrics().Metrics.height();
}

void TCanvas::DrawGlyphs(QPainter& Painter, const FontCache& Cache, QPoint Origin,
                         std::string_view Text) {
  // Glyphs go out in chunks over fixed position tables, with no allocation.
  quint32 Indexes[FontCache::kChunk];
  // A text of 600 bytes goes out as 256, 256 and 88 glyphs; with 8-pixel cells the second chunk
  // starts 2048 pixels after the first.
  for (std::size_t Start = 0; Start < Text.size(); Start += FontCache::kChunk) {
    const std::size_t Count = std::min(FontCache::kChunk, Text.size() - Start);
    // The cast to unsigned char matters: bytes from 0x80 up, where the Cyrillic letters are, would
    // be negative indexes where char is signed.
    for (std::size_t Index = 0; Index < Count; ++Index)
      Indexes[Index] = Cache.Glyphs[static_cast<unsigned char>(Text[Start + Index])];
    // setRawData keeps the pointers without copying, so Indexes must live until the run is drawn,
    // and the run needs fresh data before each use.
    Cache.Run.setRawData(Indexes, Cache.Positions.data(), int(Count));
    Painter.drawGlyphRun(Origin + QPoint(int(Start) * Cache.Advance, 0), Cache.Run);
  }
}

void TCanvas::TextOut(int X, int Y, std::string_view Text) {
  TracePlatformCall("TextOut", {X, Y, FFont.Color()}, FDC, Text);
  if (Text.empty()) return;
  const FontCache& Cache = Metrics();
  WithDevice([&](HDC DC) {
    QPainter& Painter = *DC->Painter;
    const int Height = Cache.Metrics.height();
    // The background covers the whole text, so it is painted before the text is cut down to its
    // visible part.
    if (FBrush.Style == bsSolid)
      Painter.fillRect(QRect(X, Y, TextWidth(Text), Height), ToQColor(FBrush.Color));
    // Only the characters that can reach the clip region are shaped and drawn:
    // with fixed-pitch cells that slice paints the same pixels as the whole text.
    std::size_t First = 0;
    std::size_t Count = Text.size();
    if (Cache.FixedPitch && Cache.Advance > 0) {
      // Brought into logical coordinates, the same ones as X and Y.
      const QRect Visible = DC->Clip.boundingRect().translated(-DC->ViewportOrg);
      if (Y >= Visible.bottom() + 1 || Y + Height <= Visible.top()) return;
      // The range is widened by a cell on either side, allowing for truncated division and glyphs
      // that overhang. With X = 10, 8-pixel cells and visible pixels 100 to 179, FirstCell is 11 -
      // 1 = 10 and LastCell 21 + 2 = 23, so cells 10 to 22 are drawn.
      const long long FirstCell = (static_cast<long long>(Visible.left()) - X) / Cache.Advance - 1;
      const long long LastCell =
          (static_cast<long long>(Visible.right()) + 1 - X) / Cache.Advance + 2;
      First = std::size_t(std::clamp<long long>(FirstCell, 0, (long long)Text.size()));
      // Using First as the lower bound keeps Count from going negative when the text lies wholly
      // outside the clip.
      const std::size_t Last =
          std::size_t(std::clamp<long long>(LastCell, (long long)First, (long long)Text.size()));
      Count = Last - First;
      if (Count == 0) return;
    }
    Painter.setPen(ToQColor(FFont.Color()));
    const QPoint Origin(X + int(First) * Cache.Advance, Y + Cache.Metrics.ascent());
    if (Cache.DirectGlyphs) {
      DrawGlyphs(Painter, Cache, Origin, Text.substr(First, Count));
      return;
    }
    Painter.setFont(Cache.Font);
    Painter.drawText(Origin, DecodeCp1251ForDisplay(Text.substr(First, Count)));
  });
}

// For a proportional font this is the advance of 'x', which TextOutCells then uses as its cell.
int TCanvas::CellWidth() {
  return Metrics().Advance;
}

int TCanvas::CellAscent() {
  return Metrics().Metrics.ascent();
}

void TCanvas::FillRect(const TRect& Rect) {
  TracePlatformCall("Canvas.FillRect", {Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, FBrush.Color},
                    FDC);
  // Empty and inverted rectangles are traced but never open a device.
  if (Rect.Right <= Rect.Left || Rect.Bottom <= Rect.Top) return;
  WithDevice([&](HDC DC) {
    DC->Painter->fillRect(QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()),
                          ToQColor(FBrush.Color));
  });
}

// Paints no background, whatever the brush; the caller has to clear the cells.
void TCanvas::TextOutCells(int X, int Y, std::u32string_view Text, TFontStyles Style) {
  if (Text.empty()) return;
  FontCache& Cache = Metrics();
  StyledGlyphs& Face = Cache.StyledFace(Style);
  const int Advance = Cache.Advance;
  const int Baseline = Y + Cache.Metrics.ascent();
  WithDevice([&](HDC DC) {
    QPainter& Painter = *DC->Painter;
    Painter.setPen(ToQColor(FFont.Color()));
    // Glyphs the face has go out as positioned glyph runs, in chunks; the
    // others are drawn one by one from the fallback font, each in its cell.
    quint32 Indexes[FontCache::kChunk];
    QPointF Positions[FontCache::kChunk];
    int Count = 0;
    auto Flush = [&] {
      if (Count == 0) return;
      Face.Run.setRawData(Indexes, Positions, Count);
      Painter.drawGlyphRun(QPointF(0, Baseline), Face.Run);
      Count = 0;
    };
    for (std::size_t Cell = 0; Cell < Text.size(); ++Cell) {
      const char32_t Ch = Text[Cell];
      // The position comes from the index, not from what was drawn before, so skipped spaces and
      // fallback characters keep their cells: with X = 5 and 8-pixel cells, cell 3 starts at 29.
      const int Left = X + int(Cell) * Advance;
      if (Ch == U' ') continue;
      const quint32 Glyph = Face.Glyph(Ch);
      if (Glyph != 0) {
        Indexes[Count] = Glyph;
        Positions[Count] = QPointF(Left, 0);
        // Flushing at a full chunk keeps the next write inside the arrays; the call after the loop
        // sends the remainder.
        if (++Count == int(FontCache::kChunk)) Flush();
        continue;
      }
      // Glyphs queued so far may be painted after this character. Changing the painter's font does
      // not affect them, as the run carries its own raw font.
      Painter.setFont(Face.Fallback);
      const char32_t One[1] = {Ch};
      Painter.drawText(QPoint(Left, Baseline), QString::fromUcs4(One, 1));
    }
    Flush();
  });
}

void TCanvas::TextOutCluster(int X, int Y, std::u32string_view Cluster, TFontStyles Style) {
  if (Cluster.empty()) return;
  FontCache& Cache = Metrics();
  StyledGlyphs& Face = Cache.StyledFace(Style);
  WithDevice([&](HDC DC) {
    QPainter& Painter = *DC->Painter;
    Painter.setPen(ToQColor(FFont.Color()));
    Painter.setFont(Face.Fallback);
    // The cluster is handed to Qt in one piece so that shaping can place the marks on their base
    // character; drawn separately they would not combine.
    Painter.drawText(QPoint(X, Y + Cache.Metrics.ascent()),
                     QString::fromUcs4(Cluster.data(), qsizetype(Cluster.size())));
  });
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  TracePlatformCall("Rectangle", {X1, Y1, X2, Y2, FPen.Color}, FDC);
  WithDevice([&](HDC DC) {
    QPainter& Painter = *DC->Painter;
    // The fill stops one pixel inside each edge: (0, 0)-(10, 10) fills pixels 1 to 8. It comes
    // before the outline, so a wider pen covers its margin.
    if (FBrush.Style == bsSolid && X2 - X1 > 2 && Y2 - Y1 > 2)
      Painter.fillRect(QRect(X1 + 1, Y1 + 1, X2 - X1 - 2, Y2 - Y1 - 2), ToQColor(FBrush.Color));
    // Tested after the fill, so a clear pen still leaves a filled interior.
    if (FPen.Style == psClear || X2 <= X1 || Y2 <= Y1) return;
    const QColor Color = ToQColor(FPen.Color);
    // A width of 0 or less draws one pixel. All four bars grow inwards, with X2 and Y2 exclusive,
    // so the outline does not pass the rectangle unless the pen is wider than it.
    const int W = std::max(1, FPen.Width);
    Painter.fillRect(QRect(X1, Y1, X2 - X1, W), Color);
    Painter.fillRect(QRect(X1, Y2 - W, X2 - X1, W), Color);
    Painter.fillRect(QRect(X1, Y1, W, Y2 - Y1), Color);
    Painter.fillRect(QRect(X2 - W, Y1, W, Y2 - Y1), Color);
  });
}

}  // namespace chromapane
