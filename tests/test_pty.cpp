// SPDX-License-Identifier: MIT
// Commands under a pseudo-terminal: command lines split and written back,
// end statuses in words, the terminal's environment, and real programs run on
// a real pseudo-terminal (a terminal, its size, its colours, a program that
// does not exist, one killed by a signal, and stopping one).
#include <signal.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "pty.h"

using namespace chromapane;

namespace {
// Checks commands from the outside, through the file their output goes to and the wait status they
// leave. The text functions are checked with tables of rows; the rest starts real sh, ls and sleep
// processes. A program that ends by itself goes through RunToEnd, which starts it, waits, then
// reads the file. Tests that act on a running program call Start themselves and, where the script
// prints a line, poll for it before acting. The size below is shared by these starts, and
// runsOnATerminalOfTheViewsSize searches for the same numbers written out as 31 and 93.
constexpr int kColumns = 93;
constexpr int kRows = 31;
// A running command ends within this long once told to.
constexpr int kEndMilliseconds = 10000;

// Reads the whole file afresh on each call, so it can be polled while the program still writes. A
// file that cannot be opened gives an empty string, which a polling test takes as "not yet".
std::string Output(const TPtyCommand& Command) {
  QFile File(QString::fromStdString(Command.Output()->FileName()));
  return File.open(QIODevice::ReadOnly) ? File.readAll().toStdString() : std::string();
}

// Runs Arguments to their end; their output.
std::string RunToEnd(TPtyCommand& Command, const std::vector<std::string>& Arguments) {
  std::string Error;
  // A failed start comes back as text, so a caller's search misses and its QVERIFY2 prints the
  // reason.
  if (!Command.Start(Arguments, kColumns, kRows, Error)) return "failed: " + Error;
  // Both conditions are needed: the process can be gone while its last output is still on its way
  // to the file. qWaitFor keeps the event loop turning in the meantime.
  const bool Done = QTest::qWaitFor(
      [&Command] { return Command.Ended() && Command.Output()->Finished(); }, kEndMilliseconds);
  return Done ? Output(Command) : "did not end: " + Output(Command);
}
}  // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table for its
// namesake, which then runs once per row.
class TestPty : public QObject {
  Q_OBJECT

 private slots:
  void splitsCommandLines_data() {
    QTest::addColumn<QString>("Line");
    QTest::addColumn<QStringList>("Expected");
    QTest::newRow("words") << "ls  -l\t/tmp" << QStringList{"ls", "-l", "/tmp"};
    // Blanks alone are no error: the split succeeds with no arguments.
    QTest::newRow("nothing") << "   " << QStringList{};
    QTest::newRow("single quotes keep all")
        << "echo 'a  \"b\" \\n $HOME'" << QStringList{"echo", "a  \"b\" \\n $HOME"};
    // Inside double quotes a backslash escapes a quote or another backslash; before any other
    // character, here x, it stays in the text.
    QTest::newRow("double quotes keep escaped quote")
        << "echo \"say \\\"hi\\\" \\\\ \\x\"" << QStringList{"echo", "say \"hi\" \\ \\x"};
    // Three pieces, a, 'b c' and "d", touch without a blank between them, so they make one
    // argument.
    QTest::newRow("quotes join a word") << "a'b c'\"d\"" << QStringList{"ab cd"};
    // The quotes alone make an argument, so a word cannot be dropped just because it is empty.
    QTest::newRow("empty quoted argument") << "printf '' x" << QStringList{"printf", "", "x"};
    QTest::newRow("backslash keeps a blank") << "cat my\\ file" << QStringList{"cat", "my file"};
    QTest::newRow("no shell meaning")
        << "echo a;rm b|c $(d)" << QStringList{"echo", "a;rm", "b|c", "$(d)"};
  }
  void splitsCommandLines() {
    QFETCH(QString, Line);
    QFETCH(QStringList, Expected);
    std::vector<std::string> Arguments;
    std::string Error;
    QVERIFY(SplitCommandLine(Line.toStdString(), Arguments, Error));
    QStringList Got;
    for (const std::string& Argument : Arguments) Got << QString::fromStdString(Argument);
    QCOMPARE(Got, Expected);
    // Written back and split again, the arguments are the same.
    std::vector<std::string> Again;
    // Only the arguments have to survive, not the text: the double blank and the tab of the first
    // row are not recorded in them.
    QVERIFY(SplitCommandLine(CommandLineText(Arguments), Again, Error));
    QVERIFY(Again == Arguments);
  }

