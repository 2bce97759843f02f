// SPDX-License-Identifier: MIT
// The terminal parser: splits one line into printable runs, C0 controls and
// escape sequences (ESC, CSI, OSC; DCS, SOS, PM and APC strings are consumed
// and dropped), and assigns them no meaning. A byte table gives, for each
// state and byte, the action and the next state, as in the DEC VT500 parser
// model; the performer (TPerformer) gives the actions meaning:
//   void PrintRun(std::string_view Bytes, std::uint32_t Offset);
//       printable bytes, each one character, the first at byte Offset
//   void Execute(std::uint8_t Byte, std::uint32_t Offset);
//   void CsiDispatch(const TCsiParams& Params, std::string_view Intermediates,
//                    char Marker, char Final);     Marker: '<', '=', '>', '?' or 0
//   void EscDispatch(std::string_view Intermediates, char Final);
//   void OscDispatch(std::string_view Data, bool Truncated);
//   static constexpr bool kWantsOsc;   false: OSC strings are not even stored
// Sequences never span lines: one still open at the line's end is dropped.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace chromapane {

// The numeric parameters of a CSI sequence: "1;2:3" is three values, the
// second one followed by a sub-parameter (':').
struct TCsiParams {
  static constexpr int kMaxCount = 32;
  static constexpr std::int32_t kMissing = -1;
  // Longer numbers stop growing here: no count or colour needs more.
  static constexpr std::int32_t kMaxValue = 65535;

  std::array<std::int32_t, kMaxCount> Values{};
  // Bit N: Values[N] is followed by a sub-parameter.
  std::uint32_t SubBits = 0;
  int Count = 0;

  // The value at Index, or Default when it is missing or absent.
  std::int32_t Get(int Index, std::int32_t Default) const {
    return Index < Count && Values[Index] != kMissing ? Values[Index] : Default;
  }
  // The value at Index, or Default when it is missing, absent or 0 (counts).
  std::int32_t Count1(int Index, std::int32_t Default = 1) const {
    const std::int32_t Value = Get(Index, 0);
    return Value == 0 ? Default : Value;
  }
  bool HasSub(int Index) const { return Index < kMaxCount && (SubBits >> Index & 1u); }
  // One past the last sub-parameter of the value at Index.
  int GroupEnd(int Index) const {
    while (Index < Count - 1 && HasSub(Index)) ++Index;
    return Index + 1;
  }
};

