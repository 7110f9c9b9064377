#pragma once
// Reading receipts back: the PDF's text (pdftotext), its words with their boxes (pdftotext -bbox), its page
// (pdfinfo), its barcode (pdftoppm + zbarimg) and its pixels (pdftoppm).
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "core/money.h"

namespace receipt_test {

inline QString run(const QString &program, const QStringList &args, QByteArray *stdoutBytes = nullptr) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  const QByteArray out = p.readAllStandardOutput();
  if (stdoutBytes) *stdoutBytes = out;
  return QString::fromUtf8(out);
}

// The text in reading order, runs of blanks made one.
inline QString flatText(const QString &pdf) {
  QString t = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  t.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
  return t;
}

// The lines of the layout text, blanks collapsed and trimmed, empty lines dropped.
inline QStringList lines(const QString &pdf) {
  QStringList out;
  for (const QString &l : flatText(pdf).split(QLatin1Char('\n'))) {
    const QString t = l.trimmed();
    if (!t.isEmpty()) out << t;
  }
  return out;
}

struct Word {
  QString text;
  double xMin, yMin, xMax, yMax;
};

inline QList<Word> words(const QString &pdf) {
  QList<Word> out;
  QXmlStreamReader xml(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
  while (!xml.atEnd()) {
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("word")) {
      const auto a = xml.attributes();
      Word w{QString(), a.value(QLatin1String("xMin")).toDouble(), a.value(QLatin1String("yMin")).toDouble(),
             a.value(QLatin1String("xMax")).toDouble(), a.value(QLatin1String("yMax")).toDouble()};
      w.text = xml.readElementText();
      out << w;
    }
  }
  return out;
}

inline QList<Word> wordsNamed(const QString &pdf, const QString &text) {
  QList<Word> out;
  for (const Word &w : words(pdf))
    if (w.text == text) out << w;
  return out;
}

// "Page size: 216 x 1320 pts" and "Pages: 1".
inline QSizeF pageSize(const QString &pdf, int *pages = nullptr) {
  const QString info = run(QStringLiteral("pdfinfo"), {pdf});
  const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
  if (pages)
    *pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
  return size.hasMatch() ? QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble()) : QSizeF();
}

// The page as an image at `dpi`.
inline QImage render(const QString &pdf, int dpi) {
  QTemporaryDir dir;
  run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                                   QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
  return QImage(dir.filePath(QStringLiteral("page.png")));
}

// What zbarimg reads on the page at 300 dpi ("CODE-93:ACC-1", ...); empty when nothing.
inline QStringList barcodes(const QString &pdf) {
  QTemporaryDir dir;
  run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"),
                                   QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
  QStringList out;
  for (const QString &l : run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), dir.filePath(QStringLiteral("page.png"))})
                              .split(QLatin1Char('\n')))
    if (!l.trimmed().isEmpty()) out << l.trimmed();
  return out;
}

// Red pixels (strong red, little green and blue) in rows [top, bottom) of an image.
inline int redPixels(const QImage &image, int top, int bottom) {
  int n = 0;
  for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      n += c.red() > 150 && c.green() < 100 && c.blue() < 100;
    }
  return n;
}

// The figures of a receipt's rows.
// "$12.34" / "-$12.34" / "+$0.10" as cents; `ok` false when it is no such text.
inline qint64 printedCents(QString text, bool *ok) {
  text.remove(QLatin1Char('+'));
  const bool negative = text.startsWith(QLatin1Char('-'));
  if (negative) text.remove(0, 1);
  *ok = text.startsWith(QLatin1Char('$'));
  if (!*ok) return 0;
  const qint64 c = money::toCents(text.mid(1).toDouble(ok));
  return negative ? -c : c;
}

// The amount a row prints at the right edge: the last word of the layout line that starts with `label`.
inline qint64 rowCents(const QStringList &rows, const QString &label, bool *found) {
  for (const QString &r : rows)
    if (r.section(QLatin1Char(' '), 0, -2) == label || (r.startsWith(label + QStringLiteral(" (")) && label != QLatin1String("Total"))) {
      const QString amount = r.section(QLatin1Char(' '), -1);
      return printedCents(amount, found);
    }
  *found = false;
  return 0;
}

// The figure printed at the right of an item's name (same baseline, right column).
inline qint64 lineCents(const QString &pdf, const QString &firstWordOfName, bool *found) {
  const QList<Word> all = words(pdf);
  for (const Word &name : all) {
    if (name.text != firstWordOfName) continue;
    for (const Word &w : all)
      if (w.xMin > 110 && qAbs(w.yMin - name.yMin) < 1.0 && w.text.contains(QLatin1Char('$')))
        return printedCents(w.text, found);
  }
  *found = false;
  return 0;
}

} // namespace receipt_test
