#pragma once
// Text from outside (the back office, a scanner, a file) as the screens and the receipt show it: the
// characters that steer the direction of what follows (embeddings, overrides, isolates and direction marks)
// are left out, so a name is drawn in the order it was written and cannot pose as another ("\u202Eabc" is
// never drawn "cba"). Only what is shown changes; the text stored and sent stays as it came.
#include <QString>

namespace shown_text {

// True for U+200E, U+200F, U+061C, U+202A..U+202E and U+2066..U+2069.
bool isDirectionControl(QChar c);

// `text` without its direction controls (the same text when it has none).
QString neutralised(const QString &text);

} // namespace shown_text