namespace termparser {

enum class TState : std::uint8_t {
  Ground,
  Escape,
  EscapeIntermediate,
  CsiEntry,
  CsiParam,
  CsiIntermediate,
  CsiIgnore,
  OscString,
  // DCS, SOS, PM and APC: consumed up to the ESC of their ST.
  StringIgnore,
};
constexpr int kStateCount = 9;

enum class TAction : std::uint8_t {
  None,
  Print,
  Execute,
  Collect,
  Marker,
  Param,
  EscDispatch,
  CsiDispatch,
  OscPut,
};

// One table entry: the action in the low nibble, and in the high nibble the
// next state plus one, or 0 to stay (and run no entry or exit action).
using TEntry = std::uint8_t;
constexpr TEntry kStay = 0;

constexpr TEntry Entry(TAction Action, TState Next) {
  return TEntry(std::uint8_t(Action) | (std::uint8_t(Next) + 1) << 4);
}
constexpr TEntry Entry(TAction Action) {
  return TEntry(std::uint8_t(Action) | kStay);
}
constexpr TAction ActionOf(TEntry Value) {
  return TAction(Value & 0x0F);
}
constexpr bool Moves(TEntry Value) {
  return (Value >> 4) != kStay;
}
constexpr TState NextOf(TEntry Value) {
  return TState((Value >> 4) - 1);
}

constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kSub = 0x1A;
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kDel = 0x7F;

using TTable = std::array<std::array<TEntry, 256>, kStateCount>;

constexpr void Fill(std::array<TEntry, 256>& Row, int First, int Last, TEntry Value) {
  for (int Byte = First; Byte <= Last; ++Byte) Row[Byte] = Value;
}

// C0 controls inside a sequence run at once, as a terminal runs them.
constexpr void FillExecute(std::array<TEntry, 256>& Row) {
  Fill(Row, 0x00, 0x17, Entry(TAction::Execute));
  Row[0x19] = Entry(TAction::Execute);
  Fill(Row, 0x1C, 0x1F, Entry(TAction::Execute));
}

// Transitions from every state: CAN and SUB cancel, ESC starts afresh.
constexpr void FillAnywhere(std::array<TEntry, 256>& Row) {
  Row[kCan] = Entry(TAction::Execute, TState::Ground);
  Row[kSub] = Entry(TAction::Execute, TState::Ground);
  Row[kEsc] = Entry(TAction::None, TState::Escape);
}

constexpr TTable BuildTable() {
  TTable Table{};
  using enum TAction;
  using enum TState;
  for (auto& Row : Table) Fill(Row, 0x00, 0xFF, Entry(None));

  // The text is 8-bit (code page 1251): 0x80..0xFF are characters, not C1
  // controls. Inside a sequence they have no place: they are skipped, and
  // they spoil a CSI.
  auto& G = Table[int(Ground)];
  FillExecute(G);
  Fill(G, 0x20, 0x7E, Entry(Print));
  G[kDel] = Entry(Execute);
  Fill(G, 0x80, 0xFF, Entry(Print));

  auto& E = Table[int(Escape)];
  FillExecute(E);
  Fill(E, 0x20, 0x2F, Entry(Collect, EscapeIntermediate));
  Fill(E, 0x30, 0x7E, Entry(EscDispatch, Ground));
  E['['] = Entry(None, CsiEntry);
  E[']'] = Entry(None, OscString);
  E['P'] = Entry(None, StringIgnore);
  E['X'] = Entry(None, StringIgnore);
  E['^'] = Entry(None, StringIgnore);
  E['_'] = Entry(None, StringIgnore);

  auto& EI = Table[int(EscapeIntermediate)];
  FillExecute(EI);
  Fill(EI, 0x20, 0x2F, Entry(Collect));
  Fill(EI, 0x30, 0x7E, Entry(EscDispatch, Ground));

  auto& CE = Table[int(CsiEntry)];
  FillExecute(CE);
  Fill(CE, 0x20, 0x2F, Entry(Collect, CsiIntermediate));
  Fill(CE, 0x30, 0x3B, Entry(Param, CsiParam));
  Fill(CE, 0x3C, 0x3F, Entry(Marker, CsiParam));
  Fill(CE, 0x40, 0x7E, Entry(CsiDispatch, Ground));
  Fill(CE, 0x80, 0xFF, Entry(None, CsiIgnore));

  auto& CP = Table[int(CsiParam)];
  FillExecute(CP);
  Fill(CP, 0x20, 0x2F, Entry(Collect, CsiIntermediate));
  Fill(CP, 0x30, 0x3B, Entry(Param));
  Fill(CP, 0x3C, 0x3F, Entry(None, CsiIgnore));
  Fill(CP, 0x40, 0x7E, Entry(CsiDispatch, Ground));
  Fill(CP, 0x80, 0xFF, Entry(None, CsiIgnore));

  auto& CI = Table[int(CsiIntermediate)];
  FillExecute(CI);
  Fill(CI, 0x20, 0x2F, Entry(Collect));
  Fill(CI, 0x30, 0x3F, Entry(None, CsiIgnore));
  Fill(CI, 0x40, 0x7E, Entry(CsiDispatch, Ground));
  Fill(CI, 0x80, 0xFF, Entry(None, CsiIgnore));

  auto& CX = Table[int(CsiIgnore)];
  FillExecute(CX);
  Fill(CX, 0x40, 0x7E, Entry(None, Ground));

  // An OSC ends at BEL, or at ESC when a '\' follows (ST); other C0 are skipped.
  auto& O = Table[int(OscString)];
  O[kBel] = Entry(None, Ground);
  Fill(O, 0x20, 0x7E, Entry(OscPut));
  Fill(O, 0x80, 0xFF, Entry(OscPut));

  for (auto& Row : Table) FillAnywhere(Row);
  return Table;
}

inline constexpr TTable kTable = BuildTable();

// Bytes that end a printable run: C0 controls and DEL.
constexpr bool EndsRun(std::uint8_t Byte) {
  return Byte < 0x20 || Byte == kDel;
}

// The index of the first byte at or after From that ends a printable run.
inline std::size_t FindRunEnd(std::string_view Line, std::size_t From) {
  const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Line.data());
  std::size_t Index = From;
#if defined(__SSE2__)
  constexpr std::size_t kLanes = 16;
  const __m128i LastControl = _mm_set1_epi8(0x1F);
  const __m128i Delete = _mm_set1_epi8(char(kDel));
  for (; Index + kLanes <= Line.size(); Index += kLanes) {
    const __m128i Chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + Index));
    // Unsigned Byte <= 0x1F exactly when min(Byte, 0x1F) == Byte.
    const __m128i Control = _mm_cmpeq_epi8(_mm_min_epu8(Chunk, LastControl), Chunk);
    const int Mask = _mm_movemask_epi8(_mm_or_si128(Control, _mm_cmpeq_epi8(Chunk, Delete)));
    if (Mask != 0) return Index + std::size_t(__builtin_ctz(unsigned(Mask)));
  }
  // The last few bytes: one more block that ends with the line, the bytes
  // before Index shifted out of its mask.
  if (Index < Line.size() && Line.size() >= kLanes) {
    const std::size_t Start = Line.size() - kLanes;
    const __m128i Chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes + Start));
    const __m128i Control = _mm_cmpeq_epi8(_mm_min_epu8(Chunk, LastControl), Chunk);
    const unsigned Mask =
        unsigned(_mm_movemask_epi8(_mm_or_si128(Control, _mm_cmpeq_epi8(Chunk, Delete)))) >>
        (Index - Start);
    return Mask != 0 ? Index + std::size_t(__builtin_ctz(Mask)) : Line.size();
  }
