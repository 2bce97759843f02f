// SPDX-License-Identifier: MIT
#include "formreader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPointer>
#include <QRegularExpression>
#include <memory>
#include <vector>

#include "commondialogs.h"
#include "control.h"
#include "events.h"
#include "exceptions.h"
#include "menus.h"

namespace chromapane {

namespace {

// ---------------------------------------------------------------------------
// The parsed layout

struct TValue {
  // Decides which member holds the value: Number for Integer, Text for String and Identifier,
  // Members for Set; the others keep their defaults.
  enum TKind { Integer, String, Identifier, Set } Kind = Integer;
  qlonglong Number = 0;
  QString Text;         // a string, or an identifier
  QStringList Members;  // the names of a set
};

struct TProperty {
  QString Path;  // "Color", or "Font.Name" for a part of an object-valued property
  TValue Value;
  int Line = 0;
};

struct TComponent {
  QString Name;
  QString ClassName;
  int Line = 0;
  std::vector<TProperty> Properties;
  std::vector<TComponent> Children;
  // Null after parsing; TLoader fills it in before it assigns properties. Not owned here.
  QObject* Object = nullptr;
};

// Errors read as source:line: message, such as main.txt:12: unknown class TFoo. Since this never
// returns, a function may end with a call to it in place of a return.
[[noreturn]] void Fail(const QString& Source, int Line, const QString& Message) {
  throw EReadError(QStringLiteral("%1:%2: %3").arg(Source).arg(Line).arg(Message).toStdString());
}

// Reads the text into a tree of components.
class TParser {
 public:
  TParser(const QString& Text, const QString& Source) : FSource(Source) {
    // A carriage return at the end of a line needs no care here: NextLine trims it away.
    FLines = Text.split(QLatin1Char('\n'));
  }

  TComponent Parse() {
    QString Line;
    if (!NextLine(Line)) Fail(FSource, FIndex, QStringLiteral("the layout is empty"));
    TComponent Root = ParseComponent(Line);
    if (NextLine(Line)) Fail(FSource, FIndex, QStringLiteral("text after the last 'end'"));
    return Root;
  }

 private:
  // Moves to the next line that is neither blank nor a comment and returns it trimmed. FIndex then
  // points one past it, which is the 1-based number of that line, so the parser's errors use
  // FIndex as it stands: after the first line, at index 0, FIndex is 1. At the end of the text it
  // is the number of the last line.
  bool NextLine(QString& Line) {
    while (FIndex < FLines.size()) {
      Line = FLines[FIndex++].trimmed();
      if (!Line.isEmpty() && !Line.startsWith(QLatin1String("//"))) return true;
    }
    return false;
  }

  // Parses one component from its header to its matching 'end', calling itself for each nested
  // object, which consumes that object's own 'end'. Both share FIndex, so the loop goes on right
  // after the nested component.
  TComponent ParseComponent(const QString& Header) {
    static const QRegularExpression Pattern(
        QStringLiteral(R"(^object\s+([A-Za-z_]\w*)\s*:\s*([A-Za-z_]\w*)$)"));
    const QRegularExpressionMatch Match = Pattern.match(Header);
    if (!Match.hasMatch()) Fail(FSource, FIndex, QStringLiteral("expected 'object Name: Class'"));
    TComponent Component;
    Component.Name = Match.captured(1);
    Component.ClassName = Match.captured(2);
    // Saved now, because reading the body moves FIndex on.
    Component.Line = int(FIndex);
    QString Line;
    while (NextLine(Line)) {
      if (Line == QLatin1String("end")) return Component;
      // Once a child has been read, properties are refused; the order of the text thus matches the
      // order of assignment, a component's own properties before those of its children.
      if (Line.startsWith(QLatin1String("object ")))
        Component.Children.push_back(ParseComponent(Line));
      else if (!Component.Children.empty())
        Fail(FSource, FIndex, QStringLiteral("a property after a nested object"));
      else
        Component.Properties.push_back(ParseProperty(Line));
    }
    // The text ran out: the error names the line of the header, not the last line read.
    Fail(FSource, Component.Line, QStringLiteral("'end' missing for %1").arg(Component.Name));
  }

