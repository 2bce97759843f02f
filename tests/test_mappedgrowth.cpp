// SPDX-License-Identifier: MIT
// A mapped text that grows (a spooled stream): indexed step by step over the
// new bytes only, it ends with the lines of the same file indexed whole, in
// both ways of breaking lines, however the steps cut a CR LF pair, a line
// across the chunk boundary, a NUL or a byte-order mark; and a document
// loaded so grows with its file until it is told the end. A text made by a
// source in pieces cut the same ways ends with the same lines, read back
// through the source.
#include <fcntl.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "document.h"
#include "mappedtext.h"
#include "textsource.h"

using namespace chromapane;

namespace {
constexpr int kWaitMs = 20000;
// Room mapped beyond the text in the tests: any amount above its size.
constexpr std::size_t kExtraRoom = 4096;

using TCuts = std::vector<std::size_t>;

// Lines of about a hundred bytes up to Size bytes, with a line across every
// chunk boundary.
std::string ChunkSpanningText(std::size_t Size) {
  std::string Text;
  Text.reserve(Size + 128);
  for (int Line = 0; Text.size() < Size; ++Line)
    Text += "line " + std::to_string(Line) +
            " ...................................................................\n";
  Text.resize(Size);
  return Text;
}

// The mapped file's lines, and its longest line's length as its index knows it.
struct TLines {
  std::vector<std::string> Lines;
  std::size_t Longest = 0;
};

TLines LinesOf(const TMappedText& Text) {
  TLines Result;
  for (std::size_t Line = 0; Line < Text.Count(); ++Line)
    Result.Lines.emplace_back(Text.Line(Line));
  Result.Longest = Text.LongestLine();
  return Result;
}

class TFile {
 public:
  explicit TFile(const QString& Path) : FPath(Path.toStdString()) {
    FFd = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  }
  ~TFile() { ::close(FFd); }
  bool Append(std::string_view Bytes) {
    return ::write(FFd, Bytes.data(), Bytes.size()) == ssize_t(Bytes.size());
  }
  int Fd() const { return FFd; }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
  int FFd = -1;
};

// Makes Text in the pieces that Cuts (sizes made so far) cut it into.
class TCutSource : public TTextSource {
 public:
  TCutSource(std::string Text, TCuts Cuts) : FText(std::move(Text)), FCuts(std::move(Cuts)) {}
  void Produce(const TSink& Sink, const std::atomic<bool>*) override {
    std::size_t From = 0;
    FCuts.push_back(FText.size());
    for (const std::size_t Cut : FCuts) {
      FMade = Cut;
      if (!Sink(std::string_view(FText).substr(From, Cut - From))) return;
      From = Cut;
    }
  }
  std::size_t Read(std::size_t Offset, std::size_t Count, char* Target) const override {
    const std::size_t End = std::min(Offset + Count, FMade.load());
    if (Offset >= End) return 0;
    std::memcpy(Target, FText.data() + Offset, End - Offset);
    return End - Offset;
  }
  double Progress() const override { return double(FMade.load()) / double(FText.size() + 1); }
  std::string Problem() const override { return {}; }

 private:
  std::string FText;
  TCuts FCuts;
  std::atomic<std::size_t> FMade{0};
};
}  // namespace

Q_DECLARE_METATYPE(TCuts)

class TestMappedGrowth : public QObject {
  Q_OBJECT

 private slots:
  void grownTextHasTheLinesOfTheWholeFile_data();
  void grownTextHasTheLinesOfTheWholeFile();
  void growthStopsAtTheRoomAndAtTheEnd();
  void textMadeBySourceHasTheLinesOfTheWholeFile_data() {
    grownTextHasTheLinesOfTheWholeFile_data();
  }
  void textMadeBySourceHasTheLinesOfTheWholeFile();
  void linesReadThroughStayValidWhileOtherPiecesAreRead();
  void documentGrowsWithItsFile();

 private:
  QTemporaryDir FFolder;
};