#endif
  while (Index < Line.size() && !EndsRun(Bytes[Index])) ++Index;
  return Index;
}

}  // namespace termparser

template <typename TPerformer>
class TTermParser {
 public:
  static constexpr std::size_t kMaxIntermediates = 2;
  // OSC strings longer than this are cut and reported as truncated.
  static constexpr std::size_t kMaxOscLength = 4096;

  explicit TTermParser(TPerformer& Performer) : FPerformer(Performer) {}

  // Parses Line from the ground state; a sequence still open at its end is dropped.
  // FastPaths off sends every byte through the table (the tests compare both).
  void Parse(std::string_view Line, bool FastPaths = true) {
    FState = termparser::TState::Ground;
    FOscPending = false;
    std::size_t Index = 0;
    while (Index < Line.size()) {
      if (FState == termparser::TState::Ground && FastPaths) {
        const std::size_t RunEnd = termparser::FindRunEnd(Line, Index);
        if (RunEnd > Index) {
          FPerformer.PrintRun(Line.substr(Index, RunEnd - Index), std::uint32_t(Index));
          Index = RunEnd;
          continue;
        }
        if (const std::size_t End = ParsePlainCsi(Line, Index)) {
          Index = End;
          continue;
        }
      }
      Step(std::uint8_t(Line[Index]), std::uint32_t(Index));
      ++Index;
    }
  }

 private:
  using TState = termparser::TState;
  using TAction = termparser::TAction;

  // The common "ESC [ digits ; : final" read without the table; 0 when the
  // sequence has any other byte, which leaves it to the table.
  std::size_t ParsePlainCsi(std::string_view Line, std::size_t Index) {
    if (Line[Index] != char(termparser::kEsc) || Index + 1 >= Line.size() || Line[Index + 1] != '[')
      return 0;
    ClearSequence();
    std::size_t End = Index + 2;
    for (; End < Line.size() && Line[End] >= '0' && Line[End] <= ';'; ++End)
      AddParamByte(std::uint8_t(Line[End]));
    if (End >= Line.size() || Line[End] < 0x40 || Line[End] > 0x7E) return 0;
    Dispatch(Line[End]);
    return End + 1;
  }

