#include "core/shown_text.h"

#include <QTextBoundaryFinder>

namespace shown_text {

bool isDirectionControl(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool isBreak(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x09 && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isOtherControl(QChar c) {
  const char16_t u = c.unicode();
  return !isBreak(c) && (u < 0x20 || (u >= 0x7F && u <= 0x9F));
}

bool isInvisible(char32_t c) {
  // The prepended concatenation marks are format characters drawn before the digits they stand for.
  const bool drawnMark = (c >= 0x0600 && c <= 0x0605) || c == 0x06DD || c == 0x070F || c == 0x0890 || c == 0x0891 ||
                         c == 0x08E2 || c == 0x110BD || c == 0x110CD;
  if (drawnMark) return false;
  if (c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0) return true;
  return QChar::category(c) == QChar::Other_Format;
}

namespace {

enum class Kind {
  Kept,    // shown as it is
  Dropped, // left out
  Joiner,  // U+200C, U+200D: kept only between two characters it can join
  Tab,
  Break,
};

Kind kindOf(char32_t u) {
  if (u < 0x10000) {
    const QChar c{char16_t(u)};
    if (c == QLatin1Char('\t')) return Kind::Tab;
    if (isBreak(c)) return Kind::Break;
    if (isDirectionControl(c) || isOtherControl(c)) return Kind::Dropped;
  }
  if (u == 0x200C || u == 0x200D) return Kind::Joiner;
  return isInvisible(u) ? Kind::Dropped : Kind::Kept;
}

// The code point at `i` and how many UTF-16 units it takes (a lone surrogate is one unit of its own).
char32_t codeAt(const QString &text, qsizetype i, qsizetype *units) {
  const QChar c = text.at(i);
  if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
    *units = 2;
    return QChar::surrogateToUcs4(c, text.at(i + 1));
  }
  *units = 1;
  return c.unicode();
}

// A character that shows and is no blank: what a joiner can join.
bool joinable(char32_t u) { return kindOf(u) == Kind::Kept && !QChar::isSpace(u); }

QString cleaned(const QString &text, bool keepLines) {
  qsizetype i = 0, units = 1;
  while (i < text.size() && kindOf(codeAt(text, i, &units)) == Kind::Kept) i += units;
  if (i == text.size()) return text;
  QString out;
  out.reserve(text.size());
  out.append(QStringView(text).left(i));
  // Whether the last character written can be joined to the next (a joiner written last cannot).
  const auto lastJoinable = [&out] {
    if (out.isEmpty()) return false;
    qsizetype n = 1;
    qsizetype at = out.size() - 1;
    if (out.at(at).isLowSurrogate() && at > 0 && out.at(at - 1).isHighSurrogate()) --at;
    return joinable(codeAt(out, at, &n));
  };
  while (i < text.size()) {
    const char32_t u = codeAt(text, i, &units);
    const Kind kind = kindOf(u);
    const qsizetype at = i;
    i += units;
    switch (kind) {
    case Kind::Kept:
      out.append(QStringView(text).mid(at, units));
      break;
    case Kind::Dropped:
      break;
    case Kind::Joiner: {
      qsizetype next = 1;
      if (lastJoinable() && i < text.size() && joinable(codeAt(text, i, &next))) out.append(QStringView(text).mid(at, units));
      break;
    }
    case Kind::Tab:
    case Kind::Break:
      if (keepLines && kind == Kind::Break) {
        // CR LF is one break.
        if (u == u'\r' && i < text.size() && text.at(i) == QLatin1Char('\n')) ++i;
        out.append(QLatin1Char('\n'));
        break;
      }
      // One blank for a run of breaks (and of what is left out between them).
      if (!out.endsWith(QLatin1Char(' '))) out.append(QLatin1Char(' '));
      while (i < text.size()) {
        qsizetype n = 1;
        const Kind k = kindOf(codeAt(text, i, &n));
        if (k == Kind::Dropped || k == Kind::Joiner || k == Kind::Tab || (k == Kind::Break && !keepLines)) i += n;
        else break;
      }
      break;
    }
  }
  return out;
}

// `text` cut to `max` characters as drawn (grapheme clusters), the last an ellipsis, when it has more.
QString cut(const QString &text, qsizetype max) {
  if (max < 1) max = 1;
  // Fewer code units than `max`: fewer characters too.
  if (text.size() <= max) return text;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype count = 0, keep = 0;
  while (finder.toNextBoundary() != -1) {
    ++count;
    if (count == max - 1) keep = finder.position();
    if (count > max) return text.left(keep).trimmed() + QChar(0x2026);
  }
  return text;
}

} // namespace

QString neutralised(const QString &text) { return cleaned(text, false); }

QString neutralisedLines(const QString &text) { return cleaned(text, true); }

QString brief(const QString &text, qsizetype max) { return cut(neutralised(text).trimmed(), max); }

QString logged(const QString &text) { return cut(neutralised(text), kLoggedLength); }

bool isReadable(const QString &text) { return !neutralised(text).trimmed().isEmpty(); }

bool namesSomething(const QString &text) {
  const QString shown = neutralised(text);
  qsizetype units = 1;
  for (qsizetype i = 0; i < shown.size(); i += units)
    if (QChar::isLetterOrNumber(codeAt(shown, i, &units))) return true;
  return false;
}

} // namespace shown_text
