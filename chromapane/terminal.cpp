// SPDX-License-Identifier: MIT
#include "terminal.h"
#include "unicode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>

#include "cp1251.h"
#include "termparser.h"

namespace chromapane {

namespace {
constexpr std::uint8_t kG0Graphics = 1u << 0;
constexpr std::uint8_t kG1Graphics = 1u << 1;
constexpr std::uint8_t kShiftedOut = 1u << 2;
constexpr std::uint8_t kG0Uk = 1u << 3;
constexpr std::uint8_t kG1Uk = 1u << 4;

// The final bytes of ESC ( and ESC ) that designate a set other than ASCII.
constexpr char kDecGraphicsFinal = '0';
constexpr char kUkFinal = 'A';

constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kTab = 0x09;
constexpr std::uint8_t kReturn = 0x0D;
constexpr std::uint8_t kShiftOut = 0x0E;
constexpr std::uint8_t kShiftIn = 0x0F;
constexpr std::uint8_t kDelete = 0x7F;
// ^X shows a control as the letter this far above it ('^[' for ESC).
constexpr std::uint8_t kControlLetterShift = 0x40;

// Where a tab moves the cursor from column X: the next tab stop, never past
// the last cell, never back.
int ColumnAfterTab(int X) {
  return std::max(X, std::min((X / kTabStopWidth + 1) * kTabStopWidth, kMaxLineCells - 1));
}

constexpr std::size_t kMaxLinkTarget = 2048;
constexpr std::size_t kMaxLinks = 0xFFFF;
// Combining marks kept on one row; more are dropped.
constexpr std::size_t kMaxMarks = 4096;
constexpr std::int32_t kMaxColourComponent = 255;

// Erases, inserts, deletes and repeats move many cells for few bytes; a line
// may spend this much on them (in cells), beyond which they are consumed
// without effect, so that no line costs more than a bounded multiple of its size.
constexpr long long kBaseEditWork = 4LL * kMaxLineCells;
constexpr long long kEditWorkPerByte = 32;

// The DEC special graphics set over 0x5F..0x7E, as xterm shows it.
constexpr std::uint8_t kFirstGraphic = 0x5F;
constexpr std::array<char32_t, 32> kDecGraphics = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0,  // _ ` a b c d e f
    0x00B1, 0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C,  // g h i j k l m n
    0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534,  // o p q r s t u v
    0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,  // w x y z { | } ~
};

// The UK set differs from ASCII in one character.
constexpr std::uint8_t kUkPoundByte = '#';
constexpr char32_t kPoundSign = 0x00A3;

// The character set that single-byte characters below 0x80 are read in.
enum class TCharset : std::uint8_t { Ascii, DecGraphics, Uk };

using TDecodeTable = std::array<char32_t, 256>;

TDecodeTable BuildDecodeTable(TCharset Charset) {
  TDecodeTable Table{};
  for (int Byte = 0; Byte < 256; ++Byte) {
    const char16_t Ch = Cp1251ToUnicode(std::uint8_t(Byte));
    Table[Byte] = (Ch == 0 && Byte != 0) ? kReplacementChar : Ch;
  }
  if (Charset == TCharset::DecGraphics)
    for (std::size_t Index = 0; Index < kDecGraphics.size(); ++Index)
      Table[kFirstGraphic + Index] = kDecGraphics[Index];
  if (Charset == TCharset::Uk) Table[kUkPoundByte] = kPoundSign;
  return Table;
}

const TDecodeTable& DecodeTable(TCharset Charset) {
  static const TDecodeTable Ascii = BuildDecodeTable(TCharset::Ascii);
  static const TDecodeTable Graphics = BuildDecodeTable(TCharset::DecGraphics);
  static const TDecodeTable Uk = BuildDecodeTable(TCharset::Uk);
  switch (Charset) {
    case TCharset::DecGraphics:
      return Graphics;
    case TCharset::Uk:
      return Uk;
    case TCharset::Ascii:
      break;
  }
  return Ascii;
}

// --- SGR -------------------------------------------------------------------

std::optional<TColourSpec> IndexedAt(const TCsiParams& Params, int Index) {
  const std::int32_t Value = Params.Get(Index, TCsiParams::kMissing);
  if (Value < 0 || Value > kMaxColourComponent) return std::nullopt;
  return IndexedColour(unsigned(Value));
}

std::optional<TColourSpec> RgbAt(const TCsiParams& Params, int Index) {
  std::int32_t Rgb[3];
  for (int Component = 0; Component < 3; ++Component) {
    Rgb[Component] = Params.Get(Index + Component, TCsiParams::kMissing);
    if (Rgb[Component] < 0 || Rgb[Component] > kMaxColourComponent) return std::nullopt;
  }
  return RgbColour(RGB(std::uint8_t(Rgb[0]), std::uint8_t(Rgb[1]), std::uint8_t(Rgb[2])));
}

// Reads the colour of a 38/48 at Index into Colour (left empty when it is
// missing or out of range) and returns the index after all it consumes:
// its colon group (38:5:N, 38:2:R:G:B, 38:2:Id:R:G:B), or the semicolon
// parameters that xterm takes (38;5;N, 38;2;R;G;B).
int ReadExtendedColour(const TCsiParams& Params, int Index, std::optional<TColourSpec>& Colour) {
  constexpr std::int32_t kIndexedMode = 5;
  constexpr std::int32_t kRgbMode = 2;
  const std::int32_t Mode = Params.Get(Index + 1, TCsiParams::kMissing);
  const int GroupEnd = Params.GroupEnd(Index);
  if (GroupEnd > Index + 1) {
    const int SubCount = GroupEnd - Index - 1;
    if (Mode == kIndexedMode && SubCount == 2) Colour = IndexedAt(Params, Index + 2);
    if (Mode == kRgbMode && SubCount == 4) Colour = RgbAt(Params, Index + 2);
    if (Mode == kRgbMode && SubCount == 5) Colour = RgbAt(Params, Index + 3);
    return GroupEnd;
  }
  if (Mode == kIndexedMode) {
    Colour = IndexedAt(Params, Index + 2);
    return std::min(Index + 3, Params.Count);
  }
  if (Mode == kRgbMode) {
    Colour = RgbAt(Params, Index + 2);
    return std::min(Index + 5, Params.Count);
  }
  return std::min(Index + 2, Params.Count);
}

void SetFlag(TCellPen& Pen, TCellFlags Flag, bool On) {
  Pen.Flags = On ? TCellFlags(Pen.Flags | Flag) : TCellFlags(Pen.Flags & ~Flag);
}

// One SGR code without colour parameters; SubValue is its first sub-parameter.
void ApplySimpleSgr(std::int32_t Code, std::int32_t SubValue, TCellPen& Pen) {
  constexpr int kColours = 8;
  if (Code >= 30 && Code < 30 + kColours) {
    Pen.Fg = IndexedColour(unsigned(Code - 30));
  } else if (Code >= 40 && Code < 40 + kColours) {
    Pen.Bg = IndexedColour(unsigned(Code - 40));
  } else if (Code >= 90 && Code < 90 + kColours) {
    Pen.Fg = IndexedColour(unsigned(Code - 90 + kColours));
  } else if (Code >= 100 && Code < 100 + kColours) {
    Pen.Bg = IndexedColour(unsigned(Code - 100 + kColours));
  } else {
    switch (Code) {
      case 0:
        Pen = TCellPen{};
        break;
      case 1:
        SetFlag(Pen, cfBold, true);
        break;
      case 2:
        SetFlag(Pen, cfDim, true);
        break;
      case 3:
        SetFlag(Pen, cfItalic, true);
        break;
      // 4:0 is "not underlined"; 4:1..4:5 are underline styles.
      case 4:
        SetFlag(Pen, cfUnderline, SubValue != 0);
        break;
      case 7:
        SetFlag(Pen, cfReverse, true);
        break;
      case 8:
        SetFlag(Pen, cfInvisible, true);
        break;
      case 9:
        SetFlag(Pen, cfStrike, true);
        break;
      // xterm takes 21 as double underline.
      case 21:
        SetFlag(Pen, cfUnderline, true);
        break;
      case 22:
        SetFlag(Pen, TCellFlags(cfBold | cfDim), false);
        break;
      case 23:
        SetFlag(Pen, cfItalic, false);
        break;
      case 24:
        SetFlag(Pen, cfUnderline, false);
        break;
      case 27:
        SetFlag(Pen, cfReverse, false);
        break;
      case 28:
        SetFlag(Pen, cfInvisible, false);
        break;
      case 29:
        SetFlag(Pen, cfStrike, false);
        break;
      case 39:
        Pen.Fg = kDefaultColour;
        break;
      case 49:
        Pen.Bg = kDefaultColour;
        break;
      default:
        break;
    }
  }
}

// Applies CSI ... m to Pen; missing parameters count as 0.
void ApplySgr(const TCsiParams& Params, TCellPen& Pen) {
  constexpr std::int32_t kForegroundColour = 38;
  constexpr std::int32_t kBackgroundColour = 48;
  if (Params.Count == 0) {
    Pen = TCellPen{};
    return;
  }
  int Index = 0;
  while (Index < Params.Count) {
    const std::int32_t Code = Params.Get(Index, 0);
    if (Code == kForegroundColour || Code == kBackgroundColour) {
      std::optional<TColourSpec> Colour;
      Index = ReadExtendedColour(Params, Index, Colour);
      if (Colour && Code == kForegroundColour) Pen.Fg = *Colour;
      if (Colour && Code == kBackgroundColour) Pen.Bg = *Colour;
      continue;
    }
    const int GroupEnd = Params.GroupEnd(Index);
    const std::int32_t SubValue = GroupEnd > Index + 1 ? Params.Get(Index + 1, 0) : 1;
    ApplySimpleSgr(Code, SubValue, Pen);
    Index = GroupEnd;
  }
}

// --- The performer ---------------------------------------------------------

// Gives the parser's actions their meaning on one row. With BuildCells it
// writes Row's cells; without, it keeps only the cursor, the width and the
// state, by the same rules, so that the width it ends with is the size the
// cells would have.
//
// The row's width: printing a character at a column takes the row at least to
// the column after it (gaps before it become blank cells). An erase colours
// its cells with the pen's background: one with a non-default background takes
// the row to its last cell; one with the default background that reaches the
// row's end shortens the row to where it starts (nothing shows past it).
// EL 0 and EL 2 end at the row's end. ICH moves the cells after the cursor
// right; DCH moves them left, and the row ends sooner (a terminal brings in
// blanks at its right margin, which a row does not have).
template <bool BuildCells>
class TLinePerformer {
 public:
  static constexpr bool kWantsOsc = BuildCells;

