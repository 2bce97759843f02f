// SPDX-License-Identifier: MIT
// vterm-cells: dumps a document as libvterm's screen shows it, in the same JSON
// cell format as `chromapane-render FILE --cells --mode terminal`, so that the
// two can be compared line by line and cell by cell.
//
//   vterm-cells FILE [--default-fg '#rrggbb']
//
// One JSON object per document line on standard output:
//   {"text": "...", "runs": [[start, length, "#rrggbb", "#rrggbb" or null, "flags"], ...]}
//
// How the document is shown, and why:
// - It is split into lines as the view splits it in terminal mode: the text ends
//   at the first NUL byte, lines end at LF or CR LF, and a last line is kept only
//   when it is not empty.
// - Each byte is one code page 1251 character, as the view reads it: the bytes
//   are transcoded to UTF-8 (by iconv, not by the project's own table; the
//   unassigned byte 0x98 becomes U+FFFD) and fed to a terminal in UTF-8 mode.
//   Control bytes stay themselves; 0x80-0x9F are letters, never C1 controls.
// - Every line starts at column 0 of a fresh bottom row: after each line come CAN
//   (which cancels an escape sequence the line left open, since the view ends
//   them at the line's end), a move to the start of the bottom row and LF. The
//   pen is reset around the line feed and put back after it, so that the
//   scrolled-in row is not filled with the pen's background (libvterm erases new
//   rows with it; the view has no cells there).
// - The terminal is wider than any line can print (8 cells per tab, 1 per other
//   byte, plus 8 spare) and does not wrap, so every line is exactly one row.
//   Rows leave through the scrollback callback; the rest are read off the screen.
//
// Known libvterm 0.1.4 gaps, worked around here or left to the comparison:
// - A CSI with more than 16 parameters overruns its parameter array and crashes:
//   parameters after the 16th are dropped before feeding, and digits past the
//   ninth of a number are dropped too (it would overflow).
// - Its 256-colour cube and greys are not xterm's, and it draws bold with the
//   first eight colours as itself: it reports the index, which is resolved here
//   with the xterm palette, with bold as bright for indexes 0-7.
// - SGR 2 (dim) is not reported: no "d" flag is ever written.
// - Cursor save and restore, vertical moves, VT, FF and scrolling act on the
//   whole screen, not on one line, so a line using them may show other text than
//   the view's; output of ordinary programs does not use them.
#include <iconv.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using TRgb = std::uint32_t;  // 0xRRGGBB

constexpr int kScreenRows = 8;
constexpr int kSpareColumns = 8;
constexpr int kTabWidth = 8;
// Wider rows than this are not shown whole (a guard against absurd input).
constexpr int kMaxColumns = 65536 + kSpareColumns;
// libvterm keeps this many CSI parameters; one more overruns its array.
constexpr int kVtermMaxParams = 16;
// Numbers longer than this would overflow libvterm's parameter arithmetic.
constexpr int kMaxParamDigits = 9;

constexpr char kEsc = 0x1B;
constexpr char kCancel = 0x18;
constexpr char kSubstitute = 0x1A;

constexpr std::array<TRgb, 16> kXtermColours = {
    0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
    0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff,
};
constexpr int kCubeFirst = 16;
constexpr int kCubeSide = 6;
constexpr int kGreyFirst = 232;
constexpr std::array<unsigned, kCubeSide> kCubeLevels = {0, 95, 135, 175, 215, 255};
constexpr unsigned kGreyBase = 8;
constexpr unsigned kGreyStep = 10;
constexpr unsigned kFirstBrightIndex = 8;

struct TOptions {
  std::string Input;
  TRgb DefaultForeground = 0x000000;
};

TRgb Rgb(unsigned Red, unsigned Green, unsigned Blue) {
  return (Red << 16) | (Green << 8) | Blue;
}

// Entry Index of xterm's 256-colour palette.
TRgb XtermColour(unsigned Index) {
  if (Index < kCubeFirst) return kXtermColours[Index];
  if (Index < kGreyFirst) {
    const unsigned Cube = Index - kCubeFirst;
    return Rgb(kCubeLevels[Cube / (kCubeSide * kCubeSide)],
               kCubeLevels[Cube / kCubeSide % kCubeSide], kCubeLevels[Cube % kCubeSide]);
  }
  const unsigned Grey = kGreyBase + kGreyStep * (Index - kGreyFirst);
  return Rgb(Grey, Grey, Grey);
}

