// SPDX-License-Identifier: MIT
// Files and line lists for the tests: writing a document, reading a file back,
// and building or listing a control's lines.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stringlist.h"

// Writes Bytes to Path, replacing what was there; a file that cannot be
// written ends the test run, since every check after it would mislead.
inline void WriteFile(const QString& Path, QByteArrayView Bytes) {
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate))
    qFatal("cannot write %s", qPrintable(Path));
  File.write(Bytes.data(), Bytes.size());
}

// The whole file at Path; empty when it cannot be read.
inline QByteArray ReadFile(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Archive cut off three fifths in (Truncated), or with 64 bytes there turned
// to noise: the damage a compressed log meets.
inline QByteArray DamagedArchive(QByteArray Archive, bool Truncated) {
  const qsizetype Middle = Archive.size() * 3 / 5;
  if (Truncated) {
    Archive.truncate(Middle);
    return Archive;
  }
  for (qsizetype At = Middle; At < Middle + 64 && At < Archive.size(); ++At)
    Archive[At] = char(Archive[At] ^ 0x5A);
  return Archive;
}

// Lines, each ended by CR LF.
inline std::string WithCrLf(const std::vector<std::string>& Lines) {
  std::string Result;
  for (const std::string& Line : Lines) Result += Line + "\r\n";
  return Result;
}

// A list holding Texts in order.
inline std::unique_ptr<chromapane::TStringList> ListOf(const std::vector<std::string>& Texts) {
  auto List = std::make_unique<chromapane::TStringList>();
  for (const std::string& Text : Texts) List->Add(Text);
  return List;
}

// Count lines "Label N ", each filled up with Fill to Length bytes.
inline std::unique_ptr<chromapane::TStringList> MakeLines(int Count, int Length,
                                                          std::string_view Label = "line",
                                                          char Fill = 'x') {
  auto List = std::make_unique<chromapane::TStringList>();
  for (int Index = 0; Index < Count; ++Index) {
    std::string Line = std::string(Label) + " " + std::to_string(Index) + " ";
    Line.resize(std::size_t(Length), Fill);
    List->Add(Line);
  }
  return List;
}

// The lines of List.
inline std::vector<std::string> LinesOf(const chromapane::TStringList& List) {
  std::vector<std::string> Result;
  for (int Index = 0; Index < List.Count(); ++Index) Result.emplace_back(List.Strings(Index));
  return Result;
}

// The lines of List as byte arrays, the form Qt Test data tables hold them in.
inline QByteArrayList ByteLinesOf(const chromapane::TStringList& List) {
  QByteArrayList Result;
  for (int Index = 0; Index < List.Count(); ++Index) {
    const std::string_view Line = List.Strings(Index);
    Result << QByteArray(Line.data(), qsizetype(Line.size()));
  }
  return Result;
}
