// SPDX-License-Identifier: MIT
// The parsed form of a query: a small tree of operators over terms.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cells.h"
#include "regexterm.h"

namespace chromapane::query {

enum class TNodeKind {
  And,
  Or,
  Not,
  Text,
  ExactText,
  Regex,
  Foreground,
  Background,
  Attribute,
  Link
};

// A colour a term asks for: the default colour, one of the eight names (and
// its bright form), or a colour given as #rrggbb.
struct TColourTerm {
  enum TKind { Default, Named, Exact } Kind = Default;
  int Name = 0;    // 0 black ... 7 white, for Named
  TColor Rgb = 0;  // for Exact
};

class TQueryNode {
 public:
  explicit TQueryNode(TNodeKind Kind) : Kind(Kind) {}

  TNodeKind Kind;
  std::vector<std::unique_ptr<TQueryNode>> Children;  // And, Or: two or more; Not: one
  std::u32string Text;  // Text: folded for search; ExactText: as written
  std::unique_ptr<TRegexTerm> Regex;
  TColourTerm Colour;
  TCellFlags Flags = 0;  // Attribute
};

}  // namespace chromapane::query
