// SPDX-License-Identifier: MIT
// The Designer plugin: it describes the control to Designer, and a form that
// holds the control loads through QUiLoader with its properties set.
#include <chromapane/chromapane.h>

#include <QFile>
#include <QPluginLoader>
#include <QUiLoader>
#include <QtTest>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <memory>

using namespace chromapane;

namespace {
// Two independent tests reach the plugin by different routes. One opens the library at a path
// fixed at compile time and questions its interface directly; the other gives QUiLoader the
// plugin's directory and lets it build a form found through an environment variable. Both rely on
// the same namespace-qualified class name.
const QString kClassName = QStringLiteral("chromapane::TChromapane");

// A form holding the control, as Designer writes it.
QString FormPath() {
  // With the variable unset this yields "/chromapane.ui", and the form test normally stops at its
  // open check.
  return qEnvironmentVariable("CHROMAPANE_TEST_DATA") + QStringLiteral("/chromapane.ui");
}
}  // namespace

class TestDesigner : public QObject {
  Q_OBJECT

 private slots:
  void describesTheControl();
  void loadsAFormHoldingTheControl();
};

void TestDesigner::describesTheControl() {
  QPluginLoader Loader(QStringLiteral(CHROMAPANE_DESIGNER_PLUGIN));
  auto* Collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(Loader.instance());
  // Null if the library fails to load or its root object lacks the interface.
  QVERIFY2(Collection, qPrintable(Loader.errorString()));
  const auto Widgets = Collection->customWidgets();
  QCOMPARE(Widgets.size(), 1);
  QDesignerCustomWidgetInterface* Widget = Widgets.first();
  QCOMPARE(Widget->name(), kClassName);
  QCOMPARE(Widget->group(), QStringLiteral("Chromapane"));
  QCOMPARE(Widget->includeFile(), QStringLiteral("chromapane/chromapane.h"));
  QVERIFY(!Widget->isContainer());
  // The pattern expands to class="chromapane::TChromapane", the name a form uses to look the
  // widget up.
  QVERIFY(Widget->domXml().contains(QStringLiteral("class=\"%1\"").arg(kClassName)));
  // Created without a parent, so the test must delete it.
  std::unique_ptr<QWidget> Made(Widget->createWidget(nullptr));
  QVERIFY(qobject_cast<TChromapane*>(Made.get()));
}

void TestDesigner::loadsAFormHoldingTheControl() {
  QUiLoader Loader;
  Loader.addPluginPath(QStringLiteral(CHROMAPANE_DESIGNER_PLUGIN_DIR));
  // Checked before loading, so an undiscovered plugin is told apart from a bad form.
  QVERIFY(Loader.availableWidgets().contains(kClassName));

  QFile Form(FormPath());
  QVERIFY(Form.open(QIODevice::ReadOnly));
  std::unique_ptr<QWidget> Window(Loader.load(&Form));
  QVERIFY2(Window, qPrintable(Loader.errorString()));
  // Window owns this child; the pointer is valid only while Window lives.
  auto* View = Window->findChild<TChromapane*>(QStringLiteral("view"));
  QVERIFY(View);
  QVERIFY(View->ShowPages());
  QCOMPARE(View->EscapeMode(), emTerminal);
  QCOMPARE(View->PaletteName(), QStringLiteral("xterm"));
}

QTEST_MAIN(TestDesigner)
#include "test_designer.moc"
