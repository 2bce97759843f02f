// SPDX-License-Identifier: MIT
// xz through liblzma. When the file's index lists several blocks, decoding
// goes block by block and restarts at any block start; otherwise (one block,
// or an index that cannot be read because the file is damaged) it decodes
// the streams in order from the start and the reader spools what it must.
#include <lzma.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "decoder.h"

namespace chromapane::source {

namespace {
constexpr std::size_t kIndexReadBytes = 64 << 10;
// Enough for the index of any sensible file; a bigger one is not trusted.
constexpr std::uint64_t kIndexMemoryLimit = 64ull << 20;
constexpr int kMostIndexReads = 1 << 16;

struct TXzBlock {
  std::uint64_t Input;  // where its header starts in the file
  lzma_check Check;     // the check its stream uses
};
using TXzBlocks = std::vector<TXzBlock>;

const char* XzProblem(lzma_ret Result) {
  switch (Result) {
    case LZMA_MEM_ERROR:
      return "not enough memory";
    case LZMA_MEMLIMIT_ERROR:
      return "it needs more memory than allowed";
    case LZMA_FORMAT_ERROR:
      return "not xz data";
    case LZMA_OPTIONS_ERROR:
      return "unsupported options";
    case LZMA_DATA_ERROR:
      return "invalid compressed data";
    default:
      return "the decompressor failed";
  }
}

// The blocks the file's index lists, empty when it cannot be read.
TXzBlocks ReadBlocks(int Fd, std::uint64_t Size) {
  lzma_stream Stream = LZMA_STREAM_INIT;
  lzma_index* Index = nullptr;
  TXzBlocks Blocks;
  if (lzma_file_info_decoder(&Stream, &Index, kIndexMemoryLimit, Size) != LZMA_OK) return Blocks;
  std::vector<std::uint8_t> Buffer(kIndexReadBytes);
  std::uint64_t Position = 0;
  lzma_ret Result = LZMA_OK;
  for (int Read = 0; Read < kMostIndexReads && Result == LZMA_OK; ++Read) {
    if (Stream.avail_in == 0) {
      const ssize_t Got = ::pread(Fd, Buffer.data(), Buffer.size(), off_t(Position));
      if (Got <= 0) break;
      Position += std::uint64_t(Got);
      Stream.next_in = Buffer.data();
      Stream.avail_in = std::size_t(Got);
    }
    Result = lzma_code(&Stream, LZMA_RUN);
    if (Result == LZMA_SEEK_NEEDED) {
      Position = Stream.seek_pos;
      Stream.avail_in = 0;
      Result = LZMA_OK;
    }
  }
  if (Result == LZMA_STREAM_END && Index) {
    lzma_index_iter Iterator;
    lzma_index_iter_init(&Iterator, Index);
    while (!lzma_index_iter_next(&Iterator, LZMA_INDEX_ITER_BLOCK))
      Blocks.push_back({Iterator.block.compressed_file_offset, Iterator.stream.flags->check});
  }
  lzma_end(&Stream);
  if (Index) lzma_index_end(Index, nullptr);
  return Blocks;
}

class TXzDecoder final : public TDecoder {
 public:
  explicit TXzDecoder(std::shared_ptr<const TXzBlocks> Blocks) : FBlocks(std::move(Blocks)) {}
  ~TXzDecoder() override {
    lzma_end(&FStream);
    FreeFilterOptions();
  }

  std::uint64_t InputStart(const TCheckpoint& From) const override {
    return Indexed() ? (*FBlocks)[From.Detail].Input : From.Input;
  }

  void Begin(const TCheckpoint& From) override {
    FBlock = From.Detail;
    FPosition = InputStart(From);
    FNeedsHeader = Indexed();
    if (!Indexed()) Check(lzma_stream_decoder(&FStream, kDecoderMemoryLimit, LZMA_CONCATENATED));
  }

