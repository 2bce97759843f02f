// SPDX-License-Identifier: MIT
// The Qt Designer plugin of TChromapane: the control in the widget box, group
// "Chromapane", its published properties editable in the property editor.
#pragma once

#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

namespace chromapane {

// Describes TChromapane to Designer and makes instances for its forms.
class TChromapaneWidgetInterface : public QObject, public QDesignerCustomWidgetInterface {
  Q_OBJECT
  Q_INTERFACES(QDesignerCustomWidgetInterface)

 public:
  explicit TChromapaneWidgetInterface(QObject* Parent = nullptr);

  QString name() const override;
  QString group() const override;
  QString toolTip() const override;
  QString whatsThis() const override;
  QString includeFile() const override;
  QIcon icon() const override;
  bool isContainer() const override;
  QWidget* createWidget(QWidget* Parent) override;
  bool isInitialized() const override;
  void initialize(QDesignerFormEditorInterface* Core) override;
  QString domXml() const override;

 private:
  bool FInitialized = false;
};

// The plugin's entry point: the collection of the project's widgets.
class TChromapaneWidgetCollection : public QObject,
                                    public QDesignerCustomWidgetCollectionInterface {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QDesignerCustomWidgetCollectionInterface")
  Q_INTERFACES(QDesignerCustomWidgetCollectionInterface)

 public:
  explicit TChromapaneWidgetCollection(QObject* Parent = nullptr);
  QList<QDesignerCustomWidgetInterface*> customWidgets() const override;

 private:
  QList<QDesignerCustomWidgetInterface*> FWidgets;
};

}  // namespace chromapane