bool ParseHexColour(std::string_view Text, TRgb& Colour) {
  if (Text.size() != 7 || Text[0] != '#') return false;
  Colour = 0;
  for (char Ch : Text.substr(1)) {
    const int Digit = (Ch >= '0' && Ch <= '9')   ? Ch - '0'
                      : (Ch >= 'a' && Ch <= 'f') ? Ch - 'a' + 10
                      : (Ch >= 'A' && Ch <= 'F') ? Ch - 'A' + 10
                                                 : -1;
    if (Digit < 0) return false;
    Colour = Colour << 4 | TRgb(Digit);
  }
  return true;
}

std::string HexColour(TRgb Colour) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "#%06x", unsigned(Colour & 0xFFFFFF));
  return Text;
}

// Fills Options from the command line; false when it is wrong.
bool ParseArguments(int Argc, char** Argv, TOptions& Options) {
  for (int Index = 1; Index < Argc; ++Index) {
    const std::string_view Argument = Argv[Index];
    if (Argument == "--default-fg" && Index + 1 < Argc) {
      if (!ParseHexColour(Argv[++Index], Options.DefaultForeground)) return false;
    } else if (Argument.starts_with("-") || !Options.Input.empty()) {
      return false;
    } else {
      Options.Input = Argument;
    }
  }
  return !Options.Input.empty();
}

