/*
 * Exact decimal and cent arithmetic. A double (through its shortest to_chars digits) or a text is
 * parsed into a 128-bit units and scale decimal. Arithmetic aligns scales and checks every product
 * and sum for overflow, and fit brings each result back to at most kMaxScale places. Rounding to
 * cents or to whole numbers goes through divRound, half away from zero. Doubles come back out only
 * through the decimal's text, and allocate splits cents by largest remainder.
 */
#include "core/money.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <string_view>

namespace money {

namespace {

using i128 = __int128;

// 10^n for n in 0..38.
i128 pow10(int n) {
  // Built once, on the first call; 10^38 is still below the i128 maximum (about 1.7e38), so no
  // entry wraps.
  static const auto table = [] {
    std::array<i128, 39> t{};
    t[0] = 1;
    for (int i = 1; i < 39; ++i) t[i] = t[i - 1] * 10;
    return t;
  }();
  if (n < 0 || n > 38) throw OutOfRange("a number has too many digits to work out exactly");
  return table[size_t(n)];
}

i128 checkedMul(i128 a, i128 b) {
  i128 out = 0;
  if (__builtin_mul_overflow(a, b, &out)) throw OutOfRange("a sum of the sale is too large to work out");
  return out;
}

i128 checkedAdd(i128 a, i128 b) {
  i128 out = 0;
  if (__builtin_add_overflow(a, b, &out)) throw OutOfRange("a sum of the sale is too large to work out");
  return out;
}

i128 abs128(i128 v) { return v < 0 ? -v : v; }

// The same number at a larger scale.
i128 unitsAt(const Decimal &d, int scale) { return checkedMul(d.units, pow10(scale - d.scale)); }

// Brings a result's scale back within kMaxScale: trailing zeros go first; what is left below 10^-kMaxScale is
// rounded half away from zero (far below any cent, a percent or a gram).
Decimal fit(Decimal d) {
  // Drops trailing zeros, so 1500 at scale 3 becomes 15 at scale 1 (1.5); the loop stops at scale
  // 0, so a whole 1500 keeps its digits.
  while (d.scale > 0 && d.units % 10 == 0) {
    d.units /= 10;
    --d.scale;
  }
  if (d.scale > Decimal::kMaxScale) {
    // For example, units 12345 at scale 38 are divided by 10^2 with rounding, giving 123 at scale
    // 36.
    d.units = divRound(d.units, pow10(d.scale - Decimal::kMaxScale));
    d.scale = Decimal::kMaxScale;
  }
  return d;
}

// A plain decimal text: [+-]digits[.digits][(e|E)[+-]digits].
std::optional<Decimal> parseDecimal(std::string_view s) {
  // Zeros before the first nonzero digit add nothing to units or digits, but after the point they
  // still count in fraction: "0.0025" gives units 25, fraction 4, so scale 4.
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  i128 units = 0;
  int digits = 0, fraction = 0;
  bool any = false, dot = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any = true;
    if (units == 0 && c == '0') {
      if (dot) ++fraction;
      continue;
    }
    // Counts only significant digits, trailing zeros included; more than 36 makes the text no
    // number.
    if (++digits > 36) return std::nullopt;
    units = units * 10 + (c - '0');
    if (dot) ++fraction;
  }
  if (!any) return std::nullopt;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negExp = s[i++] == '-';
    bool expDigits = false;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      expDigits = true;
      // Stops growing once it reaches 100000, so a long run of exponent digits cannot overflow
      // long; such a scale falls into the zero or too-large branches below.
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (!expDigits) return std::nullopt;
    if (negExp) exponent = -exponent;
  }
  // Any character left over, a space included, rejects the text; decimalOfText trims before
  // calling.
  if (i != s.size()) return std::nullopt;
  if (units == 0) return Decimal{};
  // "2.5E+2" gives units 25, fraction 1 and exponent 2, so scale -1 and the value 250 at scale 0.
  long scale = long(fraction) - exponent;
  Decimal d;
  if (scale < 0) {
    if (-scale > 38) throw OutOfRange("a number is too large to work out");
    d = Decimal{checkedMul(units, pow10(int(-scale))), 0};
  } else if (scale > 400) {
    d = Decimal{}; // far below anything the sale counts
  } else if (scale > Decimal::kMaxScale + 38) {
    d = Decimal{};
  } else if (scale > Decimal::kMaxScale) {
    // With scale 40, units are divided by 10^4 with rounding so that exactly 36 places remain.
    d = Decimal{divRound(units, pow10(int(scale) - Decimal::kMaxScale)), Decimal::kMaxScale};
  } else {
    d = Decimal{units, int(scale)};
  }
  if (negative) d.units = -d.units;
  return fit(d);
}

