// SPDX-License-Identifier: MIT
/// @file
/// Highlighters: rules that colour the lines a query matches, named sets of
/// rules, and their JSON form.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "chromapane_export.h"
#include "types.h"

namespace chromapane {

/// One rule: the lines Query matches are drawn in Foreground and/or on
/// Background, over the colours of their own.
struct CHROMAPANE_EXPORT THighlightRule {
  /// A query in the language of TChromapane::SetLineFilter.
  std::string Query;
  /// Replaces the foreground of every cell of a matched line, when set.
  std::optional<TColor> Foreground;
  /// Fills behind every cell of a matched line, when set.
  std::optional<TColor> Background;
  bool operator==(const THighlightRule&) const = default;
};

/// A named list of rules; the first rule that matches a line colours it.
struct CHROMAPANE_EXPORT THighlightSet {
  /// The name shown in menus.
  QString Name;
  /// The rules, tried in order.
  std::vector<THighlightRule> Rules;
  /// Whether the set has no rule: lines are drawn as they are.
  bool Empty() const { return Rules.empty(); }
  bool operator==(const THighlightSet&) const = default;
};

/// Sets as JSON: {"sets": [{"name": ..., "rules": [{"query": ..., "fg":
/// "#rrggbb", "bg": "#rrggbb"}]}]}; a colour left out is not set.
CHROMAPANE_EXPORT QByteArray HighlightSetsToJson(const std::vector<THighlightSet>& Sets);
/// Reads HighlightSetsToJson's form into Sets. False, with Error saying what
/// and where and Sets unchanged, when Json is not of that form: not JSON, a
/// set without a name, a rule without a query or colours, a colour not
/// "#rrggbb", or a query that does not parse.
CHROMAPANE_EXPORT bool HighlightSetsFromJson(const QByteArray& Json,
                                             std::vector<THighlightSet>& Sets, QString& Error);
/// Why Rule cannot be used (its query does not parse, or it has no colour);
/// empty when it can.
CHROMAPANE_EXPORT QString HighlightRuleError(const THighlightRule& Rule);
/// "#rrggbb" for Colour ($00BBGGRR).
CHROMAPANE_EXPORT QString ColourToHex(TColor Colour);
/// Reads "#rrggbb" into Colour; false when Text is not of that form.
CHROMAPANE_EXPORT bool ColourFromHex(const QString& Text, TColor& Colour);

}  // namespace chromapane
