// SPDX-License-Identifier: MIT
// The byte prefilter of the background filter: text terms found in the
// stored bytes of plain lines with the folded finder, regular expressions run
// on the bytes as they are when those are the visible text already.
#include "bytefilter.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cp1251.h"
#include "fold.h"
#include "querytree.h"
#include "terminal.h"
#include "unicode.h"

namespace chromapane::query {

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7E;
// The code page's letters that are one cell each: Yo and yo, and A to ya.
constexpr unsigned char kCp1251CapitalYo = 0xA8;
constexpr unsigned char kCp1251SmallYo = 0xB8;
constexpr unsigned char kCp1251FirstLetter = 0xC0;
constexpr char kEscape = 0x1B;
// Colour sequences with more numbers than this are left to the cells.
constexpr int kMaxColourNumbers = 16;

bool Printable(unsigned Byte) {
  return Byte >= kFirstPrintable && Byte <= kLastPrintable;
}

bool Cp1251Letter(unsigned Byte) {
  return Byte == kCp1251CapitalYo || Byte == kCp1251SmallYo || Byte >= kCp1251FirstLetter;
}

TByteVerdict Not(TByteVerdict Verdict) {
  if (Verdict == TByteVerdict::Unknown) return Verdict;
  return Verdict == TByteVerdict::Yes ? TByteVerdict::No : TByteVerdict::Yes;
}

}  // namespace

// One node of the query, made ready for bytes.
struct TByteFilter::TNode {
  TNodeKind Kind = TNodeKind::And;
  std::vector<std::unique_ptr<TNode>> Children;
  bool Rendering = false;                 // decided by the cells only
  bool Never = false;                     // a text no plain line can show
  bool Always = false;                    // an empty text
  std::unique_ptr<TFoldedFinder> Folded;  // Text
  std::string Exact;                      // ExactText, as stored bytes
  const TRegexTerm* Regex = nullptr;
};

TByteFilter::TByteFilter(const TQuery& Query, bool Utf8) : FUtf8(Utf8) {
  for (unsigned Byte = 0; Byte < 256; ++Byte) {
    const bool Shown = Printable(Byte) || (!Utf8 && Cp1251Letter(Byte));
    FChar[Byte] = Utf8 ? char32_t(Byte) : char32_t(Cp1251ToUnicode((unsigned char)Byte));
    FPlain[Byte] = Shown && CharCells(FChar[Byte]) == 1;
  }
  // The folded finder folds bytes with FoldTable: it finds what the search
  // folding finds only when both put the plain bytes in the same groups.
  FFoldingAgrees = true;
  for (unsigned A = 0; A < 256 && FFoldingAgrees; ++A) {
    if (!FPlain[A]) continue;
    for (unsigned B = 0; B < 256; ++B) {
      if (!FPlain[B]) continue;
      const bool ByTable = FoldTable[A] == FoldTable[B];
      const bool BySearch = FoldForSearch(FChar[A]) == FoldForSearch(FChar[B]);
      if (ByTable != BySearch) {
        FFoldingAgrees = false;
        break;
      }
    }
  }
  if (Query.Valid() && Query.Root()) FRoot = Prepare(*Query.Root());
  FMatchesAll = Query.Empty();
}

TByteFilter::~TByteFilter() = default;

std::unique_ptr<TByteFilter::TNode> TByteFilter::Prepare(const TQueryNode& Source) const {
  auto Node = std::make_unique<TNode>();
  Node->Kind = Source.Kind;
  switch (Source.Kind) {
    case TNodeKind::And:
    case TNodeKind::Or:
    case TNodeKind::Not:
      for (const auto& Child : Source.Children) Node->Children.push_back(Prepare(*Child));
      break;
    case TNodeKind::Text: {
      if (!FFoldingAgrees) {
        Node->Rendering = true;
        break;
      }
      std::string Needle;
      for (const char32_t Ch : Source.Text) {
        unsigned Byte = 0;
        while (Byte < 256 && !(FPlain[Byte] && FoldForSearch(FChar[Byte]) == Ch)) ++Byte;
        if (Byte == 256) {
          Node->Never = true;
          break;
        }
        Needle += char(FoldTable[Byte]);
      }
      if (Node->Never) break;
      if (Needle.empty())
        Node->Always = true;
      else
        Node->Folded = std::make_unique<TFoldedFinder>(Needle);
      break;
    }
    case TNodeKind::ExactText:
      for (const char32_t Ch : Source.Text) {
        unsigned Byte = 0;
        while (Byte < 256 && !(FPlain[Byte] && FChar[Byte] == Ch)) ++Byte;
        if (Byte == 256) {
          Node->Never = true;
          break;
        }
        Node->Exact += char(Byte);
      }
      break;
    case TNodeKind::Regex:
      Node->Regex = Source.Regex.get();
      break;
    default:
      Node->Rendering = true;
      break;
  }
  return Node;
}

namespace {

// Whether every byte of Bytes is printable ASCII, sixteen bytes at a time
// where the processor allows.
bool PrintableAscii(const unsigned char* Bytes, std::size_t Size) {
  std::size_t Index = 0;
#if defined(__SSE2__)
  // Adding kShift moves the printable bytes, and only those, below kLimit as signed bytes.
  constexpr char kShift = char(0x80 - kFirstPrintable);
  constexpr char kLimit = char(0x80 + kLastPrintable - kFirstPrintable + 1);
  constexpr int kAllLanes = 0xFFFF;
  const __m128i Shift = _mm_set1_epi8(kShift);
  const __m128i Limit = _mm_set1_epi8(kLimit);
  for (; Index + sizeof(__m128i) <= Size; Index += sizeof(__m128i)) {
    const __m128i Chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + Index));
    const __m128i Moved = _mm_add_epi8(Chunk, Shift);
    if (_mm_movemask_epi8(_mm_cmplt_epi8(Moved, Limit)) != kAllLanes) return false;
  }
