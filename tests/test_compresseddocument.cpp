// SPDX-License-Identifier: MIT
// A document of a compressed log, read through its checkpoints: the same log
// as plain, gzip, bzip2, xz and zstd (made here by the real programs) gives
// the same lines in both ways of reading, in the background or at once; a
// damaged archive gives the lines before the damage and says where it broke;
// the text limit stops a bomb; a view reads archives only when asked, and a
// followed archive that grows is read again. Jumps to random lines of a 1 GB
// gzip log read the plain file's lines.
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <random>
#include <string>

#include "document.h"
#include "spool.h"
#include "testfiles.h"
#include "testsupport.h"

namespace {
constexpr int kWaitMs = 60000;
// Longer than a piece a read-through text is read back in (256 KB).
constexpr int kLongLineBytes = 300000;
// The large log: a gigabyte; an eighth of it under AddressSanitizer, whose
// checks make the gigabyte take minutes, and which looks for faults of the
// same reads at any size.
#if defined(__SANITIZE_ADDRESS__)
#define CHROMAPANE_UNDER_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CHROMAPANE_UNDER_ASAN
#endif
#endif
#ifdef CHROMAPANE_UNDER_ASAN
constexpr qint64 kHugeLogBytes = qint64(1) << 27;
#else
constexpr qint64 kHugeLogBytes = qint64(1) << 30;
#endif

// About 6 MB: coloured lines broken by LF, CR LF and lone CRs, empty lines, a
// very long line, and no break after the last.
QByteArray MakeLog() {
  std::mt19937 Random(3);
  QByteArray Log;
  for (int Line = 0; Line < 70000; ++Line) {
    Log += "2026-12-18 \x1b[3" + QByteArray::number(Line % 8) + "mline " +
           QByteArray::number(Line) + "\x1b[0m id=" + QByteArray::number(int(Random()));
    const unsigned Kind = Random() % 50;
    Log += Kind == 0 ? "\r\n" : Kind == 1 ? "\r" : Kind == 2 ? "\n\n" : "\n";
    if (Line == 30000) Log += QByteArray(kLongLineBytes, 'x') + "\n";
  }
  return Log + "the last line";
}

TReading ClassicReading() {
  return {lbCrOrLf, nbEndText, teCp1251, true};
}
TReading TerminalReading() {
  return {lbLfOnly, nbKeep, teCp1251, true};
}
}  // namespace

Q_DECLARE_METATYPE(TReading)