  TLinePerformer(TTermState& State, const TTermOptions& Options, TCellRow* Row,
                 std::size_t LineSize)
      : FState(State),
        FOptions(Options),
        FRow(Row),
        FWorkLeft(kBaseEditWork + kEditWorkPerByte * (long long)LineSize) {}

  int Width() const {
    if constexpr (BuildCells)
      return int(FRow->Cells.size());
    else
      return FWidth;
  }

  void PrintRun(std::string_view Bytes, std::uint32_t Offset) {
    if (FOptions.Utf8)
      PrintUtf8(Bytes, Offset);
    else
      PrintBytes(Bytes, Offset);
  }

  // A run of characters of one byte each (code page 1251, or ASCII).
  void PrintBytes(std::string_view Bytes, std::uint32_t Offset) {
    const auto* Data = reinterpret_cast<const std::uint8_t*>(Bytes.data());
    const int Count = int(std::min<std::size_t>(Bytes.size(), kMaxLineCells));
    if constexpr (BuildCells) {
      const TDecodeTable& Decode = DecodeTable(SelectedCharset());
      FLastChar = Decode[Data[Bytes.size() - 1]];
      FLastOffset = Offset + std::uint32_t(Bytes.size() - 1);
      int First = 0;
      if (FAfterBackspace) {
        PutChar(Decode[Data[0]], Offset, FState.Pen.Flags);
        First = 1;
      }
      WriteCells(Count - First, FState.Pen.Flags, [&](TCell& Cell, int Index) {
        Cell.Ch = Decode[Data[First + Index]];
        Cell.Offset = Offset + std::uint32_t(First + Index);
      });
    } else {
      WriteCells(Count, 0, [](TCell&, int) {});
    }
    FHasLastChar = true;
    FAfterBackspace = false;
  }

