// SPDX-License-Identifier: MIT
// The line-start state index of terminal mode over a mapped file: read through
// pieces of the file, on two threads and in the background, it finds the same
// checkpoints and widest line as reading the lines one by one.
#include <QtTest>
#include <atomic>
#include <memory>
#include <random>

#include "lineindex.h"
#include "mappedlines.h"
#include "mappedtext.h"
#include "testfiles.h"
#include "testsupport.h"

namespace {
constexpr std::size_t kReadAllInMemory = std::size_t(-1);
constexpr std::size_t kMapEveryFile = 1;
constexpr int kSpacing = TLineStateIndex::kCheckpointSpacing;
// The size of the pieces a mapped file's lines are read in.
constexpr int kPiece = 256 << 10;
// More lines than this are indexed in two halves at once.
constexpr int kTwoThreadLines = 1 << 16;
const std::string kEsc = "\x1b";

std::unique_ptr<TStringList> Load(const std::string& FileName, std::size_t MapFrom) {
  auto List = std::make_unique<TStringList>();
  const std::size_t Kept = TStringList::MapFilesFrom;
  TStringList::MapFilesFrom = MapFrom;
  List->LoadFromFile(FileName, lbLfOnly);
  TStringList::MapFilesFrom = Kept;
  return List;
}

// The states at every checkpoint, found the first way: each line scanned in order.
struct TLineByLine {
  std::vector<TTermState> Checkpoints;
  int Widest = 0;
};

TLineByLine ScanInOrder(const TStringList& Lines, const TTermOptions& Options) {
  TLineByLine Result;
  TTermState State;
  for (int Line = 0; Line < Lines.Count(); ++Line) {
    if (Line % kSpacing == 0) Result.Checkpoints.push_back(State);
    Result.Widest = std::max(Result.Widest, ScanTerminalLine(Lines.Strings(Line), State, Options));
  }
  if (Lines.Count() % kSpacing == 0) Result.Checkpoints.push_back(State);
  return Result;
}

// Line Line's text in a generated document: mostly plain and coloured log
// lines, with colours, the line-drawing set and shift-out left open across
// lines and checkpoints, and sequences cut off by the line's end.
std::string MixedLine(std::mt19937& Random, int Line) {
  switch (Random() % 16) {
    case 0:
      return kEsc + "[4" + std::to_string(Line % 8) + "mopen " + std::to_string(Line);
    case 1:
      return "reset" + kEsc + "[0m";
    case 2:
      return "shift out\x0e lqqk";
    case 3:
      return "shift in\x0f done";
    case 4:
      return kEsc + "(0qqq" + kEsc + "(B";
    case 5:
      return "cut off " + kEsc + "[1;3";
    case 6:
      return "ends in escape " + kEsc;
    case 7:
      return "lone CR\rover\tand a tab";
    case 8:
      return "CR LF\r";  // the LF follows: one break
    case 9:
      return kEsc + "[38;5;" + std::to_string(Line % 256) + "mcolour\xd0\xb6\xe4\xb8\xad";
    default:
      return "[INFO] " + kEsc + "[32mok" + kEsc + "[0m line " + std::to_string(Line);
  }
}

QByteArray MixedDocument(int Lines, unsigned Seed) {
  std::mt19937 Random(Seed);
  std::string Text;
  for (int Line = 0; Line < Lines; ++Line) Text += MixedLine(Random, Line) + '\n';
  return QByteArray::fromStdString(Text);
}

// Lines of Length bytes (break included) that each end in ESC, so that pieces
// of the file end at every offset of a line near the escape.
QByteArray EscapeAtEveryEnd(int Lines, int Length) {
  std::string Line = kEsc + "[31m" + std::string(std::size_t(Length - 7), 'e') + kEsc + "\n";
  std::string Text;
  for (int Index = 0; Index < Lines; ++Index) Text += Line;
  return QByteArray::fromStdString(Text);
}

// Lines longer than a piece, with an escape and a CR LF at a piece's edge.
QByteArray LongerThanAPiece() {
  std::string Text = "short\r\n";
  std::string Long(std::size_t(kPiece) + 100, 'w');
  Long.replace(std::size_t(kPiece) - Text.size() - 2, 5, kEsc + "[44m");
  Text += Long + "\r\n";
  Text += std::string(std::size_t(kPiece) - 4, 'x') + "\r\n" + kEsc + "[0mafter\n";
  for (int Line = 0; Line < 300; ++Line) Text += "line " + std::to_string(Line) + "\r\n";
  return QByteArray::fromStdString(Text);
}

// The first half leaves a colour open, which the second half's guess misses.
QByteArray OpenAtTheMiddle() {
  std::string Text;
  for (int Line = 0; Line < kTwoThreadLines + 5000; ++Line)
    Text += Line == (kTwoThreadLines + 5000) / 2 - 100 ? kEsc + "[45mopen\n"
            : Line % 3000 == 0                         ? kEsc + "[1mbold\n"
                                                       : "plain\n";
  return QByteArray::fromStdString(Text);
}

// Runs past the line index's first chunk, so that lines are read across it.
QByteArray PastAnIndexChunk() {
  const std::size_t Bytes = TMappedText::kChunkBytes + (std::size_t(1) << 20);
  std::mt19937 Random(7);
  std::string Text;
  for (int Line = 0; Text.size() < Bytes; ++Line) Text += MixedLine(Random, Line) + "\r\n";
  return QByteArray::fromStdString(Text);
}

// A line for the comparison of the scan with the interpretation: every kind
// of byte the scan reads without the parser, and the sequences it leaves to it.
std::string RichLine(std::mt19937& Random, int Line) {
  static const char* const kPieces[] = {
      "plain text ",
      "\t",
      "\t\t",
      "\r",
      "\b",
      "\x0e",
      "\x0f",
      "\x07",
      "\x7f",
      "\x18",
      "\x1b(0",
      "\x1b)0",
      "\x1b(A",
      "\x1b(B",
      "\x1b[0m",
      "\x1b[m",
      "\x1b[1;31m",
      "\x1b[;1m",
      "\x1b[22;39;49m",
      "\x1b[38;5;208m",
      "\x1b[48;2;1;2;3m",
      "\x1b[4:3m",
      "\x1b[K",
      "\x1b[5C",
      "\x1b"
      "7",
      "\x1b"
      "8",
      "\x1b[3b",
      "\x1b]8;;http://x\x1b\\",
      "\xd0\xb6",
      "\xe4\xb8\xad",
      "\xf0\x9f\x98\x80",
      "e\xcc\x81",
      "\xcf\xf0\xe8",
      "\xd0",
      "\xe4\xb8",
      "\xc0\xaf",
      "\xd7\x90\xd6\xb0",
      "\xc2\x85",
  };
  std::string Text;
  const int Pieces = int(Random() % 8);
  for (int Piece = 0; Piece < Pieces; ++Piece)
    Text += kPieces[Random() % (sizeof kPieces / sizeof kPieces[0])];
  // Colour sequences of every length around a word's eight bytes, and more
  // kinds of them than the scan remembers at once.
  if (Random() % 3 == 0) Text += kEsc + "[" + std::to_string(Random() % 1000) + "m";
  if (Random() % 5 == 0) Text += kEsc + "[38;5;" + std::to_string(Line % 256) + "mx";
  // Cut off by the line's end, or ending it.
  switch (Random() % 8) {
    case 0:
      return Text + kEsc;
    case 1:
      return Text + kEsc + "[1;3";
    case 2:
      return Text + kEsc + "[0m";
    default:
      return Text;
  }
}

QByteArray RichDocument(int Lines, unsigned Seed) {
  std::mt19937 Random(Seed);
  std::string Text;
  for (int Line = 0; Line < Lines; ++Line) Text += RichLine(Random, Line) + '\n';
  return QByteArray::fromStdString(Text);
}

// Lines that reach the last cell: long runs, tabs and wide characters at the edge.
QByteArray AtTheCellLimit() {
  const std::string Wide = "\xe4\xb8\xad";
  std::string Text = std::string(std::size_t(kMaxLineCells) + 10, 'x') + "\n";
  Text += std::string(std::size_t(kMaxLineCells) - 1, 'x') + Wide + "y\n";
  Text += std::string(std::size_t(kMaxLineCells) / 4, '\t') + "z\n";
  Text += kEsc + "[41m" + std::string(std::size_t(kMaxLineCells) / 2, '\x01') + kEsc + "[0m\n";
  for (int Line = 0; Line < 100; ++Line)
    Text += Wide + "\tw" + kEsc + "[3" + char('0' + Line % 8) + "m\n";
  return QByteArray::fromStdString(Text);
}
}  // namespace

