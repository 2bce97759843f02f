// SPDX-License-Identifier: MIT
// The HTML writer: rows of cells as a standalone web page that a browser shows
// as the view does: one stylesheet with a class for each look the rows use,
// runs of cells as <span>s, hyperlinks of web and file schemes as links, the
// view's background and text colour and a monospace font. Pure code; rows can
// be added a slice at a time.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include "cells.h"
#include "ink.h"

namespace chromapane {

// Text with &, <, > and " written as HTML character references.
void AppendHtmlEscaped(std::string_view Text, std::string& Out);
// A colour ($00BBGGRR) as CSS "#rrggbb".
std::string CssColour(TColor Color);

class THtmlWriter {
 public:
  // Cells are resolved with Ink; the page shows Ink's default background and foreground.
  explicit THtmlWriter(const TCellInk& Ink);

  // Appends cells [First, Last) of Row as one line of the page.
  void AddRow(const TCellRow& Row, int First = 0, int Last = 0x7FFFFFFF);
  // The page so far: head, stylesheet and the rows added.
  std::string Page(std::string_view Title) const;
  // The rows' markup so far (the body of the <pre>), with the stylesheet's classes.
  const std::string& Body() const { return FBody; }
  std::string StyleSheet() const;

 private:
  // How a run of cells looks: resolved colours and the drawn attributes.
  using TLook = std::tuple<TColor, TColor, bool, TCellFlags>;
  // The class name of Look, made when first used.
  const std::string& ClassOf(const TLook& Look);
  TLook LookOf(const TCell& Cell) const;
  // Appends cells [First, Last) of Row, which share one look, as one run.
  void AddRun(const TCellRow& Row, int First, int Last, const TLook& Look);

  TCellInk FInk;
  std::map<TLook, std::string> FClasses;
  std::string FBody;
  bool FFirstRow = true;
  bool FHasLinks = false;  // a link was written: the sheet styles links
  std::string FText;       // the text of the run being added
};

}  // namespace chromapane