  void Execute(std::uint8_t Byte, std::uint32_t Offset) {
    const bool Backspace = Byte == kBackspace;
    FAfterBackspace = false;
    switch (Byte) {
      case kBackspace:
        FX = std::max(FX - 1, 0);
        break;
      case kTab:
        FX = ColumnAfterTab(FX);
        break;
      case kReturn:
        FX = 0;
        break;
      case kShiftOut:
        FState.Charsets |= kShiftedOut;
        ShowControl(Byte, Offset);
        break;
      case kShiftIn:
        FState.Charsets &= std::uint8_t(~kShiftedOut);
        ShowControl(Byte, Offset);
        break;
      default:
        ShowControl(Byte, Offset);
        break;
    }
    FAfterBackspace = Backspace;
  }

  void CsiDispatch(const TCsiParams& Params, std::string_view Intermediates, char Marker,
                   char Final) {
    FAfterBackspace = false;
    constexpr std::string_view kSoftResetIntermediate = "!";
    if (Intermediates == kSoftResetIntermediate && Marker == 0 && Final == 'p') {
      SoftReset();
      return;
    }
    // Other private and intermediate forms (modes, SL/SR, xterm key settings...) show nothing.
    if (!Intermediates.empty() || Marker != 0) return;
    switch (Final) {
      case 'm':
        ApplySgr(Params, FState.Pen);
        break;
      case 'C':
      case 'a':
        MoveTo(FX + Params.Count1(0));
        break;
      case 'D':
        MoveTo(FX - Params.Count1(0));
        break;
      case 'G':
      case '`':
        MoveTo(Params.Count1(0) - 1);
        break;
      case 'H':
      case 'f':
        MoveTo(Params.Count1(1) - 1);
        break;
      case 'K':
        EraseInLine(Params.Get(0, 0));
        break;
      case 'X':
        Erase(FX, FX + Params.Count1(0));
        break;
      case '@':
        InsertBlanks(Params.Count1(0));
        break;
      case 'P':
        DeleteChars(Params.Count1(0));
        break;
      case 'b':
        Repeat(Params.Count1(0));
        break;
      case 's':
        SaveCursor();
        break;
      case 'u':
        RestoreCursor();
        break;
      default:
        break;
    }
  }

  void EscDispatch(std::string_view Intermediates, char Final) {
    FAfterBackspace = false;
    if (Intermediates.size() == 1 && (Intermediates[0] == '(' || Intermediates[0] == ')')) {
      Designate(Intermediates[0] == ')', Final);
      return;
    }
    if (!Intermediates.empty()) return;
    if (Final == '7') SaveCursor();
    if (Final == '8') RestoreCursor();
    if (Final == 'c') {
      FState = TTermState{};
      FHasSaved = false;
    }
  }

  // OSC 8 ; params ; URI opens a hyperlink, an empty URI closes it; other OSC
  // strings (titles, colours...) show nothing.
  void OscDispatch(std::string_view Data, bool Truncated) {
    FAfterBackspace = false;
    constexpr std::string_view kLinkPrefix = "8;";
    if (Data.substr(0, kLinkPrefix.size()) != kLinkPrefix) return;
    const std::string_view Rest = Data.substr(kLinkPrefix.size());
    const std::size_t Separator = Rest.find(';');
    const std::string_view Target =
        Separator == std::string_view::npos ? std::string_view() : Rest.substr(Separator + 1);
    FLinkOpen = !Truncated && !Target.empty() && Target.size() <= kMaxLinkTarget;
    FLinkIndex = 0;
    if (FLinkOpen) FLinkTarget.assign(Target);
  }

 private:
  TCharset SelectedCharset() const {
    const bool G1 = (FState.Charsets & kShiftedOut) != 0;
    if (FState.Charsets & (G1 ? kG1Graphics : kG0Graphics)) return TCharset::DecGraphics;
    if (FState.Charsets & (G1 ? kG1Uk : kG0Uk)) return TCharset::Uk;
    return TCharset::Ascii;
  }

  // ESC ( F or ESC ) F: G0 or G1 becomes the set F names; sets not known
  // here read as ASCII.
  void Designate(bool G1, char Final) {
    const std::uint8_t Graphics = G1 ? kG1Graphics : kG0Graphics;
    const std::uint8_t Uk = G1 ? kG1Uk : kG0Uk;
    std::uint8_t Charsets = FState.Charsets & std::uint8_t(~(Graphics | Uk));
    if (Final == kDecGraphicsFinal) Charsets |= Graphics;
    if (Final == kUkFinal) Charsets |= Uk;
    FState.Charsets = Charsets;
  }

