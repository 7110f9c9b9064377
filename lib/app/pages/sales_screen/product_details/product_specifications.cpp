/*
 * Builds the Specifications and Notes tab pages of the product details panel, plus ProductInfoVal,
 * a caption-over-value cell used by Specifications. Specifications lays out seven cells and a
 * description box. It follows the controller's itemDetail and rewrites every value from it,
 * falling back to "NA", "0g" or "-" when no detail is held. Notes switches a stacked widget
 * between a view page (text and Edit) and an edit page (input, Cancel, Submit). Its owner feeds it
 * text and busy state through setNotesText and setBusy, and Submit awaits the save action given to
 * the constructor. The switch controller's switch is turned off while editing and back on when the
 * edit ends.
 */
#include "app/pages/sales_screen/product_details/product_specifications.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/app_style.h"
#include "app/controller/sales_controller/product_details_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "core/registry.h"
#include "core/task.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QLabel *specLabel(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  return l;
}
} // namespace

// The caption is muted at 13 pt regular and the value is 15 pt semibold with word wrap. setValue
// only ever changes the value.
ProductInfoVal::ProductInfoVal(const QString &label, const QString &value, QWidget *parent) : QWidget(parent) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  m_label = specLabel(label, this);
  m_label->setFont(appFont(13, 400));
  m_label->setStyleSheet(style::text(mutedText()));
  m_value = specLabel(value, this);
  m_value->setFont(appFont(15, 600));
  m_value->setWordWrap(true);
  column->addWidget(m_label);
  column->addWidget(m_value);
}

void ProductInfoVal::setValue(const QString &value) { m_value->setText(value); }

// ---------------------------------------------------------------------------------------------------

