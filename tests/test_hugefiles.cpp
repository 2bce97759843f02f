// SPDX-License-Identifier: MIT
// Documents read through a mapping of their file: the same lines as a file
// read into memory, edits through Lines, and a file cut short while mapped.
#include <unistd.h>

#include <QtTest>
#include <algorithm>
#include <memory>

#include "mappedtext.h"
#include "testfiles.h"
#include "testsupport.h"

namespace {
constexpr int kCharWidth = 8;
constexpr int kLineHeight = 15;
const char* const kLoadError = "Can`t load document from file !";
constexpr std::size_t kReadAllInMemory = std::size_t(-1);
constexpr std::size_t kMapEveryFile = 1;


// Loads FileName with files mapped from MapFrom bytes.
void Load(TStringList& List, const std::string& FileName, std::size_t MapFrom, TLineBreaks Breaks,
          TNulBytes Nul = nbEndText) {
  TStringList::MapFilesFrom = MapFrom;
  List.LoadFromFile(FileName, Breaks, {}, Nul);
  TStringList::MapFilesFrom = kMapEveryFile;
}

// Cuts a file to Size bytes after a number of line reads, from inside the read.
struct TTruncation {
  static inline std::string FileName;
  static inline int ReadsLeft = 0;
  static inline off_t Size = 0;
  static void BeforeRead() {
    if (ReadsLeft > 0 && --ReadsLeft == 0 && ::truncate(FileName.c_str(), Size) != 0)
      qFatal("cannot truncate");
  }
  TTruncation(const std::string& Name, int AfterReads, off_t ToSize) {
    FileName = Name;
    ReadsLeft = AfterReads;
    Size = ToSize;
    chromapane::TMappedText::BeforeLineRead = BeforeRead;
  }
  ~TTruncation() { chromapane::TMappedText::BeforeLineRead = nullptr; }
};

// Lines of about a hundred bytes: page after page of them.
QByteArray NumberedLines(int Count) {
  QByteArray Text;
  for (int Index = 0; Index < Count; ++Index)
    Text += "line " + QByteArray::number(Index) + ' ' + QByteArray(90, 'x') + "\r\n";
  return Text;
}
}  // namespace

class TestHugeFiles : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { TStringList::MapFilesFrom = kMapEveryFile; }
  void cleanupTestCase() { TStringList::MapFilesFrom = std::size_t(1) << 20; }
  void mappedLinesEqualStoredOnes_data();
  void mappedLinesEqualStoredOnes();
  void breaksAcrossIndexChunks();
  void nulBytesAcrossIndexChunks();
  void editsAfterMappedLoad();
  void truncatedDuringPaint();
  void truncatedDuringSearch();
  void twoThreadSearchFindsTheSameLine_data();
  void twoThreadSearchFindsTheSameLine();
  void arithmeticMarkersEqualStoredOnes_data();
  void arithmeticMarkersEqualStoredOnes();
  void bulkSearchFindsWhatTheLineSearchFinds();
  void markerLikeLinesNotedWhileIndexing_data();
  void markerLikeLinesNotedWhileIndexing();

 private:
  std::string WriteFile(const QString& Name, const QByteArray& Bytes);
  QTemporaryDir FDir;
};

std::string TestHugeFiles::WriteFile(const QString& Name, const QByteArray& Bytes) {
  const QString Path = FDir.filePath(Name);
  QFile File(Path);
  if (!File.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(Path));
  File.write(Bytes);
  return QFile::encodeName(Path).toStdString();
}

void TestHugeFiles::mappedLinesEqualStoredOnes_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\nthree");
  QTest::newRow("LF, final break") << QByteArray("one\ntwo\nthree\n");
  QTest::newRow("lone CR inside and at the end") << QByteArray("one\rtwo\nthree\r");
  QTest::newRow("CR CR LF and LF CR") << QByteArray("one\r\r\ntwo\n\rthree");
  QTest::newRow("only breaks") << QByteArray("\r\n\n\r\r\n");
  QTest::newRow("empty lines at the end") << QByteArray("one\n\n\n");
  QTest::newRow("no break at all") << QByteArray("single");
  QTest::newRow("NUL cuts the text") << QByteArray("one\r\ntw\0o\r\nthree", 16);
  QTest::newRow("NUL after a break") << QByteArray("one\r\n\0two", 9);
  QTest::newRow("NUL first") << QByteArray("\0one", 4);
  QTest::newRow("NUL after a CR") << QByteArray("one\r\0", 5);
  QTest::newRow("bytes as they are") << QByteArray("\x80\xC0\xFF\t\x1b[1mX\x7F\r\nend");
}