  // DECSTR, as far as one row goes: the pen and the character sets go back to
  // their defaults (G0 selected, both sets ASCII), and the saved cursor to
  // what saving just after the reset at column 0 would keep. The column and the
  // cells stay.
  void SoftReset() {
    FState = TTermState{};
    FHasSaved = false;
  }

  bool Spend(int Cells) {
    if (Cells > FWorkLeft) return false;
    FWorkLeft -= Cells;
    return true;
  }

  void MoveTo(int Column) { FX = std::clamp(Column, 0, kMaxLineCells - 1); }

  // Width grows or shrinks to NewWidth; new cells are blank gaps, and marks
  // over cells past the new end go with them (ICH may have pushed marks a
  // cell past the last column).
  void Resize(int NewWidth) {
    if constexpr (BuildCells) {
      FRow->Cells.resize(std::size_t(NewWidth));
      if (!FRow->Marks.empty()) ForgetMarks(NewWidth, std::numeric_limits<int>::max());
    } else {
      FWidth = NewWidth;
    }
  }

  // Writes Count cells from the cursor in the pen's colours, Fill giving each
  // its character and offset, and moves past them; cells past the last
  // column are dropped.
  template <typename TFill>
  void WriteCells(int Count, TCellFlags Flags, TFill&& Fill) {
    Count = std::min(Count, kMaxLineCells - FX);
    if (Count <= 0) return;
    if constexpr (BuildCells) {
      TCell Proto;
      Proto.Fg = FState.Pen.Fg;
      Proto.Bg = FState.Pen.Bg;
      Proto.Flags = Flags;
      Proto.Link = CurrentLink();
      std::vector<TCell>& Cells = FRow->Cells;
      if (FX + Count > int(Cells.size())) Cells.resize(std::size_t(FX + Count));
      if (!FRow->Marks.empty()) ForgetMarks(FX, FX + Count);
      TCell* Out = Cells.data() + FX;
      for (int Index = 0; Index < Count; ++Index) {
        Out[Index] = Proto;
        Fill(Out[Index], Index);
      }
    }
    FX += Count;
    if constexpr (!BuildCells) FWidth = std::max(FWidth, FX);
  }

  // Marks over cells First to End - 1 go with the characters written over them.
  void ForgetMarks(int First, int End) {
    std::erase_if(FRow->Marks, [&](const TCellMark& Mark) {
      return int(Mark.Cell) >= First && int(Mark.Cell) < End;
    });
  }

  // Marks over cells From and after move by Shift cells with their characters.
  void MoveMarks(int From, int Shift) {
    for (TCellMark& Mark : FRow->Marks)
      if (int(Mark.Cell) >= From) Mark.Cell = std::uint32_t(int(Mark.Cell) + Shift);
  }

  std::uint16_t CurrentLink() {
    if (!FLinkOpen) return 0;
    if (FLinkIndex == 0 && FRow->Links.size() < kMaxLinks) {
      FRow->Links.push_back(TCellLink{FLinkTarget});
      FLinkIndex = std::uint16_t(FRow->Links.size());
    }
    return FLinkIndex;
  }

  TCell BlankCell() const {
    TCell Cell;
    Cell.Bg = FState.Pen.Bg;
    return Cell;
  }

  // Man-page overstrike after a backspace: the same character again is bold,
  // '_' and a character are that character underlined. Blanks are left to
  // overwrite as usual.
  bool Overstrike(TCell& Cell, char32_t Ch, std::uint32_t Offset) {
    if (Cell.Offset == kNoOffset || (Cell.Flags & cfControl)) return false;
    if (Cell.Ch == U' ' || Ch == U' ') return false;
    if (Cell.Ch == Ch) {
      Cell.Flags |= cfBold;
    } else if (Ch == U'_') {
      Cell.Flags |= cfUnderline;
    } else if (Cell.Ch == U'_') {
      Cell.Ch = Ch;
      Cell.Offset = Offset;
      Cell.Flags |= cfUnderline;
    } else {
      return false;
    }
    return true;
  }

  // Writes one character at the cursor (or overstrikes the cell there).
  void PutChar(char32_t Ch, std::uint32_t Offset, TCellFlags Flags) {
    if constexpr (BuildCells) {
      std::vector<TCell>& Cells = FRow->Cells;
      if (FAfterBackspace && FX < int(Cells.size()) && Overstrike(Cells[FX], Ch, Offset)) {
        ++FX;
        return;
      }
    }
    WriteCells(1, Flags, [&](TCell& Cell, int) {
      Cell.Ch = Ch;
      Cell.Offset = Offset;
    });
  }

  void ShowControl(std::uint8_t Byte, std::uint32_t Offset) {
    if (!FOptions.ShowControls) return;
    const TCellFlags Flags = FState.Pen.Flags | cfControl | cfDim;
    const char32_t Letter = Byte == kDelete ? U'?' : char32_t(Byte + kControlLetterShift);
    WriteCells(2, Flags, [&](TCell& Cell, int Index) {
      Cell.Ch = Index == 0 ? U'^' : Letter;
      Cell.Offset = Offset;
    });
  }

  void Fill(int From, int To) {
    if constexpr (BuildCells) {
      std::fill(FRow->Cells.begin() + From, FRow->Cells.begin() + To, BlankCell());
      if (!FRow->Marks.empty()) ForgetMarks(From, To);
    }
  }

