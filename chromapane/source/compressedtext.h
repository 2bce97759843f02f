// SPDX-License-Identifier: MIT
// A compressed file's text as a document reads it: made once by the reader's
// first pass, which keeps its checkpoints, and read back anywhere through them.
#pragma once

#include <memory>
#include <string>

#include "compressed.h"
#include "textsource.h"

namespace chromapane::source {

class TCompressedText final : public TTextSource {
 public:
  TCompressedText(std::unique_ptr<TCompressedReader> Reader, std::uint64_t TextLimit);

  void Produce(const TSink& Sink, const std::atomic<bool>* Cancel) override;
  std::size_t Read(std::size_t Offset, std::size_t Count, char* Target) const override;
  double Progress() const override;
  std::string Problem() const override;

  const TCompressedReader& Reader() const { return *FReader; }
  /// The most text the file may bring (the reader stops there).
  std::uint64_t TextLimit() const { return FTextLimit; }

 private:
  std::unique_ptr<TCompressedReader> FReader;
  std::uint64_t FTextLimit;
  std::atomic<std::uint64_t> FConsumed{0};  // compressed bytes the first pass has used
};

/// The text of the file Path when its bytes start as a compressed format's
/// do; null for any other file (or one that cannot be opened).
std::shared_ptr<TCompressedText> OpenCompressedText(const std::string& Path);

}  // namespace chromapane::source
