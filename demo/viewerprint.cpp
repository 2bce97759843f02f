// SPDX-License-Identifier: MIT
// Printing from the viewer beyond the File menu's Print: a preview, a print
// dialog (printer, pages, copies), and the pages' progress with a Cancel button.
#include <QCheckBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QVBoxLayout>

#include "Unit1.h"
#include "printer.h"

namespace {
// Printed pages hold this many lines (the control's page length).
constexpr int kLinesPerPrintedPage = 51;
// Wrapped, a page holds 51 rows and the document may take any number of pages.
constexpr int kMostWrappedPages = 1000000;

// The print dialog's tab of the viewer's own choices: wrapping long lines.
QWidget* WrapOptionTab(QCheckBox*& Wrap) {
  auto* Tab = new QWidget;
  Tab->setWindowTitle(QStringLiteral("Options"));
  Wrap = new QCheckBox(QStringLiteral("Wrap long lines"), Tab);
  auto* Layout = new QVBoxLayout(Tab);
  Layout->addWidget(Wrap);
  Layout->addStretch();
  return Tab;
}
}  // namespace

void TForm1::PrintWithProgress(QPrinter* Device, int From, int To, bool AllPages) {
  QProgressDialog Progress(QStringLiteral("Printing..."), QStringLiteral("Cancel"), 0, 1, this);
  Progress.setWindowTitle(QStringLiteral("Print"));
  Progress.setWindowModality(Qt::WindowModal);
  Progress.setMinimumDuration(0);
  am1->OnPrintProgress = [&Progress](int Page, int Pages) {
    Progress.setMaximum(Pages);
    Progress.setValue(Page - 1);
    Progress.setLabelText(QStringLiteral("Printing page %1 of %2").arg(Page).arg(Pages));
    return !Progress.wasCanceled();
  };
  Printer()->SetDevice(Device);
  am1->PrintDocument("", From, To, false, AllPages);
  Printer()->SetDevice(nullptr);
  am1->OnPrintProgress = nullptr;
}

void TForm1::PrintPreview() {
  QPrinter Device(QPrinter::HighResolution);
  QPrintPreviewDialog Dialog(&Device, this);
  connect(&Dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* Target) {
    Printer()->SetDevice(Target);
    am1->PrintDocument("", 0, 1, false, true);
    Printer()->SetDevice(nullptr);
  });
  Dialog.exec();
}

void TForm1::PrintSetup() {
  QPrinter Device(QPrinter::HighResolution);
  QPrintDialog Dialog(&Device, this);
  // With lines hidden, the lines shown are printed.
  const int Lines = am1->LineFilter().isEmpty() ? am1->DocumentLineCount() : am1->Lines()->Count();
  const int Pages = std::max(1, (Lines + kLinesPerPrintedPage - 1) / kLinesPerPrintedPage);
  Dialog.setMinMax(1, Pages);
  Dialog.setOption(QAbstractPrintDialog::PrintPageRange);
  QCheckBox* Wrap = nullptr;
  Dialog.setOptionTabs({WrapOptionTab(Wrap)});
  connect(Wrap, &QCheckBox::toggled, &Dialog,
          [&Dialog, Pages](bool On) { Dialog.setMinMax(1, On ? kMostWrappedPages : Pages); });
  if (Dialog.exec() != QDialog::Accepted) return;
  // The choice holds for this job only: File > Print cuts long lines as ever.
  am1->SetWrapPrintedLines(Wrap->isChecked());
  if (Device.printRange() == QPrinter::PageRange)
    PrintWithProgress(&Device, Device.fromPage(), Device.toPage(), false);
  else
    PrintWithProgress(&Device, 0, 1, true);
  am1->SetWrapPrintedLines(false);
}