class TestStateIndex : public QObject {
  Q_OBJECT

 private slots:
  void readLinesGivesTheMappedLines_data();
  void readLinesGivesTheMappedLines();
  void checkpointsEqualLineByLine_data();
  void checkpointsEqualLineByLine();
  void scanEqualsInterpretation_data();
  void scanEqualsInterpretation();
  void backgroundIndexStopsForAChange();
  void viewIndexesAMappedFileInTheBackground();

 private:
  std::string WriteFile(const QString& Name, const QByteArray& Bytes);
  QTemporaryDir FDir;
};

std::string TestStateIndex::WriteFile(const QString& Name, const QByteArray& Bytes) {
  const QString Path = FDir.filePath(Name);
  ::WriteFile(Path, Bytes);
  return QFile::encodeName(Path).toStdString();
}

void TestStateIndex::readLinesGivesTheMappedLines_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\nthree");
  QTest::newRow("LF, final break") << QByteArray("one\ntwo\nthree\n");
  QTest::newRow("lone CR inside and at the end") << QByteArray("one\rtwo\nthree\r");
  QTest::newRow("CR CR LF and LF CR") << QByteArray("one\r\r\ntwo\n\rthree");
  QTest::newRow("only breaks") << QByteArray("\r\n\n\r\r\n");
  QTest::newRow("NUL in a line") << QByteArray("one\r\ntw\0o\r\nthree", 16);
  QTest::newRow("NUL after a CR") << QByteArray("one\r\0", 5);
  QTest::newRow("lines longer than a piece") << LongerThanAPiece();
  QTest::newRow("past an index chunk") << PastAnIndexChunk();
  QTest::newRow("a line too long to copy") << QByteArray(65 << 20, 'x') + "\r\nend\n";
}

