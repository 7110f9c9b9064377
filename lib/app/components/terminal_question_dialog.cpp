/*
 * Fills a QuestionCard with the terminal question's title, texts, object names, colours and a
 * width of 520. It then builds the card with the answer callback, opens it over the window of
 * `context` and returns the card.
 */
#include "app/components/terminal_question_dialog.h"

#include "app/components/colors.h"
#include "app/components/modal_dialog.h"
#include "app/components/question_card.h"

QWidget *terminal_question::ask(QObject *context, const QString &question, std::function<void(bool)> answered) {
  QuestionCard q;
  q.objectName = QStringLiteral("terminalQuestionDialog");
  q.title = QStringLiteral("No clear answer from the payment terminal");
  q.question = question;
  q.questionObjectName = QStringLiteral("terminalQuestionText");
  q.no = {QStringLiteral("It did not go through"), QStringLiteral("terminalDidNotGoThrough"), dangerRed()};
  q.yes = {QStringLiteral("It went through"), QStringLiteral("terminalWentThrough"), successGreen()};
  q.width = 520;
  q.buttonPadding = 20;
  q.tapOnly = true;
  DialogCard *card = buildQuestionCard(q, std::move(answered));
  openAppDialog(context, card, false);
  return card;
}
