/*
 * Shows the payment terminal settings tab. A host and port form has labels, a read-only state and
 * an Add/Reset button that all follow the settings state's saved flag, and an error line sits
 * under it. Below is a scrolling grid of terminal tiles, rebuilt whenever the terminal list, the
 * load failure or the chosen terminal changes. All data and storage live in the
 * PaymentTerminalSettingsState that the screen creates; the widget forwards clicks to it and
 * redraws from its observables. The constructor reads the saved address, draws both parts once and
 * then starts loading terminals; a failed load shows its reason next to a "Try again" button.
 */
#include "app/pages/setting_screen/payment_terminal_screen/payment_terminal_screen.h"
#include "app/controller/settings_controller/payment_terminal_settings_state.h"

#include "app/components/app_assets.h"
#include "app/components/app_style.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/tinted_icon.h"
#include "core/task.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace {
// The text form of a value: text as it is, numbers written out, absent as "null".
QString textOf(const std::optional<QString> &value) { return value.value_or(QStringLiteral("null")); }

// Takes items from the front until the layout is empty; deleteLater defers destruction to the
// event loop, so a tile whose click led here is not destroyed while its handler is still running.
void clearLayout(QLayout *layout) {
  while (QLayoutItem *item = layout->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
}
} // namespace

PaymentContainer::PaymentContainer(const QString &title, const QString &subtitle, bool selected, QWidget *parent)
    : QPushButton(parent), m_selected(selected) {
  setObjectName(QStringLiteral("PaymentContainer"));
  setFixedSize(230, 160);
  // The border is green for the chosen terminal and hairline grey otherwise; the object-name
  // selector confines the rule to this button.
  setStyleSheet(style::sheet(QStringLiteral("QPushButton#PaymentContainer { background: @pureWhite; border: 1px solid %1; border-radius: 10px; }"))
                    .arg(selected ? successGreen().name() : hairline().name()));
  auto *box = new QVBoxLayout(this);
  auto *top = new QHBoxLayout;
  auto *picture = new QLabel;
  // The scanner picture is tinted in the application's main colour.
  picture->setPixmap(tintedIcon(QStringLiteral("assets/images/svg/scanner.svg"), 48, appColor(), 2.0));
  top->addWidget(picture);
  top->addStretch();
  // Only the chosen tile gets a check mark, which the stretch above pushes to the right edge.
  if (selected) {
    auto *check = new QLabel(QStringLiteral("✔"));
    check->setObjectName(QStringLiteral("terminalCheck"));
    check->setStyleSheet(style::text(successGreen(), 22, 700));
    top->addWidget(check, 0, Qt::AlignTop);
  }
  box->addLayout(top);
  auto *t = new QLabel(title);
  // Names and ids come from the terminal list, so plain text shows any markup in them literally.
  t->setTextFormat(Qt::PlainText);
  t->setObjectName(QStringLiteral("terminalTitle"));
  t->setWordWrap(true);
  t->setStyleSheet(style::text(inkText(), 16, 700));
  auto *s = new QLabel(subtitle);
  s->setTextFormat(Qt::PlainText);
  s->setObjectName(QStringLiteral("terminalSubtitle"));
  s->setWordWrap(true);
  s->setStyleSheet(style::text(mutedText(), 13));
  box->addWidget(t);
  box->addWidget(s);
}

