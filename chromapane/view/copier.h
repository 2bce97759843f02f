// SPDX-License-Identifier: MIT
// The view's copy: the selected text read on a worker while the document
// holds its lines, then put on the clipboard as plain text, as HTML and as the
// stored bytes, and on the X11 selection, on the window's thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "escape.h"
#include "ink.h"
#include "job.h"
#include "selection.h"
#include "terminal.h"

namespace chromapane {

class TDocument;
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
  // The worker's calls reach the window's thread through Poster; Finished is
  // called there once a copy is on the clipboard.
  TCopier(jobs::TPoster Poster, std::function<void()> Finished);
  ~TCopier();
  TCopier(const TCopier&) = delete;
  TCopier& operator=(const TCopier&) = delete;

  // Drops a copy under way and starts copying Range, read as Reading says, to
  // the clipboard and/or the X11 selection, on a worker while Document (may
  // be null) holds its lines. The rows read stay unchanged until the copy
  // ends, is cancelled or is paused.
  void Start(TDocument* Document, const TSelection& Range, const TCopyReading& Reading,
             bool ToClipboard, bool ToPrimary);
  // Drops the copy under way, if any, waiting for its worker.
  void Cancel();
  // Stops the worker, keeping what it has read and the document's lines held,
  // while rows are added (at the end, or by a filter): Resume goes on from
  // the first row not yet read.
  void Pause();
  void Resume();
  bool Running() const { return FJob != nullptr; }
  // Whether the copy under way goes to the clipboard and copies Range.
  bool CopyingToClipboard(const TSelection& Range) const;

 private:
  void RunWorker();
  // The worker's part: reads rows from the job's next one; false when stopped first.
  bool CopyRows(const jobs::TJobRun& Run);
  // Makes room in the job's arrays for the selection's stored bytes.
  void Reserve();
  // A line the copy takes whole whose text needs no cells: plain text and
  // plain colour sequences in ASCII. Text is then what it shows.
  bool PlainWholeLine(std::string_view Stored, std::string& Scratch, std::string_view& Text) const;
  void Finish();
  // Ends a copy that failed on its worker: nothing reaches the clipboard.
  void Abandon(const std::string& Cause);
  void LetGoOfLines();

  std::function<void()> FFinished;
  TCopyReading FReading;
  std::unique_ptr<TCopyJob> FJob;
  TDocument* FHolding = nullptr;  // the document whose lines the copy holds
  bool FPaused = false;
  jobs::TJob FWorker;  // last: destroyed first, it stops before what it reads goes
};

}  // namespace chromapane