  void Step(std::uint8_t Byte, std::uint32_t Offset) {
    const termparser::TEntry Entry = termparser::kTable[int(FState)][Byte];
    const TAction Action = termparser::ActionOf(Entry);
    const bool OscPending = FOscPending;
    FOscPending = false;
    if (termparser::Moves(Entry) && FState == TState::OscString) {
      if (Byte == termparser::kBel) FinishOsc();
      if (Byte == termparser::kEsc) FOscPending = true;
    }
    switch (Action) {
      case TAction::None:
        break;
      case TAction::Print:
        FPerformer.PrintRun(std::string_view(reinterpret_cast<const char*>(&Byte), 1), Offset);
        break;
      case TAction::Execute:
        FPerformer.Execute(Byte, Offset);
        break;
      case TAction::Collect:
        Collect(Byte);
        break;
      case TAction::Marker:
        FMarker = char(Byte);
        break;
      case TAction::Param:
        AddParamByte(Byte);
        break;
      case TAction::EscDispatch:
        if (OscPending && Byte == '\\' && FIntermediateCount == 0)
          FinishOsc();
        else if (!FTooManyIntermediates)
          FPerformer.EscDispatch(Intermediates(), char(Byte));
        break;
      case TAction::CsiDispatch:
        Dispatch(char(Byte));
        break;
      case TAction::OscPut:
        PutOsc(char(Byte));
        break;
    }
    if (!termparser::Moves(Entry)) return;
    FState = termparser::NextOf(Entry);
    if (FState == TState::Escape) ClearSequence();
    if (FState == TState::OscString) {
      FOsc.clear();
      FOscTruncated = false;
    }
  }

  void ClearSequence() {
    FIntermediateCount = 0;
    FTooManyIntermediates = false;
    FMarker = 0;
    FParams.Count = 0;
    FParams.SubBits = 0;
    FParamIndex = 0;
    FAnyParam = false;
    FParams.Values[0] = TCsiParams::kMissing;
  }

  void Collect(std::uint8_t Byte) {
    if (FIntermediateCount < kMaxIntermediates)
      FIntermediates[FIntermediateCount++] = char(Byte);
    else
      FTooManyIntermediates = true;
  }

  std::string_view Intermediates() const {
    return std::string_view(FIntermediates.data(), FIntermediateCount);
  }

  // A digit, ';' or ':'. Values past the last slot are dropped; digits past
  // kMaxValue keep it there, so any length costs no memory.
  void AddParamByte(std::uint8_t Byte) {
    FAnyParam = true;
    if (Byte == ';' || Byte == ':') {
      if (FParamIndex < TCsiParams::kMaxCount) {
        if (Byte == ':') FParams.SubBits |= 1u << FParamIndex;
        if (++FParamIndex < TCsiParams::kMaxCount)
          FParams.Values[FParamIndex] = TCsiParams::kMissing;
      }
      return;
    }
    if (FParamIndex >= TCsiParams::kMaxCount) return;
    std::int32_t& Value = FParams.Values[FParamIndex];
    Value = std::min(std::max(Value, 0) * 10 + (Byte - '0'), TCsiParams::kMaxValue);
  }

  void Dispatch(char Final) {
    FParams.Count = FAnyParam ? std::min(FParamIndex + 1, TCsiParams::kMaxCount) : 0;
    if (!FTooManyIntermediates) FPerformer.CsiDispatch(FParams, Intermediates(), FMarker, Final);
  }

  void PutOsc(char Byte) {
    if constexpr (TPerformer::kWantsOsc) {
      if (FOsc.size() < kMaxOscLength)
        FOsc.push_back(Byte);
      else
        FOscTruncated = true;
    }
  }

  void FinishOsc() {
    if constexpr (TPerformer::kWantsOsc) FPerformer.OscDispatch(FOsc, FOscTruncated);
  }

  TPerformer& FPerformer;
  TState FState = TState::Ground;
  std::array<char, kMaxIntermediates> FIntermediates{};
  std::size_t FIntermediateCount = 0;
  bool FTooManyIntermediates = false;
  char FMarker = 0;
  TCsiParams FParams;
  int FParamIndex = 0;
  bool FAnyParam = false;
  std::string FOsc;
  bool FOscTruncated = false;
  // The OSC ended at an ESC: a '\' next completes its ST and dispatches it.
  bool FOscPending = false;
};

}  // namespace chromapane
