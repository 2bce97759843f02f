#include "printer.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include "exceptions.h"

struct TPrinter::Job {
  QPrinter Device{QPrinter::HighResolution};
  QPainter Painter;
  TDeviceContext DC;
};

namespace {
QRect PrintableArea(const QPrinter& Device) {
  return Device.pageLayout().paintRectPixels(Device.resolution());
}
}  // namespace

TPrinter::TPrinter() : FCanvas(std::make_unique<TCanvas>()) {}

TPrinter::~TPrinter() {
  if (FJob) Abort();
}

bool TPrinter::Printing() const { return FJob != nullptr; }

void TPrinter::BeginDoc() {
  if (FJob) throw EPrinter("Printing in progress");
  const QPrinterInfo Default = QPrinterInfo::defaultPrinter();
  if (Default.isNull()) throw EPrinter("There is no default printer currently selected");
  auto NewJob = std::make_unique<Job>();
  NewJob->Device.setPrinterName(Default.printerName());
  NewJob->Device.setDocName(QString::fromStdString(FTitle));
  NewJob->Device.setFullPage(false);
  if (!NewJob->Painter.begin(&NewJob->Device)) throw EPrinter("Printer is not available");
  const QRect Area = PrintableArea(NewJob->Device);
  NewJob->DC = TDeviceContext(&NewJob->Painter, QRegion(0, 0, Area.width(), Area.height()));
  FJob = std::move(NewJob);
  FCanvas->Font()->SetPixelsPerInch(FJob->Device.resolution());
  FCanvas->Bind(&FJob->DC);
}

void TPrinter::EndDoc() {
  if (!FJob) throw EPrinter("Printer is not printing");
  FCanvas->Bind(nullptr);
  const bool Finished = FJob->Painter.end();
  FJob.reset();
  if (!Finished) throw EPrinter("Printer error: the job could not be finished");
}

void TPrinter::NewPage() {
  if (!FJob) throw EPrinter("Printer is not printing");
  if (!FJob->Device.newPage()) throw EPrinter("Printer error: cannot start a new page");
  FJob->DC.ViewportOrg = QPoint();
  FJob->Painter.resetTransform();
}

void TPrinter::Abort() {
  if (!FJob) return;
  FCanvas->Bind(nullptr);
  FJob->Device.abort();
  if (FJob->Painter.isActive()) FJob->Painter.end();
  FJob.reset();
}

TCanvas* TPrinter::Canvas() { return FCanvas.get(); }

int TPrinter::PageWidth() const {
  if (FJob) return PrintableArea(FJob->Device).width();
  QPrinter Device(QPrinter::HighResolution);
  return PrintableArea(Device).width();
}

int TPrinter::PageHeight() const {
  if (FJob) return PrintableArea(FJob->Device).height();
  QPrinter Device(QPrinter::HighResolution);
  return PrintableArea(Device).height();
}

TPrinter* Printer() {
  static TPrinter Instance;
  return &Instance;
}
