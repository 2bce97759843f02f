// SPDX-License-Identifier: MIT
// zstd through libzstd, restartable where a frame (or skippable frame) ends:
// files of several frames get checkpoints there; one long frame is spooled.
#include <zstd.h>

#include "decoder.h"

namespace chromapane::source {

namespace {
class TZstdDecoder final : public TDecoder {
 public:
  TZstdDecoder() : FContext(ZSTD_createDCtx()) {}
  ~TZstdDecoder() override { ZSTD_freeDCtx(FContext); }

  void Begin(const TCheckpoint&) override {
    if (FContext) ZSTD_DCtx_reset(FContext, ZSTD_reset_session_only);
    FFrameEnded = false;
  }

  TStep Decode(std::span<const unsigned char> In, bool AtEnd, std::span<char> Out) override {
    TStep Step;
    if (FFrameEnded && In.empty() && AtEnd) {
      Step.Status = TStepStatus::Finished;
      return Step;
    }
    if (!FContext) {
      FProblem = "not enough memory";
      Step.Status = TStepStatus::Damaged;
      return Step;
    }
    ZSTD_inBuffer Input{In.data(), In.size(), 0};
    ZSTD_outBuffer Output{Out.data(), Out.size(), 0};
    const std::size_t Result = ZSTD_decompressStream(FContext, &Output, &Input);
    Step.Consumed = Input.pos;
    Step.Produced = Output.pos;  // kept when damaged, as the first pass and reads must agree
    if (ZSTD_isError(Result)) {
      FProblem = ZSTD_getErrorName(Result);
      Step.Status = TStepStatus::Damaged;
      return Step;
    }
    // Zero: a frame is complete and flushed, so the next one starts afresh
    // (reported even without progress, as the state has changed).
    FFrameEnded = Result == 0;
    if (FFrameEnded)
      Step.Status =
          Input.pos == In.size() && AtEnd ? TStepStatus::Finished : TStepStatus::Restartable;
    return Step;
  }

 private:
  ZSTD_DCtx* FContext;
  bool FFrameEnded = false;
};
}  // namespace

TDecoderFactory ZstdDecoders() {
  return [] { return std::make_unique<TZstdDecoder>(); };
}

}  // namespace chromapane::source
