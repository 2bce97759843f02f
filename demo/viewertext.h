// SPDX-License-Identifier: MIT
// The viewer's texts and lists that need no window: the status bar's fields,
// the list of recently opened files, the caption and the names it writes.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

#include "chromapane.h"

namespace chromapane {

// "Ln X, Col Y" for the 0-based line and column.
QString PositionText(int Line, int Column);
// "N lines" ("1 line").
QString LineCountText(int Lines);
// A file size as people read it: bytes up to 1 KiB, then KiB, MiB, GiB with one decimal.
QString FileSizeText(std::int64_t Bytes);
// The document's encoding and the view's mode: "UTF-8, terminal".
QString EncodingText(TDetectedEncoding Encoding, TEscapeMode Mode);

// How many files the File menu's recent list keeps.
inline constexpr int kMaxRecentFiles = 8;
// Files with FileName first, once, and at most Max of them.
QList<QByteArray> WithRecentFile(QList<QByteArray> Files, const QByteArray& FileName,
                                 int Max = kMaxRecentFiles);

// Path as Export as HTML writes it: ".html" added to a name without an extension.
QString WithHtmlExtension(const QString& Path);
// The everyday window's caption: "NAME — Program", or Program with no file; a
// compressed file's NAME says its Format: "app.log.gz (gzip)".
QString ViewerCaption(const QString& FilePath, const QString& Program, const QString& Format = {});
// What a failure report shows: the message, then the cause on a line of its own.
QString FailureText(const QString& Message, const QString& Cause);

}  // namespace chromapane
