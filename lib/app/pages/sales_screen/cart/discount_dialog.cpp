/*
 * Builds the discount dialog for one cart line or for the whole sale: a card with Preset and
 * Manual tabs above a shared Submit button. The widgets keep no figures of their own. Typing and
 * clicks are written into DiscountDialogState, and each of its observables, with the sale's
 * changed signal, calls refresh(), which copies the state back into fields, labels and warnings.
 * Opening starts two tasks side by side, loading presets and preparing the state. Until
 * preparation succeeds and sets m_ready, inputs and Submit stay disabled and handlers ignore
 * edits.
 */
#include "app/pages/sales_screen/cart/discount_dialog.h"

#include "app/components/app_style.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/custom_dropdown.h"
#include "app/components/forms/textarea.h"
#include "app/controller/sales_controller/discount_dialog_state.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/pages/sales_screen/cart/cart_style.h"
#include "core/money.h"
#include "core/registry.h"
#include "core/task.h"


#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QTimer>
#include <QValidator>
#include <QVBoxLayout>
#include <cmath>

Q_LOGGING_CATEGORY(lcDiscount, "pos.cart.discount")

namespace {

// These are typing limits for the discount input. A percent takes at most two characters, so 99 is
// the largest percent that can be typed. An amount takes twenty.
constexpr int kPercentChars = 2;
constexpr int kAmountChars = 20;

// Digits, one point and a sign, at most `limit` characters while typing. A longer text put there by the dialog
// (a converted value such as "25.00") may still be shortened.
class DiscountValidator : public QValidator {
public:
  DiscountValidator(QLineEdit *edit, std::function<int()> limit) : QValidator(edit), m_edit(edit), m_limit(std::move(limit)) {}
  // Any character other than a digit, point or minus refuses the whole text. Nothing here returns
  // Intermediate, so a text is either taken or refused.
  State validate(QString &input, int &) const override {
    for (const QChar c : input)
      if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('-')) return Invalid;
    // Length counts only against growth. With limit 2 and the field showing "25.00", typing a
    // sixth character is refused, while deleting down to "25.0" is accepted because 4 is not above
    // 5.
    if (input.size() > m_limit() && input.size() > m_edit->text().size()) return Invalid;
    return Acceptable;
  }

private:
  QLineEdit *m_edit;
  std::function<int()> m_limit;
};

QLineEdit *numberField(const QString &hint, const char *name, QWidget *parent) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setPlaceholderText(hint);
  e->setFont(appFont(15, 500));
  e->setMinimumHeight(40);
  // The hint asks on-screen keyboards for a numeric layout with point and sign.
  e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  return e;
}

// This red, wrapping line holds the state's refusal text. refresh() hides it while that text is
// empty.
QLabel *warningLine(QWidget *parent, const char *name) {
  auto *l = cart_style::label(QString(), 13, 500, cart_style::kRed, parent, name);
  l->setWordWrap(true);
  return l;
}

// Prints the shortest form up to 15 significant digits, so 10.0 shows as "10" and 12.5 as "12.5",
// giving an entry such as "Name (10%)".
QString percentLabel(double v) { return QString::number(v, 'g', 15); }

// Writing only on a real change keeps the cursor and selection of a field the user is typing in,
// since refresh() runs after every state change a keystroke causes.
void setIfDifferent(QLineEdit *e, const QString &text) {
  if (e && e->text() != text) e->setText(text);
}

} // namespace

// Worked example: 12 prints as "12" and gains ".0", giving "(Reg. 12.0)". 12.5 stays "(Reg.
// 12.5)". An exponent form such as "1e+20" is left as it is.
QString DiscountDialog::regularText(double price) {
  QString s = QString::number(price, 'g', 15);
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
  return QStringLiteral("(Reg. ") + s + QLatin1Char(')');
}

