/*
 * Builds the start-failure view: message() turns the reason into the shown sentence, and makeView
 * stacks an error icon, that sentence and a Close button between two stretches, which centres them
 * vertically. Close closes the top-level window holding the view.
 */
#include "app/components/startup_error_view.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

namespace startup_error {

// An empty or whitespace-only reason reads "The terminal could not start: unknown error".
QString message(const QString &reason) {
  const QString why = reason.trimmed();
  return QStringLiteral("The terminal could not start: ") + (why.isEmpty() ? QStringLiteral("unknown error") : why);
}

QWidget *makeView(const QString &reason, QWidget *parent) {
  auto *view = new QWidget(parent);
  view->setObjectName(QStringLiteral("startupErrorView"));
  view->setAutoFillBackground(true);
  auto *layout = new QVBoxLayout(view);
  layout->setContentsMargins(32, 32, 32, 32);
  layout->addStretch();
  auto *icon = new QLabel(view);
  icon->setPixmap(view->style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
  icon->setAlignment(Qt::AlignHCenter);
  layout->addWidget(icon);
  auto *text = new QLabel(message(reason), view);
  text->setObjectName(QStringLiteral("startupErrorText"));
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignHCenter);
  // Plain text shows a reason containing markup characters as written.
  text->setTextFormat(Qt::PlainText);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(text);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, view);
  buttons->setCenterButtons(true);
  layout->addWidget(buttons);
  layout->addStretch();
  // With the view as context the connection ends with it; window() is the view itself when it has
  // no parent.
  QObject::connect(buttons, &QDialogButtonBox::rejected, view, [view] {
    if (QWidget *w = view->window()) w->close();
  });
  return view;
}

} // namespace startup_error
