// SPDX-License-Identifier: MIT
// The viewer's filter queries made of several parts, without a window: the
// lines kept and hidden in the main view, the steps of a chain of filters,
// the chain's breadcrumb, and the status bar's count of shown lines.
#pragma once

#include <QString>
#include <QStringList>

namespace chromapane {

/// A query made of parts: the query, or why a part cannot be read.
struct TComposedQuery {
  QString Query;  ///< empty when every line shows
  QString Error;  ///< set when a part is malformed
};

/// Why Query cannot be read ("... (at character N)"), or empty when it can.
QString QueryError(const QString& Query);
/// The query that keeps the lines Include matches and Exclude does not; an
/// empty part is no condition, and both empty keep every line.
TComposedQuery HiddenLinesQuery(const QString& Include, const QString& Exclude);
/// The query of a chain of filters, each narrowing the one before: a single
/// step as typed, more as "(a) and (b) ...".
TComposedQuery ChainedQuery(const QStringList& Steps);
/// The chain as a breadcrumb of rich text: every step but the last a link
/// whose target is its index, separated by arrows.
QString FilterCrumbsHtml(const QStringList& Steps);
/// "N of M lines shown", and ", stopped" when the look for them was stopped.
QString ShownLinesText(int Shown, int Lines, bool Stopped = false);

}  // namespace chromapane
