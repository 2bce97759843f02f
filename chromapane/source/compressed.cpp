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
  const std::string Digits = std::to_string(Number);
  std::string Grouped;
  for (std::size_t At = 0; At < Digits.size(); ++At) {
    if (At > 0 && (Digits.size() - At) % 3 == 0) Grouped += ',';
    Grouped += Digits[At];
  }
  return Grouped;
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

// A decoder, its input and where its output stands.
struct TCompressedReader::TCursor {
  TCursor(const TDecoderFactory& Decoders, int Fd, std::uint64_t FileSize, const TCheckpoint& From)
      : Decoder(Decoders()), In(Fd, FileSize, Decoder->InputStart(From)), Position(From.Output) {
    Decoder->Begin(From);
  }
  std::unique_ptr<TDecoder> Decoder;
  TInput In;
  std::uint64_t Position;
};

TCompressedReader::~TCompressedReader() {
  if (FFd >= 0) ::close(FFd);
}

// One run of the first pass: the decoder, its input, and its output, in
// which the chunk being filled follows the last kWindowBytes handed on (the
// window a gzip checkpoint keeps).
class TCompressedReader::TPass {
 public:
  TPass(TCompressedReader& Reader, const TSink& Sink)
      : FReader(Reader),
        FSink(Sink),
        FDecoder(Reader.FDecoders()),
        FIn(Reader.FFd, Reader.FFileSize, FDecoder->InputStart(TCheckpoint{})),
        FOut(kWindowBytes + kChunkBytes) {
    FDecoder->Begin(TCheckpoint{});
  }

  TPassResult Run(const std::atomic<bool>* Cancel, std::atomic<std::uint64_t>* Progress) {
    for (;;) {
      if (Cancel && Cancel->load()) return Finish(TPassResult::Cancelled, {});
      if (FFill == FOut.size() && !Recycle()) return Finish(TPassResult::Cancelled, {});
      const std::size_t Room = RoomLeft();
      if (Room == 0) return Finish(TPassResult::LimitReached, OutputLimitMessage());
      const TStep Step = FDecoder->Decode(FIn.Bytes(), FIn.AtEnd(), {FOut.data() + FFill, Room});
      FIn.Consume(Step.Consumed);
      FFill += Step.Produced;
      FTotal += Step.Produced;
      if (Progress) Progress->store(FIn.Position());
      if (Step.Status == TStepStatus::Damaged)
        return Finish(TPassResult::Damaged, FDecoder->Problem());
      if (Step.Status == TStepStatus::Finished) return Finish(TPassResult::Complete, {});
      if (Step.Status == TStepStatus::Restartable) KeepCheckpoint();
      if (Stalled(Step, FIdleSteps) && (FIn.AtEnd() || !FIn.Refill()))
        return Finish(TPassResult::Damaged, "the compressed data ends early");
      if (!FReader.Spooled() && FTotal - FLastCheckpoint > FReader.FOptions.MaxRestartGap &&
          !FReader.BeginSpool(FTotal))
        return Finish(TPassResult::LimitReached, {});
    }
  }

 private:
  // Hands what is not yet handed on to the temporary copy (from where it
  // starts) and to the sink; false to stop.
  bool Deliver() {
    const std::string_view Chunk(FOut.data() + FDelivered, FFill - FDelivered);
    const std::uint64_t ChunkStart = FTotal - Chunk.size();
    FDelivered = FFill;
    if (Chunk.empty()) return true;
    const std::uint64_t SpoolAt = FReader.FSpoolStart.load();
    const std::size_t Unspooled = std::size_t(std::max(SpoolAt, ChunkStart) - ChunkStart);
    if (FTotal > SpoolAt && !FReader.FSpool->Append(Chunk.substr(Unspooled))) {
      // The part that fits is readable and handed on; the rest is not.
      FReader.FSpool->Flush();
      FReader.FReadable.store(SpoolAt + FReader.FSpool->Size());
      if (FSink) FSink(Chunk.substr(0, std::size_t(FReader.FReadable.load() - ChunkStart)));
      return false;
    }
    FReader.FReadable.store(FTotal);
    return FSink ? FSink(Chunk) : true;
  }

  // Hands the chunk on and keeps its last kWindowBytes before the next one.
  bool Recycle() {
    if (!Deliver()) return false;
    std::memmove(FOut.data(), FOut.data() + FFill - kWindowBytes, kWindowBytes);
    FFill = FDelivered = kWindowBytes;
    return true;
  }

  // Room for the next step's output, within the output limit.
  std::size_t RoomLeft() const {
    const std::size_t Room = FOut.size() - FFill;
    const std::uint64_t Limit = FReader.FOptions.OutputLimit;
    if (Limit == 0) return Room;
    return FTotal >= Limit ? 0 : std::size_t(std::min<std::uint64_t>(Room, Limit - FTotal));
  }

  std::string OutputLimitMessage() const {
    return "the text is longer than the limit of " + WithThousands(FReader.FOptions.OutputLimit) +
           " bytes";
  }

  // At a restart point: a checkpoint when the last is far enough behind.
  void KeepCheckpoint() {
    if (FReader.Spooled() || FTotal - FLastCheckpoint < FReader.FOptions.CheckpointSpacing) return;
    TCheckpoint Point;
    Point.Input = FIn.Position();
    Point.Output = FTotal;
    FDecoder->DescribeRestart(Point);
    if (Point.InsideMember) {
      const std::size_t Kept = std::min(FFill, kWindowBytes);
      Point.Window.assign(FOut.begin() + std::ptrdiff_t(FFill - Kept),
                          FOut.begin() + std::ptrdiff_t(FFill));
    }
    FReader.AddCheckpoint(std::move(Point));
    FLastCheckpoint = FTotal;
  }