void TestStateIndex::readLinesGivesTheMappedLines() {
  QFETCH(QByteArray, text);
  const std::string FileName = WriteFile("lines.txt", text);
  for (const TLineBreaks Breaks : {lbCrOrLf, lbLfOnly}) {
    TStringList Mapped;
    const std::size_t Kept = TStringList::MapFilesFrom;
    TStringList::MapFilesFrom = kMapEveryFile;
    Mapped.LoadFromFile(FileName, Breaks);
    TStringList::MapFilesFrom = Kept;
    QVERIFY(TMappedLinesAccess::MappedLines(Mapped));
    // All of them, then from the middle, then stopping after two.
    for (const int First : {0, Mapped.Count() / 2}) {
      QByteArrayList Read;
      TMappedLinesAccess::MappedLines(Mapped)->ReadLines(
          std::size_t(First), std::size_t(Mapped.Count()), [&](std::string_view Line) {
            Read.append(QByteArray(Line.data(), qsizetype(Line.size())));
            return true;
          });
      QByteArrayList Expected;
      for (int Line = First; Line < Mapped.Count(); ++Line)
        Expected.append(
            QByteArray(Mapped.Strings(Line).data(), qsizetype(Mapped.Strings(Line).size())));
      QCOMPARE(Read, Expected);
    }
    int Calls = 0;
    TMappedLinesAccess::MappedLines(Mapped)->ReadLines(
        0, std::size_t(Mapped.Count()), [&](std::string_view) { return ++Calls < 2; });
    QCOMPARE(Calls, std::min(2, Mapped.Count()));
  }
}

void TestStateIndex::checkpointsEqualLineByLine_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<bool>("utf8");
  QTest::newRow("state across checkpoints") << MixedDocument(5000, 1) << false;
  QTest::newRow("state across checkpoints, UTF-8") << MixedDocument(5000, 2) << true;
  QTest::newRow("ESC at every piece edge") << EscapeAtEveryEnd(9000, 61) << false;
  QTest::newRow("lines longer than a piece, CR LF at its edge") << LongerThanAPiece() << false;
  QTest::newRow("two halves, the guess wrong") << OpenAtTheMiddle() << false;
  QTest::newRow("two halves, mixed") << MixedDocument(kTwoThreadLines * 2, 3) << false;
  QTest::newRow("past an index chunk") << PastAnIndexChunk() << false;
  QTest::newRow("fewer lines than a checkpoint") << QByteArray("\x1b[31mred\nstill red") << false;
}

