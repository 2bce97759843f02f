// SPDX-License-Identifier: MIT
// Compressed logs: the same log as plain, gzip, bzip2, xz and zstd archives
// (single and multi-member, -stream, -block and -frame, built here with the
// real programs) decompresses to the same bytes, reads anywhere equal the
// plain file, damaged archives show what comes before the damage, and the
// limits stop bombs with a reported error.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "source/compressed.h"
#include "testfiles.h"

using namespace chromapane::source;

Q_DECLARE_METATYPE(TCompression)

namespace {
// Small spacings, so that a few megabytes have many checkpoints and a single
// frame is spooled after a short gap (longer than a deflate block's output).
TCompressedOptions SmallSpacing() {
  TCompressedOptions Options;
  Options.CheckpointSpacing = 64 << 10;
  Options.MaxRestartGap = 1 << 20;
  return Options;
}

QByteArray MakeLog(int Lines) {
  std::mt19937 Random(7);
  QByteArray Log;
  for (int Line = 0; Line < Lines; ++Line) {
    Log += "2026-12-16 10:" + QByteArray::number(Line % 60) + " \x1b[3" +
           QByteArray::number(Line % 8) + "mINFO\x1b[0m worker-" +
           QByteArray::number(int(Random() % 16)) +
           " request id=" + QByteArray::number(int(Random())) + " line " +
           QByteArray::number(Line) + "\n";
  }
  return Log;
}

struct TIndexed {
  TPassResult Result;
  std::string Text;
};

TIndexed IndexAll(TCompressedReader& Reader) {
  TIndexed Out;
  Out.Result = Reader.Index([&](std::string_view Chunk) {
    Out.Text.append(Chunk);
    return true;
  });
  return Out;
}
}  // namespace

