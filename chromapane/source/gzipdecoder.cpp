// SPDX-License-Identifier: MIT
// gzip through zlib, restartable at deflate block ends: a checkpoint keeps the
// bit offset into the compressed data and the 32 KB of output before it, from
// which a raw inflate resumes. Members follow one another; each is checked.
#include <zlib.h>

#include "decoder.h"

namespace chromapane::source {

namespace {
constexpr int kGzipWindowBits = 15 + 16;  // the deflate window, gzip wrapper only
constexpr int kRawWindowBits = -15;       // the deflate window, no wrapper
constexpr std::size_t kTrailerBytes = 8;  // CRC-32 and length after a member
// data_type flags inflate sets when it stops with Z_BLOCK.
constexpr int kAtBlockBoundary = 128;
constexpr int kInLastBlock = 64;
constexpr int kUnusedBitsMask = 7;

bool StartsMember(std::span<const unsigned char> In) {
  return In.size() >= 2 && In[0] == 0x1F && In[1] == 0x8B;
}

class TGzipDecoder final : public TDecoder {
 public:
  TGzipDecoder() { FReady = inflateInit2(&FStream, kGzipWindowBits) == Z_OK; }
  ~TGzipDecoder() override { inflateEnd(&FStream); }

  std::uint64_t InputStart(const TCheckpoint& From) const override {
    return From.Input - (From.Detail ? 1 : 0);  // the byte holding the unused bits
  }

  void Begin(const TCheckpoint& From) override {
    FRaw = From.InsideMember;
    FPrimeBits = From.InsideMember ? int(From.Detail) : 0;
    FWindow = From.InsideMember ? From.Window : std::vector<unsigned char>{};
    FNeedsSetup = From.InsideMember;
    FMemberEnded = false;
    FMemberStarting = !From.InsideMember;
    FTrailerLeft = 0;
    if (FReady) inflateReset2(&FStream, FRaw ? kRawWindowBits : kGzipWindowBits);
  }

  TStep Decode(std::span<const unsigned char> In, bool AtEnd, std::span<char> Out) override {
    if (!FReady) return Damage("not enough memory");
    TStep Step;
    if (FNeedsSetup && !SetUp(In, Step)) return Step;
    // A member's end goes on to its trailer and the next member in the same
    // step, so that a step without progress always means "more input".
    if (!FTrailerLeft && !FMemberEnded) {
      Step = Inflate(In.subspan(Step.Consumed), Out, Step);
      if (Step.Status != TStepStatus::Going || (!FTrailerLeft && !FMemberEnded)) return Step;
    }
    if (FTrailerLeft) {
      const std::size_t Skipped = std::min(FTrailerLeft, In.size() - Step.Consumed);
      FTrailerLeft -= Skipped;
      Step.Consumed += Skipped;
      if (FTrailerLeft) return Step;
      FMemberEnded = true;
    }
    return NextMember(In, AtEnd, Step);
  }

  void DescribeRestart(TCheckpoint& At) const override {
    At.InsideMember = !FMemberStarting;
    At.Detail = At.InsideMember ? std::uint32_t(FStream.data_type & kUnusedBitsMask) : 0;
  }

 private:
  TStep Damage(const char* Why) {
    FProblem = Why ? Why : "invalid compressed data";
    TStep Step;
    Step.Status = TStepStatus::Damaged;
    return Step;
  }

  // Primes the leftover bits and the window of a checkpoint inside a member.
  bool SetUp(std::span<const unsigned char> In, TStep& Step) {
    if (FPrimeBits) {
      if (In.empty()) return false;
      inflatePrime(&FStream, FPrimeBits, In[0] >> (8 - FPrimeBits));
      Step.Consumed = 1;
    }
    if (!FWindow.empty()) inflateSetDictionary(&FStream, FWindow.data(), uInt(FWindow.size()));
    FNeedsSetup = false;
    return true;
  }

  // After a member: another member, or the end (anything else after the last
  // member is ignored, as gzip itself does).
  TStep NextMember(std::span<const unsigned char> In, bool AtEnd, TStep Step) {
    const auto Rest = In.subspan(Step.Consumed);
    if (Rest.size() < 2 && !AtEnd) return Step;
    if (!StartsMember(Rest)) {
      Step.Status = TStepStatus::Finished;
      return Step;
    }
    inflateReset2(&FStream, kGzipWindowBits);
    FRaw = false;
    FMemberEnded = false;
    FMemberStarting = true;
    Step.Status = TStepStatus::Restartable;
    return Step;
  }

  TStep Inflate(std::span<const unsigned char> In, std::span<char> Out, TStep Step) {
    FMemberStarting = false;
    FStream.next_in = const_cast<Bytef*>(In.data());
    FStream.avail_in = uInt(In.size());
    FStream.next_out = reinterpret_cast<Bytef*>(Out.data());
    FStream.avail_out = uInt(Out.size());
    const int Result = inflate(&FStream, Z_BLOCK);
    Step.Consumed += In.size() - FStream.avail_in;
    Step.Produced = Out.size() - FStream.avail_out;
    if (Result == Z_STREAM_END) {
      // A member resumed inside has its trailer still to pass, unchecked.
      FTrailerLeft = FRaw ? kTrailerBytes : 0;
      FMemberEnded = !FRaw;
      return Step;
    }
    if (Result != Z_OK && Result != Z_BUF_ERROR) {
      const TStep Broken = Damage(Result == Z_MEM_ERROR ? "not enough memory" : FStream.msg);
      Step.Status = Broken.Status;
      return Step;
    }
    const int Flags = FStream.data_type;
    if ((Flags & kAtBlockBoundary) && !(Flags & kInLastBlock))
      Step.Status = TStepStatus::Restartable;
    return Step;
  }

  z_stream FStream{};
  bool FReady = false;
  bool FRaw = false;
  bool FNeedsSetup = false;
  bool FMemberEnded = false;
  bool FMemberStarting = false;  // at the header of a member, so no window is needed
  int FPrimeBits = 0;
  std::size_t FTrailerLeft = 0;
  std::vector<unsigned char> FWindow;
};
}  // namespace

TDecoderFactory GzipDecoders() {
  return [] { return std::make_unique<TGzipDecoder>(); };
}

}  // namespace chromapane::source
