// SPDX-License-Identifier: MIT
// TPrinter: the system's default printer, one print job at a time. Jobs are
// drawn at the printer's own default resolution and page size.
#pragma once

#include <memory>
#include <string>

#include "graphics.h"

class QPrinter;

namespace chromapane {

class TPrinter {
 public:
  TPrinter();
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // Jobs go to Device (a printer the user chose, or a preview) instead of the
  // default printer while it is set; nullptr goes back to the default printer.
  void SetDevice(QPrinter* Device) { FDevice = Device; }
  QPrinter* Device() const { return FDevice; }

  // The job title that BeginDoc gives the next job.
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  // Starts a job on the default printer; raises EPrinter when there is none or
  // the job cannot be started.
  void BeginDoc();
  // Ends the job and sends it to the printer; raises EPrinter when the job
  // cannot be finished or the print service does not accept it. The job is
  // closed either way.
  void EndDoc();
  // Ends the current page and starts the next one.
  void NewPage();
  // Drops the current job without printing it.
  void Abort();
  // True from BeginDoc until the job is ended or aborted.
  bool Printing() const;
  // Draws on the current page, in printer pixels; its font converts points at
  // the printer's resolution.
  TCanvas* Canvas();
  // The printable area of a page, in printer pixels; outside a job, that of
  // the default printer (EPrinter when there is none).
  int PageWidth() const;
  int PageHeight() const;

 private:
  struct Job;
  QRect PageArea() const;
  void BeginDeviceDoc();
  std::string FTitle;
  QPrinter* FDevice = nullptr;
  std::unique_ptr<Job> FJob;
  std::unique_ptr<TCanvas> FCanvas;
};

// The process-wide printer object.
TPrinter* Printer();

}  // namespace chromapane
