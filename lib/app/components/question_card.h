#pragma once
// The card of a question with two answers, as the checkout and the refund ask them: a bold title, the question
// (plain text, wrapped) and two filled buttons at the right, "no" then "yes". A button closes the card's dialog
// with false or true, then tells `answered` (when given; a middle answer, when there is one, closes it with
// "middle" and tells nothing). The card is `width` wide and as tall as its text needs.
#include <QColor>
#include <QString>
#include <functional>
#include <optional>

class QObject;

class DialogCard;

struct QuestionCard {
  struct Answer {
    QString text;
    QString objectName;
    QColor fill;
  };
  QString objectName;         // of the card
  QString title;
  QString question;
  QString questionObjectName; // of the question's label
  Answer no;
  Answer yes;
  // A third answer between the two, when given: it closes the dialog with the text "middle".
  std::optional<Answer> middle;
  int width = 480;
  int buttonPadding = 28;     // left and right of a button's text
  // Only a deliberate tap answers: the buttons take no keyboard focus, and while the card is open every key
  // (a stray key, a wedge scanner's code and its Enter) is dropped and logged.
  bool tapOnly = false;
};

// While `owner` lives and `active()` holds, drops every key press and release of the application (logged once
// per burst, never its text): nothing typed or scanned answers a question that only a tap may answer. With
// `escape`, an Escape press is dropped too and calls it (a dialog that may be closed meanwhile closes).
void dropKeysWhile(QObject *owner, std::function<bool()> active, std::function<void()> escape = {});

// Builds the card, not shown yet: open it with showAppDialog or openAppDialog.
DialogCard *buildQuestionCard(const QuestionCard &q, std::function<void(bool yes)> answered = {});