  TProperty ParseProperty(const QString& Line) {
    // The path has at most one dot, so Font.Name passes and A.B.C does not. The value is the rest
    // of the line and must hold at least one character; an empty string is written as two quotes.
    static const QRegularExpression Pattern(
        QStringLiteral(R"(^([A-Za-z_]\w*(?:\.[A-Za-z_]\w*)?)\s*=\s*(.+)$)"));
    const QRegularExpressionMatch Match = Pattern.match(Line);
    if (!Match.hasMatch()) Fail(FSource, FIndex, QStringLiteral("expected 'Property = value'"));
    TProperty Property;
    Property.Path = Match.captured(1);
    Property.Line = int(FIndex);
    Property.Value = ParseValue(Match.captured(2).trimmed());
    return Property;
  }

  // The shape of the text picks the kind: a leading quote means a string, brackets a set, a plain
  // name an identifier, and what is left must be a decimal integer that fits 64 bits. Whether a
  // name stands for a constant, a component or a method is settled later by the property's type.
  TValue ParseValue(const QString& Text) {
    static const QRegularExpression Identifier(QStringLiteral(R"(^[A-Za-z_]\w*$)"));
    TValue Value;
    if (Text.startsWith(QLatin1Char('\''))) {
      Value.Kind = TValue::String;
      Value.Text = ParseString(Text);
    } else if (Text.startsWith(QLatin1Char('[')) && Text.endsWith(QLatin1Char(']'))) {
      Value.Kind = TValue::Set;
      for (const QString& Member : Text.mid(1, Text.size() - 2).split(QLatin1Char(','))) {
        const QString Name = Member.trimmed();
        // Empty parts are skipped: [] gives no members, and [fsBold, ] gives one.
        if (Name.isEmpty()) continue;
        if (!Identifier.match(Name).hasMatch())
          Fail(FSource, FIndex, QStringLiteral("'%1' is not a name").arg(Name));
        Value.Members << Name;
      }
    } else if (Identifier.match(Text).hasMatch()) {
      Value.Kind = TValue::Identifier;
      Value.Text = Text;
    } else {
      bool Ok = false;
      Value.Number = Text.toLongLong(&Ok);
      if (!Ok) Fail(FSource, FIndex, QStringLiteral("'%1' is not a value").arg(Text));
    }
    return Value;
  }

  // Undoes the doubling of quotes, starting after the opening one. For 'a''b', six characters
  // long, indexes 2 and 3 are a pair and add one quote, index 4 adds b, and index 5 is the last
  // character, so the result is a'b. A single quote before the end is an error, and so is a lone
  // opening quote.
  QString ParseString(const QString& Text) {
    QString Result;
    for (qsizetype At = 1; At < Text.size(); ++At) {
      if (Text[At] != QLatin1Char('\'')) {
        Result += Text[At];
      } else if (At + 1 < Text.size() && Text[At + 1] == QLatin1Char('\'')) {
        Result += QLatin1Char('\'');
        ++At;
      } else if (At + 1 == Text.size()) {
        return Result;
      } else {
        Fail(FSource, FIndex, QStringLiteral("text after a closing quote"));
      }
    }
    Fail(FSource, FIndex, QStringLiteral("unterminated string"));
  }

  QString FSource;
  QStringList FLines;
  qsizetype FIndex = 0;
};

// ---------------------------------------------------------------------------
// Putting the parsed layout into a form

class TLoader {
 public:
  TLoader(QObject* Root, const QString& Folder, const QString& Source,
          const QHash<QString, TLayoutReader::TFactory>& Classes,
          const QHash<QString, qlonglong>& Constants)
      : FRoot(Root), FFolder(Folder), FSource(Source), FClasses(Classes), FConstants(Constants) {}

  // Works in passes over the whole tree: all components are made and bound to fields, the fields
  // are checked, and only then are properties assigned. So a property may name a component that
  // stands later in the text.
  void Load(TComponent& Root) {
    if (Root.ClassName != QLatin1String(FRoot->metaObject()->className()))
      Fail(FSource, Root.Line,
           QStringLiteral("the layout is of %1, not %2")
               .arg(Root.ClassName, QLatin1String(FRoot->metaObject()->className())));
    Root.Object = FRoot;
    // Set before the children are made, since Create compares their names with it.
    FRoot->setObjectName(Root.Name);
    for (TComponent& Child : Root.Children) Create(Child, FRoot);
    CheckFields(Root);
    Assign(Root);
  }

