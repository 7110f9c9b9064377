#pragma once
// An SVG asset drawn as a pixmap of `size` × `size` logical pixels at the device pixel ratio `dpr`: as it is
// drawn (svgIcon), or painted in one colour with the artwork's own colours ignored (tintedIcon). A null pixmap
// when the asset is missing or not a readable SVG.
#include <QColor>
#include <QPixmap>
#include <QString>

QPixmap svgIcon(const QString &key, int size, qreal dpr = 1.0);
QPixmap tintedIcon(const QString &key, int size, const QColor &colour, qreal dpr = 1.0);
