#pragma once
// The card of a question with two answers, as the checkout and the refund ask them: a bold title, the question
// (plain text, wrapped) and two filled buttons at the right, "no" then "yes". A button closes the card's dialog
// with false or true, then tells `answered` (when given). The card is `width` wide and as tall as its text needs.
#include <QColor>
#include <QString>
#include <functional>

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
  int width = 480;
  int buttonPadding = 28;     // left and right of a button's text
};

// Builds the card, not shown yet: open it with showAppDialog or openAppDialog.
DialogCard *buildQuestionCard(const QuestionCard &q, std::function<void(bool yes)> answered = {});
