/*
 * Builds the terminal-wait banner: a bold message and a time line beside a red cancel button, in
 * one styled box whose object names share a prefix. setWaiting shows or hides the panel and
 * refreshes the time through timeLeftText. The panel starts hidden.
 */
#include "app/components/terminal_wait_panel.h"

#include "app/components/app_style.h"
#include "app/components/colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString partName(const QString &prefix, const char *part) {
  const QString name = QString::fromLatin1(part);
  // Without a prefix the first letter is lowered ("TerminalWait" gives "terminalWait"); with
  // prefix "refund" the part is appended as is ("refundTerminalWait").
  return prefix.isEmpty() ? name.left(1).toLower() + name.mid(1) : prefix + name;
}

QLabel *waitLabel(const QString &text, const QString &sheet, const QString &name) {
  auto *l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  l->setWordWrap(true);
  l->setStyleSheet(sheet);
  l->setObjectName(name);
  return l;
}
} // namespace

TerminalWaitPanel::TerminalWaitPanel(const QString &message, const QString &prefix, std::function<void()> onCancel,
                                     QWidget *parent)
    : QWidget(parent) {
  const QString name = partName(prefix, "TerminalWait");
  setObjectName(name);
  // Lets the id-scoped sheet paint the background, border and radius on this plain QWidget
  // subclass.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(style::sheet(QLatin1Char('#') + name +
                             QStringLiteral(" { background: @noticeFill; border: 1px solid @waitBorder; border-radius: 8px; }")));
  auto *box = new QHBoxLayout(this);
  auto *texts = new QVBoxLayout;
  texts->addWidget(waitLabel(message, style::text(inkText(), 16, 700), partName(prefix, "TerminalWaitText")));
  m_time = waitLabel(QString(), style::text(inkText(), 15), partName(prefix, "TerminalWaitTime"));
  texts->addWidget(m_time);
  box->addLayout(texts, 1);
  m_cancel = new QPushButton(QStringLiteral("Cancel on the terminal"));
  m_cancel->setObjectName(partName(prefix, "CancelOnTerminal"));
  m_cancel->setMinimumHeight(44);
  m_cancel->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: @dangerRed; color: @pureWhite; border-radius: 8px;"
                                                      " font-size: 15px; font-weight: 700; padding: 6px 14px; }")));
  // An empty onCancel leaves the button doing nothing.
  connect(m_cancel, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
    if (onCancel) onCancel();
  });
  box->addWidget(m_cancel);
  hide();
}

QString TerminalWaitPanel::timeLeftText(qint64 msLeft) {
  // Adding 999 before dividing rounds up: 1 ms reads 0:01 and 61 000 ms reads 1:01.
  const qint64 seconds = msLeft < 0 ? 0 : (msLeft + 999) / 1000;
  return QStringLiteral("Time left: %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void TerminalWaitPanel::setWaiting(bool waiting, qint64 msLeft) {
  setVisible(waiting);
  if (waiting) m_time->setText(timeLeftText(msLeft));
}
