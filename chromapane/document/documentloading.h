// SPDX-License-Identifier: MIT
// TDocumentLoading: a document's load whose large file the caller indexes on a
// thread of its own, for the control's test hooks, tests and benchmarks; not
// installed, so that the installed interface does not show the mapping.
#pragma once

#include <memory>
#include <string>

#include "document.h"

namespace chromapane {

class TMappedText;

class TDocumentLoading {
 public:
  // Document.BeginLoad that leaves the indexing to the caller: it indexes the
  // returned mapping (TMappedText::Index) and calls Document.FollowIndex.
  // Null when the file was read whole (or not at all: then Cause is set).
  static std::shared_ptr<TMappedText> OpenIndexedByCaller(TDocument& Document,
                                                          const std::string& FileName,
                                                          const TReading& Reading,
                                                          std::string& Cause) {
    return Document.Open(FileName, Reading, Cause, TDocument::ixCaller);
  }
};

}  // namespace chromapane
