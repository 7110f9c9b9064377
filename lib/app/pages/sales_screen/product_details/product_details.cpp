/*
 * Builds the sales screen's product details panel and keeps it in step with the sales and product
 * details controllers. The constructor builds the widget tree once: the top bar, a status line,
 * the title, a block that only shows read data (facts, stock and description), then the tab row
 * and its pages. It then wires the controllers' observables to refresh or refreshAddButton and
 * starts a repeating timer that also calls refresh. refresh reads the controller's current detail
 * and load state and rewrites every label, using refreshCartLine and refreshTabs as helpers. The
 * Add to Cart button is rebuilt on its own, only when the controller's add-to-cart item changes.
 * registerProductDetailsPanel gives the sales screen a factory that builds a panel and starts its
 * fetch.
 */
#include "app/pages/sales_screen/product_details/product_details.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/modal_dialog.h"
#include "app/components/success_dialog.h"
#include "app/components/app_style.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/sales_controller/product_controller.h"
#include "app/controller/sales_controller/product_details_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/pages/sales_screen/cart/cart_item.h"
#include "app/pages/sales_screen/cart/cart_widget.h"
#include "app/pages/sales_screen/components/product_item_wrapper.h"
#include "app/pages/sales_screen/product_details/availability.h"
#include "app/pages/sales_screen/product_details/product_specifications.h"
#include "app/pages/sales_screen/sales_screen.h"
#include "core/registry.h"
#include "core/shown_text.h"
#include "core/task.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using D = ItemDetailData::Data;

// Plain-text format, so names and descriptions taken from a reply are never read as rich-text
// markup.
QLabel *plainLabel(const QString &text, QWidget *parent, double size = 14, int weight = 400) {
  auto *l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(appFont(size, weight));
  return l;
}

// A label over its value (the header's Type / CHC / THC / Terpene / Item Code).
QLabel *verticalText(QBoxLayout *row, const QString &label, QWidget *parent) {
  // Only the value label is returned: the caption is fixed here, and refresh later fills just the
  // value. The stretch factor 1 splits the row equally among the boxes added to it.
  auto *box = new QVBoxLayout;
  box->setSpacing(2);
  auto *l = plainLabel(label, parent, 13, 400);
  l->setStyleSheet(style::text(mutedText()));
  auto *v = plainLabel(QString(), parent, 15, 600);
  box->addWidget(l);
  box->addWidget(v);
  row->addLayout(box, 1);
  return v;
}

// A rounded pill "<label>: <value>".
QLabel *weightPill(QBoxLayout *row, const QString &label, QWidget *parent) {
  // The object name scopes the `#weightPill` selector to this frame, so the tint and rounded
  // corners do not spread to the two child labels.
  auto *pill = new QFrame(parent);
  pill->setObjectName(QStringLiteral("weightPill"));
  pill->setStyleSheet(style::sheet(QStringLiteral("#weightPill { background: @accentTint; border-radius: 14px; }")));
  auto *h = new QHBoxLayout(pill);
  h->setContentsMargins(12, 4, 12, 4);
  h->addWidget(plainLabel(label + QStringLiteral(":"), pill, 13, 400));
  auto *value = plainLabel(QString(), pill, 13, 700);
  h->addWidget(value);
  row->addWidget(pill);
  return value;
}

