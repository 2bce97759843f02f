// SPDX-License-Identifier: MIT
// Highlighter sets to and from JSON, each fault told with the set and rule it is in.
#include "highlight.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include "query/query.h"

namespace chromapane {

namespace {
// Converts highlighter sets between memory and a JSON object of the form {"sets": [{"name": ...,
// "rules": [{"query": ..., "fg": ..., "bg": ...}]}]}. Writing and reading share these keys, so
// renaming one makes files saved earlier unreadable. Reading goes from document to set to rule to
// colour, and stops at the first fault. Each level returns false with a reason, which the set and
// document levels prefix with where it happened.
const QString kSetsKey = QStringLiteral("sets");
const QString kNameKey = QStringLiteral("name");
const QString kRulesKey = QStringLiteral("rules");
const QString kQueryKey = QStringLiteral("query");
const QString kForegroundKey = QStringLiteral("fg");
const QString kBackgroundKey = QStringLiteral("bg");
// "#rrggbb": a hash and two hexadecimal digits for each of red, green and blue.
constexpr int kHexColourLength = 7;
constexpr int kHexBase = 16;
// TColor holds red in its lowest byte, while the hex text puts red first, so the two orders must
// be swapped in both directions.
constexpr int kRedShift = 0, kGreenShift = 8, kBlueShift = 16;
constexpr TColor kChannel = 0xFF;

// An unset colour leaves its key out instead of being written as black, so it is still unset when
// read back.
QJsonObject RuleToJson(const THighlightRule& Rule) {
  QJsonObject Object{{kQueryKey, QString::fromStdString(Rule.Query)}};
  if (Rule.Foreground) Object.insert(kForegroundKey, ColourToHex(*Rule.Foreground));
  if (Rule.Background) Object.insert(kBackgroundKey, ColourToHex(*Rule.Background));
  return Object;
}

// Reads the colour at Key of Object into Colour (left unset when absent).
bool ReadColour(const QJsonObject& Object, const QString& Key, std::optional<TColor>& Colour,
                QString& Error) {
  // Only a missing key counts as unset; a JSON null is present but not a string, so it is refused.
  if (!Object.contains(Key)) return true;
  TColor Value = 0;
  if (!Object.value(Key).isString() || !ColourFromHex(Object.value(Key).toString(), Value)) {
    Error = QStringLiteral("\"%1\" is not a colour of the form \"#rrggbb\"").arg(Key);
    return false;
  }
  Colour = Value;
  return true;
}

bool ReadRule(const QJsonValue& Value, THighlightRule& Rule, QString& Error) {
  // For a value that is not an object this yields an empty object, so it can run before the check.
  const QJsonObject Object = Value.toObject();
  if (!Value.isObject() || !Object.value(kQueryKey).isString()) {
    Error = QStringLiteral("it has no \"query\" text");
    return false;
  }
  Rule.Query = Object.value(kQueryKey).toString().toStdString();
  if (!ReadColour(Object, kForegroundKey, Rule.Foreground, Error) ||
      !ReadColour(Object, kBackgroundKey, Rule.Background, Error))
    return false;
  // Needs the query and both colours already read; an empty text means the rule is accepted.
  Error = HighlightRuleError(Rule);
  return Error.isEmpty();
}

bool ReadSet(const QJsonValue& Value, THighlightSet& Set, QString& Error) {
  const QJsonObject Object = Value.toObject();
  // A name of spaces alone is refused, but an accepted name keeps its outer spaces.
  if (!Value.isObject() || !Object.value(kNameKey).isString() ||
      Object.value(kNameKey).toString().trimmed().isEmpty()) {
    Error = QStringLiteral("it has no \"name\"");
    return false;
  }
  Set.Name = Object.value(kNameKey).toString();
  if (!Object.value(kRulesKey).isArray()) {
    Error = QStringLiteral("\"%1\" has no \"rules\" list").arg(Set.Name);
    return false;
  }
  const QJsonArray Rules = Object.value(kRulesKey).toArray();
  for (qsizetype Index = 0; Index < Rules.size(); ++Index) {
    THighlightRule Rule;
    QString Why;
    if (!ReadRule(Rules.at(Index), Rule, Why)) {
      // Name and reason go in with one arg call, so a "%3" inside the name is not taken for a
      // placeholder.
      Error = QStringLiteral("rule %1 of \"%2\": %3").arg(Index + 1).arg(Set.Name, Why);
      return false;
    }
    Set.Rules.push_back(std::move(Rule));
  }
  return true;
}
}  // namespace

// Returns the first fault, the query's before the missing colours', or an empty text when there is
// none.
QString HighlightRuleError(const THighlightRule& Rule) {
  const query::TQuery Parsed = query::TQuery::Parse(Rule.Query);
  if (!Parsed.Valid())
    return QStringLiteral("its query: %1 (at character %2)")
        .arg(QString::fromStdString(Parsed.Error().Message))
        .arg(Parsed.Error().Position + 1);
  if (!Rule.Foreground && !Rule.Background)
    return QStringLiteral("it has neither \"fg\" nor \"bg\"");
  return {};
}

QString ColourToHex(TColor Colour) {
  const auto Channel = [Colour](int Shift) {
    // Padded to two digits, so 10 gives "0a" and the text keeps its fixed length.
    return QStringLiteral("%1").arg((Colour >> Shift) & kChannel, 2, kHexBase, QLatin1Char('0'));
  };
  return QLatin1Char('#') + Channel(kRedShift) + Channel(kGreenShift) + Channel(kBlueShift);
}

bool ColourFromHex(const QString& Text, TColor& Colour) {
  if (Text.size() != kHexColourLength || !Text.startsWith(QLatin1Char('#'))) return false;
  bool Ok = false;
  const unsigned Rgb = Text.mid(1).toUInt(&Ok, kHexBase);
  if (!Ok) return false;
  // For "#ff8000" Rgb is 0xFF8000: red 0xFF, green 0x80 and blue 0 are put together as 0x0080FF.
  const TColor Red = (Rgb >> kBlueShift) & kChannel;
  const TColor Green = (Rgb >> kGreenShift) & kChannel;
  const TColor Blue = Rgb & kChannel;
  Colour = (Red << kRedShift) | (Green << kGreenShift) | (Blue << kBlueShift);
  return true;
}

QByteArray HighlightSetsToJson(const std::vector<THighlightSet>& Sets) {
  QJsonArray Array;
  for (const THighlightSet& Set : Sets) {
    QJsonArray Rules;
    for (const THighlightRule& Rule : Set.Rules) Rules.append(RuleToJson(Rule));
    Array.append(QJsonObject{{kNameKey, Set.Name}, {kRulesKey, Rules}});
  }
  return QJsonDocument(QJsonObject{{kSetsKey, Array}}).toJson(QJsonDocument::Indented);
}

bool HighlightSetsFromJson(const QByteArray& Json, std::vector<THighlightSet>& Sets,
                           QString& Error) {
  QJsonParseError Parse;
  const QJsonDocument Document = QJsonDocument::fromJson(Json, &Parse);
  if (Parse.error != QJsonParseError::NoError) {
    Error = QStringLiteral("Not JSON: %1 (at character %2)")
                .arg(Parse.errorString())
                .arg(Parse.offset + 1);
    return false;
  }
  // A top-level array gives an empty object here, so it ends in this error too.
  if (!Document.object().value(kSetsKey).isArray()) {
    Error = QStringLiteral("The JSON has no \"sets\" list");
    return false;
  }
  const QJsonArray Array = Document.object().value(kSetsKey).toArray();
  // Collected apart from Sets, so a fault in a later set leaves the caller's sets as they were.
  std::vector<THighlightSet> Read;
  for (qsizetype Index = 0; Index < Array.size(); ++Index) {
    THighlightSet Set;
    QString Why;
    if (!ReadSet(Array.at(Index), Set, Why)) {
      // The finished message reads, for example: Set 2: rule 1 of "Logs": it has neither "fg" nor
      // "bg".
      Error = QStringLiteral("Set %1: %2").arg(Index + 1).arg(Why);
      return false;
    }
    Read.push_back(std::move(Set));
  }
  Sets = std::move(Read);
  return true;
}

}  // namespace chromapane