  // Erases the cells [From, To) (see the class comment for the width).
  void Erase(int From, int To) {
    To = std::min(To, kMaxLineCells);
    if (From >= To) return;
    const int RowWidth = Width();
    if (IsDefaultColour(FState.Pen.Bg) && To >= RowWidth) {
      if (From < RowWidth) Resize(From);
      return;
    }
    if (!Spend(To - From)) return;
    if (To > RowWidth) Resize(To);
    Fill(From, To);
  }

  void EraseInLine(int Mode) {
    if (Mode == 0) Erase(FX, Width());
    if (Mode == 1) Erase(0, FX + 1);
    if (Mode == 2) Erase(0, Width());
  }

  void InsertBlanks(int Count) {
    const int RowWidth = Width();
    if (FX >= RowWidth) {
      Erase(FX, FX + Count);
      return;
    }
    const int Inserted = std::min(Count, kMaxLineCells - FX);
    const int NewWidth = std::min(RowWidth + Inserted, kMaxLineCells);
    if (!Spend(NewWidth - FX)) return;
    if constexpr (BuildCells) {
      std::vector<TCell>& Cells = FRow->Cells;
      Cells.insert(Cells.begin() + FX, std::size_t(Inserted), BlankCell());
      MoveMarks(FX, Inserted);
    }
    Resize(NewWidth);
  }

  void DeleteChars(int Count) {
    const int RowWidth = Width();
    if (FX >= RowWidth) return;
    const int Deleted = std::min(Count, RowWidth - FX);
    if (!Spend(RowWidth - FX)) return;
    if constexpr (BuildCells) {
      std::vector<TCell>& Cells = FRow->Cells;
      Cells.erase(Cells.begin() + FX, Cells.begin() + FX + Deleted);
      if (!FRow->Marks.empty()) ForgetMarks(FX, FX + Deleted);
      MoveMarks(FX + Deleted, -Deleted);
    }
    Resize(RowWidth - Deleted);
  }

  // A run of UTF-8: ASCII stretches as bytes, the rest character by character.
  void PrintUtf8(std::string_view Bytes, std::uint32_t Offset) {
    const auto* Data = reinterpret_cast<const unsigned char*>(Bytes.data());
    std::size_t Pos = 0;
    while (Pos < Bytes.size()) {
      std::size_t End = Pos;
      while (End < Bytes.size() && Data[End] < 0x80) ++End;
      if (End > Pos) {
        PrintBytes(Bytes.substr(Pos, End - Pos), Offset + std::uint32_t(Pos));
        Pos = End;
        continue;
      }
      const TDecodedChar Decoded = DecodeUtf8(Data + Pos, Bytes.size() - Pos);
      PrintCharacter(Decoded.Ch, Offset + std::uint32_t(Pos));
      Pos += Decoded.Length;
    }
  }

  void PrintCharacter(char32_t Ch, std::uint32_t Offset) {
    const int Cells = CharCells(Ch);
    if (Cells == 0) {
      AttachMark(Ch);
      return;
    }
    if (Cells == 1) {
      PutChar(Ch, Offset, FState.Pen.Flags);
      FLastChar = Ch;
      FLastOffset = Offset;
      FHasLastChar = true;
    } else if (FX > kMaxLineCells - 2) {
      FX = kMaxLineCells;  // a wide character that does not fit is left out whole
    } else {
      // A wide character: its cell and the one it covers, which shows nothing.
      WriteCells(2, FState.Pen.Flags, [&](TCell& Cell, int Index) {
        Cell.Ch = Index == 0 ? Ch : U' ';
        Cell.Width = Index == 0 ? 2 : 0;
        Cell.Offset = Offset;
      });
      FHasLastChar = false;  // repeating it is left alone
    }
    FAfterBackspace = false;
  }

  // A combining mark goes with the character before it, if there is one.
  void AttachMark(char32_t Ch) {
    if constexpr (BuildCells) {
      int Cell = FX - 1;
      const int Size = int(FRow->Cells.size());
      if (Cell > 0 && Cell < Size && FRow->Cells[std::size_t(Cell)].Width == 0) --Cell;
      if (Cell >= 0 && Cell < Size && FRow->Marks.size() < kMaxMarks)
        FRow->Marks.push_back(TCellMark{std::uint32_t(Cell), Ch});
    }
  }

  // REP: the last character this line printed, Count times more.
  void Repeat(int Count) {
    if (!FHasLastChar || FX >= kMaxLineCells) return;
    const int Repeats = std::min(Count, kMaxLineCells - FX);
    if (!Spend(Repeats)) return;
    WriteCells(Repeats, FState.Pen.Flags, [&](TCell& Cell, int) {
      Cell.Ch = FLastChar;
      Cell.Offset = FLastOffset;
    });
  }

  // DECSC / SCOSC: the column, the pen and the character sets; restoring with
  // nothing saved goes to column 0 with the defaults, as a terminal does.
  void SaveCursor() {
    FSavedX = FX;
    FSavedState = FState;
    FHasSaved = true;
  }

  void RestoreCursor() {
    FX = FHasSaved ? FSavedX : 0;
    FState = FHasSaved ? FSavedState : TTermState{};
  }

  TTermState& FState;
  const TTermOptions& FOptions;
  TCellRow* FRow;
  long long FWorkLeft;
  int FX = 0;
  int FWidth = 0;
  bool FAfterBackspace = false;
  bool FHasLastChar = false;
  char32_t FLastChar = U' ';
  std::uint32_t FLastOffset = kNoOffset;
  bool FHasSaved = false;
  int FSavedX = 0;
  TTermState FSavedState;
  bool FLinkOpen = false;
  std::uint16_t FLinkIndex = 0;
  std::string FLinkTarget;
};
}  // namespace

