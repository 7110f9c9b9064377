/*
 * Implements the cart panel's plain-text label factory and its two amount formatters, which pass
 * straight through to the core money helpers.
 */
#include "app/pages/sales_screen/cart/cart_style.h"

#include "app/components/app_assets.h"
#include "app/components/app_text_style.h"
#include "core/money.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace cart_style {

QLabel *label(const QString &text, double pixelSize, int weight, QRgb colour, QWidget *parent, const char *objectName) {
  auto *l = new QLabel(parent);
  // Plain text keeps back-office names from being read as rich text.
  l->setTextFormat(Qt::PlainText);
  l->setText(text);
  l->setFont(appFont(pixelSize, weight));
  QPalette pal = l->palette();
  // The colour goes into the palette's WindowText role, which QLabel uses for its text.
  pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  l->setPalette(pal);
  if (objectName) l->setObjectName(QLatin1String(objectName));
  return l;
}

QString amount(double value) { return money::round2DisplayFixed(value); }

QString cents(qint64 cents) { return money::centsText(cents); }

} // namespace cart_style
