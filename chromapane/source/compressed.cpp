// SPDX-License-Identifier: MIT
// The compressed reader: format detection, the first pass that keeps
// checkpoints (or spools what cannot be restarted), and reads from them.
#include "compressed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "input.h"

namespace chromapane::source {

namespace {
// The decoders' history a gzip checkpoint keeps (deflate's window).
constexpr std::size_t kWindowBytes = 32 << 10;
// Decompressed bytes handed to the sink at a time.
constexpr std::size_t kChunkBytes = 256 << 10;
constexpr std::size_t kMagicBytes = 6;

// Steps in a row without progress a decoder may take to change its state.
constexpr int kMostIdleSteps = 4;

// True when Step made no progress and the decoder needs more input: it said
// so, or it has gone on too long without progress (counted in IdleSteps).
bool Stalled(const TStep& Step, int& IdleSteps) {
  if (Step.Consumed > 0 || Step.Produced > 0) {
    IdleSteps = 0;
    return false;
  }
  return Step.Status == TStepStatus::Going || ++IdleSteps > kMostIdleSteps;
}

bool StartsWith(std::string_view Head, std::string_view Magic) {
  return Head.substr(0, Magic.size()) == Magic;
}

// A zstd skippable frame starts with 0x184D2A50 to 0x184D2A5F, little-endian.
bool IsZstdSkippable(std::string_view Head) {
  return Head.size() >= 4 && (static_cast<unsigned char>(Head[0]) & 0xF0) == 0x50 &&
         StartsWith(Head.substr(1), "\x2A\x4D\x18");
}

std::string WithThousands(std::uint64_t Number) {
  std::string Digits = std::to_string(Number);
  for (int At = int(Digits.size()) - 3; At > 0; At -= 3) Digits.insert(std::size_t(At), ",");
  return Digits;
}

TDecoderFactory DecodersFor(TCompression Format, int Fd, std::uint64_t Size) {
  switch (Format) {
    case TCompression::Gzip:
      return GzipDecoders();
    case TCompression::Bzip2:
      return Bzip2Decoders();
    case TCompression::Xz:
      return XzDecoders(Fd, Size);
    case TCompression::Zstd:
      return ZstdDecoders();
    case TCompression::None:
      break;
  }
  return {};
}
}  // namespace

TCompression DetectCompression(std::string_view Head) {
  if (StartsWith(Head, "\x1F\x8B")) return TCompression::Gzip;
  if (StartsWith(Head, "BZh")) return TCompression::Bzip2;
  if (StartsWith(Head, std::string_view("\xFD"
                                        "7zXZ\0",
                                        6)))
    return TCompression::Xz;
  if (StartsWith(Head, "\x28\xB5\x2F\xFD") || IsZstdSkippable(Head)) return TCompression::Zstd;
  return TCompression::None;
}

const char* CompressionName(TCompression Format) {
  switch (Format) {
    case TCompression::Gzip:
      return "gzip";
    case TCompression::Bzip2:
      return "bzip2";
    case TCompression::Xz:
      return "xz";
    case TCompression::Zstd:
      return "zstd";
    case TCompression::None:
      break;
  }
  return "";
}

TCompressedReader::TCompressedReader(const std::string& Path, TCompressedOptions Options)
    : FPath(Path), FOptions(std::move(Options)) {
  FOptions.CheckpointSpacing = std::max<std::uint64_t>(FOptions.CheckpointSpacing, 1);
  FOptions.MaxRestartGap = std::max(FOptions.MaxRestartGap, FOptions.CheckpointSpacing);
  FFd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat Info {};
  if (FFd < 0 || ::fstat(FFd, &Info) != 0 || !S_ISREG(Info.st_mode)) return;
  FFileSize = std::uint64_t(Info.st_size);
  char Head[kMagicBytes] = {};
  const ssize_t Got = ::pread(FFd, Head, sizeof Head, 0);
  FFormat = DetectCompression(std::string_view(Head, Got > 0 ? std::size_t(Got) : 0));
  FDecoders = DecodersFor(FFormat, FFd, FFileSize);
  FCheckpoints.push_back(TCheckpoint{});
}

TCompressedReader::~TCompressedReader() {
  if (FFd >= 0) ::close(FFd);
}

TPassResult TCompressedReader::Index(const TSink& Sink, const std::atomic<bool>* Cancel,
                                     std::atomic<std::uint64_t>* Progress) {
  if (FFormat == TCompression::None) return Stop(TPassResult::Failed, "not compressed", 0);
  if (FPassStarted.exchange(true))
    return Stop(TPassResult::Failed, "the first pass has already run", 0);
  const std::unique_ptr<TDecoder> Decoder = FDecoders();
  Decoder->Begin(TCheckpoint{});
  TInput In(FFd, FFileSize, Decoder->InputStart(TCheckpoint{}));
  // Out holds the last kWindowBytes already handed on, then the chunk being filled.
  std::vector<char> Out(kWindowBytes + kChunkBytes);
  std::size_t Fill = 0, Delivered = 0;
  std::uint64_t Total = 0, LastCheckpoint = 0;
  int IdleSteps = 0;
  const auto Deliver = [&]() -> bool {
    const std::string_view Chunk(Out.data() + Delivered, Fill - Delivered);
    const std::uint64_t ChunkStart = Total - Chunk.size();
    Delivered = Fill;
    if (Chunk.empty()) return true;
    const std::uint64_t SpoolAt = FSpoolStart.load();
    if (Total > SpoolAt &&
        !FSpool->Append(Chunk.substr(std::size_t(std::max(SpoolAt, ChunkStart) - ChunkStart)))) {
      // The part that fits is readable and handed on; the rest is not.
      FReadable.store(SpoolAt + FSpool->Size());
      if (Sink) Sink(Chunk.substr(0, std::size_t(FReadable.load() - ChunkStart)));
      return false;
    }
    FReadable.store(Total);
    return Sink ? Sink(Chunk) : true;
  };
  const auto Finish = [&](TPassResult Result, std::string Message) {
    const bool Handed = Result == TPassResult::Cancelled || Deliver();
    if (FSpool && !FSpool->Ok()) {
      Result = TPassResult::LimitReached;
      Message = FSpool->Problem();
    } else if (!Handed && Result != TPassResult::Damaged) {
      Result = TPassResult::Cancelled;
    }
    return Stop(Result, std::move(Message), In.Position());
  };
  for (;;) {
    if (Cancel && Cancel->load()) return Finish(TPassResult::Cancelled, "reading was stopped");
    if (Fill == Out.size()) {
      if (!Deliver()) return Finish(TPassResult::Cancelled, "reading was stopped");
      std::memmove(Out.data(), Out.data() + Fill - kWindowBytes, kWindowBytes);
      Fill = Delivered = kWindowBytes;
    }
    std::size_t Room = Out.size() - Fill;
    if (FOptions.OutputLimit) {
      if (Total >= FOptions.OutputLimit)
        return Finish(TPassResult::LimitReached, "the text is longer than the limit of " +
                                                     WithThousands(FOptions.OutputLimit) +
                                                     " bytes");
      Room = std::size_t(std::min<std::uint64_t>(Room, FOptions.OutputLimit - Total));
    }
    const TStep Step = Decoder->Decode(In.Bytes(), In.AtEnd(), {Out.data() + Fill, Room});
    In.Consume(Step.Consumed);
    Fill += Step.Produced;
    Total += Step.Produced;
    if (Progress) Progress->store(In.Position());
    switch (Step.Status) {
      case TStepStatus::Damaged:
        return Finish(TPassResult::Damaged, Decoder->Problem());
      case TStepStatus::Finished:
        return Finish(TPassResult::Complete, {});
      case TStepStatus::Restartable:
        if (!Spooled() && Total - LastCheckpoint >= FOptions.CheckpointSpacing) {
          TCheckpoint Point;
          Point.Input = In.Position();
          Point.Output = Total;
          Decoder->DescribeRestart(Point);
          if (Point.InsideMember) {
            const std::size_t Kept = std::min(Fill, kWindowBytes);
            Point.Window.assign(Out.begin() + std::ptrdiff_t(Fill - Kept),
                                Out.begin() + std::ptrdiff_t(Fill));
          }
          AddCheckpoint(std::move(Point));
          LastCheckpoint = Total;
        }
        break;
      case TStepStatus::Going:
        break;
    }
    if (Stalled(Step, IdleSteps) && (In.AtEnd() || !In.Refill()))
      return Finish(TPassResult::Damaged, "the compressed data ends early");
    if (!Spooled() && Total - LastCheckpoint > FOptions.MaxRestartGap && !BeginSpool(Total))
      return Finish(TPassResult::LimitReached, FSpool->Problem());
  }
}

bool TCompressedReader::BeginSpool(std::uint64_t Start) {
  FSpool = std::make_unique<TSpoolFile>(FOptions.SpoolDirectory, FOptions.SpoolLimit);
  if (!FSpool->Ok()) return false;
  FSpoolStart.store(Start);
  return true;
}

TPassResult TCompressedReader::Stop(TPassResult Result, std::string Message, std::uint64_t Offset) {
  if (Result == TPassResult::Complete) return Result;
  std::lock_guard<std::mutex> Lock(FLock);
  FProblemOffset = Offset;
  const std::string Shown = WithThousands(FReadable.load());
  const std::string Name = CompressionName(FFormat);
  switch (Result) {
    case TPassResult::Damaged:
      FProblem = "The " + Name + " data of " + FPath + " is damaged at byte " +
                 WithThousands(Offset) + " of the file (" + Message + "); the " + Shown +
                 " bytes before the damage are shown.";
      break;
    case TPassResult::LimitReached:
      FProblem = "Reading " + FPath + " stopped: " + Message + "; the first " + Shown +
                 " bytes are shown.";
      break;
    case TPassResult::Cancelled:
      FProblem = "Reading " + FPath + " was stopped after " + Shown + " bytes.";
      break;
    default:
      FProblem = "Cannot read " + FPath + ": " + Message + ".";
  }
  return Result;
}

void TCompressedReader::AddCheckpoint(TCheckpoint Point) {
  std::lock_guard<std::mutex> Lock(FLock);
  FCheckpoints.push_back(std::move(Point));
}

TCheckpoint TCompressedReader::CheckpointBefore(std::uint64_t Offset) const {
  std::lock_guard<std::mutex> Lock(FLock);
  const auto After = std::upper_bound(
      FCheckpoints.begin(), FCheckpoints.end(), Offset,
      [](std::uint64_t Value, const TCheckpoint& Point) { return Value < Point.Output; });
  return *std::prev(After);
}

std::string TCompressedReader::Read(std::uint64_t Offset, std::size_t Length) const {
  std::string Text;
  const std::uint64_t End = std::min(FReadable.load(), Offset + std::uint64_t(Length));
  if (FFormat == TCompression::None || Offset >= End) return Text;
  Text.reserve(std::size_t(End - Offset));
  const std::uint64_t SpoolAt = FSpoolStart.load();
  if (Offset < SpoolAt) DecodeRange(Offset, std::min(End, SpoolAt), Text);
  const std::uint64_t SpooledFrom = std::max(Offset, SpoolAt);
  if (End > SpooledFrom && Text.size() == SpooledFrom - Offset)
    FSpool->ReadAt(SpooledFrom - SpoolAt, std::size_t(End - SpooledFrom), Text);
  return Text;
}

void TCompressedReader::DecodeRange(std::uint64_t Offset, std::uint64_t End,
                                    std::string& Text) const {
  const TCheckpoint From = CheckpointBefore(Offset);
  const std::unique_ptr<TDecoder> Decoder = FDecoders();
  Decoder->Begin(From);
  TInput In(FFd, FFileSize, Decoder->InputStart(From));
  std::vector<char> Out(kChunkBytes);
  std::uint64_t Position = From.Output;
  int IdleSteps = 0;
  while (Position < End) {
    const TStep Step = Decoder->Decode(In.Bytes(), In.AtEnd(), Out);
    In.Consume(Step.Consumed);
    const std::uint64_t Low = std::max(Position, Offset);
    const std::uint64_t High = std::min(Position + Step.Produced, End);
    if (Low < High) Text.append(Out.data() + (Low - Position), std::size_t(High - Low));
    Position += Step.Produced;
    if (Step.Status == TStepStatus::Damaged || Step.Status == TStepStatus::Finished) return;
    if (Stalled(Step, IdleSteps) && (In.AtEnd() || !In.Refill())) return;
  }
}

std::string TCompressedReader::Problem() const {
  std::lock_guard<std::mutex> Lock(FLock);
  return FProblem;
}

std::size_t TCompressedReader::CheckpointBytes() const {
  std::lock_guard<std::mutex> Lock(FLock);
  std::size_t Bytes = FCheckpoints.capacity() * sizeof(TCheckpoint);
  for (const TCheckpoint& Point : FCheckpoints) Bytes += Point.Window.capacity();
  return Bytes;
}

std::size_t TCompressedReader::CheckpointCount() const {
  std::lock_guard<std::mutex> Lock(FLock);
  return FCheckpoints.size();
}

}  // namespace chromapane::source
