// SPDX-License-Identifier: MIT
// Queries: reading any text never fails other than by a refusal with a place
// inside the text, and a query wrapped in "not (...)" matches exactly the lines
// the query itself does not, in both sets of rules.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "query/query.h"
#include "rowcells.h"

using namespace chromapane;
using namespace chromapane::query;

namespace {
void CheckLine(const TQuery& Query, const TQuery& Negated, std::string_view Line, bool Terminal) {
  TRowReading Reading;
  Reading.Terminal = Terminal;
  Reading.Options.Utf8 = true;
  TCellRow Row;
  StandaloneRowCells(Line, Reading, Row);
  TQueryInk Ink;
  Ink.Palette = Terminal ? &XtermPalette() : &ClassicPalette();
  bool LimitHit = false;
  const bool Matched = Query.Matches(Row, Ink, &LimitHit);
  const bool NegatedMatched = Negated.Matches(Row, Ink, &LimitHit);
  if (!LimitHit && Matched == NegatedMatched) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1) return 0;
  const std::size_t QuerySize = std::min<std::size_t>(Data[0], Size - 1);
  const std::string Text(reinterpret_cast<const char*>(Data + 1), QuerySize);
  const std::string_view Line(reinterpret_cast<const char*>(Data + 1 + QuerySize),
                              Size - 1 - QuerySize);
  const TQuery Query = TQuery::Parse(Text);
  if (!Query.Valid()) {
    if (Query.Error().Position > Text.size() || Query.Error().Message.empty()) std::abort();
    return 0;
  }
  if (Query.Empty()) return 0;
  const TQuery Negated = TQuery::Parse("not (" + Text + ")");
  if (!Negated.Valid()) {
    if (Negated.Error().Message != "nested too deeply") std::abort();
    return 0;
  }
  CheckLine(Query, Negated, Line, true);
  CheckLine(Query, Negated, Line, false);
  return 0;
}