  // Hands on the rest (unless cancelled) and records how the pass ended; a
  // full temporary copy or a refusing sink has the last word.
  TPassResult Finish(TPassResult Result, std::string Message) {
    const bool Handed = Result == TPassResult::Cancelled || Deliver();
    if (FReader.FSpool) FReader.FSpool->Flush();
    if (FReader.FSpool && !FReader.FSpool->Ok()) {
      Result = TPassResult::LimitReached;
      Message = FReader.FSpool->Problem();
    } else if (!Handed && Result != TPassResult::Damaged) {
      Result = TPassResult::Cancelled;
    }
    return FReader.Stop(Result, std::move(Message), FIn.Position());
  }

  TCompressedReader& FReader;
  const TSink& FSink;
  const std::unique_ptr<TDecoder> FDecoder;
  TInput FIn;
  std::vector<char> FOut;
  std::size_t FFill = 0, FDelivered = 0;
  std::uint64_t FTotal = 0, FLastCheckpoint = 0;
  int FIdleSteps = 0;
};

TPassResult TCompressedReader::Index(const TSink& Sink, const std::atomic<bool>* Cancel,
                                     std::atomic<std::uint64_t>* Progress) {
  if (FFormat == TCompression::None) return Stop(TPassResult::Failed, "not compressed", 0);
  if (FPassStarted.exchange(true)) return TPassResult::Failed;  // keeps the first one's report
  return TPass(*this, Sink).Run(Cancel, Progress);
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
  const std::uint64_t End = std::min(Size(), Offset + std::uint64_t(Length));
  if (FFormat == TCompression::None || Offset >= End) return Text;
  Text.reserve(std::size_t(End - Offset));
  const std::uint64_t SpoolAt = FSpoolStart.load();
  if (Offset < SpoolAt) DecodeRange(Offset, std::min(End, SpoolAt), Text);
  const std::uint64_t SpooledFrom = std::max(Offset, SpoolAt);
  if (End > SpooledFrom && Text.size() == SpooledFrom - Offset)
    FSpool->ReadAt(SpooledFrom - SpoolAt, std::size_t(End - SpooledFrom), Text);
  return Text;
}

std::string TCompressedReader::Head(std::size_t Length) const {
  std::string Text;
  if (FFormat != TCompression::None) DecodeRange(0, Length, Text);
  return Text;
}

std::unique_ptr<TCompressedReader::TCursor> TCompressedReader::TakeCursor(
    std::uint64_t Offset) const {
  const std::uint64_t Checkpoint = CheckpointBefore(Offset).Output;
  std::lock_guard<std::mutex> Lock(FLock);
  auto Best = FCursors.end();
  for (auto Parked = FCursors.begin(); Parked != FCursors.end(); ++Parked) {
    const std::uint64_t At = (*Parked)->Position;
    if (At >= Checkpoint && At <= Offset && (Best == FCursors.end() || At > (*Best)->Position))
      Best = Parked;
  }
  if (Best == FCursors.end()) return nullptr;
  std::unique_ptr<TCursor> Cursor = std::move(*Best);
  FCursors.erase(Best);
  return Cursor;
}

void TCompressedReader::ParkCursor(std::unique_ptr<TCursor> Cursor) const {
  std::lock_guard<std::mutex> Lock(FLock);
  if (FCursors.size() == kParkedCursors) FCursors.erase(FCursors.begin());
  FCursors.push_back(std::move(Cursor));
}

void TCompressedReader::DecodeRange(std::uint64_t Offset, std::uint64_t End,
                                    std::string& Text) const {
  // Reads that follow on from one another (a search, scrolling) go on
  // decoding where the last stopped instead of from a checkpoint.
  std::unique_ptr<TCursor> Cursor = TakeCursor(Offset);
  if (!Cursor)
    Cursor = std::make_unique<TCursor>(FDecoders, FFd, FFileSize, CheckpointBefore(Offset));
  thread_local std::vector<char> Out;
  Out.resize(kChunkBytes);
  TDecoder& Decoder = *Cursor->Decoder;
  TInput& In = Cursor->In;
  std::uint64_t& Position = Cursor->Position;
  int IdleSteps = 0;
  while (Position < End) {
    // Up to End only: the decoder then stands where a read that follows on begins.
    const std::size_t Room = std::size_t(std::min<std::uint64_t>(Out.size(), End - Position));
    const TStep Step = Decoder.Decode(In.Bytes(), In.AtEnd(), {Out.data(), Room});
    In.Consume(Step.Consumed);
    const std::uint64_t Low = std::max(Position, Offset);
    const std::uint64_t High = std::min(Position + Step.Produced, End);
    if (Low < High) Text.append(Out.data() + (Low - Position), std::size_t(High - Low));
    Position += Step.Produced;
    if (Step.Status == TStepStatus::Damaged || Step.Status == TStepStatus::Finished) return;
    if (Stalled(Step, IdleSteps) && (In.AtEnd() || !In.Refill())) return;
  }
  ParkCursor(std::move(Cursor));
}

std::uint64_t TCompressedReader::Size() const {
  const std::uint64_t Decoded = FReadable.load();
  const std::uint64_t SpoolAt = FSpoolStart.load();
  // The temporary copy is written behind the decoder: readable as far as written.
  if (SpoolAt == kNoSpool || Decoded <= SpoolAt) return Decoded;
  return std::min(Decoded, SpoolAt + FSpool->Size());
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