std::string int128Text(i128 v) {
  if (v == 0) return "0";
  const bool negative = v < 0;
  // Takes the magnitude in unsigned arithmetic through -(v+1)+1, so the most negative i128 does
  // not overflow; the digits come out least significant first and are then reversed.
  unsigned __int128 m = negative ? (unsigned __int128)(-(v + 1)) + 1 : (unsigned __int128)v;
  std::string out;
  while (m > 0) {
    out.push_back(char('0' + int(m % 10)));
    m /= 10;
  }
  if (negative) out.push_back('-');
  std::reverse(out.begin(), out.end());
  return out;
}

} // namespace

// Uses |r| >= |den| - |r| rather than 2|r| >= |den|, so no doubling can overflow. For example,
// -5/2 gives q -2 and r -1; since 1 >= 1 and the signs differ, the result is -3.
i128 divRound(i128 num, i128 den) {
  if (den == 0) throw OutOfRange("a share of nothing cannot be worked out");
  i128 q = num / den;
  const i128 r = num % den;
  if (r != 0 && abs128(r) >= abs128(den) - abs128(r)) q += ((num < 0) != (den < 0)) ? -1 : 1;
  return q;
}

std::optional<Decimal> decimalOf(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  char buf[64];
  // Without a precision, to_chars writes the shortest round-trip form, which may be an exponent
  // form such as "1e-07"; parseDecimal accepts it.
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  if (res.ec != std::errc()) return std::nullopt;
  return parseDecimal(std::string_view(buf, size_t(res.ptr - buf)));
}

std::optional<Decimal> decimalOfText(const QString &text) {
  // Any character outside Latin-1 becomes '?', which parseDecimal rejects. Unlike decimalOf, an
  // OutOfRange here becomes std::nullopt.
  const QByteArray latin = text.trimmed().toLatin1();
  try {
    return parseDecimal(std::string_view(latin.constData(), size_t(latin.size())));
  } catch (const OutOfRange &) {
    return std::nullopt;
  }
}

double toDouble(const Decimal &d) {
  // Reads the exact decimal text back with from_chars, so the double is the nearest one to the
  // decimal. The comparison turns -0.0 into 0.0.
  const std::string t = text(d).toStdString();
  double out = 0;
  std::from_chars(t.data(), t.data() + t.size(), out);
  return out == 0.0 ? 0.0 : out;
}

Decimal add(const Decimal &a, const Decimal &b) {
  const int s = std::max(a.scale, b.scale);
  // Both operands are brought to the larger scale before the sum, and each step is checked.
  return fit(Decimal{checkedAdd(unitsAt(a, s), unitsAt(b, s)), s});
}

// Negates by a checked multiply, so negating the most negative units throws instead of wrapping.
Decimal sub(const Decimal &a, const Decimal &b) { return add(a, Decimal{checkedMul(b.units, -1), b.scale}); }

Decimal mul(const Decimal &a, const Decimal &b) {
  // Operands are fitted first, so trailing zeros do not inflate the 128-bit product. For example,
  // 1.50 × 2.0 becomes 15×2 at scale 1, and fit reduces that to 3.
  const Decimal x = fit(a), y = fit(b);
  return fit(Decimal{checkedMul(x.units, y.units), x.scale + y.scale});
}

// A nonnegative n only raises the scale, while a negative n multiplies the units up.
Decimal shift(const Decimal &a, int n) {
  if (n >= 0) return fit(Decimal{a.units, a.scale + n});
  return fit(Decimal{checkedMul(a.units, pow10(-n)), a.scale});
}

// Throws OutOfRange when the difference itself does not fit.
int compare(const Decimal &a, const Decimal &b) { return sub(a, b).sign(); }

Decimal normalized(const Decimal &a) { return fit(a); }

QString text(const Decimal &a) {
  const Decimal d = fit(a);
  // For units -5 at scale 3, the digits "5" are padded to "0005", and the point goes in before the
  // last three digits to give "0.005"; the sign is added last.
  std::string digits = int128Text(abs128(d.units));
  if (d.scale > 0) {
    if (int(digits.size()) <= d.scale) digits.insert(0, size_t(d.scale - int(digits.size()) + 1), '0');
    digits.insert(digits.size() - size_t(d.scale), 1, '.');
  }
  return QString::fromLatin1((d.units < 0 ? "-" : "") + digits);
}

QString quantityText(const QString &written) {
  const std::optional<Decimal> d = decimalOfText(written);
  if (!d) return written;
  try {
    return text(normalized(*d));
  } catch (const OutOfRange &) {
    return written;
  }
}

