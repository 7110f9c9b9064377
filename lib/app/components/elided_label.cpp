/*
 * Wraps the label's text with QTextLayout at a given width and paints the resulting lines itself.
 * linesFor is the single source: heightForWidth counts its lines, sizeHint asks at the current
 * width (at least 100), and paintEvent draws visibleLines one lineSpacing apart with the chosen
 * horizontal alignment.
 */
#include "app/components/elided_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

ElidedLabel::ElidedLabel(const QString &text, int maxLines, QWidget *parent)
    : QWidget(parent), m_text(text), m_maxLines(maxLines == kAllLines ? kAllLines : std::max(1, maxLines)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void ElidedLabel::setText(const QString &text) {
  m_text = text;
  updateGeometry();
  update();
}

void ElidedLabel::setTextColor(const QColor &c) {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, c);
  setPalette(p);
}

QStringList ElidedLabel::linesFor(int width) const {
  QStringList out;
  if (m_text.isEmpty() || width <= 0) return out;
  QString text = m_text;
  // Newlines become line separators, so QTextLayout breaks there within one paragraph. clean()
  // later turns them back into spaces and trims each line.
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(text, font());
  QTextOption opt;
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(opt);
  layout.beginLayout();
  QList<QPair<int, int>> spans;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    spans.append({line.textStart(), line.textLength()});
  }
  layout.endLayout();
  auto clean = [](QString s) {
    s.replace(QChar::LineSeparator, QLatin1Char(' '));
    return s.trimmed();
  };
  // When every line fits, the lines are returned as laid out, with no ellipsis.
  if (m_maxLines == kAllLines || spans.size() <= m_maxLines) {
    for (const auto &[start, len] : spans) out.append(clean(text.mid(start, len)));
    return out;
  }
  for (int i = 0; i < m_maxLines - 1; ++i) out.append(clean(text.mid(spans[i].first, spans[i].second)));
  // The last visible line holds the rest of the text, cut with an ellipsis.
  const QString rest = clean(text.mid(spans[m_maxLines - 1].first));
  QString elided = QFontMetrics(font()).elidedText(rest, Qt::ElideRight, width);
  if (!elided.endsWith(QChar(0x2026))) {
    // The remainder fitted once joined on one line; still mark that text was cut.
    elided = QFontMetrics(font()).elidedText(rest + QStringLiteral(" \u2026\u2026"), Qt::ElideRight, width);
  }
  out.append(elided);
  return out;
}

int ElidedLabel::heightForWidth(int width) const {
  // At least one line tall, even for empty text or a zero width.
  const int n = std::max<qsizetype>(1, linesFor(width).size());
  return n * QFontMetrics(font()).lineSpacing();
}

QSize ElidedLabel::sizeHint() const {
  const int w = std::max(width(), 100);
  return QSize(w, heightForWidth(w));
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).lineSpacing()); }

void ElidedLabel::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics fm(font());
  int y = fm.ascent();
  for (const QString &line : visibleLines()) {
    const int room = width() - fm.horizontalAdvance(line);
    // room is negative for a line wider than the label; x is clamped to 0 below, so such a line
    // starts at the left.
    const int x = m_alignment & Qt::AlignHCenter ? room / 2 : m_alignment & Qt::AlignRight ? room : 0;
    p.drawText(std::max(0, x), y, line);
    y += fm.lineSpacing();
  }
}
