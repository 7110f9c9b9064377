#include "core/shown_text.h"

namespace shown_text {

bool isDirectionControl(QChar c) {
  const char16_t u = c.unicode();
  return u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString neutralised(const QString &text) {
  qsizetype i = 0;
  while (i < text.size() && !isDirectionControl(text.at(i))) ++i;
  if (i == text.size()) return text;
  QString out;
  out.reserve(text.size());
  out.append(QStringView(text).left(i));
  for (; i < text.size(); ++i)
    if (!isDirectionControl(text.at(i))) out.append(text.at(i));
  return out;
}

} // namespace shown_text
