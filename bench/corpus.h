// SPDX-License-Identifier: MIT
// Deterministic benchmark documents, written at run time and kept between runs.
#pragma once

#include <cstddef>
#include <string>

struct TCorpus {
  std::string Log;          // about 100 MB of ANSI-coloured log lines
  std::string ShortLines;   // 10 million short lines
  std::string Cyrillic;     // 10 MB of code page 1251 Cyrillic mixed with Latin
  std::string OneLongLine;  // a single line of 10 MB, dense with colour sequences
  std::string Utf8Log;      // about 100 MB of coloured log lines in UTF-8, some words Cyrillic
};

// Writes the corpus into Directory (reusing files of the right size) and returns
// their paths. Scale 1 is full size; smaller scales shrink every file alike.
TCorpus MakeCorpus(const std::string& Directory, double Scale);

// Writes the first megabyte of whole lines of Sample again and again to Path
// until Bytes are written: a log of any size in the time the disk takes.
void WriteRepeatedLog(const std::string& Path, std::size_t Bytes, const std::string& Sample);

// A text that occurs nowhere in the corpus, in any case.
constexpr const char* kAbsentWord = "quokka-zebra";
