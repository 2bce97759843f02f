// SPDX-License-Identifier: MIT
#include "printer.h"

#include <algorithm>

#include <cups/cups.h>

#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include "exceptions.h"
#include "trace.h"

namespace chromapane {

// A job is drawn into a spool file by Qt's print engine for the printer (so the
// page size, printable margins and resolution are the printer's) and handed to
// the print service by EndDoc, which can then tell whether the service took it.
struct TPrinter::Job {
  QTemporaryFile Spool{QDir::tempPath() + "/chromapane-print-XXXXXX.spool"};
  QPrinter Device{QPrinter::HighResolution};
  QPainter Painter;
  TDeviceContext DC;
  QString Destination;
  QPrinter* Target = nullptr;  // the chosen device, or none: Device, then the print service
  QPrinter& Output() { return Target ? *Target : Device; }
};

namespace {
// Used when the printer names no default resolution of its own.
constexpr int kFallbackResolution = 300;
// The page layout places lines at fixed pixel offsets that fit a page only up
// to 300 dots per inch; finer printers are driven at 300, which costs nothing
// for the vector output that reaches them and keeps every line on the page.
constexpr int kMaxLayoutResolution = 300;

QRect PrintableArea(const QPrinter& Device) {
  return Device.pageLayout().paintRectPixels(Device.resolution());
}

// A destination as the print service knows it: "name" or "name/instance".
struct TDestination {
  explicit TDestination(const QString& Id) {
    const qsizetype Slash = Id.indexOf('/');
    Name = Id.left(Slash < 0 ? Id.size() : Slash).toLocal8Bit();
    if (Slash >= 0) Instance = Id.mid(Slash + 1).toLocal8Bit();
    Dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, Name.constData(),
                            Instance.isEmpty() ? nullptr : Instance.constData());
  }
  ~TDestination() {
    if (Dest) cupsFreeDests(1, Dest);
  }
  TDestination(const TDestination&) = delete;
  TDestination& operator=(const TDestination&) = delete;

  QByteArray Name;
  QByteArray Instance;
  cups_dest_t* Dest = nullptr;
};

// The resolution the printer prints at unless told otherwise, in dots per inch.
int DefaultResolution(const QString& PrinterId) {
  TDestination Destination(PrinterId);
  if (!Destination.Dest) return kFallbackResolution;
  int Result = kFallbackResolution;
  if (cups_dinfo_t* Info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, Destination.Dest)) {
    if (ipp_attribute_t* Attribute =
            cupsFindDestDefault(CUPS_HTTP_DEFAULT, Destination.Dest, Info, "printer-resolution")) {
      int VerticalResolution = 0;
      ipp_res_t Units = IPP_RES_PER_INCH;
      const int Resolution = ippGetResolution(Attribute, 0, &VerticalResolution, &Units);
      if (Resolution > 0) Result = Units == IPP_RES_PER_CM ? Resolution * 254 / 100 : Resolution;
    }
    cupsFreeDestInfo(Info);
  }
  return Result;
}

// Queues the spooled document on the printer under Title; raises EPrinter with
// the service's reason when it does not accept the job.
void SubmitJob(const QString& PrinterId, const QString& SpoolFile, const std::string& Title,
               const QPageSize& PageSize) {
  TDestination Destination(PrinterId);
  if (!Destination.Dest)
    throw EPrinter("Printer \"" + PrinterId.toStdString() + "\" is not available");
  cups_option_t* Options = nullptr;
  int OptionCount = 0;
  for (int Index = 0; Index < Destination.Dest->num_options; ++Index)
    OptionCount = cupsAddOption(Destination.Dest->options[Index].name,
                                Destination.Dest->options[Index].value, OptionCount, &Options);
  const QByteArray Media = PageSize.key().toLocal8Bit();
  if (!Media.isEmpty())
    OptionCount = cupsAddOption("media", Media.constData(), OptionCount, &Options);
  const int JobId = cupsPrintFile(Destination.Name.constData(), SpoolFile.toLocal8Bit().constData(),
                                  Title.c_str(), OptionCount, Options);
  cupsFreeOptions(OptionCount, Options);
  if (JobId == 0) throw EPrinter(std::string("Printer error: ") + cupsLastErrorString());
}

// Points Device at the printer with its default page size and resolution.
void SetUpDevice(QPrinter& Device, const QPrinterInfo& PrinterInfo) {
  Device.setPrinterName(PrinterInfo.printerName());
  Device.setResolution(
      std::min(DefaultResolution(PrinterInfo.printerName()), kMaxLayoutResolution));
  const QPageSize PageSize = PrinterInfo.defaultPageSize();
  if (PageSize.isValid()) Device.setPageSize(PageSize);
  Device.setFullPage(false);
}