bool ReadWholeFile(const std::string& Path, std::string& Text) {
  std::ifstream File(Path, std::ios::binary);
  if (!File) return false;
  Text.assign(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
  return !File.bad();
}

// The document's lines as the view splits them in terminal mode.
std::vector<std::string_view> SplitDocumentLines(std::string_view Text) {
  Text = Text.substr(0, Text.find('\0'));
  std::vector<std::string_view> Lines;
  while (!Text.empty()) {
    const std::size_t Feed = Text.find('\n');
    std::string_view Line = Text.substr(0, Feed);
    if (Feed != std::string_view::npos && Line.ends_with('\r')) Line.remove_suffix(1);
    Lines.push_back(Line);
    Text.remove_prefix(Feed == std::string_view::npos ? Text.size() : Feed + 1);
  }
  return Lines;
}

// The most cells a line can print without cursor moves.
int PrintableWidth(std::string_view Line) {
  long Width = 0;
  for (char Byte : Line) Width += Byte == '\t' ? kTabWidth : 1;
  return int(std::min<long>(Width, kMaxColumns));
}

// UTF-8 of each code page 1251 byte, looked up once through iconv.
class TCp1251Table {
 public:
  TCp1251Table() {
    iconv_t Converter = iconv_open("UTF-8", "CP1251");
    for (unsigned Byte = 0; Byte < 256; ++Byte) {
      char In = char(Byte);
      char Out[8];
      char* InPointer = &In;
      char* OutPointer = Out;
      std::size_t InLeft = 1, OutLeft = sizeof Out;
      const bool Converted =
          Converter != iconv_t(-1) &&
          iconv(Converter, &InPointer, &InLeft, &OutPointer, &OutLeft) != std::size_t(-1);
      FUtf8[Byte] = Converted ? std::string(Out, OutPointer) : std::string("\xEF\xBF\xBD");
    }
    if (Converter != iconv_t(-1)) iconv_close(Converter);
  }
  std::string Transcode(std::string_view Line) const {
    std::string Result;
    Result.reserve(Line.size());
    for (char Byte : Line) Result += FUtf8[static_cast<unsigned char>(Byte)];
    return Result;
  }

 private:
  std::array<std::string, 256> FUtf8;
};

// Line with its CSI sequences cut to what libvterm can hold: parameters after
// the 16th and digits past the ninth of a number are dropped. Counts each
// sequence that lost something in Capped.
std::string CapCsiParameters(std::string_view Line, int& Capped) {
  std::string Result;
  Result.reserve(Line.size());
  enum { kGround, kEscape, kCsi } State = kGround;
  int Params = 1, Digits = 0;
  bool Cut = false;
  for (char Ch : Line) {
    if (State == kCsi) {
      const bool Digit = Ch >= '0' && Ch <= '9';
      const bool Separator = Ch == ';' || Ch == ':';
      if (Digit || Separator) {
        Digits = Digit ? Digits + 1 : 0;
        Params += Separator;
        const bool Drop = Params > kVtermMaxParams || Digits > kMaxParamDigits;
        Cut |= Drop;
        if (!Drop) Result += Ch;
        continue;
      }
      // Leaders, intermediates and C0 controls (which libvterm runs inside a
      // sequence) keep it open; anything else ends it or gives it up.
      const bool StaysOpen = (Ch >= 0x20 && Ch < 0x40) || (Ch >= 0 && Ch < 0x20 && Ch != kEsc &&
                                                           Ch != kCancel && Ch != kSubstitute);
      if (StaysOpen) {
        Result += Ch;
        continue;
      }
      Capped += Cut;
      State = kGround;
    }
    if (State == kEscape) {
      State = Ch == '[' ? kCsi : kGround;
      Params = 1, Digits = 0, Cut = false;
    }
    if (Ch == kEsc) State = kEscape;
    Result += Ch;
  }
  Capped += State == kCsi && Cut;
  return Result;
}

// The SGR sequences that give a fresh pen the attributes Pen has now.
std::string PenSgr(const VTermState* State) {
  VTermValue Value;
  std::string Sgr = "\x1b[0";
  auto AddFlag = [&](VTermAttr Attribute, const char* Code) {
    if (vterm_state_get_penattr(State, Attribute, &Value) && Value.boolean) Sgr += Code;
  };
  AddFlag(VTERM_ATTR_BOLD, ";1");
  AddFlag(VTERM_ATTR_ITALIC, ";3");
  AddFlag(VTERM_ATTR_BLINK, ";5");
  AddFlag(VTERM_ATTR_REVERSE, ";7");
  AddFlag(VTERM_ATTR_STRIKE, ";9");
  if (vterm_state_get_penattr(State, VTERM_ATTR_UNDERLINE, &Value) && Value.number)
    Sgr += Value.number == VTERM_UNDERLINE_DOUBLE ? ";21" : ";4";
  if (vterm_state_get_penattr(State, VTERM_ATTR_FONT, &Value) && Value.number)
    Sgr += ";" + std::to_string(10 + Value.number);
  Sgr += "m";
  // One sequence per colour keeps each well under libvterm's parameter limit.
  auto AddColour = [&](VTermAttr Attribute, const char* Code) {
    if (!vterm_state_get_penattr(State, Attribute, &Value)) return;
    const VTermColor& Colour = Value.color;
    if (VTERM_COLOR_IS_DEFAULT_FG(&Colour) || VTERM_COLOR_IS_DEFAULT_BG(&Colour)) return;
    if (VTERM_COLOR_IS_INDEXED(&Colour))
      Sgr += std::string("\x1b[") + Code + ";5;" + std::to_string(Colour.indexed.idx) + "m";
    else
      Sgr += std::string("\x1b[") + Code + ";2;" + std::to_string(Colour.rgb.red) + ";" +
             std::to_string(Colour.rgb.green) + ";" + std::to_string(Colour.rgb.blue) + "m";
  };
  AddColour(VTERM_ATTR_FOREGROUND, "38");
  AddColour(VTERM_ATTR_BACKGROUND, "48");
  return Sgr;
}

// One cell as the dump describes it.
struct TDumpCell {
  std::u32string Chars;
  TRgb Fg = 0;
  bool DefaultBg = true;
  TRgb Bg = 0;
  std::string Flags;
  bool operator==(const TDumpCell&) const = default;
  bool SameLook(const TDumpCell& Other) const {
    return Fg == Other.Fg && DefaultBg == Other.DefaultBg && Bg == Other.Bg && Flags == Other.Flags;
  }
  // A blank on the default background with no attributes: trimmed at a line's end.
  bool Trimmable() const { return Chars == U" " && DefaultBg && Flags.empty(); }
};

class TDumper {
 public:
  explicit TDumper(TRgb DefaultForeground) : FDefaultForeground(DefaultForeground) {}

  // The JSON line of a row of libvterm cells.
  std::string RowJson(const VTermScreenCell* Cells, int Count) const {
    std::vector<TDumpCell> Row;
    Row.reserve(std::size_t(Count));
    for (int Column = 0; Column < Count; ++Column) {
      // The second half of a wide character adds nothing.
      if (Cells[Column].chars[0] == std::uint32_t(-1)) continue;
      Row.push_back(DumpCell(Cells[Column]));
    }
    while (!Row.empty() && Row.back().Trimmable()) Row.pop_back();
    return Json(Row);
  }

 private:
  TRgb FDefaultForeground;

  TDumpCell DumpCell(const VTermScreenCell& Cell) const {
    TDumpCell Result;
    for (int Index = 0; Index < VTERM_MAX_CHARS_PER_CELL && Cell.chars[Index]; ++Index)
      Result.Chars += char32_t(Cell.chars[Index]);
    if (Result.Chars.empty()) Result.Chars.push_back(U' ');
    const bool Bold = Cell.attrs.bold;
    Result.Fg = ResolveColour(Cell.fg, Bold, FDefaultForeground);
    Result.DefaultBg = VTERM_COLOR_IS_DEFAULT_BG(&Cell.bg);
    Result.Bg = Result.DefaultBg ? 0 : ResolveColour(Cell.bg, false, 0);
    if (Bold) Result.Flags += 'b';
    if (Cell.attrs.italic) Result.Flags += 'i';
    if (Cell.attrs.underline) Result.Flags += 'u';
    if (Cell.attrs.reverse) Result.Flags += 'r';
    if (Cell.attrs.strike) Result.Flags += 's';
    return Result;
  }

  static TRgb ResolveColour(const VTermColor& Colour, bool Bold, TRgb Default) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&Colour) || VTERM_COLOR_IS_DEFAULT_BG(&Colour)) return Default;
    if (VTERM_COLOR_IS_RGB(&Colour)) return Rgb(Colour.rgb.red, Colour.rgb.green, Colour.rgb.blue);
    const unsigned Index = Colour.indexed.idx;
    return XtermColour(Bold && Index < kFirstBrightIndex ? Index + kFirstBrightIndex : Index);
  }

  static void AppendUtf8(std::string& Out, char32_t Ch) {
    if (Ch < 0x80) {
      Out += char(Ch);
    } else if (Ch < 0x800) {
      Out += char(0xC0 | (Ch >> 6));
      Out += char(0x80 | (Ch & 0x3F));
    } else if (Ch < 0x10000) {
      Out += char(0xE0 | (Ch >> 12));
      Out += char(0x80 | ((Ch >> 6) & 0x3F));
      Out += char(0x80 | (Ch & 0x3F));
    } else {
      Out += char(0xF0 | (Ch >> 18));
      Out += char(0x80 | ((Ch >> 12) & 0x3F));
      Out += char(0x80 | ((Ch >> 6) & 0x3F));
      Out += char(0x80 | (Ch & 0x3F));
    }
  }

  static void AppendJsonChar(std::string& Out, char32_t Ch) {
    if (Ch == U'"' || Ch == U'\\') {
      Out += '\\';
      Out += char(Ch);
    } else if (Ch < 0x20 || Ch == 0x7F) {
      char Escaped[8];
      std::snprintf(Escaped, sizeof Escaped, "\\u%04x", unsigned(Ch));
      Out += Escaped;
    } else {
      AppendUtf8(Out, Ch);
    }
  }

  static std::string Json(const std::vector<TDumpCell>& Row) {
    std::string Out = "{\"text\": \"";
    for (const TDumpCell& Cell : Row)
      for (char32_t Ch : Cell.Chars) AppendJsonChar(Out, Ch);
    Out += "\", \"runs\": [";
    for (std::size_t Start = 0; Start < Row.size();) {
      std::size_t End = Start + 1;
      while (End < Row.size() && Row[End].SameLook(Row[Start])) ++End;
      const TDumpCell& Cell = Row[Start];
      if (Start > 0) Out += ", ";
      Out += "[" + std::to_string(Start) + ", " + std::to_string(End - Start) + ", \"" +
             HexColour(Cell.Fg) + "\", " +
             (Cell.DefaultBg ? std::string("null") : "\"" + HexColour(Cell.Bg) + "\"") + ", \"" +
             Cell.Flags + "\"]";
      Start = End;
    }
    Out += "]}";
    return Out;
  }
};