PaymentTerminalScreen::PaymentTerminalScreen(QWidget *parent)
    : QWidget(parent), m_settings(new PaymentTerminalSettingsState(this)) {
  setObjectName(QStringLiteral("PaymentTerminalScreen"));
  auto *outer = new QVBoxLayout(this);
  // Inset like the other settings tabs; the heading in the headings' family.
  outer->setContentsMargins(30, 30, 30, 30);
  auto *heading = new QLabel(QStringLiteral("Available Payment Terminals"));
  heading->setFont(appFont(20, 700));
  heading->setStyleSheet(style::text(inkText()));
  outer->addWidget(heading);

  auto *form = new QWidget;
  form->setObjectName(QStringLiteral("terminalForm"));
  auto *formBox = new QVBoxLayout(form);
  formBox->setContentsMargins(0, 0, 0, 0);
  // One style sheet serves both fields; the read-only rule gives a saved address a filled
  // background.
  const QString fieldStyle = style::sheet(QStringLiteral("QLineEdit { color: @inkText; background: @pureWhite; border: 1px solid @inactiveGrey;"
                                            " border-radius: 6px; padding: 6px; font-size: 15px; }"
                                            "QLineEdit:read-only { background: @panelFill; }"));
  m_hostLabel = new QLabel;
  m_hostLabel->setStyleSheet(style::text(mutedText(), 14));
  m_host = new QLineEdit;
  m_host->setObjectName(QStringLiteral("terminalHost"));
  m_host->setStyleSheet(fieldStyle);
  m_portLabel = new QLabel;
  m_portLabel->setStyleSheet(style::text(mutedText(), 14));
  m_port = new QLineEdit;
  m_port->setObjectName(QStringLiteral("terminalPort"));
  m_port->setStyleSheet(fieldStyle);
  m_save = new QPushButton;
  m_save->setObjectName(QStringLiteral("terminalSave"));
  m_save->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: %1; color: @pureWhite; border-radius: 6px; font-size: 15px;"
                                       " font-weight: 700; padding: 8px 20px; }"))
                            .arg(appColor().name()));
  connect(m_save, &QPushButton::clicked, this, [this] {
    // The same button acts as Reset when an address is saved and as Add otherwise, matching the
    // text refreshForm() gives it.
    if (m_settings->addressSaved.value()) {
      // Not cleared on screen unless cleared on disk: the saved values stay shown with the reason.
      const std::optional<QString> why = m_settings->resetAddress();
      // resetAddress() returns a reason only on failure; otherwise the empty string clears any
      // earlier message.
      showError(why.value_or(QString()));
      if (why) return;
      m_host->clear();
      m_port->clear();
      return;
    }
    // saveAddress() receives the raw field text; any reason it returns is shown, and no reason
    // clears the line.
    showError(m_settings->saveAddress(m_host->text(), m_port->text()).value_or(QString()));
  });
  // A reason stands for what was typed when it was given: typing again takes it away.
  connect(m_host, &QLineEdit::textEdited, this, [this] { showError(QString()); });
  connect(m_port, &QLineEdit::textEdited, this, [this] { showError(QString()); });
  // Under the button, in room kept for two lines: a reason never moves the button under the cashier's finger.
  m_error = new QLabel;
  m_error->setObjectName(QStringLiteral("terminalError"));
  m_error->setTextFormat(Qt::PlainText);
  m_error->setWordWrap(true);
  m_error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_error->setStyleSheet(style::text(dangerRed(), 14, 600));
  // Example: with a 20-pixel line spacing the label is fixed at 44 pixels, which is two lines plus
  // 4.
  m_error->setFixedHeight(2 * QFontMetrics(appFont(14, 600)).lineSpacing() + 4);
  formBox->addWidget(m_hostLabel);
  formBox->addWidget(m_host);
  formBox->addWidget(m_portLabel);
  formBox->addWidget(m_port);
  formBox->addWidget(m_save, 0, Qt::AlignLeft);
  formBox->addWidget(m_error);
  outer->addWidget(form);

  m_empty = new QLabel(QStringLiteral("No payment method initiated"));
  m_empty->setObjectName(QStringLiteral("noTerminals"));
  m_empty->setTextFormat(Qt::PlainText);
  m_empty->setWordWrap(true);
  m_empty->setStyleSheet(style::text(mutedText(), 15));
  outer->addWidget(m_empty);
  m_retry = new QPushButton(QStringLiteral("Try again"));
  m_retry->setObjectName(QStringLiteral("retryTerminals"));
  // Reuses the save button's sheet so both actions look alike.
  m_retry->setStyleSheet(m_save->styleSheet());
  m_retry->hide();
  connect(m_retry, &QPushButton::clicked, this, [this] {
    // The button stays disabled while the load runs, so repeated taps start only one load; it is
    // re-enabled only if the screen still exists afterwards.
    m_retry->setEnabled(false);
    QPointer<PaymentTerminalScreen> self(this);
    startTask([](QPointer<PaymentTerminalScreen> screen) -> QCoro::Task<void> {
      if (!screen) co_return;
      // The screen pointer is a coroutine parameter, so it survives the suspension and is checked
      // again after it.
      co_await screen->m_settings->loadTerminals();
      if (screen) screen->m_retry->setEnabled(true);
    }(self), "payment terminals");
  });
  outer->addWidget(m_retry, 0, Qt::AlignLeft);
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  m_grid = new QWidget;
  m_grid->setObjectName(QStringLiteral("terminalGrid"));
  (new QGridLayout(m_grid))->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  scroll->setWidget(m_grid);
  outer->addWidget(scroll, 1);

  // A change to the saved flag redraws only the form; the three observables below each rebuild
  // every tile.
  connect(&m_settings->addressSaved, &ObservableBase::changed, this, &PaymentTerminalScreen::refreshForm);
  connect(&m_settings->terminals, &ObservableBase::changed, this, &PaymentTerminalScreen::rebuildTiles);
  connect(&m_settings->listFailure, &ObservableBase::changed, this, &PaymentTerminalScreen::rebuildTiles);
  connect(&m_settings->chosenId, &ObservableBase::changed, this, &PaymentTerminalScreen::rebuildTiles);
  // The saved address is read before the fields are filled; refreshForm() is also called below,
  // since reading may leave the flag unchanged and so emit nothing.
  m_settings->readSavedAddress();
  if (m_settings->addressSaved.value()) {
    m_host->setText(m_settings->savedHost.value());
    m_port->setText(m_settings->savedPort.value());
  }
  refreshForm();
  rebuildTiles();
  // Loading starts last, after the empty state has been drawn; the grid fills when the terminals
  // observable changes.
  startTask(m_settings->loadTerminals(), "payment terminals");
}