void TestHugeFiles::mappedLinesEqualStoredOnes() {
  QFETCH(QByteArray, text);
  const std::string FileName = WriteFile("doc.txt", text);
  for (const TLineBreaks Breaks : {lbCrOrLf, lbLfOnly}) {
    for (const TNulBytes Nul : {nbEndText, nbKeep}) {
      TStringList Stored, Mapped;
      Load(Stored, FileName, kReadAllInMemory, Breaks, Nul);
      Load(Mapped, FileName, kMapEveryFile, Breaks, Nul);
      QCOMPARE(ByteLinesOf(Mapped), ByteLinesOf(Stored));
      QCOMPARE(Mapped.LoadedText(), Stored.LoadedText());
      long long Longest = 0;
      for (int Index = 0; Index < Stored.Count(); ++Index)
        Longest = std::max<long long>(Longest, (long long)Stored.Strings(Index).size());
      QCOMPARE(Mapped.KnownLongestLine(), Longest);
      QCOMPARE(Mapped.NulCut().Offset, Stored.NulCut().Offset);
      QCOMPARE(Mapped.NulCut().BytesAfter, Stored.NulCut().BytesAfter);
    }
  }
}

// The index is built in chunks: a CR LF pair, an empty line and the longest
// line may each straddle a chunk's end.
void TestHugeFiles::breaksAcrossIndexChunks() {
  constexpr qsizetype Chunk = qsizetype(chromapane::TMappedText::kChunkBytes);
  QByteArray Text(3 * Chunk + 100, 'a');
  for (qsizetype Pos = 50; Pos < Text.size(); Pos += 1000) Text[Pos] = '\n';
  Text[Chunk - 1] = '\r';
  Text[Chunk] = '\n';
  Text[2 * Chunk - 1] = '\n';
  Text[2 * Chunk] = '\n';
  // The longest line runs from just after the third chunk's first break into the fourth.
  for (qsizetype Pos = 2 * Chunk + 1; Pos < 3 * Chunk + 10; ++Pos)
    if (Text[Pos] == '\n' && Pos > 2 * Chunk + 1000) Text[Pos] = 'b';
  const std::string FileName = WriteFile("chunks.txt", Text);
  TStringList Stored, Mapped;
  Load(Stored, FileName, kReadAllInMemory, lbCrOrLf);
  Load(Mapped, FileName, kMapEveryFile, lbCrOrLf);
  QCOMPARE(Mapped.Count(), Stored.Count());
  long long Longest = 0;
  for (int Index = 0; Index < Stored.Count(); ++Index) {
    QCOMPARE(Mapped.Strings(Index), Stored.Strings(Index));
    Longest = std::max<long long>(Longest, (long long)Stored.Strings(Index).size());
  }
  QCOMPARE(Mapped.KnownLongestLine(), Longest);
  QVERIFY(Longest > Chunk / 2);
}

// NUL bytes on both sides of a chunk's end: kept, they stay in their lines in
// every chunk; in the default reading the first ends the text, wherever it is.
void TestHugeFiles::nulBytesAcrossIndexChunks() {
  constexpr qsizetype Chunk = qsizetype(chromapane::TMappedText::kChunkBytes);
  QByteArray Text(2 * Chunk + 100, 'a');
  for (qsizetype Pos = 50; Pos < Text.size(); Pos += 1000) Text[Pos] = '\n';
  for (const qsizetype Pos : {Chunk - 1, Chunk, 2 * Chunk - 3}) Text[Pos] = '\0';
  const std::string FileName = WriteFile("nulchunks.txt", Text);
  for (const TNulBytes Nul : {nbKeep, nbEndText}) {
    TStringList Stored, Mapped;
    Load(Stored, FileName, kReadAllInMemory, lbLfOnly, Nul);
    Load(Mapped, FileName, kMapEveryFile, lbLfOnly, Nul);
    QCOMPARE(Mapped.Count(), Stored.Count());
    for (int Index = 0; Index < Stored.Count(); ++Index)
      QCOMPARE(Mapped.Strings(Index), Stored.Strings(Index));
    const int Lines = int(Text.count('\n')) + 1;
    QCOMPARE(Stored.Count(), Nul == nbKeep ? Lines : int(Text.left(Chunk - 1).count('\n')) + 1);
    QCOMPARE(Mapped.NulCut().Offset, Nul == nbKeep ? 0 : std::size_t(Chunk - 1));
    QCOMPARE(Mapped.NulCut().BytesAfter, Nul == nbKeep ? 0 : std::size_t(Text.size() - Chunk));
  }
}