// The two entries of the product menu.
class ProductMenuCard : public DialogCard {
public:
  explicit ProductMenuCard(QWidget *parent = nullptr) : DialogCard(parent, 16, 16) {
    setObjectName(QStringLiteral("ProductMenu"));
    setFixedWidth(300);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    favourite = new QToolButton(this);
    favourite->setObjectName(QStringLiteral("markAsFavourite"));
    favourite->setToolButtonStyle(Qt::ToolButtonTextOnly);
    favourite->setAutoRaise(true);
    request = new QToolButton(this);
    request->setObjectName(QStringLiteral("sendProductRequest"));
    request->setAutoRaise(true);
    request->setText(QStringLiteral("\u2709  Send Product Request"));
    column->addWidget(favourite, 0, Qt::AlignLeft);
    column->addWidget(request, 0, Qt::AlignLeft);
    setFixedHeight(120);
    // Sets the label once before the connection, so it is right when the card opens. After that it
    // follows every change of isFavourite. With no CashController registered, the card shows the
    // unset glyph and the toggle does nothing.
    syncFavourite();
    if (auto *cash = Get::tryFind<CashController>())
      connect(&cash->isFavourite, &ObservableBase::changed, this, [this] { syncFavourite(); });
    connect(favourite, &QToolButton::clicked, this, [] {
      // Only the observable is written here. The label is redrawn by the isFavourite connection
      // above, so the click handler never sets the text itself.
      if (auto *cash = Get::tryFind<CashController>()) cash->isFavourite = !cash->isFavourite.value();
    });
    connect(request, &QToolButton::clicked, this, [this] {
      startTask(showSuccessDialog(this, QStringLiteral("Your notes saved successfully."), QStringLiteral("Save")),
                "product request dialog");
    });
  }
  void syncFavourite() {
    const auto *cash = Get::tryFind<CashController>();
    // A missing controller counts as "not favourite".
    const bool on = cash && cash->isFavourite.value();
    favourite->setText((on ? QStringLiteral("\u2665") : QStringLiteral("\u2661")) + QStringLiteral("  Mark as Favourite"));
  }
  QToolButton *favourite;
  QToolButton *request;
};

} // namespace

// ---------------------------------------------------------------------------------------------------

