// SPDX-License-Identifier: MIT
// The stream spool: what a pipe carries arrives in the spool file byte for
// byte, however it is cut; the end and a failure to make the file are told;
// the file goes with the spool, and with a terminating signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

#include "spool.h"

using namespace chromapane;

namespace {
QByteArray FileBytes(const std::string& FileName) {
  QFile File(QString::fromStdString(FileName));
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// A pattern of Size bytes that shows where a byte went astray.
QByteArray Pattern(int Size) {
  QByteArray Bytes(Size, '\0');
  for (int Index = 0; Index < Size; ++Index)
    Bytes[Index] = char('a' + (Index * 7 + Index / 251) % 26);
  return Bytes;
}

// Writes Bytes into Pipe in pieces of Piece bytes, then closes it.
void WriteInPieces(int Pipe, const QByteArray& Bytes, int Piece) {
  for (int Done = 0; Done < Bytes.size();) {
    const ssize_t Wrote =
        ::write(Pipe, Bytes.constData() + Done, std::min(Piece, int(Bytes.size()) - Done));
    if (Wrote <= 0) break;
    Done += int(Wrote);
  }
  ::close(Pipe);
}
}  // namespace

class TestSpool : public QObject {
  Q_OBJECT

 private slots:
  void copiesThePipe_data() {
    QTest::addColumn<int>("Size");
    QTest::addColumn<int>("Piece");
    QTest::newRow("empty stream") << 0 << 1;
    QTest::newRow("one byte") << 1 << 1;
    QTest::newRow("byte by byte") << 5000 << 1;
    QTest::newRow("exactly one block") << int(TStreamSpool::kBlockBytes) << 65536;
    QTest::newRow("blocks and a bit, odd pieces")
        << int(TStreamSpool::kBlockBytes) * 3 + 17 << 99991;
  }
  void copiesThePipe() {
    QFETCH(int, Size);
    QFETCH(int, Piece);
    QTemporaryDir Folder;
    const QByteArray Bytes = Pattern(Size);
    int Pipe[2];
    QVERIFY(::pipe(Pipe) == 0);
    TStreamSpool Spool(Folder.path().toStdString());
    QVERIFY(Spool.Error().empty());
    Spool.Start(Pipe[0]);
    std::thread Writer(WriteInPieces, Pipe[1], Bytes, Piece);
    Spool.Wait();
    Writer.join();
    QVERIFY(Spool.Finished());
    QCOMPARE(Spool.BytesWritten(), std::int64_t(Size));
    QVERIFY(Spool.Error().empty());
    QCOMPARE(FileBytes(Spool.FileName()), Bytes);
  }

  // A stream longer than the limit keeps its first Limit bytes, stops being
  // read and says so; one that ends at the limit or before is whole.
  void keepsTheStreamUpToItsLimit_data() {
    QTest::addColumn<int>("Size");
    QTest::addColumn<int>("Limit");
    QTest::addColumn<int>("Piece");
    const int Block = int(TStreamSpool::kBlockBytes);
    QTest::newRow("under the limit") << 1000 << 1001 << 100;
    QTest::newRow("ends exactly at the limit") << 1000 << 1000 << 100;
    QTest::newRow("one byte over") << 1001 << 1000 << 1001;
    QTest::newRow("limit inside a block read in one piece") << Block * 2 << Block + 5 << Block * 2;
    QTest::newRow("far over, byte by byte") << 5000 << 10 << 1;
  }
  void keepsTheStreamUpToItsLimit() {
    QFETCH(int, Size);
    QFETCH(int, Limit);
    QFETCH(int, Piece);
    QTemporaryDir Folder;
    const QByteArray Bytes = Pattern(Size);
    int Pipe[2];
    QVERIFY(::pipe(Pipe) == 0);
    // The writer may find the reader gone: its write fails instead of ending the test.
    ::signal(SIGPIPE, SIG_IGN);
    TStreamSpool Spool(Folder.path().toStdString(), Limit);
    QCOMPARE(Spool.Limit(), std::int64_t(Limit));
    Spool.Start(Pipe[0]);
    std::thread Writer(WriteInPieces, Pipe[1], Bytes, Piece);
    Spool.Wait();
    Writer.join();
    const bool Over = Size > Limit;
    QCOMPARE(Spool.LimitReached(), Over);
    QCOMPARE(Spool.BytesWritten(), std::int64_t(std::min(Size, Limit)));
    QCOMPARE(FileBytes(Spool.FileName()), Bytes.left(Limit));
    QCOMPARE(QString::fromStdString(Spool.Error())
                 .contains(QString::fromStdString(ByteCountText(Limit))),
             Over);
  }

