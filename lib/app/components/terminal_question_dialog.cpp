#include "app/components/terminal_question_dialog.h"

#include "app/components/modal_dialog.h"
#include "app/components/app_style.h"
#include "app/components/colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

QWidget *terminal_question::ask(QObject *context, const QString &question, std::function<void(bool)> answered) {
  auto *card = new DialogCard(nullptr, 20, 24);
  card->setObjectName(QStringLiteral("terminalQuestionDialog"));
  auto *box = new QVBoxLayout(card);
  box->setContentsMargins(24, 24, 24, 24);
  box->setSpacing(16);
  auto *title = new QLabel(QStringLiteral("No clear answer from the payment terminal"));
  title->setWordWrap(true);
  title->setStyleSheet(style::text(inkText(), 20, 700));
  auto *body = new QLabel(question);
  body->setObjectName(QStringLiteral("terminalQuestionText"));
  body->setTextFormat(Qt::PlainText);
  body->setWordWrap(true);
  body->setStyleSheet(style::text(inkText(), 16));
  auto *buttons = new QHBoxLayout;
  auto *no = new QPushButton(QStringLiteral("It did not go through"));
  auto *yes = new QPushButton(QStringLiteral("It went through"));
  no->setObjectName(QStringLiteral("terminalDidNotGoThrough"));
  yes->setObjectName(QStringLiteral("terminalWentThrough"));
  const QString style = style::sheet(QStringLiteral("QPushButton { color: @pureWhite; background: %1; border-radius: 8px; font-size: 16px;"
                                       " font-weight: 700; padding: 10px 20px; }"));
  no->setStyleSheet(style.arg(dangerRed().name()));
  yes->setStyleSheet(style.arg(successDark().name()));
  buttons->addStretch();
  buttons->addWidget(no);
  buttons->addWidget(yes);
  box->addWidget(title);
  box->addWidget(body);
  box->addLayout(buttons);
  auto answer = std::make_shared<std::function<void(bool)>>(std::move(answered));
  QObject::connect(no, &QPushButton::clicked, card, [card, answer] {
    closeAppDialog(card, false);
    if (*answer) (*answer)(false);
  });
  QObject::connect(yes, &QPushButton::clicked, card, [card, answer] {
    closeAppDialog(card, true);
    if (*answer) (*answer)(true);
  });
  const int width = 520;
  card->setFixedSize(width, box->totalHeightForWidth(width));
  openAppDialog(context, card, false);
  return card;
}
