#include "app/components/custom_date_picker.h"

#include "app/components/app_text_style.h"
#include "app/components/modal_dialog.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPainter>

CustomDatePicker::CustomDatePicker(std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)) {
  setFixedSize(160, 31);
  setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 20, 2);
  m_label = new QLabel(this);
  m_label->setObjectName(QStringLiteral("date"));
  m_label->setFont(appFont(14));
  row->addWidget(m_label, 1);
  auto *icon = new QLabel(QStringLiteral("📅"), this);
  icon->setStyleSheet(QStringLiteral("color: #5F6368;")); // 6:1 on white
  row->addWidget(icon);
}

QString CustomDatePicker::textOf(const QDate &date) {
  return QDateTime(date, QTime(0, 0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void CustomDatePicker::mousePressEvent(QMouseEvent *) { openPicker(); }

void CustomDatePicker::openPicker() {
  if (m_calendar) return;
  auto *calendar = new QCalendarWidget();
  calendar->setObjectName(QStringLiteral("calendar"));
  calendar->setDateRange(QDate(2000, 1, 1), QDate(2101, 1, 1));
  calendar->setSelectedDate(QDate::currentDate());
  calendar->setFixedSize(360, 280);
  m_calendar = calendar;
  m_chosen = false;
  DialogBarrier *barrier = openAppDialog(this, calendar);
  if (!barrier) {
    m_calendar = nullptr;
    return;
  }
  connect(barrier, &DialogBarrier::closed, this, [this] {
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
  m_label->setText(m_text.size() >= 11 ? m_text.left(10) : QString());
  if (m_onChanged) m_onChanged(m_text);
}

void CustomDatePicker::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(QRect(0, height() - 1, 140, 1), QColor(0x96, 0x9B, 0xA8));
}
