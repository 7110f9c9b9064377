/*
 * Builds the two-answer question card and the application-wide key filter that a tap-only card
 * uses. Each button closes the card's dialog and then calls the shared answer callback. KeyDrop is
 * parented to its owner, sits on qApp and swallows key and shortcut events while its predicate
 * holds.
 */
#include "app/components/question_card.h"

#include "app/components/app_style.h"
#include "app/components/colors.h"
#include "app/components/modal_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QLabel>
#include <QShortcutEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

Q_LOGGING_CATEGORY(lcQuestionKeys, "pos.ui.question", QtInfoMsg)

namespace {
// Because it is installed on the application object, it sees key events before any widget does. It
// unhooks itself when destroyed, which Qt does together with its owner.
class KeyDrop : public QObject {
public:
  KeyDrop(QObject *owner, std::function<bool()> active, std::function<void()> escape)
      : QObject(owner), m_active(std::move(active)), m_escape(std::move(escape)) {
    qApp->installEventFilter(this);
  }
  ~KeyDrop() override {
    if (qApp) qApp->removeEventFilter(this);
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type t = event->type();
    // Shortcut and ShortcutOverride are caught as well, so a dropped key cannot fire a shortcut
    // instead.
    if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride && t != QEvent::Shortcut)
      return QObject::eventFilter(watched, event);
    if (!m_active || !m_active()) return QObject::eventFilter(watched, event);
    if (m_escape && isEscape(event)) {
      // Escape is let through to the shortcut that closes the dialog; a press that reaches a widget calls
      // `escape`, later: the call may delete what holds this filter.
      if (t != QEvent::KeyPress) return QObject::eventFilter(watched, event);
      QTimer::singleShot(0, this, [escape = m_escape] { escape(); });
      return true;
    }
    // The log line is written once per burst: a press more than 1000 ms after the previous one
    // starts a new burst and logs, while closer presses only restart the timer. For example,
    // presses at 0, 400 and 900 ms log once, and one at 2000 ms logs again.
    if (t == QEvent::KeyPress && (!m_burst.isValid() || m_burst.elapsed() > 1000)) {
      qCInfo(lcQuestionKeys) << "key input dropped while a question only a tap may answer is open";
      m_burst.start();
    } else if (t == QEvent::KeyPress) {
      m_burst.restart();
    }
    return true;
  }

private:
  static bool isEscape(QEvent *event) {
    if (event->type() == QEvent::Shortcut)
      return static_cast<QShortcutEvent *>(event)->key() == QKeySequence(Qt::Key_Escape);
    return static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
  }

  std::function<bool()> m_active;
  std::function<void()> m_escape;
  QElapsedTimer m_burst;
};
} // namespace

void dropKeysWhile(QObject *owner, std::function<bool()> active, std::function<void()> escape) {
  // The filter is parented to owner, so Qt deletes it with the owner; nothing keeps the pointer.
  new KeyDrop(owner, std::move(active), std::move(escape));
}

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
  // A single callback shared by every button's lambda; each lambda holds a reference to the same
  // one.
  auto answer = std::make_shared<std::function<void(bool)>>(std::move(answered));
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  const auto addButton = [&](const QuestionCard::Answer &a) {
    auto *b = new QPushButton(a.text);
    b->setObjectName(a.objectName);
    b->setStyleSheet(buttonStyle.arg(a.fill.name()).arg(q.buttonPadding));
    if (q.tapOnly) {
      b->setFocusPolicy(Qt::NoFocus);
      b->setAutoDefault(false);
    }
    buttons->addWidget(b);
    return b;
  };
  // No is added first and yes second. The middle answer, when given, is inserted just before yes,
  // so the right-aligned row reads no, middle, yes.
  for (const auto &[a, result] : {std::pair{&q.no, false}, std::pair{&q.yes, true}}) {
    if (result && q.middle)
      QObject::connect(addButton(*q.middle), &QPushButton::clicked, card,
                       [card] { closeAppDialog(card, QStringLiteral("middle")); });
    QObject::connect(addButton(*a), &QPushButton::clicked, card, [card, answer, result = result] {
      // The dialog is closed before the callback runs, so the callback always finds it closed.
      closeAppDialog(card, result);
      if (*answer) (*answer)(result);
    });
  }
  box->addWidget(title);
  box->addWidget(body);
  box->addLayout(buttons);
  // The height is whatever the layout needs at the fixed width, so wrapped text of any length
  // fits.
  card->setFixedSize(q.width, box->totalHeightForWidth(q.width));
  // No escape callback is passed, so Escape is dropped along with every other key while the card
  // is visible.
  if (q.tapOnly) dropKeysWhile(card, [card] { return card->isVisible(); });
  return card;
}
