// SPDX-License-Identifier: MIT
// Error reports: their logging categories and the text of a caught exception.
#include "errors.h"

#include <exception>

#include "chromapane_p.h"
#include "cp1251.h"

namespace chromapane {

// Failures are turned into text and passed on in a fixed order: first the log category of their
// area, then a Qt signal. An error goes on to OnError or, when none is set, to a message box; a
// warning stops at the signal.
Q_LOGGING_CATEGORY(LogConstruction, "chromapane.construction")
Q_LOGGING_CATEGORY(LogLoading, "chromapane.loading")
Q_LOGGING_CATEGORY(LogPageMarkers, "chromapane.pagemarkers")
Q_LOGGING_CATEGORY(LogPainting, "chromapane.painting")
Q_LOGGING_CATEGORY(LogPrinting, "chromapane.printing")

const QLoggingCategory& ErrorCategory(TErrorArea Area) {
  switch (Area) {
    case TErrorArea::Construction: return LogConstruction();
    case TErrorArea::Loading: return LogLoading();
    case TErrorArea::PageMarkers: return LogPageMarkers();
    case TErrorArea::Painting: return LogPainting();
    // Printing leaves the switch for the return below, which also gives any value outside the
    // enumeration a category.
    case TErrorArea::Printing: break;
  }
  return LogPrinting();
}

std::string CurrentExceptionText() {
  try {
    // Rethrowing lets the handlers below sort the exception by type; with no exception being
    // handled, this would end the program. bad_alloc derives from std::exception, so its handler
    // has to come first.
    throw;
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& Error) {
    return Error.what();
  } catch (...) {
    return "Unknown error";
  }
}

std::string HiddenAfterNulMessage(const TNulCut& Cut) {
  // The singular needs an exact count of one: with MoreAfter set the text reads "More than 1
  // bytes".
  const bool One = Cut.BytesAfter == 1 && !Cut.MoreAfter;
  return std::string(Cut.MoreAfter ? "More than " : "") + std::to_string(Cut.BytesAfter) +
         (One ? " byte" : " bytes") + " after a NUL at byte offset " + std::to_string(Cut.Offset) +
         (One ? " is not shown; terminal mode shows it"
              : " are not shown; terminal mode shows them");
}

void TChromapanePrivate::ReportWarning(TErrorArea Area, const std::string& Message) {
  const QString Text = QString::fromStdString(Message);
  qCWarning(ErrorCategory(Area)).noquote() << Text;
  emit q->WarningReported(int(Area), Text);
}

void TChromapanePrivate::ReportError(TErrorArea Area, const std::string& Message, unsigned BoxFlags,
                                     const std::string& Cause) {
  // Message is in code page 1251 but Cause is UTF-8, so each has its own conversion. OnError and
  // the box get Message's bytes undecoded.
  const QString Text = DecodeCp1251(Message);
  const QString Why = QString::fromStdString(Cause);
  qCWarning(ErrorCategory(Area)).noquote() << Text << (Why.isEmpty() ? QString() : "(" + Why + ")");
  emit q->ErrorReported(int(Area), Text, Why);
  if (OnError) {
    OnError(q, TErrorInfo{Area, Message, Cause});
    return;
  }
  MessageBoxA(nullptr, Message.c_str(), "Error", BoxFlags);
}

}  // namespace chromapane