void TestHugeFiles::editsAfterMappedLoad() {
  const std::string FileName = WriteFile("edit.txt", "one\r\ntwo\r\nthree\r\n");
  TStringList Stored, Mapped;
  Load(Stored, FileName, kReadAllInMemory, lbCrOrLf);
  Load(Mapped, FileName, kMapEveryFile, lbCrOrLf);
  const std::uint64_t Loaded = Mapped.ContentVersion();
  for (TStringList* List : {&Stored, &Mapped}) {
    List->Insert(1, "inserted");
    List->Delete(0);
    List->Add("added");
  }
  QVERIFY(Mapped.ContentVersion() != Loaded);
  QVERIFY(Mapped.LoadedText().empty());
  QCOMPARE(ByteLinesOf(Mapped), ByteLinesOf(Stored));
  // Copies keep the file's lines readable after the original is gone.
  TStringList Copy;
  {
    TStringList Source;
    Load(Source, FileName, kMapEveryFile, lbCrOrLf);
    Copy.AddLinesFrom(Source, 1, 2);
  }
  QCOMPARE(ByteLinesOf(Copy), (QByteArrayList{"two", "three"}));
}

void TestHugeFiles::truncatedDuringPaint() {
  const std::string FileName = WriteFile("cut.txt", NumberedLines(4000));
  TMessageBoxRecorder Boxes;
  TChromapaneProbe View;
  View.ShowWithClientSize(50 * kCharWidth, 20 * kLineHeight);
  View.SetGrid(kCharWidth, kLineHeight);
  View.LoadFromFile(FileName);
  QCOMPARE(View.Lines()->Count(), 4000);
  View.ScrollTo(0, 3000);
  {
    // The file loses all but its first lines while the third row is drawn.
    TTruncation Cut(FileName, 3, 1000);
    View.Repaint();
    QApplication::processEvents();
  }
  View.Repaint();
  QApplication::processEvents();
  QCOMPARE(int(Boxes.Boxes.size()), 1);
  QCOMPARE(Boxes.Boxes[0].Text, std::string(kLoadError));
  // What the file still holds reads as before; the rest as empty lines.
  QCOMPARE(View.Lines()->Strings(0).substr(0, 7), std::string_view("line 0 "));
  QVERIFY(View.Lines()->Strings(3000).empty());
}

void TestHugeFiles::truncatedDuringSearch() {
  QByteArray Text = NumberedLines(4000);
  Text += "needle\r\n";
  const std::string FileName = WriteFile("search.txt", Text);
  TMessageBoxRecorder Boxes;
  TChromapaneProbe View;
  View.ShowWithClientSize(50 * kCharWidth, 20 * kLineHeight);
  View.SetGrid(kCharWidth, kLineHeight);
  View.LoadFromFile(FileName);
  int Found = -1;
  {
    // Cut before the second of the pieces the search reads.
    TTruncation Cut(FileName, 2, 100 * 1000);
    QVERIFY(!View.SearchText("needle", true, -1, Found));
  }
  QCOMPARE(Found, -1);
  QVERIFY(!View.SearchText("needle", true, -1, Found));
  QApplication::processEvents();
  QCOMPARE(int(Boxes.Boxes.size()), 1);
  QCOMPARE(Boxes.Boxes[0].Text, std::string(kLoadError));
}

// Long enough for two search threads; "hit" at lines 5, 60000 and 99990.
void TestHugeFiles::twoThreadSearchFindsTheSameLine_data() {
  QTest::addColumn<bool>("down");
  QTest::addColumn<int>("startLine");
  QTest::addColumn<int>("expected");
  QTest::newRow("down from before the first") << true << -1 << 5;
  QTest::newRow("down from far before the first") << true << -50 << 5;
  QTest::newRow("down from a hit goes on") << true << 5 << 60000;
  QTest::newRow("down in the second half") << true << 60000 << 99990;
  QTest::newRow("down from the last line looks at it") << true << 99999 << -1;
  QTest::newRow("down past the end") << true << 100000 << -1;
  QTest::newRow("up from past the end") << false << 200000 << 99990;
  QTest::newRow("up from a hit goes on") << false << 99990 << 60000;
  QTest::newRow("up into the first half") << false << 60000 << 5;
  QTest::newRow("up from line 0 looks at it") << false << 0 << -1;
  QTest::newRow("up from before the first") << false << -1 << -1;
}

