// SPDX-License-Identifier: MIT
// The HTML writer: escaping, one class per look, the page's frame, a terminal
// line with 24-bit colour, links; the view's export and its classic colours.
#include <QtTest>

#include "htmlexport.h"
#include "rowcells.h"
#include "testsupport.h"

using namespace chromapane;

namespace {
// Turns terminal lines into HTML and checks the markup and the style sheet that come out. A line's
// bytes become cells, AddRow appends them to the body and gives a new class number to a look not
// met before, and Body, StyleSheet and Page are read once the rows are in. The last test goes
// through a whole view instead. Colours here are 0xBBGGRR, so the background 0x402000 appears as
// #002040. The ink holds the palette's address, so the palette must outlive it: the writer tests
// keep theirs in a local declared before the writer.
TCellInk PageInk(const TPalette& Palette) {
  TCellInk Ink;
  Ink.Palette = &Palette;
  Ink.DefaultForeground = 0xC0C0C0;
  Ink.DefaultBackground = 0x402000;
  Ink.Behind = Ink.DefaultBackground;
  return Ink;
}

TCellRow TerminalRow(const std::string& Line) {
  TCellRow Row;
  TRowReading Reading;
  // With Terminal set, escape sequences set colours and links instead of counting as text; Utf8
  // makes one letter of the two bytes d0 b4.
  Reading.Terminal = true;
  Reading.Options.Utf8 = true;
  StandaloneRowCells(Line, Reading, Row);
  return Row;
}
}  // namespace

class TestHtmlExport : public QObject {
  Q_OBJECT
 private slots:
  void escapesText();
  void oneClassPerLook();
  void pageFrame();
  void linksOfSafeSchemes_data();
  void linksOfSafeSchemes();
  void viewExport();
};

void TestHtmlExport::escapesText() {
  std::string Out;
  // An entity already in the input gets no special treatment: the & of &amp; is escaped again, so
  // a browser shows the text just as it was given.
  AppendHtmlEscaped("<a href=\"x\">&amp;</a>", Out);
  QCOMPARE(QString::fromStdString(Out),
           QString("&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;"));
  const TPalette Palette = XtermPalette();
  THtmlWriter Writer(PageInk(Palette));
  Writer.AddRow(TerminalRow("1 < 2 && \xd0\xb4\xe6\x97\xa5"));
  QCOMPARE(QString::fromStdString(Writer.Body()), QString::fromUtf8("1 &lt; 2 &amp;&amp; д日"));
}

void TestHtmlExport::oneClassPerLook() {
  const TPalette Palette = XtermPalette();
  THtmlWriter Writer(PageInk(Palette));
  // Bold starts in mid-word, so "ange" needs a second class. Text in the default look gets no
  // span, and the later orange x finds c0 again.
  Writer.AddRow(TerminalRow("\x1b[38;2;255;128;0mor\x1b[1mange\x1b[0m plain \x1b[38;2;255;128;0mx"));
  // Class numbers run on from row to row, which makes this look c2. It sets no text colour, yet
  // its rule names the default #c0c0c0 beside the background.
  Writer.AddRow(TerminalRow("\x1b[4;48;2;0;0;255mblue\x1b[0m"));
  QCOMPARE(QString::fromStdString(Writer.Body()),
           QString("<span class=\"c0\">or</span><span class=\"c1\">ange</span> plain "
                   "<span class=\"c0\">x</span>\n<span class=\"c2\">blue</span>"));
  const QString Sheet = QString::fromStdString(Writer.StyleSheet());
  QVERIFY2(Sheet.contains(".c0{color:#ff8000;}"), qPrintable(Sheet));
  QVERIFY(Sheet.contains(".c1{color:#ff8000;font-weight:bold;}"));
  QVERIFY(Sheet.contains(".c2{color:#c0c0c0;background:#0000ff;text-decoration:underline;}"));
}

