// SPDX-License-Identifier: MIT
// Fonts, brushes, pens, bitmaps, device contexts and the canvas that draws on them.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMetaType>
#include <QPainter>
#include <QRegion>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chromapane_export.h"
#include "stringlist.h"
#include "types.h"

namespace chromapane {

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Font style bits.
using TFontStyles = unsigned;
constexpr TFontStyles fsBold = 1u << 0;
constexpr TFontStyles fsItalic = 1u << 1;
constexpr TFontStyles fsUnderline = 1u << 2;
constexpr TFontStyles fsStrikeOut = 1u << 3;

// The text metrics that layout code reads from a font.
struct CHROMAPANE_EXPORT TEXTMETRIC {
  int tmHeight = 0;  // ascent plus descent, in pixels
  int tmAscent = 0;
  int tmDescent = 0;
  int tmExternalLeading = 0;  // extra space between rows
  int tmAveCharWidth = 0;     // width of an average character
  int tmMaxCharWidth = 0;
};

// GDI objects that device contexts select or paint with.
class CHROMAPANE_EXPORT TGdiObject {
 public:
  virtual ~TGdiObject() = default;
};
using HGDIOBJ = TGdiObject*;

class CHROMAPANE_EXPORT TGdiFont : public TGdiObject {
 public:
  explicit TGdiFont(QFont Font) : Font(std::move(Font)) {}
  QFont Font;
};
using HFONT = TGdiFont*;

class CHROMAPANE_EXPORT TGdiBrush : public TGdiObject {
 public:
  explicit TGdiBrush(COLORREF Color) : Color(Color) {}
  COLORREF Color;
};
using HBRUSH = TGdiBrush*;

// A font description. Height < 0 is the character height in pixels, Height > 0
// the cell height; Size is in points at 96 pixels per inch. OnChange fires after
// every change that alters a value, never for an assignment that alters nothing.
class CHROMAPANE_EXPORT TFont : public TObject {
 public:
  TFont();
  ~TFont() override;
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  int Size() const;
  void SetSize(int Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  std::uint8_t Charset() const { return FCharset; }
  void SetCharset(std::uint8_t Value);
  // The resolution that Size converts at: the screen's 96, or a printer's.
  // It belongs to the font object and is not copied by Assign.
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value) { FPixelsPerInch = Value > 0 ? Value : 96; }

  // Copies every attribute of Source; one OnChange when anything differed.
  void Assign(const TFont& Source);
  bool SameAs(const TFont& Other) const;

  // The Qt font this describes: the family resolved to an installed one (a
  // fixed-pitch font with Cyrillic glyphs stands in for a missing family), one
  // glyph cell per character, integer advances.
  const QFont& ToQFont() const;
  // Changes whenever the glyphs' shape does (family, size, style, charset), not
  // for a change of colour: lets users of the font keep what they measured.
  std::uint64_t ShapeVersion() const { return FShapeVersion; }
  HFONT Handle() const;
  // The family that ToQFont uses for Name.
  static QString ResolveFamily(const std::string& Name);

  TNotifyEvent OnChange;

 private:
  void Changed();
  std::string FName;
  int FHeight;
  TColor FColor;
  TFontStyles FStyle = 0;
  std::uint8_t FCharset = DEFAULT_CHARSET;
  int FPixelsPerInch = 96;
  std::uint64_t FShapeVersion = 0;
  void ShapeChanged();
  mutable std::unique_ptr<TGdiFont> FHandle;
};

// Measures a font as a device context with the font selected would.
CHROMAPANE_EXPORT TEXTMETRIC MeasureFont(const QFont& Font);

enum TBrushStyle { bsSolid, bsClear };
enum TPenStyle { psSolid, psClear };

class CHROMAPANE_EXPORT TBrush {
 public:
  TColor Color = clWhite;
  TBrushStyle Style = bsSolid;
};

class CHROMAPANE_EXPORT TPen {
 public:
  TColor Color = clBlack;
  TPenStyle Style = psSolid;
  int Width = 1;
};

// What a device context handle points at: a painter on some surface with a
// viewport origin, or (for a bitmap or the screen) no painter at all.
class CHROMAPANE_EXPORT TDeviceContext {
 public:
  TDeviceContext() = default;
  TDeviceContext(QPainter* Painter, const QRegion& Clip) : Painter(Painter), Clip(Clip) {}

  QPainter* Painter = nullptr;
  QRegion Clip;                   // device pixels that drawing may change
  const QImage* Image = nullptr;  // the pixels, when this is a bitmap's context
  QPoint ViewportOrg;             // where logical (0, 0) lands on the device
  const TGdiFont* SelectedFont = nullptr;
};
using HDC = TDeviceContext*;

class TCanvas;

// A picture held in memory; empty until something is loaded or assigned.
class CHROMAPANE_EXPORT TBitmap : public TObject {
 public:
  TBitmap();
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  bool Empty() const { return FImage.isNull(); }
  int Width() const { return FImage.width(); }
  int Height() const { return FImage.height(); }
  // Copies Source's picture; no Source empties the bitmap.
  void Assign(const TBitmap* Source);
  // Loads a Windows BMP file; raises EInvalidGraphic when it cannot be decoded.
  void LoadFromFile(const std::string& FileName);
  // Loads a Windows BMP held in memory.
  void LoadFromBytes(std::string_view Bytes);
  void SetImage(const QImage& Image);
  const QImage& Image() const { return FImage; }
  // The canvas whose Handle serves as the source of block copies.
  TCanvas* Canvas();