class TestCompressedDocument : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir FFolder;
  QByteArray FPlain;

  QString Path(const QString& Name) const { return FFolder.filePath(Name); }

  // What Program writes for Input.
  static QByteArray Compress(const QString& Program, const QStringList& Arguments,
                             const QByteArray& Input) {
    QProcess Process;
    Process.start(Program, Arguments);
    if (!Process.waitForStarted()) return {};
    Process.write(Input);
    Process.closeWriteChannel();
    Process.waitForFinished(-1);
    return Process.readAllStandardOutput();
  }
  // Program's output for each third of the log, one after another.
  QByteArray CompressInParts(const QString& Program, const QStringList& Arguments) const {
    QByteArray Parts;
    const qsizetype Third = FPlain.size() / 3;
    for (int Part = 0; Part < 3; ++Part)
      Parts += Compress(Program, Arguments, FPlain.mid(Part * Third, Part < 2 ? Third : -1));
    return Parts;
  }

  // The document's lines, read in order.
  static QList<QByteArray> LinesOf(const TDocument& Document) {
    QList<QByteArray> Lines;
    for (int Line = 0; Line < Document.LineCount(); ++Line) {
      const std::string_view Text = Document.Lines()->Strings(Line);
      Lines.append(QByteArray(Text.data(), qsizetype(Text.size())));
    }
    return Lines;
  }
  QList<QByteArray> PlainLines(const TReading& Reading) const {
    TDocument Plain;
    std::string Cause;
    TReading AsItIs = Reading;
    AsItIs.Decompress = false;
    if (!Plain.Load(Path("log").toStdString(), AsItIs, Cause)) return {};
    return LinesOf(Plain);
  }

 private slots:
  void initTestCase() {
    QVERIFY(FFolder.isValid());
    FPlain = MakeLog();
    WriteFile(Path("log"), FPlain);
    WriteFile(Path("log.gz"), Compress("gzip", {"-c"}, FPlain));
    WriteFile(Path("parts.gz"), CompressInParts("gzip", {"-c"}));
    WriteFile(Path("log.bz2"), Compress("bzip2", {"-c"}, FPlain));
    WriteFile(Path("log.xz"), Compress("xz", {"-c"}, FPlain));
    WriteFile(Path("blocks.xz"), Compress("xz", {"-c", "--block-size=500KiB"}, FPlain));
    WriteFile(Path("log.zst"), Compress("zstd", {"-c", "-q"}, FPlain));
    WriteFile(Path("parts.zst"), CompressInParts("zstd", {"-c", "-q"}));
    for (const char* Name :
         {"log.gz", "parts.gz", "log.bz2", "log.xz", "blocks.xz", "log.zst", "parts.zst"})
      QVERIFY2(ReadFile(Path(Name)).size() > 1000, Name);
  }

  void linesEqualThePlainFile_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QString>("Format");
    QTest::addColumn<TReading>("Reading");
    QTest::addColumn<bool>("Background");
    const struct {
      const char* Name;
      const char* Format;
    } Archives[] = {{"log.gz", "gzip"},   {"parts.gz", "gzip"}, {"log.bz2", "bzip2"},
                    {"log.xz", "xz"},     {"blocks.xz", "xz"},  {"log.zst", "zstd"},
                    {"parts.zst", "zstd"}};
    for (const auto& Archive : Archives) {
      QTest::addRow("%s, classic, background", Archive.Name)
          << Archive.Name << Archive.Format << ClassicReading() << true;
      QTest::addRow("%s, terminal, at once", Archive.Name)
          << Archive.Name << Archive.Format << TerminalReading() << false;
    }
  }
  void linesEqualThePlainFile() {
    QFETCH(QString, Name);
    QFETCH(QString, Format);
    QFETCH(TReading, Reading);
    QFETCH(bool, Background);
    const QList<QByteArray> Expected = PlainLines(Reading);
    QVERIFY(Expected.size() > 70000);
    TDocument Document;
    QSignalSpy Finished(&Document, &TDocument::LoadFinished);
    std::string Cause;
    if (Background) {
      QVERIFY(Document.BeginLoad(Path(Name).toStdString(), Reading, Cause));
      QVERIFY(Finished.wait(kWaitMs));
    } else {
      QVERIFY2(Document.Load(Path(Name).toStdString(), Reading, Cause), Cause.c_str());
    }
    QCOMPARE(QString::fromStdString(Document.SourceFormat()), Format);
    QVERIFY2(Document.LoadProblem().empty(), Document.LoadProblem().c_str());
    QCOMPARE(Document.LineCount(), int(Expected.size()));
    QVERIFY(LinesOf(Document) == Expected);
    // Jumps anywhere, far apart, read the same lines.
    std::mt19937 Random(9);
    for (int Jump = 0; Jump < 300; ++Jump) {
      const int Line = int(Random() % unsigned(Expected.size()));
      const std::string_view Text = Document.Lines()->Strings(Line);
      QCOMPARE(QByteArray(Text.data(), qsizetype(Text.size())), Expected[Line]);
    }
  }

  void damagedArchiveShowsTheTextBeforeTheDamage_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<bool>("Truncated");
    for (const char* Name : {"log.gz", "log.bz2", "blocks.xz", "parts.zst"}) {
      QTest::addRow("%s truncated", Name) << QString(Name) << true;
      QTest::addRow("%s corrupt", Name) << QString(Name) << false;
    }
  }
  void damagedArchiveShowsTheTextBeforeTheDamage() {
    QFETCH(QString, Name);
    QFETCH(bool, Truncated);
    WriteFile(Path("damaged"), DamagedArchive(ReadFile(Path(Name)), Truncated));
    const QList<QByteArray> Expected = PlainLines(ClassicReading());
    TDocument Document;
    QSignalSpy CutShort(&Document, &TDocument::LoadCutShort);
    std::string Cause;
    QVERIFY(Document.Load(Path("damaged").toStdString(), ClassicReading(), Cause));
    QCOMPARE(CutShort.count(), 1);
    QVERIFY2(Document.LoadProblem().find("damaged at byte") != std::string::npos,
             Document.LoadProblem().c_str());
    const QList<QByteArray> Got = LinesOf(Document);
    QVERIFY(Got.size() > Expected.size() / 4);
    QVERIFY(Got.size() < Expected.size());
    // A truncated archive's whole lines are the log's, and its last is cut
    // short. Corrupt data decodes to noise until a check finds it (at the end
    // of a member, block or frame): the lines well before it are the log's.
    const qsizetype Checked = Truncated ? Got.size() - 1 : Expected.size() / 4;
    for (qsizetype Line = 0; Line < Checked; ++Line) QCOMPARE(Got[Line], Expected[Line]);
    if (Truncated) QVERIFY(Expected[Got.size() - 1].startsWith(Got.back()));
  }

  // A gigabyte of numbered lines: the document of its gzip reads at random
  // lines, far apart, what the plain file holds there.
  void jumpsInAGigabyteLogReadThePlainLines() {
    const qint64 kBytes = kHugeLogBytes;
    const QString Plain = Path("huge.log");
    {
      QFile File(Plain);
      QVERIFY(File.open(QIODevice::WriteOnly));
      QByteArray Block;
      for (qint64 Line = 0, Written = 0; Written < kBytes; ++Line) {
        Block += "2026-12-18 \x1b[3" + QByteArray::number(Line % 8) + "mrequest " +
                 QByteArray::number(Line) + "\x1b[0m served in " +
                 QByteArray::number(Line * 7919 % 1000) + " ms\n";
        if (Block.size() >= (4 << 20)) {
          QCOMPARE(File.write(Block), qint64(Block.size()));
          Written += Block.size();
          Block.clear();
        }
      }
    }
    QProcess Gzip;
    Gzip.setStandardOutputFile(Plain + ".gz");
    Gzip.start("gzip", {"-1", "-c", Plain});
    QVERIFY(Gzip.waitForFinished(-1));
    QCOMPARE(Gzip.exitCode(), 0);

    TDocument Whole, Compressed;
    std::string Cause;
    TReading AsItIs = ClassicReading();
    AsItIs.Decompress = false;
    QVERIFY(Whole.Load(Plain.toStdString(), AsItIs, Cause));
    QVERIFY(Compressed.Load((Plain + ".gz").toStdString(), ClassicReading(), Cause));
    QCOMPARE(Compressed.LineCount(), Whole.LineCount());
    std::mt19937 Random(18);
    for (int Jump = 0; Jump < 2000; ++Jump) {
      const int Line = int(Random() % unsigned(Whole.LineCount()));
      QCOMPARE(Compressed.Lines()->Strings(Line), Whole.Lines()->Strings(Line));
    }
    QFile::remove(Plain);
    QFile::remove(Plain + ".gz");
  }

  // Gigabytes of line breaks from a few kilobytes: the text stops at the
  // limit a stream's spool has, and the load says so.
  void bombIsCutAtTheTextLimit() {
    WriteFile(Path("breaks.gz"), Compress("gzip", {"-c"}, QByteArray(32 << 20, '\n')));
    constexpr int kLimit = 1000000;
    qputenv(TStreamSpool::kLimitVariable, QByteArray::number(kLimit));
    TDocument Document;
    std::string Cause;
    const bool Loaded = Document.Load(Path("breaks.gz").toStdString(), ClassicReading(), Cause);
    qunsetenv(TStreamSpool::kLimitVariable);
    QVERIFY(Loaded);
    QCOMPARE(Document.LineCount(), kLimit);
    QVERIFY2(Document.LoadProblem().find("limit") != std::string::npos,
             Document.LoadProblem().c_str());
  }

  // A change of the lines copies them out of the pieces they are read in.
  void editedDocumentKeepsItsLines() {
    TDocument Document;
    std::string Cause;
    QVERIFY(Document.Load(Path("log.gz").toStdString(), ClassicReading(), Cause));
    Document.BeginEdit();
    Document.Lines()->Add("added");
    Document.EndEdit();
    QList<QByteArray> Expected = PlainLines(ClassicReading());
    Expected.append("added");
    QVERIFY(LinesOf(Document) == Expected);
  }

  void viewDecompressesOnlyWhenAsked() {
    TChromapaneProbe View;
    View.ShowWithClientSize(400, 200);
    View.LoadFromFile(Path("log.xz").toStdString());
    QVERIFY(
        View.Lines()->Strings(0).starts_with("\xFD"
                                             "7zXZ"));
    QVERIFY(View.Document()->SourceFormat().empty());
    View.setProperty("Decompress", true);
    QVERIFY(View.Decompress());
    QVERIFY(View.Document()->SourceFormat().empty());  // until the file is read again
    View.ReloadFile();
    QTRY_VERIFY_WITH_TIMEOUT(!View.Document()->Loading(), kWaitMs);
    QCOMPARE(View.Document()->SourceFormat(), std::string("xz"));
    QCOMPARE(View.DocumentLineCount(), int(PlainLines(ClassicReading()).size()));
    QVERIFY(View.Lines()->Strings(0).starts_with("2026-12-18 \x1b[30mline 0"));
    View.SetDecompress(false);
    View.ReloadFile();
    QTRY_VERIFY_WITH_TIMEOUT(!View.Document()->Loading(), kWaitMs);
    QVERIFY(View.Document()->SourceFormat().empty());
  }

  // Bytes added to a followed archive are compressed bytes: the file is read
  // again, with the new member's lines at its end.
  void followedArchiveIsReadAgain() {
    const QString Name = Path("growing.gz");
    WriteFile(Name, Compress("gzip", {"-c"}, "one\ntwo\n"));
    TChromapaneProbe View;
    View.ShowWithClientSize(400, 200);
    View.SetDecompress(true);
    View.LoadFromFile(Name.toStdString());
    QCOMPARE(View.DocumentLineCount(), 2);
    View.SetFollow(true);
    QFile File(Name);
    QVERIFY(File.open(QIODevice::Append));
    File.write(Compress("gzip", {"-c"}, "three\n"));
    File.close();
    QTRY_COMPARE_WITH_TIMEOUT(View.DocumentLineCount(), 3, kWaitMs);
    QCOMPARE(View.Lines()->Strings(2), std::string_view("three"));
  }
};

QTEST_MAIN(TestCompressedDocument)
#include "test_compresseddocument.moc"
