// SPDX-License-Identifier: MIT
// bzip2 through libbz2, which restarts only where a stream starts: files of
// several streams (as parallel compressors write them) get a checkpoint at
// stream starts; a long single stream is spooled by the reader.
#include <bzlib.h>

#include <cstring>

#include "decoder.h"

namespace chromapane::source {

namespace {
const char* Bzip2Problem(int Result) {
  switch (Result) {
    case BZ_MEM_ERROR:
      return "not enough memory";
    case BZ_DATA_ERROR_MAGIC:
      return "not bzip2 data";
    case BZ_DATA_ERROR:
      return "invalid compressed data";
    default:
      return "the decompressor failed";
  }
}

class TBzip2Decoder final : public TDecoder {
 public:
  ~TBzip2Decoder() override { End(); }

  void Begin(const TCheckpoint&) override { Start(); }

  TStep Decode(std::span<const unsigned char> In, bool AtEnd, std::span<char> Out) override {
    TStep Step;
    if (FStreamEnded) return NextStream(In, AtEnd);
    FStream.next_in = const_cast<char*>(reinterpret_cast<const char*>(In.data()));
    FStream.avail_in = unsigned(In.size());
    FStream.next_out = Out.data();
    FStream.avail_out = unsigned(Out.size());
    const int Result = FReady ? BZ2_bzDecompress(&FStream) : BZ_MEM_ERROR;
    Step.Consumed = In.size() - FStream.avail_in;
    Step.Produced = Out.size() - FStream.avail_out;
    if (Result != BZ_OK && Result != BZ_STREAM_END) {
      FProblem = Bzip2Problem(Result);
      Step.Status = TStepStatus::Damaged;
    }
    if (Result != BZ_STREAM_END) return Step;
    // Straight on to what follows, so that a step without progress always
    // means "more input".
    FStreamEnded = true;
    const TStep After = NextStream(In.subspan(Step.Consumed), AtEnd);
    Step.Status = After.Status;
    return Step;
  }

 private:
  void Start() {
    End();
    std::memset(&FStream, 0, sizeof FStream);
    FReady = BZ2_bzDecompressInit(&FStream, 0, 0) == BZ_OK;
    FStreamEnded = false;
  }
  void End() {
    if (FReady) BZ2_bzDecompressEnd(&FStream);
    FReady = false;
  }

  // After a stream: another stream, or the end (anything else is ignored, as
  // bzip2 itself does with trailing garbage).
  TStep NextStream(std::span<const unsigned char> In, bool AtEnd) {
    TStep Step;
    constexpr std::string_view kMagic = "BZh";
    if (In.size() < kMagic.size() && !AtEnd) return Step;
    if (In.size() < kMagic.size() || std::memcmp(In.data(), kMagic.data(), kMagic.size()) != 0) {
      Step.Status = TStepStatus::Finished;
      return Step;
    }
    Start();
    Step.Status = TStepStatus::Restartable;
    return Step;
  }

  bz_stream FStream{};
  bool FReady = false;
  bool FStreamEnded = false;
};
}  // namespace

TDecoderFactory Bzip2Decoders() {
  return [] { return std::make_unique<TBzip2Decoder>(); };
}

}  // namespace chromapane::source
