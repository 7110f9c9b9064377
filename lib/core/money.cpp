#include "core/money.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace money {

namespace {

// Shortest decimal text that reads back as the same double: the value the double "stands for".
std::string shortestDecimal(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (res.ec != std::errc()) return std::to_string(v);
  return std::string(buf, res.ptr);
}

// Rounds a plain decimal text ("-12.3456") to two decimals, half away from zero; returns cents.
qint64 roundDecimalToCents(const std::string &s) {
  bool negative = false;
  size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  qint64 whole = 0;
  for (; i < s.size() && s[i] != '.'; ++i) whole = whole * 10 + (s[i] - '0');
  int frac[3] = {0, 0, 0};
  bool anyBeyond = false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    for (int d = 0; i < s.size(); ++i, ++d) {
      if (d < 3) frac[d] = s[i] - '0';
      else if (s[i] != '0') anyBeyond = true;
    }
  }
  Q_UNUSED(anyBeyond);
  qint64 cents = whole * 100 + frac[0] * 10 + frac[1];
  if (frac[2] >= 5) cents += 1; // half away from zero (applied to the magnitude)
  return negative ? -cents : cents;
}

} // namespace

qint64 toCents(double value) {
  if (!std::isfinite(value)) return 0;
  // Beyond 9e15 dollars a double holds whole dollars only; past the range of cents the result is clamped
  // (llround would be undefined there).
  if (std::fabs(value) >= 9.0e15) {
    constexpr double kMaxCents = 9.2e18;
    const double cents = value * 100.0;
    if (cents >= kMaxCents) return std::numeric_limits<qint64>::max();
    if (cents <= -kMaxCents) return std::numeric_limits<qint64>::min() + 1;
    return qint64(std::llround(cents));
  }
  return roundDecimalToCents(shortestDecimal(value));
}

double fromCents(qint64 cents) {
  // Built from the decimal text so that e.g. 1001 cents is exactly the double nearest 10.01.
  const bool negative = cents < 0;
  const quint64 mag = negative ? quint64(-cents) : quint64(cents);
  const std::string text = (negative ? "-" : "") + std::to_string(mag / 100) + "." +
                           (mag % 100 < 10 ? "0" : "") + std::to_string(mag % 100);
  double out = 0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out == 0.0 ? 0.0 : out;
}

double round2(double value) {
  if (!std::isfinite(value)) return value;
  if (std::fabs(value) >= 9.0e15) return value;
  return fromCents(toCents(value));
}

QString round2DisplayFixed(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  // A double this large holds no fraction: its own digits are exact, and they do not fit in whole cents.
  if (std::fabs(value) >= 9.0e15) return QString::number(value, 'f', 2);
  const qint64 cents = toCents(value);
  const bool negative = cents < 0;
  const quint64 mag = negative ? quint64(-cents) : quint64(cents);
  return QStringLiteral("%1%2.%3")
      .arg(negative ? QStringLiteral("-") : QString())
      .arg(mag / 100)
      .arg(mag % 100, 2, 10, QLatin1Char('0'));
}

bool sameCents(double a, double b) { return toCents(a) == toCents(b); }

double convertToDouble(const QString &text) {
  bool ok = false;
  const double d = text.trimmed().toDouble(&ok);
  if (!ok) throw NotANumber("not a number: " + text.toStdString());
  return d;
}


QList<double> allocate(double total, const QList<double> &weights) {
  QList<double> out;
  if (weights.isEmpty()) return out;
  const qint64 totalCents = toCents(total);
  double sum = 0;
  for (double w : weights) sum += w;
  qint64 given = 0;
  for (int i = 0; i < weights.size(); ++i) {
    qint64 part;
    if (i == weights.size() - 1) {
      part = totalCents - given;
    } else {
      part = sum == 0 ? 0 : toCents(fromCents(totalCents) * weights[i] / sum);
      given += part;
    }
    out.append(fromCents(part));
  }
  return out;
}

} // namespace money