QPrinterInfo DefaultPrinter() {
  const QPrinterInfo Default = QPrinterInfo::defaultPrinter();
  if (Default.isNull()) throw EPrinter("There is no default printer currently selected");
  return Default;
}
}  // namespace

TPrinter::TPrinter() : FCanvas(std::make_unique<TCanvas>()) {}

TPrinter::~TPrinter() {
  if (FJob) Abort();
}

bool TPrinter::Printing() const {
  return FJob != nullptr;
}

void TPrinter::BeginDoc() {
  if (FJob) throw EPrinter("Printing in progress");
  if (FDevice) {
    BeginDeviceDoc();
    return;
  }
  const QPrinterInfo Default = DefaultPrinter();
  auto NewJob = std::make_unique<Job>();
  if (!NewJob->Spool.open())
    throw EPrinter("Cannot create the print spool file: " +
                   NewJob->Spool.errorString().toStdString());
  NewJob->Destination = Default.printerName();
  SetUpDevice(NewJob->Device, Default);
  NewJob->Device.setDocName(QString::fromStdString(FTitle));
  // With an output file the printer's engine writes the job there instead of queueing it
  // itself (and the name lacks .pdf, which would swap in the generic PDF engine).
  NewJob->Device.setOutputFileName(NewJob->Spool.fileName());
  if (!NewJob->Painter.begin(&NewJob->Device)) throw EPrinter("Printer is not available");
  const QRect Area = PrintableArea(NewJob->Device);
  NewJob->DC = TDeviceContext(&NewJob->Painter, QRegion(0, 0, Area.width(), Area.height()));
  FJob = std::move(NewJob);
  FCanvas->Font()->SetPixelsPerInch(FJob->Device.resolution());
  FCanvas->Bind(&FJob->DC);
  TracePlatformCall("BeginDoc", {Area.width(), Area.height(), FJob->Device.resolution()}, this,
                    FTitle);
}

// A job on a chosen device is drawn straight onto it; Qt's engine for that
// device sends it on (or the preview shows it).
void TPrinter::BeginDeviceDoc() {
  auto NewJob = std::make_unique<Job>();
  NewJob->Target = FDevice;
  if (!NewJob->Painter.begin(FDevice)) throw EPrinter("Printer is not available");
  const QRect Area = PrintableArea(*FDevice);
  NewJob->DC = TDeviceContext(&NewJob->Painter, QRegion(0, 0, Area.width(), Area.height()));
  FJob = std::move(NewJob);
  FCanvas->Font()->SetPixelsPerInch(FDevice->resolution());
  FCanvas->Bind(&FJob->DC);
}

void TPrinter::EndDoc() {
  if (!FJob) throw EPrinter("Printer is not printing");
  TracePlatformCall("EndDoc", {}, this);
  FCanvas->Bind(nullptr);
  std::unique_ptr<Job> Finished = std::move(FJob);
  if (!Finished->Painter.end()) throw EPrinter("Printer error: the job could not be finished");
  if (Finished->Target) return;
  SubmitJob(Finished->Destination, Finished->Spool.fileName(), FTitle,
            Finished->Device.pageLayout().pageSize());
}

void TPrinter::NewPage() {
  if (!FJob) throw EPrinter("Printer is not printing");
  TracePlatformCall("NewPage", {}, this);
  if (!FJob->Output().newPage()) throw EPrinter("Printer error: cannot start a new page");
  FJob->DC.ViewportOrg = QPoint();
  FJob->Painter.resetTransform();
}

void TPrinter::Abort() {
  if (!FJob) return;
  TracePlatformCall("Abort", {}, this);
  FCanvas->Bind(nullptr);
  // The spool file goes with the job and nothing reaches the print service.
  if (FJob->Painter.isActive()) FJob->Painter.end();
  FJob.reset();
}

TCanvas* TPrinter::Canvas() {
  return FCanvas.get();
}

int TPrinter::PageWidth() const {
  return PageArea().width();
}

int TPrinter::PageHeight() const {
  return PageArea().height();
}

QRect TPrinter::PageArea() const {
  if (FJob) return PrintableArea(FJob->Output());
  if (FDevice) return PrintableArea(*FDevice);
  QPrinter Device(QPrinter::HighResolution);
  SetUpDevice(Device, DefaultPrinter());
  return PrintableArea(Device);
}

TPrinter* Printer() {
  static TPrinter Instance;
  return &Instance;
}

}  // namespace chromapane
