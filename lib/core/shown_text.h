#pragma once
// Text from outside (the back office, a scanner, a file) as the screens, the receipt and the log show it: the
// characters that steer the direction of what follows (embeddings, overrides, isolates and direction marks)
// are left out, so a name is drawn in the order it was written and cannot pose as another ("\u202Eabc" is
// never drawn "cba"). Control characters are neutralised the same way: a line break or a tab becomes one
// blank (a name stays on its one line instead of wrapping onto a clipped second one) and any other control
// character (C0, DEL, C1), which a font draws as a box, is left out. Only what is shown changes; the text
// stored and sent stays as it came.
#include <QString>

namespace shown_text {

// True for U+200E, U+200F, U+061C, U+202A..U+202E and U+2066..U+2069.
bool isDirectionControl(QChar c);
// True for what breaks a line or moves to a tab stop: LF, VT, FF, CR, TAB, NEL (U+0085), U+2028 and U+2029.
bool isBreak(QChar c);
// True for the other control characters: U+0000..U+001F, U+007F and U+0080..U+009F (breaks excluded).
bool isOtherControl(QChar c);

// `text` on one line: no direction controls, each run of breaks one blank, no other control characters (the
// same text when it has none of them).
QString neutralised(const QString &text);
// The same for a text of several lines (a note, a description, an address): its line breaks stay, as "\n"
// (CR LF, CR, NEL, U+2028 and U+2029 each become one "\n"); a tab becomes one blank.
QString neutralisedLines(const QString &text);

// A name from outside (a store, an item, a customer) as a log line carries it: the rule of neutralised(), so a
// name can neither start a line of its own in the log nor turn the line around; the log is read as the
// screens are.
QString logged(const QString &text);
// True when `text` shows something once neutralised: not empty, not only blanks and controls.
bool isReadable(const QString &text);

} // namespace shown_text
