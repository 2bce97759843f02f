// SPDX-License-Identifier: MIT
// Reads a stored window layout into a form: makes its components, binds them to
// the form's fields of the same names, assigns their properties in the stored
// order and binds their event handlers to the form's methods by name.
//
// The layout is text, one entry a line:
//
//   object Form1: TForm1          a component: its name and class
//     Caption = 'A window'        a property: 'string' (two quotes for one),
//     Color = 8404992               integer, constant name or [set, of, names]
//     Font.Name = 'System'        a part of an object-valued property
//     OnCreate = FormCreate       an event: the name of a method of the form
//     object Menu1: TMainMenu     nested components follow their parent's
//       ...                         properties
//     end
//   end
//
// Lines starting with // are comments. Properties are those the classes
// declare with Q_PROPERTY; handlers are the form's slots taking (TObject*).
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

namespace chromapane {

// Reads layouts; knows the classes and constant names that they may use.
class TLayoutReader {
 public:
  // Makes a component of one class. Owner is the form, which frees it; Parent
  // is the component it is nested in (the form for top-level ones).
  using TFactory = std::function<QObject*(QObject* Owner, QObject* Parent)>;

  // Knows the menus and standard dialogs, colours, character sets, alignments,
  // font styles and find options.
  TLayoutReader();

  void RegisterClass(const QString& ClassName, TFactory Factory);
  void RegisterConstant(const QString& Name, qlonglong Value);

  // Reads the layout in the file or resource Path into Root. File names in the
  // layout are relative to Path's folder. Raises EReadError, naming the line,
  // for anything the layout asks that cannot be done.
  void Read(QObject* Root, const QString& Path) const;
  // Reads layout text; Folder resolves file names, Source names it in errors.
  void ReadText(QObject* Root, const QString& Text, const QString& Folder,
                const QString& Source) const;

 private:
  QHash<QString, TFactory> FClasses;
  QHash<QString, qlonglong> FConstants;
};

}  // namespace chromapane