void TestMappedGrowth::grownTextHasTheLinesOfTheWholeFile_data() {
  QTest::addColumn<QByteArray>("Text");
  QTest::addColumn<int>("Breaks");
  QTest::addColumn<int>("Nul");
  QTest::addColumn<int>("Skip");
  QTest::addColumn<TCuts>("Cuts");  // sizes the file is indexed at before its end
  const QByteArray Lines("one\r\ntwo\rthree\nfour\r\n\r\nfive");
  TCuts EveryByte;
  for (std::size_t Size = 1; Size < std::size_t(Lines.size()); ++Size) EveryByte.push_back(Size);
  QTest::newRow("CR LF pair cut by a step")
      << QByteArray("a\r\nb\r\nc") << int(lbCrOrLf) << int(nbEndText) << 0 << TCuts{2, 5};
  QTest::newRow("lone CR at a step's end")
      << QByteArray("a\rb\rc\n") << int(lbCrOrLf) << int(nbEndText) << 0 << TCuts{2, 4};
  QTest::newRow("lone CR stays in a terminal's line")
      << QByteArray("a\rb\r\nc\rd\n") << int(lbLfOnly) << int(nbEndText) << 0 << TCuts{2, 4, 7};
  QTest::newRow("every byte a step, lines broken every way")
      << Lines << int(lbCrOrLf) << int(nbEndText) << 0 << EveryByte;
  QTest::newRow("every byte a step, terminal")
      << Lines << int(lbLfOnly) << int(nbEndText) << 0 << EveryByte;
  QTest::newRow("break at the end")
      << QByteArray("a\nb\n") << int(lbCrOrLf) << int(nbEndText) << 0 << TCuts{1, 3};
  QTest::newRow("NUL ends the text in a later step")
      << QByteArray("a\nb\0c\nd", 7) << int(lbCrOrLf) << int(nbEndText) << 0 << TCuts{2, 4, 6};
  QTest::newRow("NUL kept") << QByteArray("a\nb\0c\nd", 7) << int(lbLfOnly) << int(nbKeep) << 0
                            << TCuts{2, 4, 6};
  QTest::newRow("byte-order mark left out")
      << QByteArray("\xEF\xBB\xBFone\ntwo\nthree") << int(lbCrOrLf) << int(nbEndText) << 3
      << TCuts{3, 5, 9};
  const std::size_t Chunk = TMappedText::kChunkBytes;
  const QByteArray Large = QByteArray::fromStdString(ChunkSpanningText(Chunk + Chunk / 2));
  QTest::newRow("steps across the chunk boundary")
      << Large << int(lbCrOrLf) << int(nbEndText) << 0
      << TCuts{1000, Chunk - 1, Chunk, Chunk + 1, Chunk + 5000};
  QTest::newRow("one step over a chunk and a half, terminal")
      << Large << int(lbLfOnly) << int(nbEndText) << 0 << TCuts{Chunk / 4};
}

