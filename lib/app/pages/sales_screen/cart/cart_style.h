#pragma once
// Small drawing helpers shared by the cart panel's views.
#include "app/components/colors.h"
#include "app/components/tinted_icon.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace cart_style {

// Light grey of the panel's small buttons and chips.
const QRgb kLightGrey = panelFill().rgba();
// Grey of secondary texts and icons (7:1 on white, 6.5:1 on the light grey).
const QRgb kTextGrey = mutedText().rgba();
// Red of refusals and of the age limit.
const QRgb kRed = dangerRed().rgba();

// An icon file painted in one colour, `size` px square (the shared one of app/components).
using ::tintedIcon;
// A label of plain text in the given font and colour.
QLabel *label(const QString &text, double pixelSize, int weight, QRgb colour, QWidget *parent,
              const char *objectName = nullptr);
// An amount with exactly two decimals.
QString amount(double value);
// Whole cents written with two decimals ("12.34", "-0.05").
QString cents(qint64 cents);

} // namespace cart_style
