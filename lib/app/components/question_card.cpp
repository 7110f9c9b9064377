#include "app/components/question_card.h"

#include "app/components/app_style.h"
#include "app/components/colors.h"
#include "app/components/modal_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

DialogCard *buildQuestionCard(const QuestionCard &q, std::function<void(bool)> answered) {
  auto *card = new DialogCard(nullptr, 20, 24);
  card->setObjectName(q.objectName);
  auto *box = new QVBoxLayout(card);
  box->setContentsMargins(24, 24, 24, 24);
  box->setSpacing(16);
  auto *title = new QLabel(q.title);
  title->setWordWrap(true);
  title->setStyleSheet(style::text(inkText(), 20, 700));
  auto *body = new QLabel(q.question);
  body->setObjectName(q.questionObjectName);
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  body->setStyleSheet(style::text(inkText(), 16));
  const QString buttonStyle = style::sheet(QStringLiteral("QPushButton { color: @pureWhite; background: %1; border-radius: 8px;"
                                                          " font-size: 16px; font-weight: 700; padding: 10px %2px; }"));
  auto answer = std::make_shared<std::function<void(bool)>>(std::move(answered));
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  for (const auto &[a, result] : {std::pair{&q.no, false}, std::pair{&q.yes, true}}) {
    auto *b = new QPushButton(a->text);
    b->setObjectName(a->objectName);
    b->setStyleSheet(buttonStyle.arg(a->fill.name()).arg(q.buttonPadding));
    QObject::connect(b, &QPushButton::clicked, card, [card, answer, result = result] {
      closeAppDialog(card, result);
      if (*answer) (*answer)(result);
    });
    buttons->addWidget(b);
  }
  box->addWidget(title);
  box->addWidget(body);
  box->addLayout(buttons);
  card->setFixedSize(q.width, box->totalHeightForWidth(q.width));
  return card;
}
