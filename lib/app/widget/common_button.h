#pragma once
// The plain sign-in button: a rounded box with a centred one-line label (size 18, medium weight, cut with an
// ellipsis) and an optional forward arrow after it. Also used by the cart's age-check dialog.
#include "app/components/colors.h"

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <optional>

class CommonButton : public QAbstractButton {
  Q_OBJECT
public:
  static constexpr qreal kDefaultRadius = 12;
  static inline const QRgb kBorderGrey = inactiveGrey().rgba();

  CommonButton(const QString &label, std::function<void()> onTap, int width, int height = 51,
               std::optional<qreal> radius = std::nullopt, QColor textColor = pureBlack(),
               std::optional<QColor> fillColor = std::nullopt, bool bordered = false, bool showArrow = false,
               QWidget *parent = nullptr);

  void setLabel(const QString &label);
  QString label() const { return text(); }
  void setFillColor(std::optional<QColor> fill);
  // The colour the box is filled with (transparent white when none was given).
  QColor fillColor() const;
  void setTextColor(const QColor &c);
  QColor textColor() const { return m_textColor; }
  qreal radius() const { return m_radius; }
  bool bordered() const { return m_bordered; }
  bool showsArrow() const { return m_showArrow; }
  void setOnTap(std::function<void()> onTap) { m_onTap = std::move(onTap); }

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *) override;

private:
  std::function<void()> m_onTap;
  qreal m_radius;
  QColor m_textColor;
  std::optional<QColor> m_fill;
  bool m_bordered;
  bool m_showArrow;
};
