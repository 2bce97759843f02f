// SPDX-License-Identifier: MIT
#include "compressedtext.h"

#include <algorithm>
#include <cstring>

#include "spool.h"

namespace chromapane::source {

namespace {
// Far more text than a log holds; it bounds the room the index sets aside.
constexpr std::uint64_t kMostTextBytes = std::uint64_t(1) << 40;
}  // namespace

TCompressedText::TCompressedText(std::unique_ptr<TCompressedReader> Reader, std::uint64_t TextLimit)
    : FReader(std::move(Reader)), FTextLimit(TextLimit) {}

void TCompressedText::Produce(const TSink& Sink, const std::atomic<bool>* Cancel) {
  FReader->Index(Sink, Cancel, &FConsumed);
}

std::size_t TCompressedText::Read(std::size_t Offset, std::size_t Count, char* Target) const {
  const std::string Text = FReader->Read(Offset, Count);
  std::memcpy(Target, Text.data(), Text.size());
  return Text.size();
}

double TCompressedText::Progress() const {
  const std::uint64_t Size = FReader->FileSize();
  return Size ? double(FConsumed.load()) / double(Size) : 1.0;
}

std::string TCompressedText::Problem() const {
  return FReader->Problem();
}

std::shared_ptr<TCompressedText> OpenCompressedText(const std::string& Path) {
  // The text is bounded as a stream's spool is, whether or not any of it is
  // spooled: a decompression bomb stops there, and says so.
  TCompressedOptions Options;
  Options.SpoolDirectory = SpoolFolder();
  Options.SpoolLimit =
      std::uint64_t(std::max<std::int64_t>(1, DefaultSpoolLimit(Options.SpoolDirectory)));
  Options.OutputLimit = std::min(Options.SpoolLimit, kMostTextBytes);
  auto Reader = std::make_unique<TCompressedReader>(Path, Options);
  if (Reader->Format() == TCompression::None) return nullptr;
  return std::make_shared<TCompressedText>(std::move(Reader), Options.OutputLimit);
}

}  // namespace chromapane::source