void TestMappedGrowth::grownTextHasTheLinesOfTheWholeFile() {
  QFETCH(QByteArray, Text);
  QFETCH(int, Breaks);
  QFETCH(int, Nul);
  QFETCH(int, Skip);
  QFETCH(TCuts, Cuts);
  const std::string_view Bytes(Text.constData(), std::size_t(Text.size()));
  TFile Whole(FFolder.filePath("whole"));
  QVERIFY(Whole.Append(Bytes));
  const auto Reference =
      TMappedText::Map(Whole.Fd(), Bytes.size(), TLineBreaks(Breaks), TNulBytes(Nul));
  QVERIFY(Reference);
  Reference->SkipBytes(std::size_t(Skip));
  Reference->Index(1);
  const TLines Expected = LinesOf(*Reference);

  TFile Growing(FFolder.filePath("growing"));
  QVERIFY(Growing.Append(Bytes.substr(0, Cuts.front())));
  const auto Grown = TMappedText::Map(Growing.Fd(), Cuts.front(), TLineBreaks(Breaks),
                                      TNulBytes(Nul), Bytes.size() + kExtraRoom);
  QVERIFY(Grown);
  QVERIFY(Grown->Growing());
  Grown->SkipBytes(std::size_t(Skip));
  Grown->Index(2);
  std::size_t Size = Cuts.front();
  Cuts.push_back(Bytes.size());
  bool GrewToTheEnd = true;
  for (std::size_t Step = 1; Step < Cuts.size(); ++Step) {
    // The lines known before the end are the whole file's first lines.
    const TLines Before = LinesOf(*Grown);
    QVERIFY(Before.Lines.size() <= Expected.Lines.size());
    for (std::size_t Line = 0; Line < Before.Lines.size(); ++Line)
      QCOMPARE(Before.Lines[Line], Expected.Lines[Line]);
    QVERIFY(Growing.Append(Bytes.substr(Size, Cuts[Step] - Size)));
    Size = Cuts[Step];
    const bool Final = Step + 1 == Cuts.size();
    // A text that a NUL ended takes no more.
    if (!Grown->Grow(Size, Final)) {
      QVERIFY(Grown->Complete());
      GrewToTheEnd = false;
      break;
    }
    Grown->Index(2);
  }
  QVERIFY(Grown->Complete());
  const TLines Got = LinesOf(*Grown);
  QCOMPARE(Got.Lines.size(), Expected.Lines.size());
  QVERIFY(Got.Lines == Expected.Lines);
  QCOMPARE(Got.Longest, Expected.Longest);
  QCOMPARE(Grown->NulOffset(), Reference->NulOffset());
  if (!GrewToTheEnd) return;
  QCOMPARE(Grown->IndexedBytes(), Reference->IndexedBytes());
  QVERIFY(Grown->Text() == Reference->Text());
}

void TestMappedGrowth::textMadeBySourceHasTheLinesOfTheWholeFile() {
  QFETCH(QByteArray, Text);
  QFETCH(int, Breaks);
  QFETCH(int, Nul);
  QFETCH(int, Skip);
  QFETCH(TCuts, Cuts);
  const std::string Bytes = Text.toStdString();
  TFile Whole(FFolder.filePath("whole"));
  QVERIFY(Whole.Append(Bytes));
  const auto Reference =
      TMappedText::Map(Whole.Fd(), Bytes.size(), TLineBreaks(Breaks), TNulBytes(Nul));
  Reference->SkipBytes(std::size_t(Skip));
  Reference->Index(1);
  const TLines Expected = LinesOf(*Reference);

  const auto Made =
      TMappedText::ReadThrough(std::make_shared<TCutSource>(Bytes, Cuts), TLineBreaks(Breaks),
                               TNulBytes(Nul), Bytes.size() + kExtraRoom);
  QVERIFY(Made->ReadsThrough());
  Made->SkipBytes(std::size_t(Skip));
  Made->Index(2);
  QVERIFY(Made->Complete());
  const TLines Got = LinesOf(*Made);
  QCOMPARE(Got.Lines.size(), Expected.Lines.size());
  QVERIFY(Got.Lines == Expected.Lines);
  QCOMPARE(Got.Longest, Expected.Longest);
  QCOMPARE(Made->NulOffset(), Reference->NulOffset());
  QCOMPARE(Made->FileSize(), Reference->FileSize());
  std::vector<std::string> Read;
  Made->ReadLines(0, Made->Count(), [&Read](std::string_view Line) {
    Read.emplace_back(Line);
    return true;
  });
  QVERIFY(Read == Expected.Lines);
  for (std::size_t Line = 0; Line < Made->Count(); ++Line)
    QCOMPARE(Made->LineEnd(Line), Reference->LineEnd(Line));
}

