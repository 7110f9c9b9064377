#pragma once
// Text from outside (the back office, a scanner, a file) as the screens, the receipt and the log show it: the
// characters that steer the direction of what follows (embeddings, overrides, isolates and direction marks)
// are left out, so a name is drawn in the order it was written and cannot pose as another ("\u202Eabc" is
// never drawn "cba"). Control characters are neutralised the same way: a line break or a tab becomes one
// blank (a name stays on its one line instead of wrapping onto a clipped second one) and any other control
// character (C0, DEL, C1), which a font draws as a box, is left out. Characters that show nothing (zero-width
// spaces, the word joiner, the byte-order mark, soft hyphens and the other format characters, the Hangul
// fillers) are left out too, so a name made only of them is no name; a zero-width joiner or non-joiner stays
// between two characters it can join (an emoji sequence, a script's ligature). Only what is shown changes; the
// text stored and sent stays as it came.
#include <QString>

namespace shown_text {

// How many characters of a name a notice, a banner or a line among other words shows (brief()).
inline constexpr qsizetype kBriefLength = 60;
// How many characters of a name a log line carries (logged()).
inline constexpr qsizetype kLoggedLength = 200;

// True for U+200E, U+200F, U+061C, U+202A..U+202E and U+2066..U+2069.
bool isDirectionControl(QChar c);
// True for what breaks a line or moves to a tab stop: LF, VT, FF, CR, TAB, NEL (U+0085), U+2028 and U+2029.
bool isBreak(QChar c);
// True for the other control characters: U+0000..U+001F, U+007F and U+0080..U+009F (breaks excluded).
bool isOtherControl(QChar c);
// True for the characters that show nothing and take no room, direction controls aside: the format characters
// (U+200B..U+200D, U+2060..U+2064, U+FEFF, U+00AD, the tags U+E0000..U+E007F, ...; not the marks drawn before a
// number such as U+0600) and the Hangul fillers (U+115F, U+1160, U+3164, U+FFA0).
bool isInvisible(char32_t c);

// `text` on one line: no direction controls, each run of breaks one blank, no other control characters, no
// invisible characters (the same text when it has none of them).
QString neutralised(const QString &text);
// The same for a text of several lines (a note, a description, an address): its line breaks stay, as "\n"
// (CR LF, CR, NEL, U+2028 and U+2029 each become one "\n"); a tab becomes one blank.
QString neutralisedLines(const QString &text);
// A name inside a notice, a banner or a line among other words: neutralised(), without blanks at its ends, cut
// to `max` characters (whole characters as drawn, the last of them an ellipsis "…") when it is longer. The page
// that is about the thing shows its name whole.
QString brief(const QString &text, qsizetype max = kBriefLength);

// A name from outside (a store, an item, a customer) as a log line carries it: the rule of neutralised(), so a
// name can neither start a line of its own in the log nor turn the line around (the log is read as the screens
// are), cut to kLoggedLength characters with an ellipsis.
QString logged(const QString &text);
// True when `text` shows something once neutralised: not empty, not only blanks, controls and invisible
// characters. A name that is not readable is no name.
bool isReadable(const QString &text);
// True when `text`, once neutralised, draws a letter or a digit (a character of the Unicode letter or number
// categories): what a name must hold to name anything. Blanks of any width (the no-break and ideographic spaces),
// the braille blank, combining marks alone and punctuation alone are no name.
bool namesSomething(const QString &text);

} // namespace shown_text