ProductDetailsPanel::ProductDetailsPanel(std::function<void()> close, SalesController *sale,
                                         ProductDetailsController *details, QWidget *parent)
    : QWidget(parent), m_close(std::move(close)), m_sale(sale ? sale : Get::tryFind<SalesController>()),
      m_details(details ? details : ProductDetailsController::instance()) {
  setObjectName(QStringLiteral("ProductDetails"));

  // The panel scrolls as a whole when the window is too short for it.
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // widgetResizable lets `content` follow the viewport's width. With the horizontal bar always
  // off, the panel only ever scrolls vertically.
  auto *scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("detailsScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *content = new QWidget(scroll);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(10);

  column->addLayout(buildTopBar());
  m_status = plainLabel(QString(), this, 14, 500);
  m_status->setObjectName(QStringLiteral("detailsStatus"));
  m_status->setWordWrap(true);
  column->addWidget(m_status);
  column->addLayout(buildTitle());
  // What only a reply that was read can tell: drawn only while the panel holds the item's detail.
  m_read = new QWidget(content);
  m_read->setObjectName(QStringLiteral("detailsFromReply"));
  auto *read = new QVBoxLayout(m_read);
  read->setContentsMargins(0, 0, 0, 0);
  read->setSpacing(10);
  buildFacts(read);
  buildStock(read);
  buildDescription(read);
  column->addWidget(m_read);
  // The tab row and pages sit outside m_read. refreshTabs manages their visibility separately from
  // the read-only block.
  buildTabs(column);
  // Takes the room the tab pages leave while they are hidden (no detail), so the panel stays at its top.
  column->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

  // m_close may be an empty function, so it is checked before it is called.
  connect(m_back, &QToolButton::clicked, this, [this] {
    if (m_close) m_close();
  });
  connect(m_menu, &QToolButton::clicked, this, &ProductDetailsPanel::openMenu);
  // Wiring happens after every widget exists, because each connected slot writes to all of them.
  followControllers();
  // The timer redraws every kRefreshMs (1000 ms) even when no observable fires. m_refreshCount
  // counts only these timer ticks, not the refreshes that signals cause.
  m_timer.setInterval(kRefreshMs);
  connect(&m_timer, &QTimer::timeout, this, [this] {
    ++m_refreshCount;
    refresh();
  });
  m_timer.start();
  // The add slot must hold a button from the start, because refresh never rebuilds it. Only
  // addToCartItem changes call refreshAddButton again.
  refreshAddButton();
  refresh();
}

// Top bar: back to the product list, and the cart button.
QHBoxLayout *ProductDetailsPanel::buildTopBar() {
  auto *top = new QHBoxLayout;
  m_back = new QToolButton(this);
  m_back->setObjectName(QStringLiteral("backToProductList"));
  m_back->setToolButtonStyle(Qt::ToolButtonTextOnly);
  m_back->setAutoRaise(true);
  m_back->setText(QStringLiteral("\u2190  Product List"));
  // Opens the cart panel on the Sales page, then the panel closes once the current frame is drawn.
  QPointer<ProductDetailsPanel> self(this);
  // The QPointer is checked both in the callback and in the deferred call, because the panel can
  // be destroyed between the two. singleShot with `self` as its context also drops the call if the
  // panel goes first, and m_close runs after the cart widget's callback has returned rather than
  // inside it.
  m_cart = new CartLimitToggleWidget(true, false, true, [self] {
    if (!self) return;
    QTimer::singleShot(0, self.data(), [self] {
      if (self && self->m_close) self->m_close();
    });
  }, this);
  m_cart->setObjectName(QStringLiteral("detailsCartButton"));
  top->addWidget(m_back);
  top->addStretch(1);
  top->addWidget(m_cart);
  return top;
}

// Header: brand, name and the menu.
QHBoxLayout *ProductDetailsPanel::buildTitle() {
  auto *header = new QHBoxLayout;
  auto *titles = new QVBoxLayout;
  m_brand = plainLabel(QString(), this, 14, 500);
  m_name = plainLabel(QString(), this, 22, 700);
  m_name->setWordWrap(true);
  // Caps the name at two wrapped lines plus 4 px. For example, a line spacing of 29 px gives a 62
  // px maximum, so a longer name is clipped instead of pushing the panel down.
  m_name->setMaximumHeight(QFontMetrics(m_name->font()).lineSpacing() * 2 + 4);
  titles->addWidget(m_brand);
  titles->addWidget(m_name);
  header->addLayout(titles, 1);
  m_menu = new QToolButton(this);
  m_menu->setObjectName(QStringLiteral("productMenu"));
  m_menu->setText(QStringLiteral("\u2630"));
  m_menu->setAutoRaise(true);
  header->addWidget(m_menu, 0, Qt::AlignTop);
  return header;
}

// Type, CHC and THC; terpene and item code; the weight pills.
void ProductDetailsPanel::buildFacts(QVBoxLayout *column) {
  auto *ranges = new QHBoxLayout;
  m_type = verticalText(ranges, QStringLiteral("Type:"), this);
  m_chc = verticalText(ranges, QStringLiteral("CHC:"), this);
  m_thc = verticalText(ranges, QStringLiteral("THC:"), this);
  column->addLayout(ranges);
  auto *codes = new QHBoxLayout;
  m_terpene = verticalText(codes, QStringLiteral("Terpene:"), this);
  m_code = verticalText(codes, QStringLiteral("Item Code:"), this);
  // The two boxes and this stretch each take one share of the row. Terpene and Item Code therefore
  // take a third of the width each and line up under Type and CHC.
  codes->addStretch(1);
  column->addLayout(codes);

  auto *weights = new QHBoxLayout;
  m_net = weightPill(weights, QStringLiteral("Net Weight"), this);
  m_equivalent = weightPill(weights, QStringLiteral("Equivalent To"), this);
  // The stretch packs the pills to the left, so they keep their natural width.
  weights->addStretch(1);
  column->addLayout(weights);
}

// Stock: out of stock, or the quantity and the Add to Cart button.
void ProductDetailsPanel::buildStock(QVBoxLayout *column) {
  // This label and m_stockBox are alternatives: refresh shows exactly one of them whenever a
  // detail is held.
  m_outOfStock = plainLabel(QStringLiteral("Item out of Stock"), this, 15, 600);
  m_outOfStock->setStyleSheet(style::text(dangerRed()));
  column->addWidget(m_outOfStock);
  m_stockBox = new QFrame(this);
  m_stockBox->setObjectName(QStringLiteral("stockBox"));
  m_stockBox->setStyleSheet(style::sheet(QStringLiteral("#stockBox { border: 1px solid @hairline; border-radius: 10px; }")));
  auto *stockRow = new QHBoxLayout(m_stockBox);
  // The stack's first page is the read-only quantity field and its second is the CartQtyBtn.
  // refreshCartLine switches between them.
  m_qtyStack = new QStackedWidget(m_stockBox);
  m_qtyField = new QLineEdit(m_qtyStack);
  m_qtyField->setObjectName(QStringLiteral("quantityField"));
  m_qtyField->setReadOnly(true);
  m_qtyField->setAlignment(Qt::AlignCenter);
  m_qtyField->setFocusPolicy(Qt::NoFocus);
  // Built with an empty ProductItem; refreshCartLine later points it at the real cart line through
  // setLine.
  m_qtyControl = new CartQtyBtn(ProductItem(), m_sale, m_qtyStack);
  m_qtyStack->addWidget(m_qtyField);
  m_qtyStack->addWidget(m_qtyControl);
  m_qtyStack->setFixedWidth(140);
  stockRow->addWidget(m_qtyStack);
  // m_addSlot's layout holds the Add to Cart button that refreshAddButton swaps. Stretch 1 gives
  // it the rest of the row after the 140 px quantity stack.
  m_addSlot = new QWidget(m_stockBox);
  auto *slotLayout = new QHBoxLayout(m_addSlot);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  stockRow->addWidget(m_addSlot, 1);
  column->addWidget(m_stockBox);
}

// "Description" over the item's description.
void ProductDetailsPanel::buildDescription(QVBoxLayout *column) {
  auto *descriptionHeading = plainLabel(QStringLiteral("Description"), this, 16, 700);
  column->addWidget(descriptionHeading);
  m_description = plainLabel(QString(), this, 14, 400);
  m_description->setObjectName(QStringLiteral("detailsDescription"));
  m_description->setWordWrap(true);
  m_description->setAlignment(Qt::AlignJustify | Qt::AlignTop);
  column->addWidget(m_description);
}

// Tabs: Specifications, Availability and Notes, over their pages.
void ProductDetailsPanel::buildTabs(QVBoxLayout *column) {
  auto *tabRow = new QHBoxLayout;
  const QStringList labels{QStringLiteral("Specifications"), QStringLiteral("Availability"), QStringLiteral("Notes")};
  for (int i = 0; i < labels.size(); ++i) {
    auto *b = new QToolButton(this);
    b->setObjectName(QStringLiteral("detailTab%1").arg(i));
    b->setAutoRaise(true);
    b->setText(labels[i]);
    // A tap only writes detailTabIndex. The highlight and page switch come from refreshTabs,
    // through the changed signal wired in followControllers, so any other writer of the index
    // moves the tabs too.
    connect(b, &QToolButton::clicked, this, [this, i] {
      if (m_details) m_details->detailTabIndex = i;
    });
    tabRow->addWidget(b);
    m_tabButtons.append(b);
  }
  tabRow->addStretch(1);
  column->addLayout(tabRow);

  m_pages = new QStackedWidget(this);
  m_specifications = new Specifications(m_details, m_pages);
  m_availability = new Availability(m_details, m_pages);
  // Notes starts not busy and empty. refresh pushes in the real text and busy state. The pages are
  // added in the same order as `labels`, so tab i shows page i.
  m_notes = new Notes([this](QString text) { return saveNotes(std::move(text)); }, false, QString(), m_pages);
  m_pages->addWidget(m_specifications);
  m_pages->addWidget(m_availability);
  m_pages->addWidget(m_notes);
  column->addWidget(m_pages, 1);
}

// The panel redraws when the cart, the quantity or the shown item changes.
void ProductDetailsPanel::followControllers() {
  if (m_sale) {
    // Any change to the quantity, the active cart items or the stored cart triggers a full
    // refresh, which also refreshes the quantity stack.
    for (ObservableBase *o : std::initializer_list<ObservableBase *>{&m_sale->quantityController, &m_sale->activeCartItems,
                                                                     &m_sale->storedCartData})
      connect(o, &ObservableBase::changed, this, &ProductDetailsPanel::refresh);
  }
  if (m_details) {
    connect(&m_details->itemDetail, &ObservableBase::changed, this, &ProductDetailsPanel::refresh);
    connect(&m_details->detailTabIndex, &ObservableBase::changed, this, &ProductDetailsPanel::refresh);
    // A new add-to-cart item rebuilds only the button. Every other observable here leads to
    // refresh, which leaves the button alone.
    connect(&m_details->addToCartItem, &ObservableBase::changed, this, &ProductDetailsPanel::refreshAddButton);
    connect(&m_details->notesBusy, &ObservableBase::changed, this, &ProductDetailsPanel::refresh);
    connect(&m_details->loadState, &ObservableBase::changed, this, &ProductDetailsPanel::refresh);
  }
}

ProductDetailsPanel::~ProductDetailsPanel() { m_timer.stop(); }

void ProductDetailsPanel::showItem(const QString &itemCode) {
  // The code is stored in the controller first, because the fetch coroutine reads it from there
  // rather than from its argument.
  if (m_details) m_details->detailItemCode = itemCode;
  // The task runs unawaited. A controller that is missing leaves only the fetch, which then
  // returns false at once.
  startTask(fetchProductDetails(), "product details");
}

QCoro::Task<bool> ProductDetailsPanel::fetchProductDetails() {
  if (!m_details) co_return false;
  QPointer<ProductDetailsController> details = m_details;
  // The code is copied into a local first: a conditional expression inside co_await is miscompiled by GCC 12.
  QString code = details->detailItemCode.value();
  const bool shown = co_await details->fetchProductDetails(std::move(code));
  co_return shown;
}

QCoro::Task<void> ProductDetailsPanel::saveNotes(QString text) {
  // The pointer is checked before the await, and nothing on the panel is touched afterwards, so a
  // save can finish after the panel is gone.
  QPointer<ProductDetailsController> details = m_details;
  if (details) co_await details->saveNotes(std::move(text));
}

void ProductDetailsPanel::openMenu() {
  auto *card = new ProductMenuCard;
  openAppDialog(this, card);
}

void ProductDetailsPanel::refresh() {
  const std::optional<D> data = m_details ? m_details->itemDetail.value().data : std::nullopt;
  using State = ProductDetailsController::LoadState;
  const State state = m_details ? m_details->loadState.value() : State::Idle;
  const QString failure = m_details ? m_details->loadFailure.value() : QString();
  // A Failed state with the failure "Server error" shows "Product details could not be loaded.
  // Server error". An empty failure shows only the first sentence. Idle, or any other state, gives
  // an empty text, and the next line hides the label.
  m_status->setText(state == State::Loading  ? QStringLiteral("Loading product details...")
                    : state == State::Failed ? QStringLiteral("Product details could not be loaded.") +
                                                   (failure.isEmpty() ? QString() : QLatin1Char(' ') + failure)
                                             : QString());
  m_status->setVisible(!m_status->text().isEmpty());
  const QString statusSheet = style::text(state == State::Failed ? dangerRed() : inkText());
  // Compared first so that the once-a-second refresh does not re-apply an unchanged stylesheet,
  // which would make Qt polish the label again.
  if (m_status->styleSheet() != statusSheet) m_status->setStyleSheet(statusSheet);
  // Nothing that was not read is drawn: no placeholder potency, weight or stock state without a detail.
  m_read->setVisible(data.has_value());
  m_brand->setVisible(data.has_value());
  m_name->setVisible(data.has_value());

  // Every label still gets a "-" or "0g" fallback, although without data the block holding most of
  // them is hidden.
  m_brand->setText(data && data->brand ? shown_text::neutralised(*data->brand) : QStringLiteral("-"));
  m_name->setText(data && data->productName ? D::displayName(*data->productName) : QStringLiteral("-"));
  m_type->setText(data ? D::textOr(data->strain, QStringLiteral("-")) : QStringLiteral("-"));
  // With no data, CHC and THC get rangeText of two empty KeptValues, which is the same text
  // Specifications shows in that case.
  m_chc->setText(data ? D::rangeText(data->cbdMin, data->cbdMax) : D::rangeText(KeptValue(), KeptValue()));
  m_thc->setText(data ? D::rangeText(data->thcMin, data->thcMax) : D::rangeText(KeptValue(), KeptValue()));
  m_terpene->setText(data ? D::textOr(data->terpenes, QStringLiteral("-")) : QStringLiteral("-"));
  m_code->setText(data && data->productCode ? *data->productCode : QStringLiteral("-"));
  m_net->setText(data ? D::weightText(data->netWeight) : QStringLiteral("0g"));
  m_equivalent->setText(data ? D::weightText(data->equivalentTo) : QStringLiteral("0g"));

  // inStock is false when no data is held. m_read is hidden then, so neither the out-of-stock
  // label nor the stock box is seen.
  const bool inStock = data && data->inStock();
  m_outOfStock->setVisible(!inStock);
  m_stockBox->setVisible(inStock);
  refreshCartLine();

  QString description;
  if (data) {
    // description is used whenever its isNull() is false, and shortDescription only otherwise. The
    // Specifications tab shows shortDescription alone.
    if (!data->description.isNull()) description = D::textOr(data->description, QString());
    else if (!data->shortDescription.isNull()) description = D::textOr(data->shortDescription, QString());
  }
  m_description->setText(description);
  refreshTabs();
  if (m_notes) {
    // Text and busy state are pushed into Notes on every refresh, and each call makes Notes redraw
    // itself.
    m_notes->setNotesText(data ? data->notesText() : QString());
    m_notes->setBusy(m_details && m_details->notesBusy.value());
  }
}

void ProductDetailsPanel::refreshCartLine() {
  // When the controller reports a cart line for the item, the CartQtyBtn is bound to that line and
  // shown. Otherwise the read-only field shows the sales controller's quantity text, or "1"
  // without a sales controller.
  const auto line = m_details ? m_details->cartLine() : std::nullopt;
  if (line) {
    m_qtyControl->setLine(line->line);
    m_qtyStack->setCurrentWidget(m_qtyControl);
  } else {
    m_qtyField->setText(m_sale ? m_sale->quantityController.value() : QStringLiteral("1"));
    m_qtyStack->setCurrentWidget(m_qtyField);
  }
}

void ProductDetailsPanel::refreshTabs() {
  const int index = m_details ? m_details->detailTabIndex.value() : 0;
  const QString colour = appColor().name();
  for (int i = 0; i < m_tabButtons.size(); ++i)
    m_tabButtons[i]->setStyleSheet(i == index ? QStringLiteral("color: %1; font-weight: 700;").arg(colour)
                                              : style::text(pureBlack()));
  const bool hasData = m_details && m_details->itemDetail.value().hasData();
  // Uses the controller's hasData() rather than the optional that refresh checks. Hidden pages
  // leave their room to the spacer.
  m_pages->setVisible(hasData);
  if (index >= 0 && index < m_pages->count()) m_pages->setCurrentIndex(index);
}

void ProductDetailsPanel::refreshAddButton() {
  // The button is rebuilt around the new item; before the first successful fetch a tap does nothing.
  if (m_addButton) {
    // deleteLater defers the deletion to the event loop. m_addWrapper is cleared too, because when
    // it is set it points at the same widget as m_addButton.
    m_addButton->deleteLater();
    m_addButton = nullptr;
    m_addWrapper = nullptr;
  }
  auto makeFace = [] {
    auto *face = new QLabel(QStringLiteral("Add to Cart"));
    face->setTextFormat(Qt::PlainText);
    face->setObjectName(QStringLiteral("addToCartFace"));
    face->setAlignment(Qt::AlignCenter);
    face->setMinimumHeight(44);
    face->setStyleSheet(style::sheet(QStringLiteral("background: @appColor; color: @pureWhite; border-radius: 10px; font-weight: 700;")));
    return face;
  };
  const auto &item = m_details ? m_details->addToCartItem.value() : std::nullopt;
  // With an item, the face is wrapped in a ProductItemWrapper bound to that item. Without one, the
  // bare label goes into the slot and m_addWrapper stays null.
  if (item) {
    m_addWrapper = new ProductItemWrapper(*item, makeFace(), false, m_addSlot);
    m_addButton = m_addWrapper;
  } else {
    m_addButton = makeFace();
    m_addButton->setParent(m_addSlot);
  }
  m_addButton->setObjectName(QStringLiteral("addToCartButton"));
  m_addSlot->layout()->addWidget(m_addButton);
}

void registerProductDetailsPanel() {
  // Each details action builds a new parentless panel with the registered controllers and starts
  // its fetch at once. The returned widget goes to the sales screen.
  SalesScreen::setDetailsPanelFactory([](const QString &itemCode, std::function<void()> close) -> QWidget * {
    auto *panel = new ProductDetailsPanel(std::move(close));
    panel->showItem(itemCode);
    return panel;
  });
}