// A line handed out stays valid while its thread reads fewer than
// kPinnedPieces other pieces, whatever other threads read meanwhile.
void TestMappedGrowth::linesReadThroughStayValidWhileOtherPiecesAreRead() {
  const std::string Bytes = ChunkSpanningText(TMappedText::kChunkBytes + 12345);
  const auto Made = TMappedText::ReadThrough(std::make_shared<TCutSource>(Bytes, TCuts{70000}),
                                             lbCrOrLf, nbEndText, Bytes.size());
  Made->Index(1);
  std::vector<std::string> Expected;
  for (std::size_t Start = 0; Start < Bytes.size();) {
    const std::size_t Break = std::min(Bytes.find('\n', Start), Bytes.size());
    Expected.push_back(Bytes.substr(Start, Break - Start));
    Start = Break + 1;
  }
  const std::size_t Lines = Made->Count();
  QCOMPARE(Lines, Expected.size());
  const std::string_view First = Made->Line(0);
  std::atomic<bool> Stop{false};
  std::thread Other([&] {
    for (std::size_t Line = Lines / 2; !Stop; Line = (Line + 7919) % Lines) (void)Made->Line(Line);
  });
  // Far apart lines: each in a piece of its own.
  const std::size_t Step = Lines / TMappedText::kPinnedPieces;
  for (std::size_t Piece = 1; Piece < TMappedText::kPinnedPieces; ++Piece)
    QCOMPARE(std::string(Made->Line(Piece * Step)), Expected[Piece * Step]);
  Stop = true;
  Other.join();
  QCOMPARE(std::string(First), Expected[0]);
}

void TestMappedGrowth::growthStopsAtTheRoomAndAtTheEnd() {
  TFile File(FFolder.filePath("room"));
  QVERIFY(File.Append("one\ntwo\n"));
  const auto Text = TMappedText::Map(File.Fd(), 8, lbCrOrLf, nbEndText, 16);
  QVERIFY(Text);
  Text->Index(1);
  QCOMPARE(Text->Count(), std::size_t(1));  // the second line's end may still change
  QVERIFY(!Text->Grow(17, false));
  QVERIFY(!Text->Grow(7, false));
  QVERIFY(File.Append("three\n"));
  QVERIFY(Text->Grow(14, true));
  Text->Index(1);
  QVERIFY(Text->Complete());
  QCOMPARE(Text->Count(), std::size_t(3));
  QVERIFY(!Text->Grow(16, true));
  // Mapped without room, a text does not grow.
  const auto Fixed = TMappedText::Map(File.Fd(), 14, lbCrOrLf);
  QVERIFY(!Fixed->Growing());
  QVERIFY(!Fixed->Grow(14, true));
}

void TestMappedGrowth::documentGrowsWithItsFile() {
  const std::string Text = ChunkSpanningText(3 << 20);
  const std::size_t Half = Text.size() / 2;
  TFile File(FFolder.filePath("document"));
  QVERIFY(File.Append(std::string_view(Text).substr(0, Half)));
  TDocument Document;
  QSignalSpy Finished(&Document, &TDocument::LoadFinished);
  QSignalSpy Reset(&Document, &TDocument::Reset);
  QVERIFY(!Document.Grow(Half, false));  // nothing loaded to grow
  Document.ExpectGrowth(Text.size() * 2);
  std::string Cause;
  QVERIFY(Document.BeginLoad(File.Path(), TReading{}, Cause));
  QVERIFY(Document.Grow(Half, false));
  QVERIFY(File.Append(std::string_view(Text).substr(Half)));
  QVERIFY(Document.Grow(Text.size(), false));
  QTRY_VERIFY_WITH_TIMEOUT(Document.LineCount() > 0, kWaitMs);
  QVERIFY(Finished.isEmpty());  // the end is not told yet
  QVERIFY(Document.Grow(Text.size(), true));
  QTRY_COMPARE_WITH_TIMEOUT(Finished.size(), 1, kWaitMs);
  QCOMPARE(Reset.size(), 1);  // grown, never read again
  TStringList Whole;
  Whole.SetText(Text);
  QCOMPARE(Document.LineCount(), Whole.Count());
  for (const int Line : {0, 1, Whole.Count() / 2, Whole.Count() - 1})
    QCOMPARE(std::string(Document.Lines()->Strings(Line)), std::string(Whole.Strings(Line)));
  QVERIFY(!Document.Loading());
  QVERIFY(!Document.Grow(Text.size() + 1, true));
}

QTEST_GUILESS_MAIN(TestMappedGrowth)
#include "test_mappedgrowth.moc"