void PaymentTerminalScreen::showError(const QString &why) { m_error->setText(why); }

void PaymentTerminalScreen::refreshForm() {
  const bool saved = m_settings->addressSaved.value();
  m_hostLabel->setText(saved ? QStringLiteral("Saved Host") : QStringLiteral("Enter Host"));
  m_portLabel->setText(saved ? QStringLiteral("Saved Port") : QStringLiteral("Enter Port Number"));
  m_host->setReadOnly(saved);
  m_port->setReadOnly(saved);
  m_save->setText(saved ? QStringLiteral("Reset") : QStringLiteral("Add"));
}

void PaymentTerminalScreen::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The form is capped at half the width but never below 320 pixels: 500 at a width of 1000, and
  // 320 at a width of 500.
  if (QWidget *form = findChild<QWidget *>(QStringLiteral("terminalForm"))) form->setMaximumWidth(qMax(320, width() / 2));
  // Example: a width of 1100 pixels gives round(4.4) = 4 columns; the tiles are rebuilt only when
  // that count changes.
  const int columns = qMax(1, qRound(double(width()) / 250.0));
  if (columns != m_columns) rebuildTiles();
}

void PaymentTerminalScreen::rebuildTiles() {
  auto *grid = static_cast<QGridLayout *>(m_grid->layout());
  clearLayout(grid);
  const QList<PaymentTerminalRecord> &terminals = m_settings->terminals.value();
  // A list that could not be loaded says so, and why, with a way to ask again: it is not "no terminals".
  const QString failure = m_settings->listFailure.value();
  // An empty failure means the list loaded; otherwise its text replaces the placeholder, in red.
  m_empty->setText(failure.isEmpty() ? QStringLiteral("No payment method initiated") : failure);
  m_empty->setStyleSheet(failure.isEmpty() ? style::text(mutedText(), 15) : style::text(dangerRed(), 15, 600));
  // The placeholder shows for any empty list, failed or not; the retry button shows only after a
  // failure.
  m_empty->setVisible(terminals.empty());
  m_retry->setVisible(terminals.empty() && !failure.isEmpty());
  m_columns = qMax(1, qRound(double(width()) / 250.0));
  int i = 0;
  for (const PaymentTerminalRecord &t : terminals) {
    // Any tile whose idJson equals the chosen id is drawn as selected.
    const bool selected = m_settings->chosenId.value() == t.idJson;
    auto *tile = new PaymentContainer(textOf(t.name),
                                      textOf(t.terminalId) + QStringLiteral(" (PID: ") + textOf(t.processorId) + QStringLiteral(")"),
                                      selected);
    // The record is copied into the lambda, so a click passes the terminal as it was when the tile
    // was built.
    connect(tile, &QPushButton::clicked, this, [this, t] { m_settings->choose(t); });
    // Tiles are placed row by row: with 3 columns the fifth tile (i = 4) goes to row 1, column 1.
    grid->addWidget(tile, i / m_columns, i % m_columns);
    ++i;
  }
}