// With no sale passed, the registry's SalesController is used if one exists. The state is a child
// of the dialog and is destroyed with it. Line mode is fixed here and decides whether the price
// fields are shown.
DiscountDialog::DiscountDialog(const QString &title, std::optional<ProductItem> line, SalesController *sale,
                               QWidget *parent)
    : DialogCard(parent, 20, 24), m_sale(sale ? sale : Get::tryFind<SalesController>()),
      m_state(new DiscountDialogState(m_sale, this)), m_lineMode(line.has_value()) {
  setObjectName(QStringLiteral("DiscountDialog"));
  setFixedWidth(580);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(12);
  auto *head = new QHBoxLayout;
  m_title = cart_style::label(title, 24, 700, pureBlack().rgba(), this, "title");
  m_close = new QToolButton(this);
  m_close->setObjectName(QStringLiteral("closeDiscount"));
  m_close->setText(QStringLiteral("\u2715"));
  m_close->setAutoRaise(true);
  m_close->setFixedSize(32, 32);
  m_close->setFocusPolicy(Qt::NoFocus);
  head->addWidget(m_title, 1);
  head->addWidget(m_close);
  column->addLayout(head);

  m_tabs = new QTabBar(this);
  m_tabs->setObjectName(QStringLiteral("discountTabs"));
  m_tabs->addTab(QStringLiteral("Preset Discount"));
  m_tabs->addTab(QStringLiteral("Manual Discount"));
  m_tabs->setExpanding(true);
  m_tabs->setDrawBase(false);
  m_tabs->setFocusPolicy(Qt::NoFocus);
  column->addWidget(m_tabs);

  m_pages = new QStackedWidget(this);
  m_pages->setMinimumSize(400, 270);
  m_pages->addWidget(buildPresetPage());
  m_pages->addWidget(buildManualPage());
  column->addWidget(m_pages, 1);

  m_submit = new QPushButton(QStringLiteral("Submit"), this);
  m_submit->setObjectName(QStringLiteral("submitDiscount"));
  m_submit->setMinimumHeight(48);
  m_submit->setFont(appFont(16, 700));
  m_submit->setFocusPolicy(Qt::NoFocus);
  m_submit->setStyleSheet(style::sheet(QStringLiteral("QPushButton { background: %1; color: @pureWhite; border: none; border-radius: 10px; }"
                                         "QPushButton:disabled { background: @mutedText; color: @pureWhite; }"))
                              .arg(appColor().name()));
  column->addWidget(m_submit);

  // Manual is the opening page. The tab signal is connected only afterwards, so this first choice
  // does not run onTabChanged's reset.
  m_tabs->setCurrentIndex(1);
  m_pages->setCurrentIndex(1);
  connect(m_tabs, &QTabBar::currentChanged, this, &DiscountDialog::onTabChanged);
  connect(m_close, &QToolButton::clicked, this, [this] { closeAppDialog(this); });
  connect(m_submit, &QPushButton::clicked, this, [this] { startTask(submitDiscount(), "discount submit"); });
  // Without a sale nothing is wired. refresh(), the handlers, prepare() and submit all return
  // early, leaving a dialog that can only be closed.
  if (m_sale) {
    connect(m_sale, &SalesController::changed, this, &DiscountDialog::refresh);
    connect(m_state, &DiscountDialogState::changed, this, &DiscountDialog::refresh);
    for (ObservableBase *o : std::initializer_list<ObservableBase *>{
             &m_state->dialogTotalAmount, &m_state->dialogDiscountValue, &m_state->discountTypeIndex,
             &m_state->discountInputController, &m_state->unitPriceController, &m_state->totalPriceController,
             &m_sale->discountNotesController, &m_state->dialogProduct})
      connect(o, &ObservableBase::changed, this, &DiscountDialog::refresh);
  }
  // The dialog's input holds the keyboard while it is open.
  if (SwitchController *s = switchController()) s->turnSwitchOff();
  // This first draw happens before either task ends, with m_ready false: inputs and Submit are
  // disabled and no warning is shown.
  refresh();
  // Both tasks run side by side. Presets may arrive before or after preparation, and each path
  // refreshes when it finishes.
  startTask(loadPresets(), "discount presets");
  startTask(prepare(std::move(line)), "discount dialog opening");
}