 private:
  void Create(TComponent& Component, QObject* Parent) {
    // Names are unique over the whole form, not just among siblings, as FObjects is one flat table
    // by name.
    if (FObjects.contains(Component.Name) || Component.Name == FRoot->objectName())
      Fail(FSource, Component.Line, QStringLiteral("a second component %1").arg(Component.Name));
    const auto Factory = FClasses.constFind(Component.ClassName);
    if (Factory == FClasses.constEnd())
      Fail(FSource, Component.Line, QStringLiteral("unknown class %1").arg(Component.ClassName));
    Component.Object = (*Factory)(FRoot, Parent);
    // A factory returns null when the parent does not suit it, as MakeMenuItem does.
    if (!Component.Object)
      Fail(FSource, Component.Line,
           QStringLiteral("%1 cannot be placed here").arg(Component.ClassName));
    Component.Object->setObjectName(Component.Name);
    FObjects.insert(Component.Name, Component.Object);
    BindField(Component);
    for (TComponent& Child : Component.Children) Create(Child, Component.Object);
  }

  // The form's field of the component's name, when it has one, refers to it.
  void BindField(const TComponent& Component) {
    const QMetaObject* Meta = FRoot->metaObject();
    const int Index = Meta->indexOfProperty(Component.Name.toLatin1().constData());
    // A field is optional: a component without one is still found by name through FObjects.
    if (Index < 0) return;
    if (!WriteObject(FRoot, Meta->property(Index), Component.Object))
      Fail(FSource, Component.Line,
           QStringLiteral("field %1 cannot hold a %2").arg(Component.Name, Component.ClassName));
  }

  // Every component field that the form's class declares must have been filled.
  void CheckFields(const TComponent& Root) {
    const QMetaObject* Meta = FRoot->metaObject();
    // Starts at propertyOffset, so inherited properties, such as Menu in a class derived from
    // TForm, may stay null.
    for (int Index = Meta->propertyOffset(); Index < Meta->propertyCount(); ++Index) {
      const QMetaProperty Field = Meta->property(Index);
      if (!(Field.metaType().flags() & QMetaType::PointerToQObject)) continue;
      if (!Field.read(FRoot).value<QObject*>())
        Fail(FSource, Root.Line, QStringLiteral("no component for field %1").arg(Field.name()));
    }
  }

  static bool WriteObject(QObject* Target, const QMetaProperty& Property, QObject* Object) {
    const QMetaObject* Wanted = Property.metaType().metaObject();
    // Checked here because the QVariant below is built from a bare address and the property's
    // type, with no check of its own.
    if (!(Property.metaType().flags() & QMetaType::PointerToQObject) || !Wanted ||
        !Object->metaObject()->inherits(Wanted))
      return false;
    // QObject is the first base of every QObject class, so the pointer is the same.
    return Property.write(Target, QVariant(Property.metaType(), &Object));
  }

  // Walks the properties in order, sending plain ones to AssignSimple and each run of neighbours
  // with the same head to AssignCompound. With Font.Name, Font.Size, Color, Font.Style, the first
  // run is indexes 0 and 1 (End is 2), Color goes alone, and Font.Style makes a second run. The
  // children follow.
  void Assign(const TComponent& Component) {
    const auto& Properties = Component.Properties;
    for (std::size_t Index = 0; Index < Properties.size();) {
      const qsizetype Dot = Properties[Index].Path.indexOf(QLatin1Char('.'));
      if (Dot < 0) {
        AssignSimple(Component.Object, Properties[Index]);
        ++Index;
        continue;
      }
      // The parts of one object-valued property are set together, at once.
      const QString Head = Properties[Index].Path.left(Dot + 1);
      // Head keeps its dot, as in "Font.", so that a path such as FontColor.X does not join the
      // run.
      std::size_t End = Index;
      while (End < Properties.size() && Properties[End].Path.startsWith(Head)) ++End;
      AssignCompound(Component.Object, Head.chopped(1), Properties, Index, End);
      Index = End;
    }
    for (const TComponent& Child : Component.Children) Assign(Child);
  }