  void refusesUnterminatedQuotes_data() {
    QTest::addColumn<QString>("Line");
    QTest::addColumn<QString>("Error");
    QTest::newRow("single") << "echo 'open"
                            << "unterminated single quote";
    QTest::newRow("double") << "echo \"open"
                            << "unterminated double quote";
  }
  void refusesUnterminatedQuotes() {
    QFETCH(QString, Line);
    QFETCH(QString, Error);
    std::vector<std::string> Arguments;
    std::string Why;
    QVERIFY(!SplitCommandLine(Line.toStdString(), Arguments, Why));
    QCOMPARE(QString::fromStdString(Why), Error);
    // The word echo was complete before the open quote, yet a refused line must hand back no
    // arguments at all.
    QVERIFY(Arguments.empty());
  }

  void writesCommandLines() {
    QCOMPARE(CommandLineText({"ls", "--color=auto", "/tmp/a,b"}),
             std::string("ls --color=auto /tmp/a,b"));
    // A single quote cannot stand inside single quotes, so the text closes them, adds \' and opens
    // them again.
    QCOMPARE(CommandLineText({"sh", "-c", "echo it's"}), std::string("sh -c 'echo it'\\''s'"));
    // Without the quotes the empty argument would vanish when the text is split again.
    QCOMPARE(CommandLineText({"printf", ""}), std::string("printf ''"));
  }

  void endStatusTexts_data() {
    QTest::addColumn<int>("Status");
    QTest::addColumn<QString>("Text");
    // Wait statuses as Linux encodes them: the exit code in the second byte,
    // a signal in the low seven bits.
    QTest::newRow("success") << (0 << 8) << "exit status 0";
    // 2 << 8 is 512: the low seven bits are zero, so no signal, and the second byte gives 2.
    QTest::newRow("failure") << (2 << 8) << "exit status 2";
    QTest::newRow("highest exit code") << (255 << 8) << "exit status 255";
    QTest::newRow("SIGKILL") << SIGKILL << "killed by signal 9 (Killed)";
    QTest::newRow("SIGINT") << SIGINT << "killed by signal 2 (Interrupt)";
    // 0x80 is the core dump flag. 11 | 0x80 is 139, and the signal must still be read as 11.
    QTest::newRow("SIGSEGV with core")
        << (SIGSEGV | 0x80) << "killed by signal 11 (Segmentation fault)";
  }
  void endStatusTexts() {
    QFETCH(int, Status);
    QFETCH(QString, Text);
    QCOMPARE(QString::fromStdString(EndStatusText(Status)), Text);
  }

  void terminalEnvironmentReplacesTheSize() {
    // The old TERM and COLUMNS are taken out and the new values appended, with LINES added though
    // it was absent. LINESX stays because the whole name up to the equals sign has to match. The
    // order of the rest is kept, and the comparison checks it.
    const std::vector<std::string> Environment = TerminalEnvironment(
        {"HOME=/h", "TERM=dumb", "COLUMNS=80", "LINESX=1", "PATH=/bin"}, 120, 40);
    const std::vector<std::string> Expected = {
        "HOME=/h", "LINESX=1", "PATH=/bin", "TERM=xterm-256color", "COLUMNS=120", "LINES=40"};
    QVERIFY(Environment == Expected);
  }

  void runsOnATerminalOfTheViewsSize() {
    TPtyCommand Command;
    // stty prints rows before columns, hence "31 93", while the echo writes columns first, hence
    // "93 31". ${HOME:+home} yields home only if HOME is set and not empty, so the test itself
    // must run with one.
    const std::string Seen = RunToEnd(
        Command,
        {"sh", "-c", "tty; stty size; echo \"$TERM $COLUMNS $LINES\"; echo ${HOME:+home}"});
    QVERIFY2(Seen.find("/dev/pts/") != std::string::npos, Seen.c_str());
    QVERIFY2(Seen.find("31 93") != std::string::npos, Seen.c_str());
    QVERIFY2(Seen.find("xterm-256color 93 31") != std::string::npos, Seen.c_str());
    // The rest of the user's environment comes along.
    QVERIFY2(Seen.find("home") != std::string::npos, Seen.c_str());
    QCOMPARE(EndStatusText(Command.WaitStatus()), std::string("exit status 0"));
  }

  void resizeReachesTheProgram() {
    TPtyCommand Command;
    std::string Error;
    // The program tells its size once SIGWINCH says it changed.
    QVERIFY(Command.Start({"sh", "-c",
                           "trap 'stty size; exit 0' WINCH; echo ready; "
                           "while :; do sleep 0.1; done"},
                          kColumns, kRows, Error));
    // The script sets its trap before it prints ready. SIGWINCH is ignored by default, so a resize
    // sent earlier would be lost and the loop would never end. The shell runs the trap between
    // commands, which the short sleep keeps close together.
    QTRY_VERIFY(Output(Command).find("ready") != std::string::npos);
    Command.Resize(120, 40);
    QTRY_VERIFY_WITH_TIMEOUT(Command.Ended(), kEndMilliseconds);
    QTRY_VERIFY_WITH_TIMEOUT(Command.Output()->Finished(), kEndMilliseconds);
    QVERIFY2(Output(Command).find("40 120") != std::string::npos, Output(Command).c_str());
  }