  TStep Decode(std::span<const unsigned char> In, bool AtEnd, std::span<char> Out) override {
    TStep Step;
    if (!FProblem.empty()) return Broken(Step);
    if (Indexed() && FBlock >= FBlocks->size()) {
      Step.Status = TStepStatus::Finished;
      return Step;
    }
    if (FNeedsHeader && !StartBlock(In, Step)) return Step;
    const std::size_t HeaderBytes = Step.Consumed;
    FStream.next_in = In.data() + Step.Consumed;
    FStream.avail_in = In.size() - Step.Consumed;
    FStream.next_out = reinterpret_cast<std::uint8_t*>(Out.data());
    FStream.avail_out = Out.size();
    const lzma_ret Result = lzma_code(&FStream, AtEnd && !Indexed() ? LZMA_FINISH : LZMA_RUN);
    Step.Consumed = In.size() - FStream.avail_in;
    Step.Produced = Out.size() - FStream.avail_out;
    FPosition += Step.Consumed - HeaderBytes;
    if (Result == LZMA_STREAM_END) return Ended(Step);
    if (Result != LZMA_OK && Result != LZMA_BUF_ERROR) Check(Result);
    return FProblem.empty() ? Step : Broken(Step);
  }

  void DescribeRestart(TCheckpoint& At) const override {
    At.Detail = std::uint32_t(FBlock);
    At.Input = (*FBlocks)[FBlock].Input;
  }

 private:
  bool Indexed() const { return FBlocks && !FBlocks->empty(); }

  void Check(lzma_ret Result) {
    if (Result != LZMA_OK) FProblem = XzProblem(Result);
  }
  TStep Broken(TStep Step) {
    Step.Status = TStepStatus::Damaged;
    return Step;
  }

  // Passes on to the next block, or ends.
  TStep Ended(TStep Step) {
    if (!Indexed() || ++FBlock >= FBlocks->size()) {
      Step.Status = TStepStatus::Finished;
      return Step;
    }
    FNeedsHeader = true;
    Step.Status = TStepStatus::Restartable;
    return Step;
  }

  // Skips to the block's header and starts its decoder; false when the step
  // ends here (skipping, waiting for input, or damaged).
  bool StartBlock(std::span<const unsigned char> In, TStep& Step) {
    const std::uint64_t Header = (*FBlocks)[FBlock].Input;
    if (FPosition < Header) {
      Step.Consumed = std::size_t(Header - FPosition);
      FPosition = Header;
      return false;
    }
    if (In.empty()) return false;
    FreeFilterOptions();
    lzma_block& Block = FBlockInfo;  // the decoder reads and writes it until the block ends
    Block = lzma_block{};
    Block.version = 1;
    Block.check = (*FBlocks)[FBlock].Check;
    Block.filters = FFilters;
    Block.header_size = lzma_block_header_size_decode(In[0]);
    if (In.size() < Block.header_size) return false;
    Check(lzma_block_header_decode(&Block, nullptr, In.data()));
    if (FProblem.empty()) {
      FHasFilters = true;
      if (lzma_raw_decoder_memusage(FFilters) > kDecoderMemoryLimit)
        FProblem = XzProblem(LZMA_MEMLIMIT_ERROR);
      else
        Check(lzma_block_decoder(&FStream, &Block));
    }
    if (!FProblem.empty()) {
      Step.Status = TStepStatus::Damaged;
      return false;
    }
    Step.Consumed = Block.header_size;
    FPosition += Block.header_size;
    FNeedsHeader = false;
    return true;
  }

  void FreeFilterOptions() {
    for (int Filter = 0; FHasFilters && FFilters[Filter].id != LZMA_VLI_UNKNOWN; ++Filter)
      std::free(FFilters[Filter].options);
    FHasFilters = false;
  }

  std::shared_ptr<const TXzBlocks> FBlocks;
  lzma_stream FStream = LZMA_STREAM_INIT;
  lzma_block FBlockInfo{};
  lzma_filter FFilters[LZMA_FILTERS_MAX + 1] = {};
  bool FHasFilters = false;
  std::size_t FBlock = 0;
  std::uint64_t FPosition = 0;
  bool FNeedsHeader = false;
};
}  // namespace

TDecoderFactory XzDecoders(int Fd, std::uint64_t Size) {
  auto Blocks = std::make_shared<const TXzBlocks>(ReadBlocks(Fd, Size));
  // One block restarts nowhere but at the start: decode it as a stream.
  if (Blocks->size() < 2) Blocks = std::make_shared<const TXzBlocks>();
  return [Blocks] { return std::make_unique<TXzDecoder>(Blocks); };
}

}  // namespace chromapane::source