DiscountDialog::~DiscountDialog() {
  // Gives back the keyboard switch that the constructor turned off.
  if (SwitchController *s = switchController()) s->turnSwitchOn();
}

QList<DiscountPreset> DiscountDialog::presets() const { return m_state->presets.value(); }

QWidget *DiscountDialog::buildManualPage() {
  auto *page = new QWidget;
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(10);

  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  auto typeButton = [page](const QString &text, const char *name) {
    auto *b = new QToolButton(page);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setFixedSize(44, 44);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFont(appFont(18, 700));
    return b;
  };
  m_dollar = typeButton(QStringLiteral("$"), "amountType");
  m_percent = typeButton(QStringLiteral("%"), "percentType");
  // Type 0 is a dollar amount and type 1 a percent. Clicks before preparation are ignored.
  connect(m_dollar, &QToolButton::clicked, this, [this] {
    if (m_sale && m_ready) m_state->selectDiscountType(0);
  });
  connect(m_percent, &QToolButton::clicked, this, [this] {
    if (m_sale && m_ready) m_state->selectDiscountType(1);
  });
  row->addWidget(m_dollar);
  row->addWidget(m_percent);
  auto *inputColumn = new QVBoxLayout;
  auto *inputRow = new QHBoxLayout;
  m_input = numberField(QStringLiteral("Percentage"), "discountInput", page);
  // The limit is read on every keystroke, so switching the type changes it at once without
  // replacing the validator.
  m_input->setValidator(new DiscountValidator(m_input, [this] {
    return m_state->discountTypeIndex.value() == 0 ? kAmountChars : kPercentChars;
  }));
  m_suffix = cart_style::label(QStringLiteral("%"), 16, 600, cart_style::kTextGrey, page, "inputSuffix");
  inputRow->addWidget(m_input, 1);
  inputRow->addWidget(m_suffix);
  inputColumn->addLayout(inputRow);
  m_manualWarning = warningLine(page, "manualWarning");
  inputColumn->addWidget(m_manualWarning);
  row->addLayout(inputColumn, 1);
  column->addLayout(row);
  // textEdited fires only for user edits, not for setText from refresh(), so copying state back
  // into the field does not loop into another change.
  connect(m_input, &QLineEdit::textEdited, this, [this](const QString &text) {
    if (!m_sale) return;
    m_state->discountInputController = text;
    m_state->handleInputChange(text);
  });

  m_priceFields = new QWidget(page);
  auto *prices = new QHBoxLayout(m_priceFields);
  prices->setContentsMargins(0, 0, 0, 0);
  prices->setSpacing(16);
  // Each call builds one caption, field and regular-price line, handing the new field and label
  // back through the reference parameters.
  auto priceField = [this, prices](const QString &caption, const char *name, QLineEdit *&field, QLabel *&reg) {
    auto *box = new QVBoxLayout;
    box->setSpacing(4);
    box->addWidget(cart_style::label(caption, 14, 600, pureBlack().rgba(), m_priceFields));
    field = numberField(QStringLiteral("Amount"), name, m_priceFields);
    QLineEdit *f = field;
    // The price fields use the same limit as the discount input, picked by the current discount
    // type.
    f->setValidator(new DiscountValidator(f, [this] {
      return m_state->discountTypeIndex.value() == 0 ? kAmountChars : kPercentChars;
    }));
    box->addWidget(field);
    reg = cart_style::label(QString(), 12, 400, cart_style::kTextGrey, m_priceFields);
    box->addWidget(reg);
    prices->addLayout(box, 1);
  };
  priceField(QStringLiteral("Unit Price"), "unitPrice", m_unit, m_unitReg);
  priceField(QStringLiteral("Total Price"), "totalPrice", m_total, m_totalReg);
  m_unitReg->setObjectName(QStringLiteral("unitRegular"));
  m_totalReg->setObjectName(QStringLiteral("totalRegular"));
  connect(m_unit, &QLineEdit::textEdited, this, [this](const QString &text) {
    if (!m_sale) return;
    m_state->unitPriceController = text;
    m_state->productDiscount_handleUnitPriceChange(text);
  });
  connect(m_total, &QLineEdit::textEdited, this, [this](const QString &text) {
    if (!m_sale) return;
    m_state->totalPriceController = text;
    m_state->productDiscount_handleTotalPriceChange(text);
  });
  // A whole-cart discount has no unit or total price, so the pair shows only when a line was
  // given.
  m_priceFields->setVisible(m_lineMode);
  column->addWidget(m_priceFields);

  auto *band = new QWidget(page);
  band->setObjectName(QStringLiteral("afterDiscountBand"));
  band->setStyleSheet(style::sheet(QStringLiteral("#afterDiscountBand { background: @panelFill; border-radius: 8px; }")));
  auto *bandColumn = new QVBoxLayout(band);
  bandColumn->addWidget(cart_style::label(QStringLiteral("After Discount Price"), 14, 500, cart_style::kTextGrey, band));
  m_manualAfter = cart_style::label(QString(), 20, 700, pureBlack().rgba(), band, "afterDiscountPrice");
  bandColumn->addWidget(m_manualAfter);
  column->addWidget(band);
  column->addStretch(1);
  return page;
}