Specifications::Specifications(ProductDetailsController *details, QWidget *parent)
    : QWidget(parent), m_details(details ? details : Get::tryFind<ProductDetailsController>()) {
  setObjectName(QStringLiteral("Specifications"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 12);
  column->setSpacing(16);

  auto *first = new QHBoxLayout;
  m_name = new ProductInfoVal(QStringLiteral("Product Name"), QString(), this);
  m_type = new ProductInfoVal(QStringLiteral("Type"), QString(), this);
  m_net = new ProductInfoVal(QStringLiteral("Net Weight"), QString(), this);
  m_equivalent = new ProductInfoVal(QStringLiteral("Equivalent To"), QString(), this);
  // The four cells of the first row get equal stretch, so each takes a quarter of the width.
  for (auto *w : {m_name, m_type, m_net, m_equivalent}) first->addWidget(w, 1);
  column->addLayout(first);

  auto *second = new QHBoxLayout;
  m_chc = new ProductInfoVal(QStringLiteral("CHC"), QString(), this);
  m_thc = new ProductInfoVal(QStringLiteral("THC"), QString(), this);
  m_terpenes = new ProductInfoVal(QStringLiteral("Terpenes"), QString(), this);
  second->addWidget(m_chc, 1);
  second->addWidget(m_thc, 1);
  // CHC and THC take one share each, then comes a 40 px gap, and Terpenes takes two shares. A long
  // terpene list therefore gets twice a range cell's width.
  second->addSpacing(40);
  second->addWidget(m_terpenes, 2);
  column->addLayout(second);

  auto *box = new QFrame(this);
  box->setObjectName(QStringLiteral("descriptionBox"));
  box->setStyleSheet(style::sheet(QStringLiteral("#descriptionBox { background: @panelFill; border-radius: 8px; }")));
  auto *boxColumn = new QVBoxLayout(box);
  auto *heading = specLabel(QStringLiteral("Product Description"), box);
  heading->setFont(appFont(15, 700));
  m_description = specLabel(QString(), box);
  m_description->setWordWrap(true);
  m_description->setAlignment(Qt::AlignJustify | Qt::AlignTop);
  boxColumn->addWidget(heading);
  boxColumn->addWidget(m_description);
  column->addWidget(box);
  column->addStretch(1);

  // Only itemDetail is followed. Without a controller the page keeps the placeholders from the
  // first refresh.
  if (m_details) connect(&m_details->itemDetail, &ObservableBase::changed, this, &Specifications::refresh);
  refresh();
}

void Specifications::refresh() {
  using D = ItemDetailData::Data;
  const std::optional<D> data = m_details ? m_details->itemDetail.value().data : std::nullopt;
  // With no detail, the name is blank while the other cells show "NA", "0g" or the empty range
  // text, and the description shows "-".
  if (!data) {
    m_name->setValue(QString());
    m_type->setValue(QStringLiteral("NA"));
    m_net->setValue(QStringLiteral("0g"));
    m_equivalent->setValue(QStringLiteral("0g"));
    m_chc->setValue(D::rangeText(KeptValue(), KeptValue()));
    m_thc->setValue(D::rangeText(KeptValue(), KeptValue()));
    m_terpenes->setValue(QStringLiteral("NA"));
    m_description->setText(QStringLiteral("-"));
    return;
  }
  m_name->setValue(data->productName.value_or(QString()));
  m_type->setValue(D::textOr(data->strain, QStringLiteral("NA")));
  m_net->setValue(D::weightText(data->netWeight));
  m_equivalent->setValue(D::weightText(data->equivalentTo));
  m_chc->setValue(D::rangeText(data->cbdMin, data->cbdMax));
  m_thc->setValue(D::rangeText(data->thcMin, data->thcMax));
  m_terpenes->setValue(D::textOr(data->terpenes, QStringLiteral("NA")));
  // Only shortDescription is used here, with "-" when textOr finds nothing.
  m_description->setText(D::textOr(data->shortDescription, QStringLiteral("-")));
}

// ---------------------------------------------------------------------------------------------------

Notes::Notes(SaveAction save, bool busy, const QString &notesText, QWidget *parent)
    : QWidget(parent), m_save(std::move(save)), m_busy(busy), m_notes(notesText) {
  setObjectName(QStringLiteral("Notes"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 12, 0, 12);
  // Page 0 is the view and page 1 is the edit form. sync picks between them from m_editing alone.
  m_modes = new QStackedWidget(this);
  column->addWidget(m_modes);
  column->addStretch(1);

  auto *view = new QWidget(m_modes);
  auto *viewColumn = new QVBoxLayout(view);
  viewColumn->setContentsMargins(0, 0, 0, 0);
  m_text = specLabel(QString(), view);
  m_text->setWordWrap(true);
  m_edit = new QPushButton(QStringLiteral("Edit"), view);
  m_edit->setObjectName(QStringLiteral("notesEdit"));
  viewColumn->addWidget(m_text);
  viewColumn->addWidget(m_edit, 0, Qt::AlignLeft);
  m_modes->addWidget(view);

  auto *edit = new QWidget(m_modes);
  auto *editColumn = new QVBoxLayout(edit);
  editColumn->setContentsMargins(0, 0, 0, 0);
  m_input = new QLineEdit(edit);
  m_input->setObjectName(QStringLiteral("notesInput"));
  m_input->setPlaceholderText(QStringLiteral("Enter notes"));
  auto *buttons = new QHBoxLayout;
  m_cancel = new QPushButton(QStringLiteral("Cancel"), edit);
  m_submit = new QPushButton(QStringLiteral("Submit"), edit);
  buttons->addWidget(m_cancel);
  buttons->addWidget(m_submit);
  buttons->addStretch(1);
  editColumn->addWidget(m_input);
  editColumn->addLayout(buttons);
  m_modes->addWidget(edit);

  connect(m_edit, &QPushButton::clicked, this, &Notes::handleEdit);
  connect(m_cancel, &QPushButton::clicked, this, &Notes::handleCancel);
  // The save runs as an unawaited task. The button label is the only sign that it is busy.
  connect(m_submit, &QPushButton::clicked, this, [this] { startTask(handleSubmit(), "notes save"); });
  sync();
}

void Notes::setNotesText(const QString &text) {
  m_notes = text;
  sync();
}

void Notes::setBusy(bool busy) {
  m_busy = busy;
  sync();
}

void Notes::handleEdit() {
  m_editing = true;
  // The input opens prefilled with the current notes, so Submit sends the edited whole text.
  m_input->setText(m_notes);
  // Typing belongs to the input while editing, not to the scanner.
  if (auto *s = switchController()) s->turnSwitchOff();
  sync();
  m_input->setFocus();
}

void Notes::handleCancel() {
  // The switch is turned back on only if an edit was open, so a Cancel outside editing leaves the
  // switch alone.
  if (m_editing)
    if (auto *s = switchController()) s->turnSwitchOn();
  m_editing = false;
  sync();
}

QCoro::Task<void> Notes::handleSubmit() {
  // The widget may be destroyed during the awaited save. The guard after the await keeps members
  // from being touched then.
  QPointer<Notes> self(this);
  const QString text = m_input->text();
  // Without a save action the submit goes straight to clearing and closing the edit. The save
  // returns no result, so the edit closes the same way whatever the save did.
  if (m_save) co_await m_save(text);
  if (!self) co_return;
  m_input->clear();
  if (m_editing)
    if (auto *s = switchController()) s->turnSwitchOn();
  m_editing = false;
  sync();
}

void Notes::sync() {
  // Empty notes show "No notes added!". While busy, Submit reads "Please wait...".
  m_text->setText(m_notes.isEmpty() ? QStringLiteral("No notes added!") : m_notes);
  m_submit->setText(m_busy ? QStringLiteral("Please wait...") : QStringLiteral("Submit"));
  m_modes->setCurrentIndex(m_editing ? 1 : 0);
}
