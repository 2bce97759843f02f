// SPDX-License-Identifier: MIT
// The view's copy: the selected text read a slice at a time between the
// window's events, then put on the clipboard as plain text, as HTML and as
// the stored bytes, and on the X11 selection.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "escape.h"
#include "ink.h"
#include "selection.h"
#include "terminal.h"

namespace chromapane {

class TStringList;
struct TCopyJob;

// How a copy reads the lines: as the view reads them.
struct TCopyReading {
  const TStringList* Lines = nullptr;
  bool Terminal = false;
  TTermOptions Options;
  TTermState TerminalStart;  // the terminal state at the selection's first line
  TColourState ClassicStart;
  TColourDefaults Defaults;
  bool Utf8 = false;
  TCellInk Ink;  // the page's colours, for the HTML flavour
  // Above this many bytes of text the HTML flavour is left out.
  std::size_t HtmlLimit = 0;
};

class TCopier {
 public:
  // Finished is called once a copy is on the clipboard.
  explicit TCopier(std::function<void()> Finished);
  ~TCopier();
  TCopier(const TCopier&) = delete;
  TCopier& operator=(const TCopier&) = delete;

  // Drops a copy under way and starts copying Range, read as Reading says, to
  // the clipboard and/or the X11 selection. The lines must stay unchanged
  // until the copy ends or is cancelled.
  void Start(const TSelection& Range, const TCopyReading& Reading, bool ToClipboard,
             bool ToPrimary);
  // Drops the copy under way, if any.
  void Cancel();
  bool Running() const { return FJob != nullptr; }
  // Whether the copy under way goes to the clipboard and copies Range.
  bool CopyingToClipboard(const TSelection& Range) const;

 private:
  void Continue();
  // Makes room in the job's arrays for the selection's stored bytes.
  void Reserve();
  // A line the copy takes whole whose text needs no cells: plain text and
  // plain colour sequences in ASCII. Text is then what it shows.
  bool PlainWholeLine(std::string_view Stored, std::string& Scratch, std::string_view& Text) const;
  void Finish();

  std::function<void()> FFinished;
  TCopyReading FReading;
  std::unique_ptr<TCopyJob> FJob;
};

}  // namespace chromapane