QWidget *DiscountDialog::buildPresetPage() {
  auto *page = new QWidget;
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(0, 8, 0, 0);
  column->setSpacing(10);
  // Picking an entry passes its id. A null value becomes an empty id, which handleDiscountChange
  // treats as no preset, applying 0%.
  m_presetBox = new CustomDropdown(
      false, [this](const QVariant &v) { handleDiscountChange(v.isNull() ? QString() : v.toString()); }, {},
      QVariant(QString()), page);
  m_presetBox->setObjectName(QStringLiteral("presetDropdown"));
  // At least 200 wide, wider as the dialog allows, so the chosen preset reads whole beside the arrow.
  m_presetBox->setMinimumWidth(200);
  column->addWidget(m_presetBox);
  m_presetWarning = warningLine(page, "presetWarning");
  column->addWidget(m_presetWarning);
  auto *band = new QWidget(page);
  band->setObjectName(QStringLiteral("presetAfterBand"));
  band->setStyleSheet(style::sheet(QStringLiteral("#presetAfterBand { background: @panelFill; border-radius: 8px; }")));
  auto *bandColumn = new QVBoxLayout(band);
  bandColumn->addWidget(cart_style::label(QStringLiteral("After Discount Price"), 14, 500, cart_style::kTextGrey, band));
  m_presetAfter = cart_style::label(QString(), 20, 700, pureBlack().rgba(), band, "presetAfterPrice");
  bandColumn->addWidget(m_presetAfter);
  column->addWidget(band);
  m_notes = new QWidget(page);
  m_notes->setObjectName(QStringLiteral("discountNotes"));
  auto *notes = new QVBoxLayout(m_notes);
  notes->setContentsMargins(0, 0, 0, 0);
  notes->addWidget(cart_style::label(QStringLiteral("Discount Notes"), 14, 600, pureBlack().rgba(), m_notes));
  if (m_sale) notes->addWidget(new Textarea(&m_sale->discountNotesController, m_notes));
  column->addWidget(m_notes);
  column->addStretch(1);
  // Fills the list from whatever presets the state already holds. loadPresets() fills it again
  // once they are read.
  setPresetEntries();
  return page;
}