// The terminal the document is shown on, and the rows that have left it.
//
// Every line is shown on the bottom row; the line feed after it scrolls that
// row into the scrollback. Rows scrolled away by the line itself (vertical tab,
// form feed, index, scroll-up: a terminal's moves that a one-line view has no
// room for) are dropped and counted, so that each line still gives one row:
// the pushed rows and then the screen's rows above the bottom one are the
// screen's first blank rows followed by the document's lines, in order.
class TTerminal {
 public:
  TTerminal(int Columns, const TDumper& Dumper) : FColumns(Columns), FDumper(Dumper) {
    FVterm = vterm_new(kScreenRows, Columns);
    vterm_set_utf8(FVterm, 1);
    FScreen = vterm_obtain_screen(FVterm);
    FCallbacks.sb_pushline = &TTerminal::PushLine;
    vterm_screen_set_callbacks(FScreen, &FCallbacks, this);
    vterm_screen_reset(FScreen, 1);
    Feed(SettleSequence());
  }
  ~TTerminal() { vterm_free(FVterm); }
  TTerminal(const TTerminal&) = delete;
  TTerminal& operator=(const TTerminal&) = delete;

  // Shows one document line on a row of its own and moves to the next row.
  void ShowLine(std::string_view Utf8Line) {
    Feed(Utf8Line);
    Feed("\x18");  // CAN: the view ends an open sequence with its line
    Feed(SettleSequence());
    const std::string Pen = PenSgr(vterm_obtain_state(FVterm));
    Feed("\x1b[0m");
    FCollecting = true;
    Feed("\n");
    FCollecting = false;
    Feed(Pen);
    ++FLinesShown;
  }

