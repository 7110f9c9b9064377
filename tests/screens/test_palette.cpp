// The screens' colours come from one palette: style sheets name them ("@inkText"), the palette resolves the
// names, and no screen source spells a colour of its own.
#include <QtTest>
#include <QDirIterator>
#include <QLabel>
#include <QRegularExpression>

#include "app/components/app_style.h"
#include "app/components/colors.h"

namespace {

QString sourceDir() { return qEnvironmentVariable("POS_SOURCE_DIR"); }

// The screen sources: lib/app without the palette itself.
QStringList screenSources() {
  QStringList files;
  QDirIterator it(sourceDir() + QStringLiteral("/lib/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString f = it.next();
    if (!f.endsWith(QLatin1String("/components/colors.h"))) files << f;
  }
  files.sort();
  return files;
}

QString read(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

} // namespace

class TestPalette : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void sheetResolvesNames_data() {
    QTest::addColumn<QString>("qss");
    QTest::addColumn<QString>("expected");
    const QString ink = inkText().name();
    QTest::newRow("one name") << "color: @inkText;" << "color: " + ink + ";";
    QTest::newRow("names in a rule") << "QPushButton { color: @pureWhite; border: 1px solid @textGrey2; }"
                                    << "QPushButton { color: #ffffff; border: 1px solid #dadce1; }";
    QTest::newRow("application colour") << "background: @appColor" << "background: " + appColor().name();
    QTest::newRow("name at the end, after a selector") << "#page { background: @whiteGrey}" << "#page { background: #f5f7fb}";
    QTest::newRow("unknown name stays") << "color: @noSuchColour;" << "color: @noSuchColour;";
    QTest::newRow("a lone @") << "a @ b" << "a @ b";
    QTest::newRow("no names") << "font-size: 15px;" << "font-size: 15px;";
    QTest::newRow("placeholders kept for arg") << "color: @dangerRed; background: %1;"
                                              << "color: #c62828; background: %1;";
  }
  void sheetResolvesNames() {
    QFETCH(QString, qss);
    QFETCH(QString, expected);
    if (qss.contains(QLatin1String("noSuch"))) QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknown colour"));
    QCOMPARE(style::sheet(qss), expected);
  }

  // What a label shows with a text style: its colour, size and weight, as the style sheet applies them.
  void textStyleReachesTheLabel() {
    QLabel label(QStringLiteral("Total"));
    label.setStyleSheet(style::text(dangerRed(), 18, 700));
    label.ensurePolished();
    QCOMPARE(label.palette().color(QPalette::WindowText), dangerRed());
    QCOMPARE(label.font().pixelSize(), 18);
    QCOMPARE(label.font().weight(), QFont::Bold);

    QLabel plain(QStringLiteral("Note"));
    plain.setStyleSheet(style::text(textGrey()));
    plain.ensurePolished();
    QCOMPARE(plain.palette().color(QPalette::WindowText), textGrey());
  }

  // Every colour a style sheet names is one the palette knows (an unknown name would draw nothing).
  void everyNamedColourIsKnown() {
    static const QRegularExpression sheet(QStringLiteral("style::(?:sheet|apply)\\("));
    static const QRegularExpression name(QStringLiteral("@([A-Za-z][A-Za-z0-9]*)"));
    QStringList unknown;
    int names = 0;
    for (const QString &f : screenSources()) {
      const QString text = read(f);
      if (!sheet.match(text).hasMatch()) continue;
      for (auto it = name.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        ++names;
        if (!style::named(m.capturedView(1)).isValid()) unknown << f.mid(sourceDir().size() + 1) + ": @" + m.captured(1);
      }
    }
    QVERIFY(names > 0);
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QLatin1Char('\n'))));
  }
};

QTEST_MAIN(TestPalette)
#include "test_palette.moc"
