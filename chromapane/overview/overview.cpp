// SPDX-License-Identifier: MIT
// The overview strip's arithmetic and the queries it scans the document with.
#include "overview.h"

#include <QRegularExpression>
#include <algorithm>

namespace chromapane {

std::vector<int> OverviewTickRows(const std::vector<int>& Lines, int LineCount, int Height) {
  std::vector<int> Rows;
  if (LineCount <= 0 || Height <= 0) return Rows;
  for (const int Line : Lines) {
    if (Line < 0 || Line >= LineCount) continue;
    const int Row = int((long long)Line * Height / LineCount);
    if (Rows.empty() || Rows.back() != Row) Rows.push_back(Row);
  }
  return Rows;
}

int OverviewLineAt(int Y, int LineCount, int Height) {
  if (LineCount <= 0 || Height <= 0) return 0;
  const long long Line = (long long)std::clamp(Y, 0, Height - 1) * LineCount / Height;
  return int(std::min<long long>(Line, LineCount - 1));
}

std::string AnyRuleQuery(const THighlightSet& Set) {
  std::string Query;
  for (const THighlightRule& Rule : Set.Rules) {
    if (!HighlightRuleError(Rule).isEmpty()) continue;
    // The parentheses keep a rule's own operators from binding across the joining "or".
    Query += (Query.empty() ? "(" : " or (") + Rule.Query + ")";
  }
  return Query;
}

std::string FindQueryText(const TFindQuery& Query) {
  if (Query.Text.isEmpty()) return {};
  if (Query.RegularExpression || Query.WholeWord) {
    // A slash ends the expression in the query language: inside it is written \/.
    QString Pattern = Query.RegularExpression
                          ? QString(Query.Text).replace(QLatin1Char('/'), QLatin1String("\\/"))
                          : QRegularExpression::escape(Query.Text);
    // The group makes both \b apply to the whole pattern: a|b ungrouped would read as \ba or b\b.
    if (Query.WholeWord) Pattern = QStringLiteral("\\b(?:%1)\\b").arg(Pattern);
    return "/" + Pattern.toStdString() + (Query.MatchCase ? "/" : "/i");
  }
  QString Quoted = Query.Text;
  // Backslashes are doubled first; done second, this would also double those added before quotes,
  // and the quote would end the text early.
  Quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
      .replace(QLatin1Char('"'), QLatin1String("\\\""));
  return (Query.MatchCase ? "case:\"" : "\"") + Quoted.toStdString() + "\"";
}

}  // namespace chromapane