void TestStateIndex::checkpointsEqualLineByLine() {
  QFETCH(QByteArray, text);
  QFETCH(bool, utf8);
  const std::string FileName = WriteFile("states.txt", text);
  TTermOptions Options;
  Options.Utf8 = utf8;
  const auto Mapped = Load(FileName, kMapEveryFile);
  const auto InMemory = Load(FileName, kReadAllInMemory);
  QVERIFY(TMappedLinesAccess::MappedLines(*Mapped));
  QVERIFY(!TMappedLinesAccess::MappedLines(*InMemory));
  QCOMPARE(Mapped->Count(), InMemory->Count());
  const TLineByLine Expected = ScanInOrder(*InMemory, Options);

  // The first checkpoint that differs, or -1. From the end backwards: a
  // background index is made to wait.
  const auto FirstDifference = [&](TLineStateIndex& Index, const TStringList& Lines) {
    for (int Checkpoint = int(Expected.Checkpoints.size()); Checkpoint-- > 0;)
      if (!(Index.StateAt(Lines, Checkpoint * kSpacing, Options) ==
            Expected.Checkpoints[std::size_t(Checkpoint)]))
        return Checkpoint;
    return -1;
  };
  for (const TStringList* Lines : {Mapped.get(), InMemory.get()}) {
    TLineStateIndex Index;
    QCOMPARE(Index.IndexAll(*Lines, Options), Expected.Widest);
    QCOMPARE(FirstDifference(Index, *Lines), -1);
  }

  TLineStateIndex Background;
  std::atomic<bool> Finished{false};
  QVERIFY(!Background.BeginIndexAll(*InMemory, Options, [] {}));
  QVERIFY(Background.BeginIndexAll(*Mapped, Options, [&] { Finished = true; }));
  QCOMPARE(FirstDifference(Background, *Mapped), -1);
  QTRY_VERIFY(Finished.load());
  int Widest = -1;
  QVERIFY(Background.FinishedWidth(*Mapped, Options, Widest));
  QCOMPARE(Widest, Expected.Widest);
  QVERIFY(!Background.FinishedWidth(*Mapped, Options, Widest));  // handed on once
}

void TestStateIndex::scanEqualsInterpretation_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("every kind of byte") << RichDocument(20000, 4);
  QTest::newRow("every kind of byte, two halves") << RichDocument(kTwoThreadLines + 3000, 5);
  QTest::newRow("coloured log lines") << MixedDocument(5000, 6);
  QTest::newRow("ESC at every piece edge") << EscapeAtEveryEnd(9000, 61);
  QTest::newRow("at the cell limit") << AtTheCellLimit();
}

// The scan reads most lines without the parser and remembers the colour
// sequences it met; the interpretation builds every cell through the parser.
// Line by line, with and without what the scan remembers, and through the
// index of the mapped file, both must agree on each line's width and state.
void TestStateIndex::scanEqualsInterpretation() {
  QFETCH(QByteArray, text);
  const std::string FileName = WriteFile("rich.txt", text);
  const auto Mapped = Load(FileName, kMapEveryFile);
  QVERIFY(TMappedLinesAccess::MappedLines(*Mapped));
  for (const bool Utf8 : {false, true}) {
    for (const bool ShowControls : {false, true}) {
      const TTermOptions Options{ShowControls, Utf8};
      TLineByLine Expected;
      TTermState Interpreted, Scanned, ScannedAlone;
      TScanMemo Memo;
      TCellRow Row;
      for (int Line = 0; Line < Mapped->Count(); ++Line) {
        if (Line % kSpacing == 0) Expected.Checkpoints.push_back(Interpreted);
        const std::string_view Text = Mapped->Strings(Line);
        InterpretTerminalLine(Text, Interpreted, Options, Row);
        const int Width = int(Row.Cells.size());
        Expected.Widest = std::max(Expected.Widest, Width);
        if (ScanTerminalLine(Text, Scanned, Options, Memo) != Width || !(Scanned == Interpreted) ||
            ScanTerminalLine(Text, ScannedAlone, Options) != Width ||
            !(ScannedAlone == Interpreted))
          QFAIL(qPrintable(
              QString("line %1 (UTF-8 %2, controls shown %3): %4")
                  .arg(Line)
                  .arg(Utf8)
                  .arg(ShowControls)
                  .arg(QByteArray(Text.data(), qsizetype(Text.size())).toPercentEncoding())));
      }
      TLineStateIndex Index;
      QCOMPARE(Index.IndexAll(*Mapped, Options), Expected.Widest);
      for (int Checkpoint = 0; Checkpoint < int(Expected.Checkpoints.size()); ++Checkpoint)
        QVERIFY(Index.StateAt(*Mapped, Checkpoint * kSpacing, Options) ==
                Expected.Checkpoints[std::size_t(Checkpoint)]);
    }
  }
}

