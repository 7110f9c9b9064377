// The screens' colours come from one palette: style sheets name them ("@inkText"), the palette resolves the
// names, and no screen source spells or names a colour of its own.
#include <QtTest>
#include <QDirIterator>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>

#include "app/components/app_style.h"
#include "app/components/colors.h"
#include "support/screen_checks.h"

namespace {

QString sourceDir() { return qEnvironmentVariable("POS_SOURCE_DIR"); }

// Every source under lib/app (the screens, their components and controllers), as paths relative to the tree.
QStringList appSources() {
  QStringList files;
  QDirIterator it(sourceDir() + QStringLiteral("/lib/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next().mid(sourceDir().size() + 1);
  files.sort();
  return files;
}

// The palette itself: the one place where colours are spelled as numbers.
bool isPalette(const QString &file) {
  return file == QLatin1String("lib/app/components/colors.h") || file == QLatin1String("lib/app/components/colors.cpp");
}

QString read(const QString &file) {
  QFile f(sourceDir() + QLatin1Char('/') + file);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

// A line without its "//" comment (one outside a string literal).
QString withoutComment(const QString &line) {
  bool inString = false;
  for (qsizetype i = 0; i + 1 < line.size(); ++i) {
    const QChar c = line.at(i);
    if (c == QLatin1Char('\\')) {
      ++i;
    } else if (!inString && c == QLatin1Char('\'')) { // a character literal such as '"'
      i += line.at(i + 1) == QLatin1Char('\\') ? 3 : 2;
    } else if (c == QLatin1Char('"')) {
      inString = !inString;
    } else if (!inString && c == QLatin1Char('/') && line.at(i + 1) == QLatin1Char('/')) {
      return line.left(i);
    }
  }
  return line;
}

// A colour spelled as numbers: hex digits in a string ("#1F1F1F", "#FFF", with or without alpha), a hex number of
// six or eight digits in code (0x1F1F1F, 0xFF1F1F1F), a QColor built from numbers, rgb()/rgba() of numbers in a
// sheet or qRgb(). An object name selector ("#afterDiscountBand") or a preprocessor line does not match: a run of hex
// digits must end there.
const QRegularExpression &spelledColour() {
  static const QRegularExpression re(QStringLiteral(
      "#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{4}|[0-9a-fA-F]{6}|[0-9a-fA-F]{8})\\b|\\b0x(?:[0-9a-fA-F]{6}|[0-9a-fA-F]{8})u?\\b"
      "|QColor\\s*(?:\\w+\\s*)?\\(\\s*(?:0x|\\d+\\s*,)|(?<![.>\\w])q?[Rr]gba?\\s*\\(\\s*\\d"));
  return re;
}

// The string literals of a line of code.
QStringList literals(const QString &line) {
  static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
  QStringList out;
  for (auto it = literal.globalMatch(withoutComment(line)); it.hasNext();) out << it.next().captured(1);
  return out;
}

// A colour named outside the palette: one of Qt's named colours in code (Qt::white, Qt::darkGray), or a colour's
// name in a string: in a style sheet's colour, background, border or outline ("color: white", "border: 1px solid
// black") or as the whole string (a name given to arg() or QColor). Returns what was found, empty for nothing.
// "transparent" (and Qt::transparent) names no colour: it draws nothing, so it needs no place in the palette.
QString namedColour(const QString &line) {
  static const QRegularExpression qtColour(QStringLiteral(
      "\\bQt::(?:white|black|red|darkRed|green|darkGreen|blue|darkBlue|cyan|darkCyan|magenta|darkMagenta|yellow|"
      "darkYellow|gray|darkGray|lightGray|color0|color1)\\b"));
  static const QRegularExpression declaration(
      QStringLiteral("(?:^|[\\s;{])(?:[a-z]+-)*(?:color|background|border|outline)(?:-[a-z]+)*\\s*:([^;{}]*)"));
  static const QRegularExpression word(QStringLiteral("(?<![@#\\w-])[A-Za-z]+(?![\\w-])"));
  static const QSet<QString> colourNames = [] {
    QSet<QString> names;
    for (const QString &n : QColor::colorNames()) names.insert(n.toLower());
    names.remove(QStringLiteral("transparent"));
    return names;
  }();
  const QString code = withoutComment(line);
  if (const auto m = qtColour.match(code); m.hasMatch()) return m.captured(0);
  for (const QString &literal : literals(code)) {
    if (colourNames.contains(literal.trimmed().toLower())) return literal;
    for (auto d = declaration.globalMatch(literal); d.hasNext();) {
      for (auto w = word.globalMatch(d.next().captured(1)); w.hasNext();) {
        const QString found = w.next().captured(0);
        if (colourNames.contains(found.toLower())) return found;
      }
    }
  }
  return QString();
}

// The palette's colours as colors.h defines them, by function name.
QStringList paletteNames() {
  static const QRegularExpression function(QStringLiteral(R"(^inline QColor (\w+)\(\))"), QRegularExpression::MultilineOption);
  QStringList names;
  for (auto it = function.globalMatch(read(QStringLiteral("lib/app/components/colors.h"))); it.hasNext();)
    names << it.next().captured(1);
  return names;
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
    QTest::newRow("names in a rule") << "QPushButton { color: @pureWhite; border: 1px solid @hairline; }"
                                    << "QPushButton { color: #ffffff; border: 1px solid #dadce1; }";
    QTest::newRow("application colour") << "background: @appColor" << "background: " + appColor().name();
    QTest::newRow("name at the end, after a selector") << "#page { background: @panelFill}" << "#page { background: #f5f7fb}";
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
    plain.setStyleSheet(style::text(mutedText()));
    plain.ensurePolished();
    QCOMPARE(plain.palette().color(QPalette::WindowText), mutedText());
  }

  // No source under lib/app spells a colour of its own (see spelledColour). Screens name their colours from the
  // palette; only the palette holds the values.
  void noSourceSpellsAColour() {
    const QRegularExpression &spelled = spelledColour();
    QStringList found;
    int files = 0;
    for (const QString &file : appSources()) {
      if (isPalette(file)) continue;
      ++files;
      const QStringList lines = read(file).split(QLatin1Char('\n'));
      for (int i = 0; i < lines.size(); ++i) {
        const QString code = withoutComment(lines[i]);
        if (spelled.match(code).hasMatch()) found << QStringLiteral("%1:%2: %3").arg(file).arg(i + 1).arg(code.trimmed());
      }
    }
    QVERIFY(files > 100);
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 colours spelled outside the palette:\n").arg(found.size()) +
                                         found.join(QLatin1Char('\n'))));
  }

  // No source under lib/app names a colour outside the palette (see namedColour): no Qt::white in code, no "white"
  // in a style sheet. "transparent" names no colour and stays.
  void noSourceNamesAColour() {
    QStringList found;
    for (const QString &file : appSources()) {
      if (isPalette(file)) continue;
      const QStringList lines = read(file).split(QLatin1Char('\n'));
      for (int i = 0; i < lines.size(); ++i) {
        const QString named = namedColour(lines[i]);
        if (!named.isEmpty()) found << QStringLiteral("%1:%2: %3").arg(file).arg(i + 1).arg(named);
      }
    }
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("%1 colours named outside the palette:\n").arg(found.size()) +
                                         found.join(QLatin1Char('\n'))));
  }

  // Every colour a style sheet names ("@inkText" in a string of any source under lib/app) is one the palette
  // knows, and its source passes its sheets through style::sheet (an unresolved or unknown name draws nothing).
  void everyNamedColourIsKnown() {
    static const QRegularExpression name(QStringLiteral("(?:^|[^A-Za-z0-9._%+-])@([A-Za-z][A-Za-z0-9]*)"));
    static const QRegularExpression resolves(QStringLiteral("style::(?:sheet|apply)\\("));
    QStringList unknown;
    int names = 0;
    for (const QString &file : appSources()) {
      const QString text = read(file);
      const QStringList lines = text.split(QLatin1Char('\n'));
      bool named = false;
      for (int i = 0; i < lines.size(); ++i) {
        for (const QString &literal : literals(lines[i])) {
          for (auto it = name.globalMatch(literal); it.hasNext();) {
            const auto m = it.next();
            ++names;
            named = true;
            if (!style::named(m.capturedView(1)).isValid())
              unknown << QStringLiteral("%1:%2: @%3").arg(file).arg(i + 1).arg(m.captured(1));
          }
        }
      }
      if (named && !resolves.match(text).hasMatch()) unknown << file + QStringLiteral(": names colours but never calls style::sheet");
    }
    QVERIFY(names > 100);
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QLatin1Char('\n'))));
  }

  // Each colour of the palette can be named in a sheet under the name of its function.
  void everyPaletteColourHasAName() {
    QStringList missing;
    const QStringList names = paletteNames();
    for (const QString &name : names)
      if (!style::named(name).isValid()) missing << name;
    QVERIFY(names.size() > 30);
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not nameable in a sheet: ") + missing.join(QStringLiteral(", "))));
  }

  // The text colours the screens take from the palette read on what they are drawn on (at least 4.5:1).
  void textReadsOnItsBackground_data() {
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("background");
    QTest::newRow("a sign-in error on the sign-in form") << dangerRed() << signInSand();
    QTest::newRow("the tenant screen's error on white") << dangerRed() << pureWhite();
    QTest::newRow("a batch's description in the add-to-cart list") << mutedText() << pureWhite();
    QTest::newRow("a button on the default application colour") << pureWhite() << QColor::fromRgba(kDefaultAppColor);
    QTest::newRow("the disabled discount button") << pureWhite() << mutedText();
    QTest::newRow("the drawer's warning") << pureWhite() << dangerRed();
    QTest::newRow("the scanner switch, on") << pureWhite() << successGreen();
    QTest::newRow("a cash table's header") << pureBlack() << panelFill();
    for (int i = 0; i < avatarColours().size(); ++i)
      QTest::addRow("initials on badge %d", i) << readableTextOn(avatarColours().at(i)) << avatarColours().at(i);
  }
  void textReadsOnItsBackground() {
    QFETCH(QColor, text);
    QFETCH(QColor, background);
    const double ratio = screen_checks::contrastRatio(text, background);
    QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on %2: %3:1").arg(text.name(), background.name()).arg(ratio, 0, 'f', 2)));
  }

  // The hint check reads the hint's own colour on what the field draws behind it: a pale hint is found, the
  // fields' hint colour passes, and a field that holds text or a chosen drop-down shows no hint to judge.
  void hintCheckFindsPaleHints() {
    QWidget host;
    host.resize(400, 240);
    auto *column = new QVBoxLayout(&host);
    auto field = [&](const QString &name, const QColor &hint, const QString &text) {
      auto *e = new QLineEdit(&host);
      e->setObjectName(name);
      e->setPlaceholderText(QStringLiteral("Enter your Device Name"));
      e->setText(text);
      QPalette p = e->palette();
      p.setColor(QPalette::PlaceholderText, hint);
      p.setColor(QPalette::Base, pureWhite());
      e->setPalette(p);
      column->addWidget(e);
    };
    field(QStringLiteral("pale"), hairline(), QString());
    field(QStringLiteral("readable"), hintGrey(), QString());
    field(QStringLiteral("filled"), hairline(), QStringLiteral("Till 2"));
    auto *combo = new QComboBox(&host);
    combo->setObjectName(QStringLiteral("chosen"));
    combo->addItem(QStringLiteral("Main Street"));
    combo->setPlaceholderText(QStringLiteral("Select"));
    combo->setCurrentIndex(0);
    QPalette cp = combo->palette();
    cp.setColor(QPalette::PlaceholderText, hairline());
    combo->setPalette(cp);
    column->addWidget(combo);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QStringList faults = screen_checks::lowContrastHints(&host);
    QCOMPARE(faults.size(), 1);
    QVERIFY2(faults.first().contains(QLatin1String("[pale]")), qPrintable(faults.first()));
  }

  // The text colour chosen for a coloured fill reads on every fill: each colour of the palette and a sweep of
  // greys, where black and white read about equally (the hardest case).
  void readableTextOnEveryFill() {
    QList<QColor> fills;
    for (const QString &name : paletteNames()) {
      QColor c = style::named(name);
      if (c.alpha() == 255) fills << c;
    }
    for (int v = 0; v < 256; ++v) fills << QColor(v, v, v);
    QVERIFY(fills.size() > 256 + 20); // the sweep and the opaque palette colours
    for (const QColor &fill : fills) {
      const double ratio = screen_checks::contrastRatio(readableTextOn(fill), fill);
      QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("on %1: %2:1").arg(fill.name()).arg(ratio, 0, 'f', 2)));
    }
  }

  // The checks above read what they claim to: a spelled colour and an unknown name are found.
  void checksFindWhatTheyLookFor_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("found"); // "spelled", "named" or nothing
    QTest::newRow("six digits in a sheet") << "w->setStyleSheet(\"color: #1F1F1F;\");" << "spelled";
    QTest::newRow("three digits") << "s = \"background: #fff\";" << "spelled";
    QTest::newRow("a number in code") << "QColor c(0x1F1F1F);" << "spelled";
    QTest::newRow("an opaque colour in code") << "constexpr QRgb kText = 0xFF1A1A1A;" << "spelled";
    QTest::newRow("a colour from its parts") << "p.setPen(QColor(0xDA, 0xDC, 0xE1));" << "spelled";
    QTest::newRow("a named colour from its parts") << "const QColor kInk(33, 33, 33);" << "spelled";
    QTest::newRow("rgb in a sheet") << "\"color: rgb(31, 31, 31);\"" << "spelled";
    QTest::newRow("qRgba") << "QRgb c = qRgba(0, 0, 0, 138);" << "spelled";
    QTest::newRow("a palette colour with alpha") << "QColor c = successGreen(); c.setAlpha(240);" << "";
    QTest::newRow("a palette colour's value") << "if (c.rgba() == inactiveGrey().rgba())" << "";
    QTest::newRow("a pressed shade") << "fill = QColor(0, 0, 0, 20);" << "spelled";
    QTest::newRow("a key code") << "if (key >= 0x20 && key < Qt::Key_Escape)" << "";
    QTest::newRow("in a comment only") << "x(); // was #1F1F1F" << "";
    QTest::newRow("an object name selector") << "\"#afterDiscountBand { background: @panelFill; }\"" << "";
    QTest::newRow("an include") << "#include <QColor>" << "";
    QTest::newRow("a character code") << "QChar(0x2026)" << "";
    QTest::newRow("a Qt colour in code") << "p.setPen(Qt::white);" << "named";
    QTest::newRow("a Qt colour made a QColor") << "return dark ? QColor(Qt::black) : fill;" << "named";
    QTest::newRow("a dark Qt colour") << "painter->setPen(Qt::darkGray);" << "named";
    QTest::newRow("a colour word in a sheet") << "w->setStyleSheet(\"QLabel { color: white; }\");" << "named";
    QTest::newRow("a colour word in a border") << "\"QFrame { border: 1px solid black; }\"" << "named";
    QTest::newRow("a colour word in capitals") << "\"QPushButton:checked { background: %1; color: WHITE; }\"" << "named";
    QTest::newRow("a colour word in a table's grid") << "\"QTableView { gridline-color: silver; }\"" << "named";
    QTest::newRow("a colour's name given to arg") << ".arg(selected ? fill.name() : QStringLiteral(\"white\"))" << "named";
    QTest::newRow("transparent in code") << "pm.fill(Qt::transparent);" << "";
    QTest::newRow("transparent in a sheet") << "\"QLineEdit { background: transparent; border: none; }\"" << "";
    QTest::newRow("a palette name in a sheet") << "\"QLabel { color: @pureWhite; background: @captionText; }\"" << "";
    QTest::newRow("a colour word in shown text") << "label->setText(QStringLiteral(\"Red wine, white label\"));" << "";
    QTest::newRow("a role, not a colour") << "if (role == Qt::BackgroundRole) return shade;" << "";
    QTest::newRow("a Qt colour in a comment only") << "x(); // was Qt::white" << "";
  }
  void checksFindWhatTheyLookFor() {
    QFETCH(QString, line);
    QFETCH(QString, found);
    QCOMPARE(spelledColour().match(withoutComment(line)).hasMatch(), found == QLatin1String("spelled"));
    QCOMPARE(!namedColour(line).isEmpty(), found == QLatin1String("named"));
  }
};

QTEST_MAIN(TestPalette)
#include "test_palette.moc"
