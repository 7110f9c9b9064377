#include "core/shown_text.h"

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

namespace {

bool needsWork(QChar c) { return isDirectionControl(c) || isBreak(c) || isOtherControl(c); }

QString cleaned(const QString &text, bool keepLines) {
  qsizetype i = 0;
  while (i < text.size() && !needsWork(text.at(i))) ++i;
  if (i == text.size()) return text;
  QString out;
  out.reserve(text.size());
  out.append(QStringView(text).left(i));
  for (; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (isDirectionControl(c) || isOtherControl(c)) continue;
    if (!isBreak(c)) {
      out.append(c);
      continue;
    }
    const bool lineBreak = c != QLatin1Char('\t');
    if (keepLines && lineBreak) {
      // CR LF is one break.
      if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
      out.append(QLatin1Char('\n'));
      continue;
    }
    // One blank for a run of breaks (and of the controls left out between them).
    if (!out.endsWith(QLatin1Char(' '))) out.append(QLatin1Char(' '));
    while (i + 1 < text.size() && (isDirectionControl(text.at(i + 1)) || isOtherControl(text.at(i + 1)) ||
                                   (isBreak(text.at(i + 1)) && !(keepLines && text.at(i + 1) != QLatin1Char('\t')))))
      ++i;
  }
  return out;
}

} // namespace

QString neutralised(const QString &text) { return cleaned(text, false); }

QString neutralisedLines(const QString &text) { return cleaned(text, true); }

QString logged(const QString &text) { return neutralised(text); }

bool isReadable(const QString &text) { return !neutralised(text).trimmed().isEmpty(); }

} // namespace shown_text