Cents roundToCents(const Decimal &d) {
  // For 2.005 (2005 at scale 3), divRound(2005, 10) rounds the remainder 5 up, giving 201 cents.
  // The range check is symmetric, so the qint64 minimum is refused too.
  const i128 c = d.scale <= 2 ? checkedMul(d.units, pow10(2 - d.scale)) : divRound(d.units, pow10(d.scale - 2));
  if (c > std::numeric_limits<qint64>::max() || c < -std::numeric_limits<qint64>::max())
    throw OutOfRange("an amount is beyond what a sale can hold");
  return Cents(c);
}

qint64 roundToWhole(const Decimal &d) {
  const i128 w = d.scale == 0 ? d.units : divRound(d.units, pow10(d.scale));
  if (w > std::numeric_limits<qint64>::max() || w < -std::numeric_limits<qint64>::max())
    throw OutOfRange("a number is beyond what a sale can hold");
  return qint64(w);
}

qint64 toCents(double value) {
  if (!std::isfinite(value)) throw NotANumber("an amount is not a finite number");
  // The lowest value is the minimum plus one, to match roundToCents' symmetric range.
  const qint64 clamped = value > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min() + 1;
  // Far beyond what qint64 cents hold (1e39 has more digits than a decimal keeps): clamped without reading it.
  if (std::fabs(value) >= 1.0e17) return clamped;
  // An OutOfRange from reading or rounding the value also gives the clamped amount.
  try {
    const std::optional<Decimal> d = decimalOf(value);
    return d ? roundToCents(*d) : clamped;
  } catch (const OutOfRange &) {
    return clamped;
  }
}

double fromCents(qint64 cents) { return toDouble(Decimal::cents(cents)); }

QString centsText(Cents cents) {
  const bool negative = cents < 0;
  // The magnitude is taken in quint64, so the qint64 minimum negates without overflow; -105 gives
  // "-1.05" and 0 gives "0.00".
  const quint64 mag = negative ? quint64(0) - quint64(cents) : quint64(cents);
  return QStringLiteral("%1%2.%3")
      .arg(negative ? QStringLiteral("-") : QString())
      .arg(mag / 100)
      .arg(mag % 100, 2, 10, QLatin1Char('0'));
}

double round2(double value) {
  if (!std::isfinite(value)) return value;
  // A value beyond 9e15 goes back unchanged, as do NaN and the infinities; otherwise 2.005 becomes
  // 201 cents and then 2.01.
  if (std::fabs(value) >= 9.0e15) return value;
  return fromCents(toCents(value));
}

QString round2DisplayFixed(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  // A double this large holds no fraction: its own digits are exact, and they do not fit in whole cents.
  if (std::fabs(value) >= 9.0e15) return QString::number(value, 'f', 2);
  return centsText(toCents(value));
}

bool sameCents(double a, double b) {
  // NaN never matches anything, and an infinity matches only the same infinity.
  if (!std::isfinite(a) || !std::isfinite(b)) return a == b;
  return toCents(a) == toCents(b);
}

double convertToDouble(const QString &text) {
  bool ok = false;
  const double d = text.trimmed().toDouble(&ok);
  if (!ok) throw NotANumber("not a number: " + text.toStdString());
  return d;
}

QList<Cents> allocate(Cents total, const QList<Cents> &weights, bool *placed) {
  QList<Cents> out(weights.size(), 0);
  i128 sum = 0;
  for (Cents w : weights)
    if (w > 0) sum += w;
  // Works on the magnitude of the total and negates every part at the end, so a negative split
  // mirrors the positive one. For a total of 10 and weights 1, 1, 1, each part gets 3 with
  // remainder 1, and the one cent left goes to the first part: 4, 3, 3.
  if (placed) *placed = total == 0 || sum > 0;
  if (weights.isEmpty() || sum == 0 || total == 0) return out;
  const bool negative = total < 0;
  const i128 whole = abs128(i128(total));
  QList<i128> remainders(weights.size(), 0);
  i128 given = 0;
  for (int i = 0; i < weights.size(); ++i) {
    if (weights[i] <= 0) continue;
    const i128 exact = whole * weights[i]; // at most 2^126: fits
    out[i] = Cents(exact / sum);
    remainders[i] = exact % sum;
    given += out[i];
  }
  // The cents left over go to the largest remainders, equal remainders to the earlier part.
  QList<int> order(weights.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return remainders[a] > remainders[b]; });
  // Each remainder is below sum, and together they add up to the cents left times sum, so more
  // parts have a remainder than there are cents left. A part with weight zero, whose remainder is
  // 0, is therefore never given one.
  for (i128 left = whole - given; left > 0; --left) ++out[order[int((whole - given) - left)]];
  if (negative)
    for (Cents &c : out) c = -c;
  return out;
}

} // namespace money
