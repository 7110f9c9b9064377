#include "app/widget/pin_code_input.h"

#include "app/components/app_text_style.h"
#include "app/widget/form_input.h"
#include "app/components/colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>

namespace {
constexpr int kCellW = 56, kCellH = 56, kGap = 8;
}

PinCodeInput::PinCodeInput(RxString *controller, bool obscure, const QString &emptyCellText, int cells,
                           QWidget *parent)
    : QLineEdit(parent), m_cells(cells), m_obscure(obscure), m_emptyCellText(emptyCellText) {
  setMaxLength(cells);
  setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(cells)), this));
  setInputMethodHints(Qt::ImhDigitsOnly);
  setFont(appFont(22, 700));
  setFixedSize(sizeHint());
  setFrame(false);
  setContextMenuPolicy(Qt::NoContextMenu);
  bindLineEdit(this, controller);
  // The cells fill from the first and empty from the last: the text cursor (which a tap on a cell would place by
  // the field's own text layout, nowhere near the drawn cells) stays at the end and nothing is ever selected, so
  // Backspace takes the last digit, and only it.
  connect(this, &QLineEdit::cursorPositionChanged, this, [this](int, int now) {
    if (now != text().size()) setCursorPosition(int(text().size()));
  });
  connect(this, &QLineEdit::selectionChanged, this, [this] {
    if (hasSelectedText()) {
      deselect();
      setCursorPosition(int(text().size()));
    }
  });
  connect(this, &QLineEdit::textChanged, this, [this](const QString &t) {
    update();
    if (t.size() == m_cells) Q_EMIT completed(t);
  });
}

QSize PinCodeInput::sizeHint() const { return {m_cells * kCellW + (m_cells - 1) * kGap, kCellH}; }

QStringList PinCodeInput::cellTexts() const {
  QStringList out;
  const QString t = text();
  for (int i = 0; i < m_cells; ++i) {
    if (i < t.size()) out << (m_obscure ? QStringLiteral("•") : QString(t.at(i)));
    else out << m_emptyCellText;
  }
  return out;
}

void PinCodeInput::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(font());
  const QStringList cells = cellTexts();
  const int filled = int(text().size());
  for (int i = 0; i < m_cells; ++i) {
    const QRectF r(i * (kCellW + kGap) + 0.5, 0.5, kCellW - 1, kCellH - 1);
    QPainterPath path;
    path.addRoundedRect(r, 10, 10);
    p.fillPath(path, pureWhite());
    const bool current = hasFocus() && (i == filled || (filled == m_cells && i == m_cells - 1));
    p.setPen(QPen(current ? palette().color(QPalette::Highlight) : hairline(), current ? 2 : 1));
    p.drawPath(path);
    p.setPen(i < filled ? pureBlack() : lightBorder());
    p.drawText(r, Qt::AlignCenter, cells.at(i));
  }
}
