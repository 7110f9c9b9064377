#pragma once
// Spacing helpers shared by the screens.
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

// An empty box of height h (fixed), for vertical layouts.
QWidget *customHeight(int h, QWidget *parent = nullptr);
// An empty box of width w (fixed), for horizontal layouts.
QWidget *customWidth(int w, QWidget *parent = nullptr);
// The corner radius of "circular10BorderRadius": 10 on all four corners.
inline constexpr qreal circular10BorderRadius = 10.0;
// A rectangle with all four corners rounded by `radius`, for painting cards.
QPainterPath roundedRectPath(const QRectF &rect, qreal radius = circular10BorderRadius);
