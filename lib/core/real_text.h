#pragma once
// A real written as the documents write one: the shortest digits that read back as the same double, always
// with a point and a digit after it ("250.0", "-124.5", "0.1"), in exponent form from 1e15 up and below 1e-4
// ("1e+15", "1e-05", "1.5e-07"), "-0.0" for negative zero and "null" for NaN and the infinities.
#include <QString>

QString realText(double value);
