/*
 * Keeps the last window size in one file-level value, and each factor is 1.0 until a positive size
 * is set. On a 750 px wide window, w(10) gives 10 x 750 / 375 = 20.
 */
#include "app/components/screen_scale.h"

namespace {
QSize g_size;
}

void ScreenScale::setWindowSize(const QSize &size) { g_size = size; }
QSize ScreenScale::windowSize() { return g_size; }
double ScreenScale::scaleWidth() { return g_size.width() > 0 ? g_size.width() / kDesignWidth : 1.0; }
double ScreenScale::scaleHeight() { return g_size.height() > 0 ? g_size.height() / kDesignHeight : 1.0; }
double ScreenScale::w(double u) { return u * scaleWidth(); }
double ScreenScale::h(double u) { return u * scaleHeight(); }
double ScreenScale::sp(double nominal) { return nominal * scaleWidth(); }
