// SPDX-License-Identifier: MIT
#include "chromapaneplugin.h"

#include <chromapane/chromapane.h>

#include <QIcon>

namespace chromapane {

namespace {
// The size a control dropped on a form starts with, in pixels.
constexpr int kDefaultWidth = 320;
constexpr int kDefaultHeight = 200;

// The class name a form stores: the control's own, namespace included.
QString ControlClassName() {
  // Read from the meta-object, so name() and the class in domXml() stay the same string, which
  // Designer relies on to match the two.
  return QString::fromLatin1(TChromapane::staticMetaObject.className());
}
}  // namespace

TChromapaneWidgetInterface::TChromapaneWidgetInterface(QObject* Parent) : QObject(Parent) {}

QString TChromapaneWidgetInterface::name() const {
  return ControlClassName();
}

QString TChromapaneWidgetInterface::group() const {
  return QStringLiteral("Chromapane");
}

QString TChromapaneWidgetInterface::toolTip() const {
  return QStringLiteral("Text coloured by ANSI escape sequences");
}

QString TChromapaneWidgetInterface::whatsThis() const {
  return QStringLiteral(
      "A view of text lines coloured by ANSI escape sequences, with scrolling by "
      "columns and lines, page markers, search and printing.");
}

// The header that code generated from a form includes for this control.
QString TChromapaneWidgetInterface::includeFile() const {
  return QStringLiteral("chromapane/chromapane.h");
}

// The icon is null when the current theme has none of this name.
QIcon TChromapaneWidgetInterface::icon() const {
  return QIcon::fromTheme(QStringLiteral("chromapane-demo"));
}

// False keeps Designer from letting other widgets be dropped inside the control.
bool TChromapaneWidgetInterface::isContainer() const {
  return false;
}

QWidget* TChromapaneWidgetInterface::createWidget(QWidget* Parent) {
  return new TChromapane(Parent);
}

bool TChromapaneWidgetInterface::isInitialized() const {
  return FInitialized;
}

// The form editor argument is ignored, as there is nothing to register with it; a repeated call
// changes nothing.
void TChromapaneWidgetInterface::initialize(QDesignerFormEditorInterface*) {
  FInitialized = true;
}

// The chained arg calls each fill the lowest marker left, so their order must stay class, width,
// height. A dropped control starts at 320 by 200 with the object name "chromapane".
QString TChromapaneWidgetInterface::domXml() const {
  return QStringLiteral(
             "<ui language=\"c++\">\n"
             " <widget class=\"%1\" name=\"chromapane\">\n"
             "  <property name=\"geometry\">\n"
             "   <rect><x>0</x><y>0</y><width>%2</width><height>%3</height></rect>\n"
             "  </property>\n"
             " </widget>\n"
             "</ui>\n")
      .arg(ControlClassName())
      .arg(kDefaultWidth)
      .arg(kDefaultHeight);
}

// The collection is the parent of its one interface, so Qt deletes the interface with it; FWidgets
// holds plain pointers and frees nothing.
TChromapaneWidgetCollection::TChromapaneWidgetCollection(QObject* Parent) : QObject(Parent) {
  FWidgets.append(new TChromapaneWidgetInterface(this));
}

QList<QDesignerCustomWidgetInterface*> TChromapaneWidgetCollection::customWidgets() const {
  return FWidgets;
}

}  // namespace chromapane