void DiscountDialog::setPresetEntries() {
  QList<DropdownEntry> entries;
  for (const DiscountPreset &p : m_state->presets.value())
    entries.append(DropdownEntry{p.name + QStringLiteral(" (") + percentLabel(p.percent) + QStringLiteral("%)"), QVariant(p.id)});
  // Passing m_chosenPreset keeps the current pick across refills of the list.
  m_presetBox->setEntries(entries, QVariant(m_chosenPreset));
}

QCoro::Task<void> DiscountDialog::loadPresets() {
  QPointer<DiscountDialog> self(this);
  // The dialog may close while presets load, so self guards every member access after the await. A
  // failed read leaves the list as it was.
  const bool read = co_await m_state->loadPresets();
  if (!self || !read) co_return;
  setPresetEntries();
  refresh();
  Q_EMIT presetsLoaded();
}

QCoro::Task<void> DiscountDialog::prepare(std::optional<ProductItem> line) {
  QPointer<DiscountDialog> self(this);
  if (!m_sale) co_return;
  const bool prepared = co_await m_state->prepareDiscountDialog(std::move(line));
  if (!self) co_return;
  if (!prepared) {
    // Nothing to discount: the line or the cart went away meanwhile, or the cart is a paid sale's (its notice
    // says why). A refusal that came before the dialog was opened closes it as soon as it is open.
    if (!closeAppDialog(this))
      QTimer::singleShot(0, this, [this] { closeAppDialog(this); });
    co_return;
  }
  // Only from here on do handlers act and inputs enable. Focus goes to the discount input only
  // when the manual page is in view.
  m_ready = true;
  refresh();
  if (m_pages->currentIndex() == 1) m_input->setFocus();
  Q_EMIT ready();
}

// Returns at once when already prepared. Otherwise it waits for ready, which only a successful
// prepare() emits.
QCoro::Task<void> DiscountDialog::whenReady() {
  QPointer<DiscountDialog> self(this);
  if (m_ready) co_return;
  co_await qCoro(this, &DiscountDialog::ready);
}

void DiscountDialog::onTabChanged(int index) {
  m_pages->setCurrentIndex(index);
  // Before preparation the page switches but the state is left untouched.
  if (!m_sale || !m_ready) return;
  // Each page starts from its own default when it comes into view.
  if (index == 1) {
    // The manual page starts as a 0 percent discount. The preset page starts with no preset, which
    // applies 0%.
    m_state->discountTypeIndex = 1;
    m_state->discountInputController = QStringLiteral("0");
    m_state->handleInputChange(QStringLiteral("0"));
    m_input->setFocus();
  } else {
    handleDiscountChange(QString());
  }
  refresh();
}

void DiscountDialog::handleDiscountChange(const QString &id) {
  if (!m_sale || !m_ready) return;
  // An empty or unknown id finds no preset and applies 0%, so clearing the pick removes the preset
  // from the dialog's figures.
  m_chosenPreset = id;
  const std::optional<DiscountPreset> chosen = m_state->presetById(id);
  const double percent = chosen ? chosen->percent : 0.0;
  m_state->applyPresetDiscount(percent);
  // Setting the same entries again with the new current value makes the dropdown show the pick.
  m_presetBox->setEntries(m_presetBox->entries(), QVariant(m_chosenPreset));
  refresh();
}

QCoro::Task<void> DiscountDialog::submitDiscount() {
  // m_submitting keeps a second tap from submitting again while the first submission is still
  // waiting.
  if (!m_ready || m_submitting || !m_sale) co_return;
  // A refusal blocks submission. refresh() shows its text under both pages.
  if (!m_state->discountRefusal().isEmpty()) {
    refresh();
    co_return;
  }
  m_submitting = true;
  QPointer<DiscountDialog> self(this);
  QPointer<DiscountDialogState> state = m_state;
  // Whether the manual page is in view at the moment of the tap is passed as the mode.
  const bool manual = m_pages->currentIndex() == 1;
  bool done = false;
  try {
    done = co_await state->submitDiscount(manual);
  } catch (const std::exception &e) {
    qCWarning(lcDiscount).noquote() << "Discount not stored:" << e.what();
  }
  // If the dialog was destroyed during the await, no member is touched.
  if (!self) co_return;
  m_submitting = false;
  if (done) closeAppDialog(this);
  else refresh();
}

