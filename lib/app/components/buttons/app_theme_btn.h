#pragma once
// The themed button: a YellowContainer (corner radius as given, callers pass 10) in the button's colour
// (default the application colour), 30 high and without padding when compact, holding a centred row of the
// optional white icon, a 10 px gap when there is a label, and the label (size 12, weight 700) in black on the
// standard grey (inactiveGrey()), else in white.
#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <functional>
#include <optional>

class AppThemeBtn : public QAbstractButton {
  Q_OBJECT
public:
  AppThemeBtn(bool compact, const QString &label, std::function<void()> onTap, int height, int width,
              std::optional<QColor> colour = std::nullopt, const QIcon &icon = QIcon(), qreal radius = 10,
              QWidget *parent = nullptr);
  QColor colour() const { return m_colour; }
  QColor labelColour() const;
  QSize sizeHint() const override { return size(); }

protected:
  void paintEvent(QPaintEvent *) override;

private:
  std::function<void()> m_onTap;
  QColor m_colour;
  qreal m_radius;
};