  void lsColoursOnlyForATerminal() {
    QTemporaryDir Folder;
    // ls needs an entry it colours, and directories are coloured by default.
    QVERIFY(QDir(Folder.path()).mkdir("subfolder"));
    TPtyCommand Command;
    const std::string Seen = RunToEnd(Command, {"ls", "--color=auto", Folder.path().toStdString()});
    QVERIFY2(Seen.find("\x1b[") != std::string::npos && Seen.find("subfolder") != std::string::npos,
             Seen.c_str());
  }

  void aProgramThatDoesNotExistIsAnError() {
    TPtyCommand Command;
    std::string Error;
    // The failure to execute must come back from Start itself, not later as the exit status of a
    // child.
    QVERIFY(!Command.Start({"no-such-program-here", "x"}, kColumns, kRows, Error));
    QCOMPARE(Error, std::string("Cannot run no-such-program-here: No such file or directory"));
    QVERIFY(!Command.Running());
    // An empty argument list names no program and is refused too, on the same object after a
    // failed start.
    QVERIFY(!Command.Start({}, kColumns, kRows, Error));
  }

  void tellsTheExitStatusAndTheSignal_data() {
    QTest::addColumn<QString>("Script");
    QTest::addColumn<QString>("Status");
    QTest::newRow("exit 3") << "echo out; exit 3"
                            << "exit status 3";
    // $$ is the shell's own process id, so the shell itself dies by the signal rather than
    // reporting a child's death as an exit status.
    QTest::newRow("killed") << "kill -9 $$"
                            << "killed by signal 9 (Killed)";
  }
  void tellsTheExitStatusAndTheSignal() {
    QFETCH(QString, Script);
    QFETCH(QString, Status);
    TPtyCommand Command;
    RunToEnd(Command, {"sh", "-c", Script.toStdString()});
    QCOMPARE(QString::fromStdString(EndStatusText(Command.WaitStatus())), Status);
  }

  void interruptThenKill() {
    TPtyCommand Command;
    std::string Error;
    // A shell that ignores SIGINT: the first interrupt leaves it running.
    QVERIFY(Command.Start({"sh", "-c", "trap '' INT; echo ready; while :; do sleep 0.1; done"},
                          kColumns, kRows, Error));
    QTRY_VERIFY(Output(Command).find("ready") != std::string::npos);
    QCOMPARE(Command.Interrupt(), int(SIGINT));
    // Waiting with the event loop running gives an unwanted end the time to be noticed before
    // Running is asked.
    QTest::qWait(300);
    QVERIFY(Command.Running());
    // The second interrupt escalates to SIGKILL, which no program can ignore.
    QCOMPARE(Command.Interrupt(), int(SIGKILL));
    QTRY_VERIFY_WITH_TIMEOUT(Command.Ended(), kEndMilliseconds);
    QCOMPARE(EndStatusText(Command.WaitStatus()), std::string("killed by signal 9 (Killed)"));
    QTRY_VERIFY_WITH_TIMEOUT(Command.Output()->Finished(), kEndMilliseconds);
    // After the end there is nothing left to signal, and 0 says that none was sent.
    QCOMPARE(Command.Interrupt(), 0);
  }

  void interruptStopsAProgram() {
    TPtyCommand Command;
    std::string Error;
    QVERIFY(Command.Start({"sleep", "30"}, kColumns, kRows, Error));
    // sleep prints nothing to wait for, so a fixed pause lets it get going.
    QTest::qWait(200);
    QCOMPARE(Command.Interrupt(), int(SIGINT));
    QTRY_VERIFY_WITH_TIMEOUT(Command.Ended(), kEndMilliseconds);
    QCOMPARE(EndStatusText(Command.WaitStatus()), std::string("killed by signal 2 (Interrupt)"));
  }

  void destroyingEndsARunningProgram() {
    pid_t Pid = 0;
    {
      TPtyCommand Command;
      std::string Error;
      QVERIFY(Command.Start({"sh", "-c", "echo $$; sleep 30"}, kColumns, kRows, Error));
      // Waiting for the newline makes sure the whole number has arrived; half of its digits would
      // name another process. stoi stops at the line ending.
      QTRY_VERIFY(Output(Command).find('\n') != std::string::npos);
      Pid = std::stoi(Output(Command));
    }
    // Signal 0 only asks whether the process exists. A killed child that nobody has waited for
    // still does, so the destructor must both end the shell and collect its status.
    QVERIFY(::kill(Pid, 0) != 0);
  }
};

QTEST_GUILESS_MAIN(TestPty)
#include "test_pty.moc"