void DiscountDialog::refresh() {
  if (!m_sale) return;
  // Any type other than 0 counts as percent, which picks the button styles, placeholder and suffix
  // below.
  const bool percent = m_state->discountTypeIndex.value() != 0;
  const QString selected = style::sheet(QStringLiteral("QToolButton { background: @appColor; color: @pureWhite; border: none; border-radius: 8px; }"));
  const QString plain = style::sheet(QStringLiteral("QToolButton { background: @pureWhite; color: @pureBlack; border: 1px solid @mutedText; "
                                       "border-radius: 8px; }"));
  m_dollar->setStyleSheet(percent ? plain : selected);
  m_percent->setStyleSheet(percent ? selected : plain);
  m_input->setPlaceholderText(percent ? QStringLiteral("Percentage") : QStringLiteral("Amount"));
  m_suffix->setText(percent ? QStringLiteral("%") : QStringLiteral("$"));
  setIfDifferent(m_input, m_state->discountInputController.value());

  // The same after-discount total shows on both pages.
  const QString after = QStringLiteral("$") + cart_style::amount(m_state->dialogTotalAmount.value());
  m_manualAfter->setText(after);
  m_presetAfter->setText(after);
  // Refusals stay hidden until preparation, so a state that is not yet filled raises no warning.
  const QString refusal = m_ready ? m_state->discountRefusal() : QString();
  m_manualWarning->setText(refusal);
  m_manualWarning->setVisible(!refusal.isEmpty());
  m_presetWarning->setText(refusal);
  m_presetWarning->setVisible(!refusal.isEmpty());

  if (m_lineMode) {
    if (const auto &line = m_state->dialogProduct.value()) {
      // A line without a list rate shows "(Reg. 0.0)".
      const double rate = line->base_price_list_rate.value_or(0.0);
      m_unitReg->setText(regularText(rate));
      // The line's list amount as the sale works it out (list price x quantity, to the cent).
      m_totalReg->setText(regularText(money::fromCents(m_sale->lineFigures(*line).list)));
    }
    setIfDifferent(m_unit, m_state->unitPriceController.value());
    setIfDifferent(m_total, m_state->totalPriceController.value());
  }
  const std::optional<DiscountPreset> chosen = m_state->presetById(m_chosenPreset);
  const QString chosenName = chosen ? chosen->name : QString();
  // Notes show for a preset whose name contains "note" in any letter case, or whenever notes
  // already hold text, so typed notes stay visible when the pick changes.
  m_notes->setVisible(chosenName.contains(QStringLiteral("note"), Qt::CaseInsensitive) ||
                      !m_sale->discountNotesController.value().isEmpty());

  // Every editable control follows m_ready. Submit also stays disabled while a submission is in
  // progress.
  for (QWidget *w : std::initializer_list<QWidget *>{m_input, m_unit, m_total, m_dollar, m_percent, m_presetBox})
    w->setEnabled(m_ready);
  m_submit->setEnabled(m_ready && !m_submitting);
}


QCoro::Task<void> showProductDiscountDialog(QObject *context, ProductItem line) {
  // Passing a line opens the dialog in line mode with the unit and total price fields. The task
  // ends when the awaited showAppDialog call returns.
  auto *dialog = new DiscountDialog(QStringLiteral("Product Discount"), std::move(line));
  co_await showAppDialog(context, dialog);
}

QCoro::Task<void> showOveralldiscountDialog(QObject *context) {
  // With no line, the dialog opens for a whole-cart discount without price fields.
  auto *dialog = new DiscountDialog(QStringLiteral("Overall Discount"), std::nullopt);
  co_await showAppDialog(context, dialog);
}