  QMetaProperty Find(QObject* Object, const QString& Name, int Line) const {
    const QMetaObject* Meta = Object->metaObject();
    const int Index = Meta->indexOfProperty(Name.toLatin1().constData());
    if (Index < 0 || !Meta->property(Index).isWritable())
      Fail(FSource, Line,
           QStringLiteral("%1 has no property %2").arg(QLatin1String(Meta->className()), Name));
    return Meta->property(Index);
  }

  // The property's declared type, not the kind of value, decides how the value is read. The name
  // Menu1 is thus a component for a TMainMenu* property, while for a number it would be looked up
  // among the constants.
  void AssignSimple(QObject* Object, const TProperty& Property) {
    const QMetaProperty Target = Find(Object, Property.Path, Property.Line);
    const QMetaType Type = Target.metaType();
    bool Written = false;
    if (Type == QMetaType::fromType<TNotifyEvent>()) {
      Written = Target.write(Object, QVariant::fromValue(Handler(Property)));
    } else if (Type.flags() & QMetaType::PointerToQObject) {
      Written = WriteObject(Object, Target, Component(Property));
    } else if (Type.id() == QMetaType::QString) {
      Written = Target.write(Object, String(Property));
    } else if (Type.id() == QMetaType::Bool) {
      Written = Target.write(Object, QVariant(Number(Property) != 0));
    } else {
      // Number gives 64 bits; the value is converted to the property's own type, and a type that
      // it cannot become ends in the error below.
      QVariant Value(Number(Property));
      Written = Value.convert(Type) && Target.write(Object, Value);
    }
    if (!Written)
      Fail(FSource, Property.Line, QStringLiteral("%1 cannot be set").arg(Property.Path));
  }

  void AssignCompound(QObject* Object, const QString& Name, const std::vector<TProperty>& Parts,
                      std::size_t Begin, std::size_t End) {
    const QMetaProperty Target = Find(Object, Name, Parts[Begin].Line);
    bool Written = false;
    if (Target.metaType() == QMetaType::fromType<TFont*>()) {
      TFont Font;
      // Starts from the property's current font, so parts that the layout leaves out keep their
      // values.
      if (TFont* Current = Target.read(Object).value<TFont*>()) Font.Assign(*Current);
      for (std::size_t Index = Begin; Index < End; ++Index) SetFontPart(Font, Parts[Index]);
      // Passes the address of a local, which is gone after this function, so the setter has to
      // copy, as TForm::SetFont does.
      Written = Target.write(Object, QVariant::fromValue(&Font));
    } else if (Target.metaType() == QMetaType::fromType<TBitmap*>()) {
      TBitmap Bitmap;
      for (std::size_t Index = Begin; Index < End; ++Index) SetBitmapPart(Bitmap, Parts[Index]);
      Written = Target.write(Object, QVariant::fromValue(&Bitmap));
    } else {
      Fail(FSource, Parts[Begin].Line, QStringLiteral("%1 has no parts").arg(Name));
    }
    if (!Written) Fail(FSource, Parts[Begin].Line, QStringLiteral("%1 cannot be set").arg(Name));
  }

  void SetFontPart(TFont& Font, const TProperty& Part) {
    const QString Name = Part.Path.section(QLatin1Char('.'), 1);
    if (Name == QLatin1String("Name"))
      Font.SetName(String(Part).toStdString());
    else if (Name == QLatin1String("Height"))
      Font.SetHeight(int(Number(Part)));
    else if (Name == QLatin1String("Size"))
      Font.SetSize(int(Number(Part)));
    else if (Name == QLatin1String("Color"))
      Font.SetColor(TColor(Number(Part)));
    else if (Name == QLatin1String("Charset"))
      Font.SetCharset(std::uint8_t(Number(Part)));
    else if (Name == QLatin1String("Style"))
      Font.SetStyle(TFontStyles(Number(Part)));
    else
      Fail(FSource, Part.Line, QStringLiteral("a font has no %1").arg(Name));
  }

