#pragma once
// A user tile: the user's initials on a square with rounded corners in a colour of the fixed palette. Used by
// the sign-in picker and the supervisor authorisation dialog.
#include <QAbstractButton>
#include <QColor>
#include <QList>

class UserAccount : public QAbstractButton {
  Q_OBJECT
public:
  UserAccount(const QString &userName, const QColor &colour, QWidget *parent = nullptr);
  QString userName() const { return m_name; }
  QColor colour() const { return m_colour; }
  QString initials() const { return showFirstAndLastOnly(m_name); }

  // "" for an empty name; the name upper-cased when it has one character; otherwise its first and last
  // characters upper-cased ("cashier" gives "CR").
  static QString showFirstAndLastOnly(const QString &name);
  // The eight tile colours in order: pink, red, violet, green, blue, lime, sky blue, orange.
  static const QList<QColor> &palette();
  // The palette colour of the tile at `position` (position modulo 8).
  static QColor colourAt(int position);

  QSize sizeHint() const override { return {120, 140}; }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  QString m_name;
  QColor m_colour;
};