void TestHugeFiles::twoThreadSearchFindsTheSameLine() {
  QFETCH(bool, down);
  QFETCH(int, startLine);
  QFETCH(int, expected);
  constexpr int kLines = 100000;
  auto Lines = std::make_unique<TStringList>();
  for (int Index = 0; Index < kLines; ++Index)
    Lines->Add(Index == 5 || Index == 60000 || Index == 99990 ? "a HIT here" : "plain line");
  TChromapaneProbe View;
  View.ShowWithClientSize(50 * kCharWidth, 20 * kLineHeight);
  View.SetLines(Lines.get());
  int Found = -7;
  QCOMPARE(View.SearchText("hit", down, startLine, Found), expected >= 0);
  QCOMPARE(Found, expected >= 0 ? expected : -7);
}

// A mapped file is searched in its bytes, piece by piece, on two threads. It
// must find the line that the line-by-line search of the same text finds:
// hits that straddle a piece's end, hits in folded case, and text that the
// bytes hold only across a line break, which no line holds.
void TestHugeFiles::bulkSearchFindsWhatTheLineSearchFinds() {
  constexpr int kLines = 100000;  // 10 MB: long enough for two threads
  constexpr int kLineBytes = 100;
  constexpr int kPieceBytes = 256 << 10;
  constexpr int kStraddling = kPieceBytes / kLineBytes;  // ends mid-line, 44 bytes in
  QByteArray Text;
  Text.reserve(kLines * kLineBytes);
  for (int Line = 0; Line < kLines; ++Line) {
    QByteArray Body = QByteArray::number(Line).rightJustified(8, '0') + ' ' + QByteArray(kLineBytes - 11, '.');
    if (Line == 5 || Line == 50000) Body.replace(20, 6, "needle");
    if (Line == kStraddling) Body.replace(41, 6, "NeEdLe");   // across the first piece's end
    if (Line == 99990) Body.replace(60, 6, "n\xe5\xe5" "dle");  // Cyrillic e, a look-alike of e
    if (Line == 99991) Body.replace(60, 6, "NEEDLE");
    if (Line == 70000) Body.replace(kLineBytes - 5, 3, "cut");
    Text += Body + "\r\n";
  }
  Text.replace(70001 * kLineBytes, 3, "off");  // "cut\r\noff" only across the break
  const std::string FileName = WriteFile("bulk.txt", Text);

  struct TQuery {
    std::string Text;
    bool Down;
    int Start;
  };
  std::vector<TQuery> Queries;
  for (const std::string& Needle : {std::string("needle"), std::string("n\xc5\xc5" "dle"), std::string("cut\r\noff"),
                                    std::string("t\r"), std::string("e 2273-"), std::string("PAGE 1")})
    for (const int Start : {-1, 0, 5, 2000, kStraddling, 49999, 50000, 99990, 99999, kLines})
      for (const bool Down : {true, false}) Queries.push_back({Needle, Down, Start});

  // With page markers shown the rows are markers and lines; the start lines are rows then.
  auto Results = [&](std::size_t MapFrom, bool Pages) {
    TChromapaneProbe View;
    View.ShowWithClientSize(50 * kCharWidth, 20 * kLineHeight);
    View.SetGrid(kCharWidth, kLineHeight);
    TStringList::MapFilesFrom = MapFrom;
    View.LoadFromFile(FileName);
    TStringList::MapFilesFrom = kMapEveryFile;
    View.SetShowPages(Pages);
    std::vector<int> Found;
    for (const TQuery& Query : Queries) {
      int Line = -7;
      View.SearchText(Query.Text, Query.Down, Query.Start, Line);
      Found.push_back(Line);
    }
    return Found;
  };
  const std::vector<int> LineByLine = Results(kReadAllInMemory, false);
  QCOMPARE(Results(kMapEveryFile, false), LineByLine);
  const std::vector<int> WithPages = Results(kReadAllInMemory, true);
  QCOMPARE(Results(kMapEveryFile, true), WithPages);
  QVERIFY(std::count(WithPages.begin(), WithPages.end(), 2272 * 45) > 0);  // the last marker
  // The fixture does what it says: the straddling hit and the folded one are found.
  QCOMPARE(LineByLine[4], kStraddling);  // "needle" down from line 5
  QVERIFY(std::count(LineByLine.begin(), LineByLine.end(), 70000) == 0);
}

