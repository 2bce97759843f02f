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
  if (Filled) Rule += "background:" + CssColour(Background) + ";";
  if (Flags & cfBold) Rule += "font-weight:bold;";
  if (Flags & cfItalic) Rule += "font-style:italic;";
  if ((Flags & cfUnderline) && (Flags & cfStrike))
    Rule += "text-decoration:underline line-through;";
  else if (Flags & cfUnderline)
    Rule += "text-decoration:underline;";
  else if (Flags & cfStrike)
    Rule += "text-decoration:line-through;";
  if (Flags & cfInvisible) Rule += "visibility:hidden;";
  return Rule;
}
}  // namespace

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
  std::snprintf(Text, sizeof Text, "#%02x%02x%02x", unsigned(Color & 0xFF),
                unsigned((Color >> 8) & 0xFF), unsigned((Color >> 16) & 0xFF));
  return Text;
}

THtmlWriter::THtmlWriter(const TCellInk& Ink) : FInk(Ink) {}

THtmlWriter::TLook THtmlWriter::LookOf(const TCell& Cell) const {
  const TCellColours Colours = ResolveCellColours(Cell, FInk);
  return {Colours.Foreground, Colours.Filled ? Colours.Background : 0, Colours.Filled,
          TCellFlags(Cell.Flags & kPageFlags)};
}

const std::string& THtmlWriter::ClassOf(const TLook& Look) {
  auto Found = FClasses.find(Look);
  if (Found == FClasses.end())
    Found = FClasses.emplace(Look, "c" + std::to_string(FClasses.size())).first;
  return Found->second;
}

void THtmlWriter::AddRow(const TCellRow& Row, int First, int Last) {
  if (!FFirstRow) FBody += '\n';
  FFirstRow = false;
  Last = std::min(Last, int(Row.Cells.size()));
  const TLook Plain{FInk.DefaultForeground, 0, false, 0};
  std::string Text;
  for (int Start = std::max(0, First); Start < Last;) {
    const TLook Look = LookOf(Row.Cells[std::size_t(Start)]);
    int End = Start + 1;
    while (End < Last && LookOf(Row.Cells[std::size_t(End)]) == Look) ++End;
    Text.clear();
    AppendCellText(Row, Start, End, Text);
    if (Look == Plain) {
      AppendHtmlEscaped(Text, FBody);
    } else {
      FBody += "<span class=\"" + ClassOf(Look) + "\">";
      AppendHtmlEscaped(Text, FBody);
      FBody += "</span>";
    }
    Start = End;
  }
}

std::string THtmlWriter::StyleSheet() const {
  std::string Sheet = "body{margin:0;background:" + CssColour(FInk.DefaultBackground) +
                      ";color:" + CssColour(FInk.DefaultForeground) +
                      ";}\npre{margin:0;font-family:monospace;white-space:pre;}\n";
  for (const auto& [Look, Name] : FClasses) {
    const auto& [Foreground, Background, Filled, Flags] = Look;
    Sheet += "." + Name + "{" + RuleOf(Foreground, Background, Filled, Flags) + "}\n";
  }
  return Sheet;
}

std::string THtmlWriter::Page(std::string_view Title) const {
  std::string Page =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>";
  AppendHtmlEscaped(Title, Page);
  Page += "</title>\n<style>\n" + StyleSheet() + "</style>\n</head>\n<body><pre>";
  Page += FBody;
  Page += "</pre></body>\n</html>\n";
  return Page;
}

}  // namespace chromapane