  void SetBitmapPart(TBitmap& Bitmap, const TProperty& Part) {
    const QString Name = Part.Path.section(QLatin1Char('.'), 1);
    if (Name != QLatin1String("File"))
      Fail(FSource, Part.Line, QStringLiteral("a bitmap has no %1").arg(Name));
    // An absolute name stays as it is; a relative one gets FFolder put before it.
    const QString Path = QDir(FFolder).filePath(String(Part));
    try {
      Bitmap.LoadFromFile(Path.toStdString());
    } catch (const Exception& Error) {
      Fail(FSource, Part.Line, QString::fromStdString(Error.Message()));
    }
  }

  QString String(const TProperty& Property) const {
    if (Property.Value.Kind != TValue::String)
      Fail(FSource, Property.Line, QStringLiteral("%1 takes a string").arg(Property.Path));
    return Property.Value.Text;
  }

  // Gives the number behind an integer, a constant name or a set. A set is the bitwise or of its
  // members, so an empty one is 0, and [clMaroon, clGreen] would give 0x000080 | 0x008000 =
  // 0x008080.
  qlonglong Number(const TProperty& Property) const {
    const TValue& Value = Property.Value;
    switch (Value.Kind) {
      case TValue::Integer:
        return Value.Number;
      case TValue::Identifier:
        return Constant(Value.Text, Property.Line);
      case TValue::Set: {
        qlonglong Bits = 0;
        for (const QString& Member : Value.Members) Bits |= Constant(Member, Property.Line);
        return Bits;
      }
      case TValue::String:
        break;
    }
    Fail(FSource, Property.Line, QStringLiteral("%1 takes a number").arg(Property.Path));
  }

  qlonglong Constant(const QString& Name, int Line) const {
    const auto Found = FConstants.constFind(Name);
    if (Found == FConstants.constEnd())
      Fail(FSource, Line, QStringLiteral("unknown name %1").arg(Name));
    return *Found;
  }

  QObject* Component(const TProperty& Property) const {
    if (Property.Value.Kind != TValue::Identifier)
      Fail(FSource, Property.Line, QStringLiteral("%1 takes a component name").arg(Property.Path));
    QObject* Object = FObjects.value(Property.Value.Text);
    if (!Object)
      Fail(FSource, Property.Line, QStringLiteral("no component %1").arg(Property.Value.Text));
    return Object;
  }

  // A handler that calls the form's method of the given name with the sender.
  TNotifyEvent Handler(const TProperty& Property) const {
    if (Property.Value.Kind != TValue::Identifier)
      Fail(FSource, Property.Line, QStringLiteral("%1 takes a method name").arg(Property.Path));
    // For FormCreate the signature is FormCreate(TObject*); the parameters are part of the lookup,
    // so a method of that name that takes something else is not found.
    const QByteArray Signature = Property.Value.Text.toLatin1() + "(TObject*)";
    const int Index = FRoot->metaObject()->indexOfMethod(Signature.constData());
    if (Index < 0)
      Fail(FSource, Property.Line,
           QStringLiteral("%1 has no method %2")
               .arg(QLatin1String(FRoot->metaObject()->className()), Property.Value.Text));
    const QMetaMethod Method = FRoot->metaObject()->method(Index);
    // The QPointer makes the handler do nothing once the form is deleted. A direct connection runs
    // the method on the caller's thread before the call returns.
    return [Form = QPointer<QObject>(FRoot), Method](TObject* Sender) {
      if (Form) Method.invoke(Form.data(), Qt::DirectConnection, Q_ARG(TObject*, Sender));
    };
  }