class TestCompressed : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir FFolder;
  QByteArray FPlain;

  QString Path(const QString& Name) const { return FFolder.filePath(Name); }

  // Runs Program with Arguments, Input on its standard input, into Output.
  void Run(const QString& Program, const QStringList& Arguments, const QByteArray& Input,
           const QString& Output) {
    QProcess Process;
    Process.setStandardOutputFile(Output);
    Process.start(Program, Arguments);
    QVERIFY2(Process.waitForStarted(), qPrintable(Program + " is missing"));
    Process.write(Input);
    Process.closeWriteChannel();
    QVERIFY(Process.waitForFinished(-1));
    QCOMPARE(Process.exitCode(), 0);
  }
  // Program's output for each third of the plain log, one after another.
  void RunInParts(const QString& Program, const QStringList& Arguments, const QString& Output) {
    QByteArray Joined;
    const int Part = int(FPlain.size() / 3) + 1;
    for (int Start = 0; Start < FPlain.size(); Start += Part) {
      Run(Program, Arguments, FPlain.mid(Start, Part), Path("part"));
      QFile File(Path("part"));
      QVERIFY(File.open(QIODevice::ReadOnly));
      Joined += File.readAll();
    }
    WriteFile(Output, Joined);
  }
  static void WriteFile(const QString& Name, const QByteArray& Bytes) {
    QFile File(Name);
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write(Bytes);
  }
  static QByteArray ReadFile(const QString& Name) {
    QFile File(Name);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  }

  void ArchiveTable() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<TCompression>("Format");
    QTest::addColumn<bool>("Spooled");
    QTest::newRow("gzip") << "log.gz" << TCompression::Gzip << false;
    QTest::newRow("gzip, three members") << "parts.gz" << TCompression::Gzip << false;
    QTest::newRow("bzip2, one stream") << "log.bz2" << TCompression::Bzip2 << true;
    QTest::newRow("bzip2, three streams") << "parts.bz2" << TCompression::Bzip2 << true;
    QTest::newRow("bzip2, small streams") << "small.bz2" << TCompression::Bzip2 << false;
    QTest::newRow("xz, one block") << "log.xz" << TCompression::Xz << true;
    QTest::newRow("xz, many blocks") << "blocks.xz" << TCompression::Xz << false;
    QTest::newRow("xz, three streams of blocks") << "parts.xz" << TCompression::Xz << false;
    QTest::newRow("zstd, one frame") << "log.zst" << TCompression::Zstd << true;
    QTest::newRow("zstd, three frames") << "parts.zst" << TCompression::Zstd << true;
    QTest::newRow("zstd, skippable frame first") << "parallel.zst" << TCompression::Zstd << true;
    QTest::newRow("zstd, small frames") << "small.zst" << TCompression::Zstd << false;
  }

 private slots:
  void initTestCase() {
    QVERIFY(FFolder.isValid());
    FPlain = MakeLog(60000);  // about 4.5 MB
    WriteFile(Path("log"), FPlain);
    Run("gzip", {"-c"}, FPlain, Path("log.gz"));
    RunInParts("gzip", {"-c"}, Path("parts.gz"));
    Run("bzip2", {"-c"}, FPlain, Path("log.bz2"));
    RunInParts("bzip2", {"-c"}, Path("parts.bz2"));
    Run("xz", {"-c"}, FPlain, Path("log.xz"));
    Run("xz", {"-c", "--block-size=100KiB"}, FPlain, Path("blocks.xz"));
    RunInParts("xz", {"-c", "--block-size=100KiB"}, Path("parts.xz"));
    Run("zstd", {"-c", "-q"}, FPlain, Path("log.zst"));
    RunInParts("zstd", {"-c", "-q"}, Path("parts.zst"));
    Run("pzstd", {"-c", "-q", "-p", "2"}, FPlain, Path("parallel.zst"));
    // Streams and frames short enough to restart from: of 100 KB pieces.
    for (const QString Program : {"bzip2", "zstd"}) {
      QByteArray Small;
      for (qsizetype Start = 0; Start < FPlain.size(); Start += 100000) {
        Run(Program, {"-c", "-q"}, FPlain.mid(Start, 100000), Path("part"));
        Small += ReadFile(Path("part"));
      }
      WriteFile(Path(Program == "bzip2" ? "small.bz2" : "small.zst"), Small);
    }
  }

  void wholeText_data() { ArchiveTable(); }
  void wholeText() {
    QFETCH(QString, Name);
    QFETCH(TCompression, Format);
    QFETCH(bool, Spooled);
    TCompressedReader Reader(Path(Name).toStdString(), SmallSpacing());
    QCOMPARE(Reader.Format(), Format);
    const TIndexed Pass = IndexAll(Reader);
    QVERIFY2(Pass.Result == TPassResult::Complete, Reader.Problem().c_str());
    QVERIFY(Pass.Text == FPlain.toStdString());
    QCOMPARE(Reader.Size(), std::uint64_t(FPlain.size()));
    QVERIFY(Reader.Problem().empty());
    QCOMPARE(Reader.Spooled(), Spooled);
    if (!Spooled) QVERIFY(Reader.CheckpointCount() > 10);
  }

  void readAnywhere_data() { ArchiveTable(); }
  void readAnywhere() {
    QFETCH(QString, Name);
    TCompressedReader Reader(Path(Name).toStdString(), SmallSpacing());
    QVERIFY(IndexAll(Reader).Result == TPassResult::Complete);
    const std::string Plain = FPlain.toStdString();
    std::mt19937_64 Random(11);
    for (int Jump = 0; Jump < 60; ++Jump) {
      const std::uint64_t Offset = Random() % Plain.size();
      const std::size_t Length = std::size_t(Random() % 200000);
      QVERIFY2(Reader.Read(Offset, Length) == Plain.substr(Offset, Length),
               qPrintable(QString("at %1, %2 bytes").arg(Offset).arg(Length)));
    }
    // Across the start of the temporary copy, at the very end, and beyond it.
    if (Reader.Spooled()) {
      const std::uint64_t Seam = Reader.SpoolStart() - 1000;
      QVERIFY(Reader.Read(Seam, 5000) == Plain.substr(Seam, 5000));
    }
    QVERIFY(Reader.Read(Plain.size() - 10, 100) == Plain.substr(Plain.size() - 10));
    QVERIFY(Reader.Read(Plain.size(), 100).empty());
    // A second first pass is refused and leaves what the first one found.
    QVERIFY(Reader.Index({}) == TPassResult::Failed);
    QCOMPARE(Reader.Size(), std::uint64_t(Plain.size()));
    QVERIFY(Reader.Read(0, 1000) == Plain.substr(0, 1000));
    QVERIFY(Reader.Read(Plain.size() + 5, 100).empty());
  }

  void damaged_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<bool>("Truncated");
    for (const char* Name : {"log.gz", "parts.gz", "log.bz2", "small.bz2", "log.xz", "blocks.xz",
                             "log.zst", "small.zst"}) {
      QTest::addRow("%s truncated", Name) << QString(Name) << true;
      QTest::addRow("%s corrupt", Name) << QString(Name) << false;
    }
  }
  void damaged() {
    QFETCH(QString, Name);
    QFETCH(bool, Truncated);
    const QByteArray Archive = DamagedArchive(ReadFile(Path(Name)), Truncated);
    WriteFile(Path("damaged"), Archive);
    TCompressedReader Reader(Path("damaged").toStdString(), SmallSpacing());
    const TIndexed Pass = IndexAll(Reader);
    QVERIFY(Pass.Result == TPassResult::Damaged);
    QVERIFY(Reader.Problem().find("damaged at byte") != std::string::npos);
    QVERIFY(Reader.ProblemOffset() <= std::uint64_t(Archive.size()));
    QCOMPARE(Reader.Size(), std::uint64_t(Pass.Text.size()));
    // Reads agree with the first pass; the last stretch before the damage may
    // decode shorter from a checkpoint (zstd checks a frame whole when it can).
    const std::string Again = Reader.Read(0, Pass.Text.size());
    QVERIFY(Again.size() >= Pass.Text.size() / 2);
    QVERIFY(Pass.Text.compare(0, Again.size(), Again) == 0);
    // What comes before the damage is all there, and a truncated archive
    // shows nothing that is not in the log.
    const std::string Plain = FPlain.toStdString();
    QVERIFY(Pass.Text.size() >= Plain.size() / 4);
    const std::size_t Before = Plain.size() / 4;
    QVERIFY(Pass.Text.compare(0, Before, Plain, 0, Before) == 0);
    if (Truncated) QVERIFY(Pass.Text == Plain.substr(0, Pass.Text.size()));
  }

  void detection_data() {
    QTest::addColumn<QByteArray>("Head");
    QTest::addColumn<TCompression>("Format");
    QTest::newRow("gzip") << QByteArray("\x1f\x8b\x08\x00", 4) << TCompression::Gzip;
    QTest::newRow("bzip2") << QByteArray("BZh91AY") << TCompression::Bzip2;
    QTest::newRow("xz") << QByteArray(
                               "\xfd"
                               "7zXZ\0",
                               6)
                        << TCompression::Xz;
    QTest::newRow("zstd frame") << QByteArray("\x28\xb5\x2f\xfd\x00", 5) << TCompression::Zstd;
    QTest::newRow("zstd skippable frame")
        << QByteArray("\x5e\x2a\x4d\x18", 4) << TCompression::Zstd;
    QTest::newRow("plain text") << QByteArray("2026-12-16 log line") << TCompression::None;
    QTest::newRow("empty") << QByteArray() << TCompression::None;
    QTest::newRow("gzip's first byte only") << QByteArray("\x1f") << TCompression::None;
    QTest::newRow("xz magic cut short") << QByteArray(
                                               "\xfd"
                                               "7zXZ")
                                        << TCompression::None;
    QTest::newRow("bzip2 cut short") << QByteArray("BZ") << TCompression::None;
    QTest::newRow("not quite skippable") << QByteArray("\x5e\x2a\x4d\x19", 4) << TCompression::None;
  }
  void detection() {
    QFETCH(QByteArray, Head);
    QFETCH(TCompression, Format);
    QCOMPARE(DetectCompression(std::string_view(Head.constData(), Head.size())), Format);
  }

  void plainFileIsNotCompressed() {
    TCompressedReader Reader(Path("log").toStdString());
    QCOMPARE(Reader.Format(), TCompression::None);
    QVERIFY(IndexAll(Reader).Result == TPassResult::Failed);
    QVERIFY(Reader.Read(0, 10).empty());
    TCompressedReader Missing(Path("no such file").toStdString());
    QCOMPARE(Missing.Format(), TCompression::None);
  }

  // A bomb: the spool's limit stops the copy of one big frame, with a message.
  void spoolLimit() {
    TCompressedOptions Options = SmallSpacing();
    Options.SpoolLimit = 100000;
    Options.SpoolDirectory = FFolder.path().toStdString();
    TCompressedReader Reader(Path("log.zst").toStdString(), Options);
    const TIndexed Pass = IndexAll(Reader);
    QVERIFY(Pass.Result == TPassResult::LimitReached);
    QVERIFY(Reader.Problem().find("limit") != std::string::npos);
    QCOMPARE(Reader.Size(), Reader.SpoolStart() + Options.SpoolLimit);
    const std::string Plain = FPlain.toStdString();
    QVERIFY(Reader.Read(0, std::size_t(Reader.Size())) == Plain.substr(0, Reader.Size()));
    // The temporary file is gone from the folder from the start.
    QCOMPARE(QDir(FFolder.path()).entryList({"chromapane-spool-*"}).size(), 0);
  }

  // A bomb: gigabytes of zeros from a few kilobytes keep checkpoints small,
  // and the output limit stops them.
  void bombStaysSmall() {
    const QByteArray Zeros(64 << 20, '\0');
    Run("gzip", {"-c"}, Zeros, Path("zeros.gz"));
    TCompressedReader Whole(Path("zeros.gz").toStdString());
    QVERIFY(Whole.Index({}) == TPassResult::Complete);
    QCOMPARE(Whole.Size(), std::uint64_t(Zeros.size()));
    QVERIFY(double(Whole.CheckpointBytes()) <= 0.02 * double(Zeros.size()));
    QVERIFY(Whole.Read(Zeros.size() / 2, 10) == std::string(10, '\0'));

    TCompressedOptions Options;
    Options.OutputLimit = 1 << 20;
    TCompressedReader Limited(Path("zeros.gz").toStdString(), Options);
    QVERIFY(Limited.Index({}) == TPassResult::LimitReached);
    QCOMPARE(Limited.Size(), Options.OutputLimit);
    QVERIFY(Limited.Problem().find("limit") != std::string::npos);
  }

  // The first pass on a worker while reads run here: what is readable so far
  // reads right, from checkpoints and from the temporary copy.
  void readWhileIndexing_data() {
    QTest::addColumn<QString>("Name");
    QTest::newRow("gzip") << "log.gz";
    QTest::newRow("zstd, spooled") << "log.zst";
  }
  void readWhileIndexing() {
    QFETCH(QString, Name);
    TCompressedReader Reader(Path(Name).toStdString(), SmallSpacing());
    std::thread Worker([&] { Reader.Index({}); });
    const std::string Plain = FPlain.toStdString();
    std::mt19937_64 Random(5);
    bool Right = true;
    for (int Read = 0; Read < 200 && Right; ++Read) {
      const std::uint64_t Known = Reader.Size();
      const std::uint64_t Offset = Known ? Random() % Known : 0;
      const std::string Got = Reader.Read(Offset, 4096);
      Right = Plain.compare(std::size_t(Offset), Got.size(), Got) == 0 &&
              Got.size() >= std::min<std::uint64_t>(4096, Known - Offset);
    }
    Worker.join();
    QVERIFY(Right);
    QCOMPARE(Reader.Size(), std::uint64_t(Plain.size()));
  }

  void cancelStops() {
    TCompressedReader Reader(Path("log.gz").toStdString(), SmallSpacing());
    std::atomic<bool> Cancel{false};
    std::atomic<std::uint64_t> Progress{0};
    std::size_t Chunks = 0;
    const TPassResult Result = Reader.Index(
        [&](std::string_view) {
          Cancel = ++Chunks == 2;
          return true;
        },
        &Cancel, &Progress);
    QVERIFY(Result == TPassResult::Cancelled);
    QCOMPARE(Chunks, std::size_t(2));  // the sink hears nothing after the cancel
    QVERIFY(Progress.load() > 0);
    QVERIFY(Reader.Size() < std::uint64_t(FPlain.size()));
    QVERIFY(Reader.Read(0, 100) == FPlain.left(100).toStdString());
  }
};

QTEST_GUILESS_MAIN(TestCompressed)
#include "test_compressed.moc"
