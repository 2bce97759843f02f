// SPDX-License-Identifier: MIT
// The HTML writer.
#include "htmlexport.h"

#include <algorithm>
#include <cstdio>

#include "selection.h"

namespace chromapane {

namespace {
// The attributes a page shows; dim and reverse are already in the resolved colours.
constexpr TCellFlags kPageFlags = cfBold | cfItalic | cfUnderline | cfStrike | cfInvisible;

std::string RuleOf(TColor Foreground, TColor Background, bool Filled, TCellFlags Flags) {
  std::string Rule = "color:" + CssColour(Foreground) + ";";
  // Without a fill no background is written, so the body's own colour shows through.
  if (Filled) Rule += "background:" + CssColour(Background) + ";";
  if (Flags & cfBold) Rule += "font-weight:bold;";
  if (Flags & cfItalic) Rule += "font-style:italic;";
  // Both lines belong to one CSS property: written as two declarations, the later would replace
  // the earlier, so a cell with both needs this combined form.
  if ((Flags & cfUnderline) && (Flags & cfStrike))
    Rule += "text-decoration:underline line-through;";
  else if (Flags & cfUnderline)
    Rule += "text-decoration:underline;";
  else if (Flags & cfStrike)
    Rule += "text-decoration:line-through;";
  // Hidden text still takes up its width, so the cells after it keep their columns.
  if (Flags & cfInvisible) Rule += "visibility:hidden;";
  return Rule;
}

// Links keep the colour of their text and are dotted underneath, as on screen.
constexpr std::string_view kLinkRule = "a{color:inherit;text-decoration:underline dotted;}\n";

// Schemes a page links to: those that open a page, a file or a mail, never
// ones that run something (javascript:, data:).
constexpr std::string_view kLinkSchemes[] = {"http", "https", "ftp", "file", "mailto"};

bool IsLinkableTarget(std::string_view Target) {
  const std::size_t Colon = Target.find(':');
  // A target with no scheme, such as a relative path, gets no link.
  if (Colon == std::string_view::npos) return false;
  const std::string_view Scheme = Target.substr(0, Colon);
  auto SameIgnoringCase = [Scheme](std::string_view Known) {
    // The four-iterator form compares lengths too, so "httpx" does not pass as "http". Setting bit
    // 0x20 lowers ASCII capitals ('H' 0x48 becomes 'h' 0x68), which is why the known schemes must
    // be in lower case.
    return std::equal(Scheme.begin(), Scheme.end(), Known.begin(), Known.end(),
                      [](char A, char B) { return (A | 0x20) == B; });
  };
  return std::any_of(std::begin(kLinkSchemes), std::end(kLinkSchemes), SameIgnoringCase);
}

// The target cells of Row that Cell belongs to link to on the page, or empty.
std::string_view PageLinkOf(const TCellRow& Row, const TCell& Cell) {
  // Link numbers count from 1 and 0 means no link; a number past the row's list is treated as no
  // link too.
  if (Cell.Link == 0 || Cell.Link > Row.Links.size()) return {};
  const std::string_view Target = Row.Links[Cell.Link - 1u].Target;
  return IsLinkableTarget(Target) ? Target : std::string_view();
}
}  // namespace

// Each character is looked at once, so the & of a reference just written is not escaped again.
// Escaping the quote lets the result stand inside a quoted attribute, as AddRun's href needs.
void AppendHtmlEscaped(std::string_view Text, std::string& Out) {
  for (const char Ch : Text) {
    switch (Ch) {
      case '&': Out += "&amp;"; break;
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '"': Out += "&quot;"; break;
      default: Out += Ch;
    }
  }
}

std::string CssColour(TColor Color) {
  char Text[8];
  // Red is the lowest byte, so the bytes are written from the bottom up: $00FF8000 gives
  // "#0080ff".
  std::snprintf(Text, sizeof Text, "#%02x%02x%02x", unsigned(Color & 0xFF),
                unsigned((Color >> 8) & 0xFF), unsigned((Color >> 16) & 0xFF));
  return Text;
}

// Ink is copied but its Palette is only pointed to, so the palette must outlive the writer.
THtmlWriter::THtmlWriter(const TCellInk& Ink) : FInk(Ink) {}

THtmlWriter::TLook THtmlWriter::LookOf(const TCell& Cell) const {
  const TCellColours Colours = ResolveCellColours(Cell, FInk);
  // The background of an unfilled cell is set to 0, so that cells differing only in a colour
  // nobody sees share one look, one run and one class.
  return {Colours.Foreground, Colours.Filled ? Colours.Background : 0, Colours.Filled,
          TCellFlags(Cell.Flags & kPageFlags)};
}

const std::string& THtmlWriter::ClassOf(const TLook& Look) {
  auto Found = FClasses.find(Look);
  // Names come from the number of looks so far (c0, c1, ...). They stay unique because no entry is
  // removed.
  if (Found == FClasses.end())
    Found = FClasses.emplace(Look, "c" + std::to_string(FClasses.size())).first;
  return Found->second;
}

void THtmlWriter::AddRow(const TCellRow& Row, int First, int Last) {
  // The newline goes between rows, so the last row has none after it.
  if (!FFirstRow) FBody += '\n';
  FFirstRow = false;
  Last = std::min(Last, int(Row.Cells.size()));
  for (int Start = std::max(0, First); Start < Last;) {
    const TCell& Cell = Row.Cells[std::size_t(Start)];
    const TLook Look = LookOf(Cell);
    int End = Start + 1;
    // A run ends where the look or the link number changes, since AddRun takes both from the run's
    // first cell. Three bold cells followed by two plain ones become [0, 3) and [3, 5).
    while (End < Last && Row.Cells[std::size_t(End)].Link == Cell.Link &&
           LookOf(Row.Cells[std::size_t(End)]) == Look)
      ++End;
    AddRun(Row, Start, End, Look);
    Start = End;
  }
}

void THtmlWriter::AddRun(const TCellRow& Row, int First, int Last, const TLook& Look) {
  FText.clear();
  AppendCellText(Row, First, Last, FText);
  const std::string_view Link = PageLinkOf(Row, Row.Cells[std::size_t(First)]);
  if (!Link.empty()) {
    FHasLinks = true;
    FBody += "<a href=\"";
    AppendHtmlEscaped(Link, FBody);
    FBody += "\">";
  }
  // This look is what the body rule already gives, so such text needs no span and makes no class.
  // Its 0 background matches what LookOf stores for unfilled cells.
  const TLook Plain{FInk.DefaultForeground, 0, false, 0};
  if (Look == Plain) {
    AppendHtmlEscaped(FText, FBody);
  } else {
    FBody += "<span class=\"" + ClassOf(Look) + "\">";
    AppendHtmlEscaped(FText, FBody);
    FBody += "</span>";
  }
  if (!Link.empty()) FBody += "</a>";
}

std::string THtmlWriter::StyleSheet() const {
  std::string Sheet = "body{margin:0;background:" + CssColour(FInk.DefaultBackground) +
                      ";color:" + CssColour(FInk.DefaultForeground) +
                      ";}\npre{margin:0;font-family:monospace;white-space:pre;}\n";
  // Only looks met so far have a rule: a sheet to go with Body must be taken after the last
  // AddRow.
  for (const auto& [Look, Name] : FClasses) {
    const auto& [Foreground, Background, Filled, Flags] = Look;
    Sheet += "." + Name + "{" + RuleOf(Foreground, Background, Filled, Flags) + "}\n";
  }
  if (FHasLinks) Sheet += kLinkRule;
  return Sheet;
}

std::string THtmlWriter::Page(std::string_view Title) const {
  std::string Page =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  AppendHtmlEscaped(Title, Page);
  Page += "</title>\n<style>\n" + StyleSheet() + "</style>\n</head>\n<body><pre>";
  // The body is already markup with its text escaped; escaping it here would show the tags as
  // text.
  Page += FBody;
  Page += "</pre></body>\n</html>\n";
  return Page;
}

}  // namespace chromapane