void TestStateIndex::backgroundIndexStopsForAChange() {
  const std::string FileName = WriteFile("change.txt", OpenAtTheMiddle());
  const auto Mapped = Load(FileName, kMapEveryFile);
  const TTermOptions Options;
  const int Last = Mapped->Count();
  // Appending a line stops the worker; the index starts over from the lines.
  TLineStateIndex Index;
  QVERIFY(Index.BeginIndexAll(*Mapped, Options, [] {}));
  const std::uint64_t Before = Mapped->ContentVersion();
  Mapped->Add(kEsc + "[33mmore");
  QCOMPARE(Index.IndexChangedTail(*Mapped, Before, Last, Options), -1);
  TTermState AtEnd = Index.StateAt(*Mapped, Last, Options);
  TTermState InOrder;
  for (int Line = 0; Line < Last; ++Line) ScanTerminalLine(Mapped->Strings(Line), InOrder, Options);
  QVERIFY(AtEnd == InOrder);

  // Other options while the worker runs: it is stopped and nothing is handed on.
  QVERIFY(Index.BeginIndexAll(*Mapped, Options, [] {}) == false);  // no longer the mapped lines
  const auto Fresh = Load(FileName, kMapEveryFile);
  QVERIFY(Index.BeginIndexAll(*Fresh, Options, [] {}));
  TTermOptions Utf8;
  Utf8.Utf8 = true;
  QVERIFY(Index.StateAt(*Fresh, Fresh->Count(), Utf8) == InOrder);
  int Widest = -1;
  QVERIFY(!Index.FinishedWidth(*Fresh, Utf8, Widest));
}

void TestStateIndex::viewIndexesAMappedFileInTheBackground() {
  // The first frame comes before the widest line in cells is known; the
  // range then follows the worker's report. A line deep in the file shows
  // the colour the lines before it leave.
  std::string Text = kEsc + "[44m" + std::string(20, 'a') + "\n";
  for (int Line = 1; Line < 200000; ++Line)
    Text += Line == 150000 ? std::string(250, 'w') + "\n" : kEsc + "[1mplain " + kEsc + "[22m\n";
  const std::string FileName = WriteFile("view.txt", QByteArray::fromStdString(Text));
  const std::size_t Kept = TStringList::MapFilesFrom;
  TStringList::MapFilesFrom = kMapEveryFile;
  TChromapaneProbe View;
  View.SetEscapeMode(emTerminal);
  View.ShowWithClientSize(400, 200);
  View.LoadFromFile(FileName);
  TStringList::MapFilesFrom = Kept;
  QVERIFY(TMappedLinesAccess::MappedLines(*View.Lines()));
  TCellRow Row;
  View.LineCells(180000, Row);
  QVERIFY(!Row.Cells.empty());
  TTermState Blue;
  ScanTerminalLine(kEsc + "[44m", Blue, TTermOptions{});
  QCOMPARE(Row.Cells[0].Bg, Blue.Pen.Bg);
  QTRY_COMPARE(View.FMaxLineLength, 250);
}

QTEST_MAIN(TestStateIndex)
#include "test_stateindex.moc"
