#pragma once
// The date field of the invoice list: a 160 x 31 box showing the year-month-day part of the chosen date, a
// calendar icon and a line under it. A tap opens a calendar (today selected, 1 January 2000 to 1 January
// 2101); a chosen day is reported as "yyyy-MM-dd HH:mm:ss.zzz" (midnight) and kept. Dismissing keeps the value
// and reports the dismissal to the optional closed-without-date handler.
#include <QDate>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <functional>

class QCalendarWidget;

class CustomDatePicker : public QWidget {
  Q_OBJECT
public:
  explicit CustomDatePicker(std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);

  QString dateText() const { return m_text; }
  // Called when the calendar closes without a chosen day.
  void setOnClosedWithoutDate(std::function<void()> handler) { m_onClosedWithoutDate = std::move(handler); }
  // Forgets the chosen day: nothing shown, the date text empty. Nothing is reported.
  void clear();
  // What the box shows: the first 10 characters of the stored text when it has at least 11, else nothing.
  QString shownText() const { return m_label->text(); }
  // Opens the calendar (as a tap does); the calendar of the open picker, nullptr when closed.
  void openPicker();
  QCalendarWidget *calendar() const { return m_calendar; }
  // The text reported for a chosen day.
  static QString textOf(const QDate &date);
  // The calendar icon beside the date, drawn (no emoji font is needed).
  static QPixmap calendarIcon(int size, const QColor &colour, qreal dpr);

protected:
  void mousePressEvent(QMouseEvent *) override;
  void paintEvent(QPaintEvent *) override;

private:
  void choose(const QDate &date);
  std::function<void(const QString &)> m_onChanged;
  std::function<void()> m_onClosedWithoutDate;
  bool m_chosen = false; // a day was chosen in the open calendar
  QString m_text;
  QLabel *m_label;
  QCalendarWidget *m_calendar = nullptr;
};