void InterpretTerminalLine(std::string_view Line, TTermState& State, const TTermOptions& Options,
                           TCellRow& Row) {
  Row.Clear();
  Row.Cells.reserve(std::min<std::size_t>(Line.size(), kMaxLineCells));
  TLinePerformer<true> Performer(State, Options, &Row, Line.size());
  TTermParser<TLinePerformer<true>>(Performer).Parse(Line);
}

namespace {
// What a scan without the parser keeps of a row: the cursor and the width,
// moved by the performer's rules for writing cells (without the cells).
struct TScanCursor {
  int X = 0;
  int Width = 0;

  // WriteCells: Count cells at the cursor; cells past the last column are dropped.
  void Write(int Count) {
    Count = std::min(Count, kMaxLineCells - X);
    if (Count <= 0) return;
    X += Count;
    Width = std::max(Width, X);
  }
  // A run of Bytes one-cell characters.
  void WriteRun(std::size_t Bytes) { Write(int(std::min<std::size_t>(Bytes, kMaxLineCells))); }
  // PrintCharacter: a character of Cells cells (a mark takes none).
  void Character(int Cells) {
    if (Cells == 2 && X > kMaxLineCells - 2)
      X = kMaxLineCells;  // a wide character that does not fit is left out whole
    else
      Write(Cells);
  }
  // Execute: the C0 controls and DEL in the ground state.
  void Control(std::uint8_t Byte, std::uint8_t& Charsets, bool ShowControls) {
    switch (Byte) {
      case kBackspace:
        X = std::max(X - 1, 0);
        break;
      case kTab:
        X = ColumnAfterTab(X);
        break;
      case kReturn:
        X = 0;
        break;
      default:
        if (Byte == kShiftOut) Charsets |= kShiftedOut;
        if (Byte == kShiftIn) Charsets &= std::uint8_t(~kShiftedOut);
        if (ShowControls) Write(2);  // ^X
        break;
    }
  }
};

// Applies the codes of an SGR with Count parameters (missing ones -1) and no
// sub-parameters to Pen, as ApplySgr does.
void ApplySgrValues(const std::int32_t* Values, int Count, TCellPen& Pen) {
  constexpr std::int32_t kExtendedColours[] = {38, 48};
  bool Extended = false;
  for (int Index = 0; Index < Count; ++Index)
    Extended |= Values[Index] == kExtendedColours[0] || Values[Index] == kExtendedColours[1];
  if (Count == 0 || Extended) {
    // The colour codes read the parameters after them: the whole walk.
    TCsiParams Params;
    std::copy(Values, Values + Count, Params.Values.begin());
    Params.Count = Count;
    ApplySgr(Params, Pen);
    return;
  }
  // Each code alone, a missing one as 0; no sub-parameter reads as 1.
  for (int Index = 0; Index < Count; ++Index) ApplySimpleSgr(std::max(Values[Index], 0), 1, Pen);
}

// The parameters of ESC [ digits and ; up to m at Index, as the parser
// collects them (missing ones -1, no sub-parameters): returns the index after
// the m, or 0 for any other sequence.
std::size_t ParsePlainSgr(const std::uint8_t* Bytes, std::size_t Size, std::size_t Index,
                          std::int32_t (&Values)[TCsiParams::kMaxCount], int& Count) {
  if (Index + 1 >= Size || Bytes[Index + 1] != '[') return 0;
  // Only the slots up to Slot are ever read: the rest need no clearing.
  int Slot = 0;
  bool Any = false;
  Values[0] = TCsiParams::kMissing;
  std::size_t End = Index + 2;
  for (; End < Size; ++End) {
    const std::uint8_t Byte = Bytes[End];
    if (Byte == ';') {
      Any = true;
      if (Slot < TCsiParams::kMaxCount && ++Slot < TCsiParams::kMaxCount)
        Values[Slot] = TCsiParams::kMissing;
    } else if (Byte >= '0' && Byte <= '9') {
      Any = true;
      if (Slot >= TCsiParams::kMaxCount) continue;
      std::int32_t& Value = Values[Slot];
      Value = std::min(std::max(Value, 0) * 10 + (Byte - '0'), TCsiParams::kMaxValue);
    } else {
      break;
    }
  }
  if (End >= Size || Bytes[End] != 'm') return 0;
  Count = Any ? std::min(Slot + 1, TCsiParams::kMaxCount) : 0;
  return End + 1;
}

// Colours no SGR gives (their tag is none of the colour kinds): a colour
// found still equal to one after an SGR was left as it was.
constexpr TColourSpec kUntouchedColour = 0xFE000000;
constexpr TColourSpec kOtherUntouchedColour = 0xFD000001;
constexpr TCellFlags kAllFlags = TCellFlags(~TCellFlags(0));

// The effect of an SGR, found by applying it to two pens that differ in
// every colour and every attribute bit: a colour that stays was kept, a bit
// was kept where it follows the pen, set where it is set on both.
TSgrEffect EffectOf(const std::int32_t* Values, int Count) {
  TCellPen Clear{kUntouchedColour, kUntouchedColour, 0};
  TCellPen Full{kOtherUntouchedColour, kOtherUntouchedColour, kAllFlags};
  ApplySgrValues(Values, Count, Clear);
  ApplySgrValues(Values, Count, Full);
  TSgrEffect Effect;
  const bool FgKept = Clear.Fg == kUntouchedColour && Full.Fg == kOtherUntouchedColour;
  const bool BgKept = Clear.Bg == kUntouchedColour && Full.Bg == kOtherUntouchedColour;
  Effect.FgKept = FgKept ? ~TColourSpec(0) : 0;
  Effect.Fg = FgKept ? 0 : Clear.Fg;
  Effect.BgKept = BgKept ? ~TColourSpec(0) : 0;
  Effect.Bg = BgKept ? 0 : Clear.Bg;
  Effect.Flags = Clear.Flags;
  Effect.FlagsKept = TCellFlags(Full.Flags & ~Clear.Flags);
  return Effect;
}

void Apply(const TSgrEffect& Effect, TCellPen& Pen) {
  Pen.Fg = (Pen.Fg & Effect.FgKept) | Effect.Fg;
  Pen.Bg = (Pen.Bg & Effect.BgKept) | Effect.Bg;
  Pen.Flags = TCellFlags((Pen.Flags & Effect.FlagsKept) | Effect.Flags);
}

constexpr std::size_t kWordBytes = sizeof(std::uint64_t);
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kByteHighBits = 0x8080808080808080ull;
// Spreads a sequence's bytes over the memo's slots (a Fibonacci hash).
constexpr std::uint64_t kSlotHashFactor = 0x9E3779B97F4A7C15ull;
constexpr int kSlotBits = 6;
static_assert(TScanMemo::kSlots == std::size_t(1) << kSlotBits);

// The bytes of the sequence at Index as a memo keeps them, when it ends with
// an m within a word's bytes; else 0. Sets End past the m.
std::uint64_t ShortSequence(const std::uint8_t* Bytes, std::size_t Size, std::size_t Index,
                            std::size_t& End) {
  std::uint64_t Word = 0;
  // A whole word is one load; the last bytes of a line, byte by byte.
  if (Size - Index >= kWordBytes)
    std::memcpy(&Word, Bytes + Index, kWordBytes);
  else
    for (std::size_t Byte = Index; Byte < Size; ++Byte)
      Word |= std::uint64_t(Bytes[Byte]) << (8 * (Byte - Index));
  // The lowest byte equal to m: the zero bytes of Word ^ m...m.
  const std::uint64_t Ms = Word ^ (kEveryByte * std::uint64_t('m'));
  const std::uint64_t Found = (Ms - kEveryByte) & ~Ms & kByteHighBits;
  if (Found == 0) return 0;
  const std::size_t Length = std::size_t(__builtin_ctzll(Found)) / 8 + 1;
  if (Index + Length > Size) return 0;  // an m only in the zeros past the line
  End = Index + Length;
  return Length == kWordBytes ? Word : Word & ((std::uint64_t(1) << (8 * Length)) - 1);
}

// Applies the plain colour sequence at Index to Pen by decoding it, and keeps
// its effect in Slot (when given) under Sequence. Returns the index after it,
// or 0, with Pen unchanged, for any other sequence.
__attribute__((noinline)) std::size_t DecodePlainSgr(const std::uint8_t* Bytes, std::size_t Size,
                                                     std::size_t Index, TSgrEffect* Slot,
                                                     std::uint64_t Sequence, TCellPen& Pen) {
  std::int32_t Values[TCsiParams::kMaxCount];
  int Count = 0;
  const std::size_t End = ParsePlainSgr(Bytes, Size, Index, Values, Count);
  if (End == 0) return 0;
  if (!Slot) {
    ApplySgrValues(Values, Count, Pen);
    return End;
  }
  *Slot = EffectOf(Values, Count);
  Slot->Sequence = Sequence;
  Apply(*Slot, Pen);
  return End;
}

// Applies the plain colour sequence at Index (ESC [ digits and ; up to m) to
// Pen, its effect taken from Memo when it has it. Returns the index after it,
// or 0, with Pen unchanged, for any other sequence.
inline std::size_t ApplyPlainSgr(const std::uint8_t* Bytes, std::size_t Size, std::size_t Index,
                                 TScanMemo* Memo, TCellPen& Pen) {
  if (!Memo) return DecodePlainSgr(Bytes, Size, Index, nullptr, 0, Pen);
  std::size_t End = 0;
  const std::uint64_t Sequence = ShortSequence(Bytes, Size, Index, End);
  if (Sequence == 0) return DecodePlainSgr(Bytes, Size, Index, nullptr, 0, Pen);
  TSgrEffect& Slot = Memo->Effects[std::size_t((Sequence * kSlotHashFactor) >> (64 - kSlotBits))];
  if (Slot.Sequence != Sequence) return DecodePlainSgr(Bytes, Size, Index, &Slot, Sequence, Pen);
  Apply(Slot, Pen);
  return End;
}

// Bytes a scan must look at: C0 controls and DEL, and in UTF-8 any byte above ASCII.
template <bool Utf8>
constexpr bool IsSpecial(std::uint8_t Byte) {
  return Byte < 0x20 || Byte == kDelete || (Utf8 && Byte >= 0x80);
}

#if defined(__SSE2__)
constexpr std::size_t kScanLanes = 16;

// Bit N set where byte N of the 16 at Bytes is special (see IsSpecial).
template <bool Utf8>
unsigned SpecialBytes(const std::uint8_t* Bytes) {
  const __m128i Block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes));
  const __m128i Delete = _mm_cmpeq_epi8(Block, _mm_set1_epi8(char(kDelete)));
  // Signed, the bytes above ASCII are negative, so that "below 0x20" takes them in.
  const __m128i LowOrHigh = _mm_cmplt_epi8(Block, _mm_set1_epi8(0x20));
  if constexpr (Utf8) return unsigned(_mm_movemask_epi8(_mm_or_si128(LowOrHigh, Delete)));
  const __m128i High = _mm_cmplt_epi8(Block, _mm_setzero_si128());
  return unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(High, LowOrHigh), Delete)));
}
#endif

