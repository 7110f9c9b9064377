/*
 * Shows a date field that opens a calendar dialog when pressed and reports the picked day through
 * the onChanged callback. openPicker builds a QCalendarWidget, hands it to openAppDialog and keeps
 * it in m_calendar until the barrier's closed signal clears it. A click or activation calls
 * choose, which stores the midnight text, updates the label and reports it, and then the dialog is
 * closed. m_chosen is reset at each opening, and the closed handler reads it to decide whether to
 * call the closed-without-date handler.
 */
#include "app/components/custom_date_picker.h"

#include "app/components/app_text_style.h"
#include "app/components/modal_dialog.h"
#include "app/components/colors.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPainter>

CustomDatePicker::CustomDatePicker(std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)) {
  setFixedSize(160, 31);
  setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(this);
  // The 20 px right margin makes the icon end at x 140, where the underline drawn in paintEvent
  // ends. The 2 px bottom margin keeps the row above that line.
  row->setContentsMargins(0, 0, 20, 2);
  m_label = new QLabel(this);
  m_label->setObjectName(QStringLiteral("date"));
  m_label->setFont(appFont(14));
  row->addWidget(m_label, 1);
  // A drawn calendar: no emoji font is needed.
  auto *icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("calendarIcon"));
  icon->setPixmap(calendarIcon(16, mutedText(), devicePixelRatioF())); // 7:1 on white
  icon->setFixedSize(16, 16);
  row->addWidget(icon);
}

QPixmap CustomDatePicker::calendarIcon(int size, const QColor &colour, qreal dpr) {
  // The pixmap is allocated in device pixels and tagged with dpr, so it paints at `size` logical
  // pixels; 16 at dpr 2 is a 32 x 32 buffer. Every coordinate below is a fraction of the logical
  // size s.
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  // The stroke width scales with the icon: s / 12, about 1.33 px for a 16 px icon.
  QPen pen(colour, s / 12.0);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The page, its binding rings and a band across the top.
  const QRectF page(s * 0.1, s * 0.18, s * 0.8, s * 0.74);
  p.drawRoundedRect(page, s * 0.08, s * 0.08);
  p.fillRect(QRectF(page.left(), page.top(), page.width(), s * 0.18), colour);
  p.drawLine(QPointF(s * 0.32, s * 0.06), QPointF(s * 0.32, s * 0.26));
  p.drawLine(QPointF(s * 0.68, s * 0.06), QPointF(s * 0.68, s * 0.26));
  // Days: a grid of small squares.
  const qreal cell = s * 0.12;
  // Two rows of three squares 0.12·s wide, with columns 0.22·s apart starting at 0.22·s and rows
  // at 0.5·s and 0.7·s. At s = 16 each square is 1.92 px.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      p.fillRect(QRectF(s * 0.22 + c * s * 0.22, s * 0.5 + r * s * 0.2, cell, cell), colour);
  return pm;
}

QString CustomDatePicker::textOf(const QDate &date) {
  // The time is always midnight, so a valid date gives the 23-character text ending in
  // 00:00:00.000.
  return QDateTime(date, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void CustomDatePicker::mousePressEvent(QMouseEvent *) { openPicker(); }

void CustomDatePicker::openPicker() {
  // Only one calendar at a time: a press while it is open does nothing.
  if (m_calendar) return;
  auto *calendar = new QCalendarWidget();
  calendar->setObjectName(QStringLiteral("calendar"));
  calendar->setDateRange(QDate(2000, 1, 1), QDate(2101, 1, 1));
  calendar->setSelectedDate(QDate::currentDate());
  calendar->setFixedSize(360, 280);
  m_calendar = calendar;
  // Reset on each opening, so a dismissal after an earlier choice still counts as closed without a
  // date.
  m_chosen = false;
  DialogBarrier *barrier = openAppDialog(this, calendar);
  // When no dialog could be opened, m_calendar is cleared again so the next press can retry.
  if (!barrier) {
    m_calendar = nullptr;
    return;
  }
  connect(barrier, &DialogBarrier::closed, this, [this] {
    // Runs however the dialog closed, which lets openPicker open a new calendar afterwards.
    m_calendar = nullptr;
    if (!m_chosen && m_onClosedWithoutDate) m_onClosedWithoutDate();
  });
  connect(calendar, &QCalendarWidget::activated, this, [this, calendar](const QDate &d) {
    choose(d);
    closeAppDialog(calendar);
  });
  connect(calendar, &QCalendarWidget::clicked, this, [this, calendar](const QDate &d) {
    choose(d);
    closeAppDialog(calendar);
  });
}

void CustomDatePicker::clear() {
  m_text.clear();
  m_label->clear();
}

void CustomDatePicker::choose(const QDate &date) {
  m_chosen = true;
  m_text = textOf(date);
  // For the 23-character text, the label shows its first 10 characters, the yyyy-MM-dd part. Text
  // shorter than 11 characters leaves the label blank.
  m_label->setText(m_text.size() >= 11 ? m_text.left(10) : QString());
  if (m_onChanged) m_onChanged(m_text);
}

void CustomDatePicker::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // A 1 px line on the bottom row, 140 of the 160 px wide.
  p.fillRect(QRect(0, height() - 1, 140, 1), inactiveGrey());
}
