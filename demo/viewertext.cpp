// SPDX-License-Identifier: MIT
#include "viewertext.h"

#include <QFileInfo>

namespace chromapane {

namespace {
// Turns plain values such as a 0-based position, a byte count or a path into the text and lists a
// viewer displays or writes. The functions share no state and do not call one another, so they
// work in any order. Each result depends on the arguments alone.
constexpr std::int64_t kKibi = 1024;
constexpr int kSizeDecimals = 1;
}  // namespace

QString PositionText(int Line, int Column) {
  return QStringLiteral("Ln %1, Col %2").arg(Line + 1).arg(Column + 1);
}

QString LineCountText(int Lines) {
  return Lines == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(Lines);
}

QString FileSizeText(std::int64_t Bytes) {
  if (Bytes < kKibi) return QStringLiteral("%1 bytes").arg(Bytes);
  static const char* const Units[] = {"KiB", "MiB", "GiB", "TiB"};
  // This first division makes Unit 0 mean KiB: 1536 bytes gives 1.5 KiB, while 1048576 gives 1024,
  // which the loop turns into 1.0 MiB.
  double Size = double(Bytes) / kKibi;
  int Unit = 0;
  // The bound on Unit stops at TiB, so larger sizes only grow the number.
  while (Size >= kKibi && Unit + 1 < int(std::size(Units))) {
    Size /= kKibi;
    ++Unit;
  }
  return QStringLiteral("%1 %2").arg(Size, 0, 'f', kSizeDecimals).arg(QLatin1String(Units[Unit]));
}

QString EncodingText(TDetectedEncoding Encoding, TEscapeMode Mode) {
  QString Name;
  switch (Encoding) {
    case deUtf8:
      Name = QStringLiteral("UTF-8");
      break;
    case deUtf16Le:
      Name = QStringLiteral("UTF-16 LE");
      break;
    case deUtf16Be:
      Name = QStringLiteral("UTF-16 BE");
      break;
    default:
      Name = QStringLiteral("Windows-1251");
      break;
  }
  return Name + (Mode == emTerminal ? QStringLiteral(", terminal") : QStringLiteral(", classic"));
}

QList<QByteArray> WithRecentFile(QList<QByteArray> Files, const QByteArray& FileName, int Max) {
  // Removing first moves a file already listed to the front instead of listing it twice.
  Files.removeAll(FileName);
  Files.prepend(FileName);
  while (Files.size() > Max) Files.removeLast();
  return Files;
}

QString WithHtmlExtension(const QString& Path) {
  // Only the file name's last dot counts: "app" becomes "app.html", "app.log" stays.
  return QFileInfo(Path).suffix().isEmpty() ? Path + QStringLiteral(".html") : Path;
}

QString ViewerCaption(const QString& FilePath, const QString& Program, const QString& Format) {
  if (FilePath.isEmpty()) return Program;
  QString Name = QFileInfo(FilePath).fileName();
  if (!Format.isEmpty()) Name += QStringLiteral(" (%1)").arg(Format);
  // One arg call with both strings substitutes in a single pass, so a "%2" inside a file name
  // stays as it is.
  return QStringLiteral("%1 \u2014 %2").arg(Name, Program);
}

QString FailureText(const QString& Message, const QString& Cause) {
  return Cause.isEmpty() ? Message : Message + QLatin1Char('\n') + Cause;
}

}  // namespace chromapane