void TestHtmlExport::pageFrame() {
  const TPalette Palette = XtermPalette();
  THtmlWriter Writer(PageInk(Palette));
  Writer.AddRow(TerminalRow("text"));
  const QString Page = QString::fromStdString(Writer.Page("a <title>"));
  QVERIFY(Page.startsWith("<!DOCTYPE html>"));
  QVERIFY(Page.contains("<meta charset=\"utf-8\">"));
  QVERIFY(Page.contains("<title>a &lt;title&gt;</title>"));
  QVERIFY(Page.contains("body{margin:0;background:#002040;color:#c0c0c0;}"));
  QVERIFY(Page.contains("font-family:monospace"));
  // A single row leaves no line break inside the pre element; breaks stand between rows.
  QVERIFY(Page.contains("<pre>text</pre>"));
}

void TestHtmlExport::linksOfSafeSchemes_data() {
  QTest::addColumn<QByteArray>("Target");
  QTest::addColumn<QByteArray>("Before");  // what the line sets before the link
  QTest::addColumn<QString>("Body");
  // A bare quote would end the href attribute early, so the target is escaped like text.
  QTest::newRow("web link, its target escaped")
      << QByteArray("https://example.org/?a=1&b=\"") << QByteArray()
      << "see <a href=\"https://example.org/?a=1&amp;b=&quot;\">here</a> now";
  // The red outlasts the link, so its span closes before the link's end tag and opens again after
  // it, which keeps the tags properly nested.
  QTest::newRow("coloured link") << QByteArray("http://a") << QByteArray("\x1b[31m")
                                 << "see <a href=\"http://a\"><span class=\"c0\">here</span></a>"
                                    "<span class=\"c0\"> now</span>";
  // The scheme is matched without regard to case, but the target is written as it came.
  QTest::newRow("scheme in capitals") << QByteArray("FILE:///tmp/x") << QByteArray()
                                      << "see <a href=\"FILE:///tmp/x\">here</a> now";
  QTest::newRow("script scheme stays text")
      << QByteArray("javascript:alert(1)") << QByteArray() << "see here now";
  QTest::newRow("no scheme stays text")
      << QByteArray("example.org") << QByteArray() << "see here now";
}

void TestHtmlExport::linksOfSafeSchemes() {
  QFETCH(QByteArray, Target);
  QFETCH(QByteArray, Before);
  QFETCH(QString, Body);
  const TPalette Palette = XtermPalette();
  THtmlWriter Writer(PageInk(Palette));
  // OSC 8 opens a link when it carries a target and closes it when the target is empty; ESC and a
  // backslash end each sequence.
  Writer.AddRow(TerminalRow("see " + Before.toStdString() + "\x1b]8;;" + Target.toStdString() +
                            "\x1b\\here\x1b]8;;\x1b\\ now"));
  QCOMPARE(QString::fromStdString(Writer.Body()), Body);
  // The style rule for links is expected just when the body holds a link.
  const bool Linked = Body.contains("<a ");
  QCOMPARE(QString::fromStdString(Writer.StyleSheet()).contains("a{color:inherit;"), Linked);
}

void TestHtmlExport::viewExport() {
  TChromapaneProbe View;
  TStringList Lines;
  Lines.Add("\x1b[31mred\x1b[0m & plain");
  // No escape sequence here: the view itself colours a line that begins with a colon, and the
  // colon stays in the text.
  Lines.Add(":teal line");
  View.SetLines(&Lines);
  const QString Page = QString::fromStdString(View.ExportHtml("doc"));
  QVERIFY2(Page.contains("<span class=\"c0\">red</span> &amp; plain\n<span class=\"c1\">:teal line"),
           qPrintable(Page));
  QVERIFY(Page.contains(".c0{color:#800000;}"));
  QVERIFY(Page.contains(".c1{color:#008080;}"));
}

// The class has Q_OBJECT inside a .cpp file, so the moc output must be included after it, or its
// meta-object is missing when linking.
QTEST_MAIN(TestHtmlExport)
#include "test_htmlexport.moc"