 private:
  QImage FImage;
  std::unique_ptr<TCanvas> FCanvas;
  std::unique_ptr<TDeviceContext> FDC;
};

// Draws text and shapes through a device context. The text is 8-bit, code page
// 1251, one character per byte; tabs are not expanded and control characters
// show as one visible cell each.
class CHROMAPANE_EXPORT TCanvas {
 public:
  TCanvas();
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TFont* Font() { return &FFont; }
  TBrush* Brush() { return &FBrush; }
  TPen* Pen() { return &FPen; }
  HDC Handle() const;

  // Draws Text with the top-left corner of its first character cell at (X, Y).
  void TextOut(int X, int Y, std::string_view Text);
  // The width in pixels of Text in the current font.
  int TextWidth(std::string_view Text);
  // Draws Text one character to a cell of the font's advance, the top-left
  // corner of the first cell at (X, Y); Style adds bold or italic to the font.
  // Characters the font lacks come from a fallback font, inside their cell.
  void TextOutCells(int X, int Y, std::u32string_view Text, TFontStyles Style = 0);
  // Draws a character with its combining marks as one cluster, its cell's
  // top-left corner at (X, Y).
  void TextOutCluster(int X, int Y, std::u32string_view Cluster, TFontStyles Style = 0);
  // The width of one character cell of the current font.
  int CellWidth();
  // The font's ascent: the baseline's distance below the top of a cell.
  int CellAscent();
  // Fills Rect with the brush's colour.
  void FillRect(const TRect& Rect);
  int TextHeight(std::string_view Text);
  // The part of the logical plane that drawing can change: the device
  // context's clip box, or everything when the canvas draws nowhere yet.
  TRect ClipRect() const;
  // Outlines (and, with a solid brush, fills) the rectangle (X1, Y1)-(X2, Y2).
  void Rectangle(int X1, int Y1, int X2, int Y2);

  // Binds the canvas to a device context, or to none. A canvas can also be given
  // a provider that opens a device context for each drawing call when unbound.
  void Bind(HDC DC);
  using TDeviceProvider = std::function<void(const std::function<void(HDC)>& Draw)>;
  void SetDeviceProvider(TDeviceProvider Provider) { FProvider = std::move(Provider); }

 private:
  struct FontCache;
  struct StyledGlyphs;
  static void DrawGlyphs(QPainter& Painter, const FontCache& Cache, QPoint Origin,
                         std::string_view Text);
  void WithDevice(const std::function<void(HDC)>& Draw);
  FontCache& Metrics();

  TFont FFont;
  TBrush FBrush;
  TPen FPen;
  HDC FDC = nullptr;
  TDeviceProvider FProvider;
  std::unique_ptr<FontCache> FCache;
};

// Device-context services.
CHROMAPANE_EXPORT HDC GetDC(void* Window);
CHROMAPANE_EXPORT int ReleaseDC(void* Window, HDC DC);
CHROMAPANE_EXPORT HGDIOBJ SelectObject(HDC DC, HGDIOBJ Object);
CHROMAPANE_EXPORT bool GetTextMetrics(HDC DC, TEXTMETRIC* Metrics);
CHROMAPANE_EXPORT bool SetViewportOrgEx(HDC DC, int X, int Y, TPoint* Previous);
CHROMAPANE_EXPORT int GetClipBox(HDC DC, TRect* Rect);
CHROMAPANE_EXPORT HBRUSH CreateSolidBrush(COLORREF Color);
CHROMAPANE_EXPORT bool DeleteObject(HGDIOBJ Object);
CHROMAPANE_EXPORT int FillRect(HDC DC, const TRect* Rect, HBRUSH Brush);
CHROMAPANE_EXPORT bool BitBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Source,
                              int SourceX, int SourceY, unsigned Rop);
CHROMAPANE_EXPORT bool StretchBlt(HDC Dest, int X, int Y, int Width, int Height, HDC Source,
                                  int SourceX, int SourceY, int SourceWidth, int SourceHeight,
                                  unsigned Rop);

CHROMAPANE_EXPORT QColor ToQColor(TColor Color);
// The mean colour of a picture's pixels, black for an empty picture.
CHROMAPANE_EXPORT TColor AverageColour(const QImage& Image);

// Object-valued properties travel in QVariants (stored layouts set them by name).

}  // namespace chromapane

Q_DECLARE_METATYPE(chromapane::TFont*)
Q_DECLARE_METATYPE(chromapane::TBitmap*)
Q_DECLARE_METATYPE(chromapane::TStringList*)