// The index notes whether the file holds text that looks like a page marker,
// so that taking the markers away does not read the file again. A line that
// looks like one goes with the markers, wherever the scan's pieces cut it.
void TestHugeFiles::markerLikeLinesNotedWhileIndexing_data() {
  constexpr qsizetype kScanPiece = qsizetype(1) << 20;
  const QByteArray Marker = QByteArray(PageMarkerPrefix.data(), qsizetype(PageMarkerPrefix.size())) + "7---";
  QTest::addColumn<qsizetype>("at");  // where the marker-like text starts; -1 for none
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("none") << qsizetype(-1) << QByteArray();
  QTest::newRow("first line") << qsizetype(0) << Marker;
  QTest::newRow("across a scan piece") << kScanPiece - 10 << Marker;
  QTest::newRow("anchor first in a piece") << kScanPiece - qsizetype(PageMarkerPrefix.find('P')) << Marker;
  QTest::newRow("inside a line") << kScanPiece + 5000 << "x " + Marker;
  QTest::newRow("prefix cut short") << kScanPiece << QByteArray(PageMarkerPrefix.data(), 20) + "Page";
}

void TestHugeFiles::markerLikeLinesNotedWhileIndexing() {
  QFETCH(qsizetype, at);
  QFETCH(QByteArray, text);
  constexpr qsizetype kBytes = qsizetype(3) << 20;
  QByteArray Document;
  while (Document.size() < kBytes) Document += "line " + QByteArray::number(Document.size()) + '\n';
  if (at >= 0) {
    const qsizetype LineStart = Document.lastIndexOf('\n', at - 1) + 1;
    Document.replace(LineStart, at + text.size() - LineStart + 1, QByteArray(at - LineStart, 'z') + text + '\n');
  }
  const std::string FileName = WriteFile("markerlike.txt", Document);
  QByteArrayList Expected;
  {
    TChromapaneProbe Stored;
    TStringList::MapFilesFrom = kReadAllInMemory;
    Stored.LoadFromFile(FileName);
    TStringList::MapFilesFrom = kMapEveryFile;
    Stored.SetShowPages(true);
    Stored.SetShowPages(false);
    Expected = ByteLinesOf(*Stored.Lines());
  }
  TChromapaneProbe Mapped;
  Mapped.LoadFromFile(FileName);
  Mapped.SetShowPages(true);
  Mapped.SetShowPages(false);
  QCOMPARE(ByteLinesOf(*Mapped.Lines()), Expected);
  QCOMPARE(Mapped.Lines()->LoadedTextLacks(PageMarkerPrefix), at < 0 || text.endsWith("Page"));
}

void TestHugeFiles::arithmeticMarkersEqualStoredOnes_data() {
  QTest::addColumn<int>("lines");
  for (const int Lines : {0, 43, 44, 45, 88, 100}) QTest::newRow(qPrintable(QString::number(Lines))) << Lines;
}

void TestHugeFiles::arithmeticMarkersEqualStoredOnes() {
  QFETCH(int, lines);
  constexpr int kPage = 44;
  const auto Marker = [](int Page) {
    return std::string(PageMarkerPrefix) + std::to_string(Page) + std::string(PageMarkerSuffix);
  };
  QByteArrayList Document, Expected;
  for (int Index = 0; Index < lines; ++Index) {
    if (Index % kPage == 0) Expected << QByteArray::fromStdString(Marker(Index / kPage + 1));
    Document << "line " + QByteArray::number(Index);
    Expected << Document.last();
  }
  if (lines % kPage == 0) Expected << QByteArray::fromStdString(Marker(lines / kPage + 1));

  const std::string FileName = WriteFile("pages.txt", Document.join("\n"));
  TChromapaneProbe View;
  View.ShowWithClientSize(50 * kCharWidth, 20 * kLineHeight);
  View.LoadFromFile(FileName);
  const std::uint64_t Unmarked = View.Lines()->ContentVersion();
  View.SetShowPages(true);
  QCOMPARE(ByteLinesOf(*View.Lines()), Expected);
  for (int Row = 0; Row < Expected.size(); ++Row) {
    const int Line = DocumentLineOfRow(Row);
    if (Row % (kPage + 1) != 0) QCOMPARE(RowOfDocumentLine(Line), Row);
  }
  View.SetShowPages(false);
  QCOMPARE(ByteLinesOf(*View.Lines()), Document);
  QCOMPARE(View.Lines()->ContentVersion(), Unmarked);
  // Shown again and then edited, the markers become stored lines.
  View.SetShowPages(true);
  View.Lines()->Add("added");
  Expected << "added";
  QCOMPARE(ByteLinesOf(*View.Lines()), Expected);
}

QTEST_MAIN(TestHugeFiles)
#include "test_hugefiles.moc"