  QObject* FRoot;
  QString FFolder;
  QString FSource;
  // References to the reader's own tables: the loader must not outlive the TLayoutReader.
  const QHash<QString, TLayoutReader::TFactory>& FClasses;
  const QHash<QString, qlonglong>& FConstants;
  QHash<QString, QObject*> FObjects;
};

// Adds Item to the menu or menu item that it is nested in.
QObject* MakeMenuItem(QObject* Owner, QObject* Parent) {
  if (auto* Menu = qobject_cast<TMainMenu*>(Parent)) {
    auto* Item = new TMenuItem(Owner);
    Menu->Add(Item);
    return Item;
  }
  if (auto* ParentItem = qobject_cast<TMenuItem*>(Parent)) {
    auto* Item = new TMenuItem(Owner);
    ParentItem->Add(Item);
    return Item;
  }
  return nullptr;
}

}  // namespace

TLayoutReader::TLayoutReader() {
  RegisterClass(QStringLiteral("TMainMenu"),
                [](QObject* Owner, QObject*) { return new TMainMenu(Owner); });
  RegisterClass(QStringLiteral("TMenuItem"), MakeMenuItem);
  RegisterClass(QStringLiteral("TOpenDialog"),
                [](QObject* Owner, QObject*) { return new TOpenDialog(Owner); });
  RegisterClass(QStringLiteral("TFindDialog"),
                [](QObject* Owner, QObject*) { return new TFindDialog(Owner); });

  // Colours hold red in the low byte and blue in the high one: clNavy is 0x800000, and a layout's
  // number 8404992 is 0x804000, so blue 0x80, green 0x40, red 0. Names are matched exactly, so
  // True is known and true is not.
  const std::pair<const char*, qlonglong> Constants[] = {
      {"False", 0},
      {"True", 1},
      // Colours
      {"clBlack", clBlack},
      {"clMaroon", 0x000080},
      {"clGreen", 0x008000},
      {"clOlive", 0x008080},
      {"clNavy", 0x800000},
      {"clPurple", 0x800080},
      {"clTeal", clTeal},
      {"clGray", 0x808080},
      {"clSilver", 0xC0C0C0},
      {"clRed", clRed},
      {"clLime", 0x00FF00},
      {"clYellow", 0x00FFFF},
      {"clBlue", 0xFF0000},
      {"clFuchsia", 0xFF00FF},
      {"clAqua", 0xFFFF00},
      {"clWhite", clWhite},
      {"clActiveCaption", clActiveCaption},
      {"clWindow", clWindow},
      {"clWindowText", clWindowText},
      {"clHighlight", clHighlight},
      {"clHighlightText", clHighlightText},
      // Character sets, alignments, font styles, find options
      {"ANSI_CHARSET", ANSI_CHARSET},
      {"DEFAULT_CHARSET", DEFAULT_CHARSET},
      {"RUSSIAN_CHARSET", RUSSIAN_CHARSET},
      {"alNone", alNone},
      {"alTop", alTop},
      {"alBottom", alBottom},
      {"alLeft", alLeft},
      {"alRight", alRight},
      {"alClient", alClient},
      {"fsBold", fsBold},
      {"fsItalic", fsItalic},
      {"fsUnderline", fsUnderline},
      {"fsStrikeOut", fsStrikeOut},
      {"frDown", frDown},
      {"frFindNext", frFindNext},
      {"frHideMatchCase", frHideMatchCase},
      {"frHideWholeWord", frHideWholeWord},
      {"frHideUpDown", frHideUpDown},
      {"frMatchCase", frMatchCase},
      {"frWholeWord", frWholeWord},
  };
  for (const auto& [Name, Value] : Constants) RegisterConstant(QLatin1String(Name), Value);
}

void TLayoutReader::RegisterClass(const QString& ClassName, TFactory Factory) {
  // Replaces an earlier factory of the same class name, including those that the constructor
  // registers.
  FClasses.insert(ClassName, std::move(Factory));
}

void TLayoutReader::RegisterConstant(const QString& Name, qlonglong Value) {
  FConstants.insert(Name, Value);
}

void TLayoutReader::Read(QObject* Root, const QString& Path) const {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly))
    throw EFOpenError("Cannot open layout " + Path.toStdString() + ": " +
                      File.errorString().toStdString());
  ReadText(Root, QString::fromUtf8(File.readAll()), QFileInfo(Path).path(),
           QFileInfo(Path).fileName());
}

void TLayoutReader::ReadText(QObject* Root, const QString& Text, const QString& Folder,
                             const QString& Source) const {
  // The text is parsed in full before Root is touched, so a syntax error leaves the form as it
  // was. An error from Load comes later and undoes nothing: components already made stay.
  TComponent Layout = TParser(Text, Source).Parse();
  TLoader(Root, Folder, Source, FClasses, FConstants).Load(Layout);
}

}  // namespace chromapane