  void limitFromTheEnvironment() {
    QTemporaryDir Folder;
    qputenv(TStreamSpool::kLimitVariable, "12345");
    const TStreamSpool Set(Folder.path().toStdString());
    qunsetenv(TStreamSpool::kLimitVariable);
    QCOMPARE(Set.Limit(), std::int64_t(12345));
    QCOMPARE(TStreamSpool(Folder.path().toStdString(), 77).Limit(), std::int64_t(77));
  }

  void growsWhileTheStreamIsOpen() {
    QTemporaryDir Folder;
    int Pipe[2];
    QVERIFY(::pipe(Pipe) == 0);
    TStreamSpool Spool(Folder.path().toStdString());
    Spool.Start(Pipe[0]);
    QVERIFY(::write(Pipe[1], "first\n", 6) == 6);
    QTRY_COMPARE(Spool.BytesWritten(), std::int64_t(6));
    QVERIFY(!Spool.Finished());
    QCOMPARE(FileBytes(Spool.FileName()), QByteArray("first\n"));
    {
      // Held, the writer waits between writes: the size stays as seen.
      auto Hold = Spool.HoldWrites();
      QVERIFY(::write(Pipe[1], "second\n", 7) == 7);
      QTest::qWait(100);
      QCOMPARE(Spool.BytesWritten(), std::int64_t(6));
    }
    ::close(Pipe[1]);
    Spool.Wait();
    QCOMPARE(FileBytes(Spool.FileName()), QByteArray("first\nsecond\n"));
  }

  void removesItsFile() {
    QTemporaryDir Folder;
    std::string FileName;
    {
      int Pipe[2];
      QVERIFY(::pipe(Pipe) == 0);
      TStreamSpool Spool(Folder.path().toStdString());
      FileName = Spool.FileName();
      QVERIFY(FileName.starts_with(Folder.path().toStdString() + "/"));
      QVERIFY(QFile::exists(QString::fromStdString(FileName)));
      // A stream that never ends does not keep the spool from going.
      Spool.Start(Pipe[0]);
      QVERIFY(::write(Pipe[1], "x", 1) == 1);
      QTRY_COMPARE(Spool.BytesWritten(), std::int64_t(1));
      ::close(Pipe[1]);
    }
    QVERIFY(!QFile::exists(QString::fromStdString(FileName)));
  }

  void spoolFolderFromTheEnvironment_data() {
    QTest::addColumn<QByteArray>("TmpDir");
    QTest::addColumn<QString>("Expected");
    QTest::newRow("TMPDIR set") << QByteArray("/var/spool/x") << QStringLiteral("/var/spool/x");
    QTest::newRow("TMPDIR empty") << QByteArray("") << QStringLiteral("/tmp");
  }
  void spoolFolderFromTheEnvironment() {
    QFETCH(QByteArray, TmpDir);
    QFETCH(QString, Expected);
    const QByteArray Saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", TmpDir);
    const QString Folder = QString::fromStdString(SpoolFolder());
    qputenv("TMPDIR", Saved);
    QCOMPARE(Folder, Expected);
  }

  void aFolderThatCannotHoldItIsAnError() {
    TStreamSpool Spool("/nonexistent-folder/deeper");
    QVERIFY(Spool.FileName().empty());
    QVERIFY(Spool.Finished());
    QVERIFY2(QString::fromStdString(Spool.Error()).contains("No such file or directory"),
             Spool.Error().c_str());
    // Started anyway, it closes the stream and stays finished.
    int Pipe[2];
    QVERIFY(::pipe(Pipe) == 0);
    Spool.Start(Pipe[0]);
    Spool.Wait();
    QVERIFY(::fcntl(Pipe[0], F_GETFD) < 0);
    ::close(Pipe[1]);
  }

  void aTerminatingSignalRemovesTheSpool() {
    QTemporaryDir Folder;
    int Report[2];
    QVERIFY(::pipe(Report) == 0);
    const pid_t Child = ::fork();
    if (Child == 0) {
      // The child makes a spool, says where, and waits to be ended; the test
      // library's own crash handler steps aside as in a program without one.
      ::signal(SIGTERM, SIG_DFL);
      RemoveSpoolsOnTerminatingSignals();
      TStreamSpool Spool(Folder.path().toStdString());
      const std::string Name = Spool.FileName() + "\n";
      [[maybe_unused]] const ssize_t Sent = ::write(Report[1], Name.data(), Name.size());
      ::pause();
      ::_exit(0);
    }
    ::close(Report[1]);
    char Name[4096] = {};
    const ssize_t Got = ::read(Report[0], Name, sizeof Name - 1);
    ::close(Report[0]);
    QVERIFY(Got > 1);
    const QString FileName = QString::fromUtf8(Name).trimmed();
    QVERIFY(QFile::exists(FileName));
    ::kill(Child, SIGTERM);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    QVERIFY(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGTERM);
    QVERIFY(!QFile::exists(FileName));
  }
};

QTEST_GUILESS_MAIN(TestSpool)
#include "test_spool.moc"