  // The JSON lines of every line shown so far, in order.
  std::vector<std::string> Rows() const {
    std::vector<std::string> Stream = FPushed;
    std::vector<VTermScreenCell> Cells(static_cast<std::size_t>(FColumns));
    for (int Row = 0; Row < kScreenRows - 1; ++Row) {
      for (int Column = 0; Column < FColumns; ++Column)
        vterm_screen_get_cell(FScreen, VTermPos{Row, Column}, &Cells[std::size_t(Column)]);
      Stream.push_back(FDumper.RowJson(Cells.data(), FColumns));
    }
    return std::vector<std::string>(Stream.end() - FLinesShown, Stream.end());
  }

  // Rows that lines scrolled away by themselves.
  int StrayRows() const { return FStrayRows; }

 private:
  int FColumns;
  const TDumper& FDumper;
  VTerm* FVterm = nullptr;
  VTermScreen* FScreen = nullptr;
  VTermScreenCallbacks FCallbacks{};
  std::vector<std::string> FPushed;
  bool FCollecting = false;
  long FLinesShown = 0;
  int FStrayRows = 0;

  void Feed(std::string_view Bytes) { vterm_input_write(FVterm, Bytes.data(), Bytes.size()); }

  // Whole-screen scrolling, no origin mode, no autowrap (a full row never
  // spills onto the next), cursor at the start of the bottom row: undoes what
  // a line may have changed so that the next line feed scrolls one row out.
  static std::string SettleSequence() {
    return "\x1b[r\x1b[?6l\x1b[?7l\x1b[" + std::to_string(kScreenRows) + ";1H";
  }

  static int PushLine(int Columns, const VTermScreenCell* Cells, void* User) {
    auto* Self = static_cast<TTerminal*>(User);
    if (Self->FCollecting)
      Self->FPushed.push_back(Self->FDumper.RowJson(Cells, Columns));
    else
      ++Self->FStrayRows;
    return 1;
  }
};

}  // namespace

int main(int Argc, char** Argv) {
  TOptions Options;
  if (!ParseArguments(Argc, Argv, Options)) {
    std::fprintf(stderr, "usage: vterm-cells FILE [--default-fg '#rrggbb']\n");
    return 2;
  }
  std::string Text;
  if (!ReadWholeFile(Options.Input, Text)) {
    std::fprintf(stderr, "vterm-cells: cannot read %s\n", Options.Input.c_str());
    return 1;
  }
  const std::vector<std::string_view> Lines = SplitDocumentLines(Text);
  int Columns = 1;
  for (std::string_view Line : Lines) Columns = std::max(Columns, PrintableWidth(Line));
  Columns = std::min(Columns + kSpareColumns, kMaxColumns);

  const TCp1251Table Cp1251;
  const TDumper Dumper(Options.DefaultForeground);
  TTerminal Terminal(Columns, Dumper);
  int Capped = 0;
  for (std::string_view Line : Lines)
    Terminal.ShowLine(Cp1251.Transcode(CapCsiParameters(Line, Capped)));
  if (Capped > 0)
    std::fprintf(stderr, "vterm-cells: %d escape sequences cut to what libvterm holds\n", Capped);
  if (Terminal.StrayRows() > 0)
    std::fprintf(stderr, "vterm-cells: lines scrolled %d rows away by themselves\n",
                 Terminal.StrayRows());

  for (const std::string& Row : Terminal.Rows()) std::printf("%s\n", Row.c_str());
  return 0;
}