#endif
  for (; Index < Size; ++Index)
    if (!Printable(Bytes[Index])) return false;
  return true;
}

}  // namespace

bool TByteFilter::Plain(std::string_view Line) const {
  if (Line.size() > std::size_t(kMaxLineCells)) return false;
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Line.data());
  if (PrintableAscii(Bytes, Line.size())) return true;
  if (FUtf8) return false;
  return std::all_of(Bytes, Bytes + Line.size(),
                     [this](unsigned char Byte) { return FPlain[Byte]; });
}

// Both readings show nothing of a colour sequence and change no character set with it.
std::size_t ColourSequenceLength(std::string_view Rest) {
  if (Rest.size() < 4 || Rest[0] != kEscape || Rest[1] != '[' || Rest[2] < '0' || Rest[2] > '9')
    return 0;
  int Numbers = 1;
  for (std::size_t Pos = 3; Pos < Rest.size(); ++Pos) {
    const char Ch = Rest[Pos];
    if (Ch == 'm') return Pos + 1;
    if (Ch == ';' && ++Numbers > kMaxColourNumbers) return 0;
    if (Ch != ';' && (Ch < '0' || Ch > '9')) return 0;
  }
  return 0;
}

bool TByteFilter::VisibleBytes(std::string_view Line, std::string& Buffer,
                               std::string_view& Visible) const {
  const std::size_t FirstEscape = Line.find(kEscape);
  if (FirstEscape == std::string_view::npos) {
    Visible = Line;
    return Plain(Line);
  }
  Buffer.assign(Line.data(), FirstEscape);
  for (std::size_t Pos = FirstEscape; Pos < Line.size();) {
    const std::size_t Escape = Line.find(kEscape, Pos);
    const std::size_t End = Escape == std::string_view::npos ? Line.size() : Escape;
    Buffer.append(Line.data() + Pos, End - Pos);
    if (End == Line.size()) break;
    const std::size_t Length = ColourSequenceLength(Line.substr(End));
    if (Length == 0) return false;
    Pos = End + Length;
  }
  Visible = Buffer;
  return Plain(Buffer);
}

std::string_view TByteFilter::VisibleUtf8(std::string_view Line, std::string& Utf8) const {
  const bool Ascii = std::all_of(Line.begin(), Line.end(),
                                 [](char Byte) { return Printable((unsigned char)Byte); });
  if (Ascii) return Line;
  if (Utf8.empty())
    for (const char Byte : Line) AppendUtf8(Utf8, FChar[(unsigned char)Byte]);
  return Utf8;
}

TByteVerdict TByteFilter::Evaluate(const TNode& Node, std::string_view Line, std::string& Utf8,
                                   bool& LimitHit) const {
  if (Node.Rendering) return TByteVerdict::Unknown;
  if (Node.Never) return TByteVerdict::No;
  if (Node.Always) return TByteVerdict::Yes;
  const auto From = [](bool Value) { return Value ? TByteVerdict::Yes : TByteVerdict::No; };
  switch (Node.Kind) {
    case TNodeKind::And:
    case TNodeKind::Or: {
      // Kleene logic: a decided child can settle the whole node.
      const TByteVerdict Settles =
          Node.Kind == TNodeKind::And ? TByteVerdict::No : TByteVerdict::Yes;
      bool Undecided = false;
      for (const auto& Child : Node.Children) {
        const TByteVerdict Verdict = Evaluate(*Child, Line, Utf8, LimitHit);
        if (Verdict == Settles) return Settles;
        Undecided |= Verdict == TByteVerdict::Unknown;
      }
      return Undecided ? TByteVerdict::Unknown : Not(Settles);
    }
    case TNodeKind::Not:
      return Not(Evaluate(*Node.Children.front(), Line, Utf8, LimitHit));
    case TNodeKind::Text:
      return From(Node.Folded->Find(Line) != std::string_view::npos);
    case TNodeKind::ExactText:
      return From(Line.find(Node.Exact) != std::string_view::npos);
    case TNodeKind::Regex: {
      // A line without the text every match holds needs no matching: plain
      // bytes show ASCII as themselves.
      const std::string& Required = Node.Regex->RequiredText();
      if (!Required.empty() && Line.find(Required) == std::string_view::npos)
        return TByteVerdict::No;
      const TRegexTerm::TResult Result = Node.Regex->Match(VisibleUtf8(Line, Utf8));
      if (Result == TRegexTerm::TResult::LimitHit) LimitHit = true;
      return From(Result == TRegexTerm::TResult::Match);
    }
    default:
      return TByteVerdict::Unknown;
  }
}

TByteVerdict TByteFilter::Decide(std::string_view PlainLine, bool& LimitHit) const {
  if (FMatchesAll) return TByteVerdict::Yes;
  if (!FRoot) return TByteVerdict::No;
  std::string Utf8;
  return Evaluate(*FRoot, PlainLine, Utf8, LimitHit);
}

}  // namespace chromapane::query