// The index of the first special byte at or after From, or Size.
template <bool Utf8>
std::size_t FindSpecial(const std::uint8_t* Bytes, std::size_t Size, std::size_t From) {
  std::size_t Index = From;
#if defined(__SSE2__)
  for (; Index + kScanLanes <= Size; Index += kScanLanes)
    if (const unsigned Mask = SpecialBytes<Utf8>(Bytes + Index))
      return Index + std::size_t(__builtin_ctz(Mask));
  // The last few bytes: one more block that ends with the line, the bytes
  // before Index shifted out of its mask.
  if (Index < Size && Size >= kScanLanes) {
    const std::size_t Start = Size - kScanLanes;
    const unsigned Mask = SpecialBytes<Utf8>(Bytes + Start) >> (Index - Start);
    return Mask != 0 ? Index + std::size_t(__builtin_ctz(Mask)) : Size;
  }
#endif
  while (Index < Size && !IsSpecial<Utf8>(Bytes[Index])) ++Index;
  return Index;
}

// The lead bytes of the valid sequences of two bytes, and the continuation bytes.
constexpr std::uint8_t kFirstTwoByteLead = 0xC2;
constexpr std::uint8_t kLastTwoByteLead = 0xDF;
constexpr std::uint8_t kContinuationMask = 0xC0;
constexpr std::uint8_t kContinuationBits = 0x80;
// The bits of the code point that a lead of two bytes and a continuation byte carry.
constexpr std::uint8_t kTwoByteLeadPayload = 0x1F;
constexpr std::uint8_t kContinuationPayload = 0x3F;
constexpr int kContinuationPayloadBits = 6;

