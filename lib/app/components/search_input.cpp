/*
 * A pill-shaped search field that keeps its text in step with an optional RxString in both
 * directions. It reports changes, submits, clears, chip removal and focus through callbacks.
 * Typing sets the controller and calls onChanged. A controller change sets the field, whose
 * textChanged then runs the same path without setting the controller again. While an instance
 * exists the switch controller is on; a delayed report hands the initial text to onChanged.
 */
#include "app/components/search_input.h"

#include "app/components/app_text_style.h"
#include "app/components/app_style.h"
#include "app/components/colors.h"
#include "app/controller/switch_controller/switch_controller.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {
// The delay before the initial text is reported. It is shared by all instances and can be changed
// through setInitialReportMs.
int g_initialReportMs = 200;
}

void SearchInput::setInitialReportMs(int ms) { g_initialReportMs = ms; }

SearchInput::SearchInput(RxString *controller, std::function<void(const QString &)> onChanged,
                         std::function<void(const QString &)> onSubmitted, std::function<void()> onCleared,
                         const Options &options, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_onChanged(std::move(onChanged)),
      m_onSubmitted(std::move(onSubmitted)), m_onCleared(std::move(onCleared)), m_options(options) {
  setObjectName(QStringLiteral("SearchInput"));
  setAttribute(Qt::WA_TranslucentBackground);
  setMaximumWidth(options.maxWidth);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(15, 5, 10, 5);
  row->setSpacing(10);
  auto *icon = new QLabel(QStringLiteral("⌕"), this);
  icon->setObjectName(QStringLiteral("searchIcon"));
  icon->setFixedSize(20, 24); // the line height of the 18 px text
  // Readable on the field's grey (6:1 on softFill()).
  icon->setStyleSheet(style::text(mutedText(), 18));
  row->addWidget(icon);
  m_field = new QLineEdit(this);
  m_field->setObjectName(QStringLiteral("search"));
  m_field->setFrame(false);
  m_field->setPlaceholderText(options.hint);
  m_field->setFont(appFont(16));
  QPalette p = m_field->palette();
  p.setColor(QPalette::PlaceholderText, hintGrey()); // 4.6:1 on the field's grey
  p.setColor(QPalette::Base, Qt::transparent);
  m_field->setPalette(p);
  m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  if (controller) m_field->setText(controller->value());
  // m_length mirrors the text length and decides whether the clear button shows.
  m_length = int(m_field->text().size());
  row->addWidget(m_field, 1);
  if (!options.chipLabel.isEmpty()) {
    m_chip = new QToolButton(this);
    m_chip->setObjectName(QStringLiteral("chip"));
    m_chip->setText(options.chipLabel + QStringLiteral("  ✕"));
    m_chip->setStyleSheet(style::sheet(QStringLiteral("QToolButton { background: @pureWhite; border-radius: 10px; padding: 2px 8px; }")));
    connect(m_chip, &QToolButton::clicked, this, [this] {
      if (m_options.onChipRemoved) m_options.onChipRemoved();
    });
    row->addWidget(m_chip);
  }
  m_clear = new QToolButton(this);
  m_clear->setObjectName(QStringLiteral("clear"));
  m_clear->setText(QStringLiteral("✕"));
  m_clear->setFixedSize(20, 20);
  m_clear->setStyleSheet(style::sheet(QStringLiteral("QToolButton { background: @hairline; border-radius: 10px; color: @fieldBorder;"
                                        " font-size: 12px; border: none; }")));
  row->addWidget(m_clear);
  updateClear();

  connect(m_field, &QLineEdit::textChanged, this, [this](const QString &t) {
    m_length = int(t.size());
    // The inequality checks stop a loop: this handler sets the controller only when the values
    // differ, and the controller's changed handler sets the field only when they differ.
    if (m_controller && m_controller->value() != t) m_controller->set(t);
    updateClear();
    if (m_onChanged) m_onChanged(t);
  });
  if (controller) {
    connect(controller, &ObservableBase::changed, this, [this] {
      if (m_controller && m_field->text() != m_controller->value()) m_field->setText(m_controller->value());
    });
  }
  connect(m_field, &QLineEdit::returnPressed, this, [this] {
    if (m_onSubmitted) m_onSubmitted(m_field->text());
  });
  connect(m_clear, &QToolButton::clicked, this, [this] {
    // Signals are blocked, so clearing does not run the textChanged handler and onChanged is not
    // called. This path reports through onCleared and an empty onSubmitted instead.
    m_field->blockSignals(true);
    m_field->clear();
    m_field->blockSignals(false);
    // Setting the controller emits changed, but the field is already empty, so it is not set
    // again.
    if (m_controller) m_controller->set(QString());
    m_length = 0;
    updateClear();
    if (m_onCleared) m_onCleared();
    if (m_onSubmitted) m_onSubmitted(QString());
  });
  m_field->installEventFilter(this);

  // This is deferred to the event loop, so the switch is turned on only after construction
  // finishes; the destructor turns it off.
  QTimer::singleShot(0, this, [] {
    if (SwitchController *s = switchController()) s->turnSwitchOn();
  });
  // Waits g_initialReportMs, then one more event-loop turn, and reports whatever text the field
  // holds at that moment, which may have changed meanwhile.
  QTimer::singleShot(g_initialReportMs, this, [this] {
    QTimer::singleShot(0, this, [this] {
      m_length = int(m_field->text().size());
      if (m_onChanged) m_onChanged(m_field->text());
    });
  });
}

SearchInput::~SearchInput() {
  if (SwitchController *s = switchController()) s->turnSwitchOff();
}

void SearchInput::updateClear() { m_clear->setVisible(m_length > 0); }

bool SearchInput::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    // Focus is tracked from the field's own events, not the wrapper's.
    m_focused = event->type() == QEvent::FocusIn;
    if (m_options.onFocusChanged) m_options.onFocusChanged(m_focused);
  }
  return QWidget::eventFilter(watched, event);
}

void SearchInput::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // A radius of half the height makes both ends full semicircles.
  path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  p.fillPath(path, m_options.background);
}