// The cells of each character of two UTF-8 bytes (U+0080 to U+07FF: Latin,
// Greek, Cyrillic, Hebrew, Arabic...), looked up instead of searched for.
constexpr char32_t kFirstThreeByteChar = 0x800;
const std::array<std::uint8_t, kFirstThreeByteChar>& TwoByteCharCells() {
  static const auto Table = [] {
    std::array<std::uint8_t, kFirstThreeByteChar> Cells{};
    for (char32_t Ch = 0; Ch < kFirstThreeByteChar; ++Ch) Cells[Ch] = std::uint8_t(CharCells(Ch));
    return Cells;
  }();
  return Table;
}

// Reads the state and the width of a line without the parser, by the same
// rules, when its only escape sequences are plain colour sequences (ESC [
// digits and ; up to m), which nearly every line of a coloured log is:
// printable ASCII is counted sixteen bytes at a time, and only controls,
// sequences and (in UTF-8) characters beyond ASCII are looked at one by one.
// Returns false, with nothing changed, for any other line, which the parser
// then reads.
template <bool Utf8>
bool ScanWithoutParser(std::string_view Line, TTermState& State, bool ShowControls, TScanMemo* Memo,
                       int& Width) {
  const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Line.data());
  const std::size_t Size = Line.size();
  // Field by field: a copy of the whole state would be read as one wide load
  // from the narrower stores the previous line's scan just made, which stalls.
  TCellPen Pen = State.Pen;
  std::uint8_t Charsets = State.Charsets;
  TScanCursor Cursor;
  std::size_t Pos = 0;
  for (;;) {
    const std::size_t Special = FindSpecial<Utf8>(Bytes, Size, Pos);
    Cursor.WriteRun(Special - Pos);  // the printable run before it
    Pos = Special;
    if (Pos == Size) break;
    const std::uint8_t Byte = Bytes[Pos];
    if (Byte == termparser::kEsc) {
      Pos = ApplyPlainSgr(Bytes, Size, Pos, Memo, Pen);
      if (Pos == 0) return false;
    } else if (Utf8 && Byte >= 0x80) {
      // Characters beyond ASCII come in runs (words): read them all at once.
      const auto& TwoByteCells = TwoByteCharCells();
      do {
        const std::uint8_t Lead = Bytes[Pos];
        if (Lead >= kFirstTwoByteLead && Lead <= kLastTwoByteLead && Pos + 1 < Size &&
            (Bytes[Pos + 1] & kContinuationMask) == kContinuationBits) {
          const char32_t Ch = char32_t(Lead & kTwoByteLeadPayload) << kContinuationPayloadBits |
                              (Bytes[Pos + 1] & kContinuationPayload);
          Cursor.Character(TwoByteCells[Ch]);
          Pos += 2;
          continue;
        }
        const TDecodedChar Decoded = DecodeUtf8NonAscii(Bytes + Pos, Size - Pos);
        Cursor.Character(CharCells(Decoded.Ch));
        Pos += Decoded.Length;
      } while (Pos < Size && Bytes[Pos] >= 0x80);
    } else {
      Cursor.Control(Byte, Charsets, ShowControls);
      ++Pos;
    }
  }
  State.Pen = Pen;
  State.Charsets = Charsets;
  Width = Cursor.Width;
  return true;
}

}  // namespace

namespace {
int ScanLine(std::string_view Line, TTermState& State, const TTermOptions& Options,
             TScanMemo* Memo) {
  int Width = 0;
  const bool Scanned =
      Options.Utf8 ? ScanWithoutParser<true>(Line, State, Options.ShowControls, Memo, Width)
                   : ScanWithoutParser<false>(Line, State, Options.ShowControls, Memo, Width);
  if (Scanned) return Width;
  TLinePerformer<false> Performer(State, Options, nullptr, Line.size());
  TTermParser<TLinePerformer<false>>(Performer).Parse(Line);
  return Performer.Width();
}
}  // namespace

int ScanTerminalLine(std::string_view Line, TTermState& State, const TTermOptions& Options) {
  return ScanLine(Line, State, Options, nullptr);
}

int ScanTerminalLine(std::string_view Line, TTermState& State, const TTermOptions& Options,
                     TScanMemo& Memo) {
  return ScanLine(Line, State, Options, &Memo);
}

}  // namespace chromapane
