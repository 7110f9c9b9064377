#include "app/pages/setting_screen/printers_screen/printers_screen.h"

#include "app/components/app_assets.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/app_style.h"
#include "app/controller/printer_controller/printer_controller.h"
#include "app/pages/home_screen/home_registration.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_preferences/preferences.h"
#include "utils/printer_utils/printer_utils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kPrinterPicture = QStringLiteral("assets/images/svg/printer_image.svg");

void toast(QObject *context, const QString &message, const QString &title, const QString &kind) {
  CommonMethod::showToastUsingDefaultSystem(context, message, title, kind);
}

// Lets a long name or address (no blanks in it) wrap: a zero-width space after its separators and inside long
// runs, so that the text never runs past its label.
QString wrappable(const QString &text) {
  static const QString separators = QStringLiteral("/:.?&=_-@,;");
  QString out;
  out.reserve(text.size() + text.size() / 8);
  int run = 0;
  for (const QChar c : text) {
    out += c;
    if (c.isSpace()) {
      run = 0;
    } else if (separators.contains(c) || ++run >= 14) {
      out += QChar(0x200B);
      run = 0;
    }
  }
  return out;
}

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, bool wrap = true) {
  auto *label = new QLabel(wrap ? wrappable(text) : text);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setWordWrap(wrap);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
  return label;
}

QPixmap svgPixmap(const QString &asset, int size, std::optional<QColor> tint = std::nullopt) {
  const qreal ratio = 2.0;
  QPixmap pm(int(size * ratio), int(size * ratio));
  pm.fill(Qt::transparent);
  QSvgRenderer svg(assetFile(asset));
  QPainter p(&pm);
  svg.render(&p);
  if (tint) {
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), *tint);
  }
  p.end();
  pm.setDevicePixelRatio(ratio);
  return pm;
}

// A small round mark in a printer's status colour.
class PrinterStatusMark : public QWidget {
public:
  explicit PrinterStatusMark(const QColor &colour, QWidget *parent = nullptr) : QWidget(parent), m_colour(colour) {
    setFixedSize(14, 14);
    setObjectName(QStringLiteral("printerStatusMark"));
    setProperty("statusColor", colour);
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    p.drawEllipse(rect().adjusted(1, 1, -1, -1));
  }

private:
  QColor m_colour;
};

// A frame that runs an action when tapped.
class TappablePrinterRow : public QFrame {
public:
  explicit TappablePrinterRow(std::function<void()> onTap, QWidget *parent = nullptr)
      : QFrame(parent), m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap) m_onTap();
  }

private:
  std::function<void()> m_onTap;
};

QString availableText(const engine::PrinterInfo &p) {
  return p.available ? QStringLiteral("Ready to print") : QStringLiteral("Not printing: stopped or not accepting jobs");
}

void clearBox(QLayout *layout) {
  while (QLayoutItem *item = layout->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      w->hide();
      w->deleteLater();
    } else if (QLayout *inner = item->layout()) {
      clearBox(inner);
    }
    delete item;
  }
}

QLabel *sectionHeading(const QString &text) {
  auto *label = plainLabel(text, appFont(18, 700), inkText(), false);
  label->setObjectName(QStringLiteral("printerSectionHeading"));
  return label;
}

} // namespace

QColor getPrinterStatusColor(const engine::PrinterInfo &printer) {
  if (!printer.available) return alertText();
  static const QStringList ready = {QStringLiteral("usb://"),  QStringLiteral("socket://"), QStringLiteral("ipp://"),
                                    QStringLiteral("ipps://"), QStringLiteral("lpd://"),    QStringLiteral("dnssd://")};
  for (const QString &prefix : ready)
    if (printer.address.startsWith(prefix, Qt::CaseInsensitive)) return connectedGreen();
  return unknownGrey();
}

// --- tab bar --------------------------------------------------------------------------------------------

PrinterTabs::PrinterTabs(TabOptions selected, std::function<void(TabOptions)> onSelect, QWidget *parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)) {
  setObjectName(QStringLiteral("PrinterTabs"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  m_scan = buildTab(QStringLiteral("Scan Printers"), TabOptions::ScanPrinters, selected);
  m_saved = buildTab(QStringLiteral("Saved Printers"), TabOptions::SavedPrinters, selected);
  row->addWidget(m_scan);
  row->addWidget(m_saved);
  row->addStretch(1);
}

QPushButton *PrinterTabs::buildTab(const QString &label, TabOptions option, TabOptions selected) {
  auto *button = new QPushButton(label);
  button->setObjectName(option == TabOptions::ScanPrinters ? QStringLiteral("scanPrintersTab")
                                                           : QStringLiteral("savedPrintersTab"));
  button->setCursor(Qt::PointingHandCursor);
  button->setFont(appFont(15, 700));
  connect(button, &QPushButton::clicked, this, [this, option] {
    if (m_onSelect) m_onSelect(option);
  });
  styleTab(button, option == selected);
  return button;
}

void PrinterTabs::styleTab(QPushButton *button, bool selected) {
  button->setProperty("selected", selected);
  button->setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @inkText; background: %1; border: none; border-radius: 8px;"
                                       " padding: 10px 18px; }"))
                            .arg(selected ? lightFill().name() : QStringLiteral("transparent")));
}

void PrinterTabs::setSelected(TabOptions selected) {
  styleTab(m_scan, selected == TabOptions::ScanPrinters);
  styleTab(m_saved, selected == TabOptions::SavedPrinters);
}

QPushButton *PrinterTabs::button(TabOptions option) const {
  return option == TabOptions::ScanPrinters ? m_scan : m_saved;
}

// --- the printing service's printers --------------------------------------------------------------------

WindowsPrinterList::WindowsPrinterList(const QList<engine::PrinterInfo> &printers,
                                       const std::optional<engine::PrinterInfo> &selected,
                                       std::function<void(const std::optional<engine::PrinterInfo> &)> onSelect,
                                       std::function<void()> onClear, QWidget *parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("WindowsPrinterList"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const QColor dark = inkText();
  if (selected) {
    column->addWidget(sectionHeading(QStringLiteral("Selected Printer:")));
    auto *row = new QFrame;
    row->setObjectName(QStringLiteral("selectedPrinterRow"));
    row->setStyleSheet(style::sheet(QStringLiteral("QFrame#selectedPrinterRow { background: @whiteGrey; border-radius: 10px; }")));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 10, 10);
    line->setSpacing(12);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("selectedPrinterIcon"));
    icon->setPixmap(svgPixmap(QStringLiteral("assets/images/svg/printer_outline.svg"), 36, getPrinterStatusColor(*selected)));
    icon->setProperty("statusColor", getPrinterStatusColor(*selected));
    line->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = plainLabel(selected->name, appFont(16, 700), dark);
    name->setObjectName(QStringLiteral("printerName"));
    QLabel *available = plainLabel(availableText(*selected), appFont(14), greyText(), false);
    available->setObjectName(QStringLiteral("printerAvailable"));
    texts->addWidget(name);
    texts->addWidget(available);
    line->addLayout(texts, 1);
    auto *clear = new QToolButton;
    clear->setObjectName(QStringLiteral("clearSelectedPrinter"));
    clear->setAccessibleName(QStringLiteral("Clear"));
    clear->setText(QStringLiteral("✕"));
    clear->setCursor(Qt::PointingHandCursor);
    clear->setFont(appFont(18, 700));
    clear->setStyleSheet(style::sheet(QStringLiteral("QToolButton { color: @inkText; background: transparent; border: none; padding: 4px 8px; }")));
    connect(clear, &QToolButton::clicked, this, [onClear] {
      if (onClear) onClear();
    });
    line->addWidget(clear, 0, Qt::AlignVCenter);
    column->addWidget(row);
    return;
  }
  for (const engine::PrinterInfo &p : printers) {
    auto *row = new TappablePrinterRow([onSelect, p] {
      if (onSelect) onSelect(p);
    });
    row->setObjectName(QStringLiteral("systemPrinterRow"));
    row->setStyleSheet(style::sheet(QStringLiteral("QFrame#systemPrinterRow { background: @pureWhite; border: 1px solid @textGrey2; border-radius: 10px; }")));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(12);
    line->addWidget(new PrinterStatusMark(getPrinterStatusColor(p)), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = plainLabel(p.name, appFont(16, 700), dark);
    name->setObjectName(QStringLiteral("printerName"));
    QLabel *available = plainLabel(availableText(p), appFont(14), greyText(), false);
    available->setObjectName(QStringLiteral("printerAvailable"));
    for (QLabel *l : {name, available}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    texts->addWidget(available);
    line->addLayout(texts, 1);
    column->addWidget(row);
  }
}

// --- edit dialog ----------------------------------------------------------------------------------------

PrinterInfo::PrinterInfo(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent), m_value(value.isEmpty() ? QStringLiteral("NA") : value) {
  setObjectName(QStringLiteral("PrinterInfo"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  QLabel *l = plainLabel(label, appFont(15, 700), inkText());
  l->setObjectName(QStringLiteral("printerInfoLabel"));
  l->setFixedWidth(200);
  QLabel *v = plainLabel(m_value, appFont(15), textGrey());
  v->setObjectName(QStringLiteral("printerInfoValue"));
  v->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(l, 0, Qt::AlignTop);
  row->addWidget(v, 1, Qt::AlignTop);
}

PrinterEditFormDialog::PrinterEditFormDialog(const PrinterModel &printer, QWidget *parent)
    : DialogCard(parent, 20, 0), m_printer(printer) {
  setObjectName(QStringLiteral("PrinterEditFormDialog"));
  setFixedWidth(520);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(28, 24, 28, 24);
  column->setSpacing(12);
  const QColor dark = inkText();
  column->addWidget(plainLabel(QStringLiteral("Edit Printer"), appFont(20, 700), dark, false));
  column->addWidget(plainLabel(QStringLiteral("Printer Name"), appFont(15, 700), dark, false));
  m_name = new QLineEdit(printer.name);
  m_name->setObjectName(QStringLiteral("printerNameField"));
  m_name->setFont(appFont(15));
  m_name->setStyleSheet(style::sheet(QStringLiteral("QLineEdit { color: @inkText; background: @pureWhite; border: 1px solid @textGrey1;"
                                       " border-radius: 6px; padding: 6px; }")));
  column->addWidget(m_name);
  column->addWidget(new PrinterInfo(QStringLiteral("Printer ID"), printer.id));
  column->addWidget(new PrinterInfo(QStringLiteral("Printer Model"), printer.model));
  column->addWidget(new PrinterInfo(QStringLiteral("Printer Interface"), printer.interface));
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  m_cancel = new QPushButton(QStringLiteral("Cancel"));
  m_cancel->setObjectName(QStringLiteral("printerEditCancel"));
  m_save = new QPushButton(QStringLiteral("Save"));
  m_save->setObjectName(QStringLiteral("printerEditSave"));
  m_cancel->setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @inkText; background: @lightFill; border: none; border-radius: 8px;"
                                         " padding: 9px 22px; }")));
  m_save->setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @pureWhite; background: @appColor; border: none; border-radius: 8px;"
                                       " padding: 9px 22px; }")));
  for (QPushButton *b : {m_cancel, m_save}) {
    b->setFont(appFont(15, 700));
    b->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(b);
  }
  column->addLayout(buttons);
  connect(m_cancel, &QPushButton::clicked, this, [this] { closeAppDialog(this); });
  connect(m_save, &QPushButton::clicked, this, [this] { handleUpdate(); });
  connect(m_name, &QLineEdit::returnPressed, this, [this] { handleUpdate(); });
  setFixedHeight(heightForWidth(520) > 0 ? heightForWidth(520) : sizeHint().height());
}

void PrinterEditFormDialog::handleUpdate() {
  const QString name = m_name->text();
  if (name.isEmpty()) {
    toast(this, QStringLiteral("Please enter printer name!"), QStringLiteral("Failed"), QStringLiteral("error"));
    return;
  }
  auto *controller = Get::tryFind<PrinterController>();
  if (!controller) {
    qCWarning(lcPrinters) << "Couldn't update printer details: no printer controller";
    toast(this, QStringLiteral("Couldn't update printer details!"), QStringLiteral("Failed"), QStringLiteral("error"));
    return;
  }
  PrinterModel updated = m_printer;
  updated.name = name;
  QPointer<PrinterEditFormDialog> self(this);
  controller->updatePrinter(updated);
  if (self) closeAppDialog(self);
  toast(controller, QStringLiteral("Printer details updated!"), QStringLiteral("Success"), QStringLiteral("success"));
}

// --- tiles ----------------------------------------------------------------------------------------------

PrinterContainer::PrinterContainer(const PrinterModel &printer, bool isScanned, bool isConnected, QWidget *parent)
    : QFrame(parent), m_printer(printer), m_connected(isConnected), m_controller(Get::tryFind<PrinterController>()) {
  setObjectName(QStringLiteral("PrinterContainer"));
  setStyleSheet(style::sheet(QStringLiteral("QFrame#PrinterContainer { background: @pureWhite; border: 1px solid %1; border-radius: 12px; }"))
                    .arg(isConnected ? connectedGreen().name() : textGrey2().name()));
  setMinimumWidth(150);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(6);
  auto *top = new QHBoxLayout;
  auto *picture = new QLabel;
  picture->setObjectName(QStringLiteral("printerPicture"));
  picture->setPixmap(svgPixmap(kPrinterPicture, 56));
  top->addWidget(picture, 0, Qt::AlignLeft | Qt::AlignTop);
  top->addStretch(1);
  if (!isScanned) {
    const QString iconStyle = QStringLiteral("QToolButton { background: transparent; border: none; padding: 2px; }");
    m_edit = new QToolButton;
    m_edit->setObjectName(QStringLiteral("editPrinter"));
    m_edit->setAccessibleName(QStringLiteral("Edit"));
    m_edit->setIcon(QIcon(svgPixmap(QStringLiteral("assets/images/svg/edit_pencil.svg"), 20)));
    m_remove = new QToolButton;
    m_remove->setObjectName(QStringLiteral("removePrinter"));
    m_remove->setAccessibleName(QStringLiteral("Remove"));
    m_remove->setIcon(QIcon(svgPixmap(QStringLiteral("assets/icons/svg/trash.svg"), 20)));
    for (QToolButton *b : {m_edit, m_remove}) {
      b->setIconSize(QSize(20, 20));
      b->setCursor(Qt::PointingHandCursor);
      b->setStyleSheet(iconStyle);
      top->addWidget(b, 0, Qt::AlignTop);
    }
    connect(m_edit, &QToolButton::clicked, this, [this] { handleEditPrinter(); });
    connect(m_remove, &QToolButton::clicked, this, [this] { handleRemove(); });
  }
  column->addLayout(top);
  QLabel *name = plainLabel(printer.name, appFont(15, 700), inkText());
  name->setObjectName(QStringLiteral("printerName"));
  QLabel *model = plainLabel(printer.model, appFont(13), greyText());
  model->setObjectName(QStringLiteral("printerModel"));
  column->addWidget(name);
  column->addWidget(model);
  column->addStretch(1);
  m_connect = new QPushButton(isConnected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
  m_connect->setObjectName(QStringLiteral("printerConnect"));
  m_connect->setFont(appFont(14, 700));
  m_connect->setCursor(Qt::PointingHandCursor);
  m_connect->setMinimumHeight(36);
  if (isConnected) m_connect->setIcon(QIcon(svgPixmap(QStringLiteral("assets/icons/svg/minus.svg"), 16, pureWhite())));
  m_connect->setStyleSheet(style::sheet(QStringLiteral("QPushButton { color: @pureWhite; background: %1; border: none; border-radius: 8px;"
                                          " padding: 6px 10px; }"))
                               .arg(isConnected ? refusedText().name() : appColor().name()));
  connect(m_connect, &QPushButton::clicked, this, [this] {
    if (m_connected) disconnectPrinter();
    else connectPrinter();
  });
  column->addWidget(m_connect);
}

void PrinterContainer::connectPrinter() {
  if (!m_controller) {
    toast(this, QStringLiteral("Bluetooth or LAN might be disabled!"), QStringLiteral("Error"), QStringLiteral("error"));
    return;
  }
  // The controller's change notices rebuild the grid, and with it this tile: work from copies.
  QPointer<PrinterController> controller = m_controller;
  const PrinterModel printer = m_printer;
  controller->addPrinter(printer);
  controller->updateConnectedPrinter(printer);
  toast(controller, QStringLiteral("Printer Connected Successfully!"), QStringLiteral("Success"), QStringLiteral("success"));
}

void PrinterContainer::disconnectPrinter() {
  if (!m_controller) return;
  QPointer<PrinterController> controller = m_controller;
  controller->disconnectPrinter();
  toast(controller, QStringLiteral("Printer Disconnected Successfully!"), QStringLiteral("Success"), QStringLiteral("success"));
}

void PrinterContainer::handleEditPrinter() {
  QWidget *page = window();
  auto *dialog = new PrinterEditFormDialog(m_printer);
  if (!openAppDialog(page, dialog)) {
    toast(this, QStringLiteral("Bluetooth or LAN might be disabled!"), QStringLiteral("Error"), QStringLiteral("error"));
  }
}

void PrinterContainer::handleRemove() {
  if (!m_controller) return;
  QPointer<PrinterController> controller = m_controller;
  const PrinterModel printer = m_printer;
  controller->removePrinter(printer);
  toast(controller, QStringLiteral("Printer Removed"), QStringLiteral("Success"), QStringLiteral("success"));
}

// --- grids ----------------------------------------------------------------------------------------------

PrinterListView::PrinterListView(const PrinterList &printers, bool isScanned, QWidget *parent)
    : QWidget(parent), m_printers(printers), m_scanned(isScanned), m_controller(Get::tryFind<PrinterController>()) {
  setObjectName(isScanned ? QStringLiteral("scannedPrinterGrid") : QStringLiteral("connectedPrinterGrid"));
  m_grid = new QGridLayout(this);
  m_grid->setContentsMargins(0, 0, 0, 0);
  m_grid->setSpacing(12);
  m_grid->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  for (int c = 0; c < 5; ++c) m_grid->setColumnStretch(c, 1);
  if (m_controller) connect(&m_controller->connectedPrinter, &ObservableBase::changed, this, [this] { rebuild(); });
  rebuild();
}

void PrinterListView::rebuild() {
  clearBox(m_grid);
  const std::optional<PrinterModel> connected = m_controller ? m_controller->connectedPrinter.value() : std::nullopt;
  int i = 0;
  for (const PrinterModel &p : m_printers) {
    const bool isConnected = connected && connected->id == p.id;
    m_grid->addWidget(new PrinterContainer(p, m_scanned, isConnected), i / 5, i % 5);
    ++i;
  }
}

QList<PrinterContainer *> PrinterListView::tiles() const {
  QList<PrinterContainer *> out;
  for (int i = 0; i < m_grid->count(); ++i)
    if (auto *tile = qobject_cast<PrinterContainer *>(m_grid->itemAt(i)->widget())) out << tile;
  return out;
}

SavedScannedPrinterList::SavedScannedPrinterList(QWidget *parent)
    : QWidget(parent), m_controller(Get::tryFind<PrinterController>()) {
  setObjectName(QStringLiteral("SavedScannedPrinterList"));
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(12);
  if (m_controller) {
    // Rebuilt after the change, never inside it: a tile's own tap may be what changed the list.
    for (ObservableBase *o : {static_cast<ObservableBase *>(&m_controller->printerList),
                              static_cast<ObservableBase *>(&m_controller->scannedPrinters)})
      connect(o, &ObservableBase::changed, this, [this] { rebuild(); }, Qt::QueuedConnection);
  }
  rebuild();
}

void SavedScannedPrinterList::rebuild() {
  clearBox(m_column);
  const PrinterList scanned = m_controller ? m_controller->scannedPrinters.value() : PrinterList();
  const PrinterList listed = m_controller ? m_controller->printerList.value() : PrinterList();
  const auto empty = [](const QString &text, const QString &name) {
    QLabel *label = plainLabel(text, appFont(15), greyText(), false);
    label->setObjectName(name);
    return label;
  };
  m_column->addWidget(sectionHeading(QStringLiteral("Scanned Printers")));
  if (scanned.isEmpty())
    m_column->addWidget(empty(QStringLiteral("No scanned printers found!"), QStringLiteral("noScannedPrinters")));
  else
    m_column->addWidget(new PrinterListView(scanned, true));
  m_column->addWidget(sectionHeading(QStringLiteral("Connected Printers")));
  if (listed.isEmpty())
    m_column->addWidget(empty(QStringLiteral("No connected printers found!"), QStringLiteral("noConnectedPrinters")));
  else
    m_column->addWidget(new PrinterListView(listed, false));
}

// --- auto print -----------------------------------------------------------------------------------------

AutoPrintOnTender::AutoPrintOnTender(QWidget *parent)
    : QFrame(parent), m_controller(Get::tryFind<PrinterController>()) {
  setObjectName(QStringLiteral("AutoPrintOnTender"));
  setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 6, 0, 6);
  row->setSpacing(8);
  QLabel *label = plainLabel(QStringLiteral("Auto Print on Tender: "), appFont(16, 700), inkText(), false);
  label->setObjectName(QStringLiteral("autoPrintLabel"));
  m_check = new QCheckBox;
  m_check->setObjectName(QStringLiteral("autoPrintCheck"));
  m_check->setAccessibleName(QStringLiteral("Auto Print on Tender"));
  m_check->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 20px; height: 20px; }"));
  m_check->setChecked(m_controller && m_controller->autoPrintOnTender.value());
  row->addWidget(label);
  row->addWidget(m_check);
  row->addStretch(1);
  connect(m_check, &QCheckBox::clicked, this, [this](bool checked) {
    qCInfo(lcPrinters).noquote() << QStringLiteral("on changed check box val ") +
                                        (checked ? QStringLiteral("true") : QStringLiteral("false"));
    if (m_controller) m_controller->updateAutoPrintOnTender(checked);
  });
  if (m_controller)
    connect(&m_controller->autoPrintOnTender, &ObservableBase::changed, this, [this] {
      const QSignalBlocker block(m_check);
      m_check->setChecked(m_controller->autoPrintOnTender.value());
    });
}

void AutoPrintOnTender::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_controller)
    m_controller->updateAutoPrintOnTender(!m_controller->autoPrintOnTender.value());
}

// --- the tab --------------------------------------------------------------------------------------------

PrintersScreen::PrintersScreen(QWidget *parent)
    : QWidget(parent), m_controller(Get::find<PrinterController>()) {
  setObjectName(QStringLiteral("PrintersScreen"));
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(30, 24, 30, 12);
  outer->setSpacing(12);
  m_tabs = new PrinterTabs(m_selectedTab, [this](TabOptions o) { selectTab(o); });
  outer->addWidget(m_tabs);
  auto *divider = new QFrame;
  divider->setObjectName(QStringLiteral("printerTabsDivider"));
  divider->setFixedHeight(1);
  divider->setStyleSheet(style::sheet(QStringLiteral("background: @textGrey2;")));
  outer->addWidget(divider);
  outer->addWidget(new AutoPrintOnTender);
  auto *scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("printersScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  m_content = new QWidget;
  m_content->setObjectName(QStringLiteral("printersContent"));
  m_contentColumn = new QVBoxLayout(m_content);
  m_contentColumn->setContentsMargins(0, 0, 8, 0);
  scroll->setWidget(m_content);
  outer->addWidget(scroll, 1);

  redraw();
  // The printers are listed off the UI thread (CUPS can take seconds); the tab shows that it looks meanwhile,
  // then the printers and the saved choice among them.
  QTimer::singleShot(0, this, [this] { startTask(loadOnOpening(), "printers tab listing"); });
}

QCoro::Task<void> PrintersScreen::loadOnOpening() {
  QPointer<PrintersScreen> self(this);
  QCoro::Task<bool> listing = getListOfPrinters();
  co_await std::move(listing);
  if (!self) co_return;
  m_selectedPrinter = getSavedPrinterAddress();
  redraw();
}

void PrintersScreen::selectTab(TabOptions option) {
  m_selectedTab = option;
  redraw();
}

QCoro::Task<bool> PrintersScreen::getListOfPrinters() {
  QPointer<PrintersScreen> self(this);
  m_looking = true;
  redraw();
  bool listed = false;
  if (m_controller) {
    // One listing serves the controller's printers and this list.
    QCoro::Task<void> refreshing = m_controller->refreshPrinters();
    co_await std::move(refreshing);
    if (!self) co_return false;
    if (printer_utils::printingService()) {
      m_systemPrinters = m_controller->systemPrinters();
      listed = true;
    }
  } else {
    QCoro::Task<printer_utils::PrinterListing> asking = printer_utils::listPrintersAsync();
    const printer_utils::PrinterListing found = co_await std::move(asking);
    if (!self) co_return false;
    if (!found.noService) {
      m_systemPrinters = found.printers;
      listed = true;
    }
  }
  if (!listed) qCWarning(lcPrinters) << "no printing service to list the printers";
  m_looking = false;
  redraw();
  co_return listed;
}

std::optional<engine::PrinterInfo> PrintersScreen::getSavedPrinterAddress() {
  if (!Preferences::isPrinterDetailAvailable()) return std::nullopt;
  const std::optional<QString> name = Preferences::getPrinterDetails().value(0);
  if (!name) return std::nullopt;
  for (const engine::PrinterInfo &p : m_systemPrinters)
    if (p.name == *name) return p;
  return std::nullopt;
}

void PrintersScreen::selectPrinter(const std::optional<engine::PrinterInfo> &printer) {
  Preferences::savePrinterDetails(printer ? printer->name : QString(), printer ? printer->model : QString());
  m_selectedPrinter = printer;
  redraw();
}

void PrintersScreen::clearSelection() {
  Preferences::clearPrinterAddress();
  selectPrinter(std::nullopt);
}

void PrintersScreen::redraw() {
  m_tabs->setSelected(m_selectedTab);
  clearBox(m_contentColumn);
  if (m_looking) {
    auto *looking = new QLabel(QStringLiteral("Looking for printers…"));
    looking->setObjectName(QStringLiteral("printersLooking"));
    looking->setFont(appFont(15));
    looking->setStyleSheet(style::text(textGrey()));
    m_contentColumn->addWidget(looking);
  }
  if (m_selectedTab == TabOptions::ScanPrinters) {
    m_contentColumn->addWidget(new WindowsPrinterList(
        m_systemPrinters, m_selectedPrinter,
        [this](const std::optional<engine::PrinterInfo> &p) {
          QTimer::singleShot(0, this, [this, p] { selectPrinter(p); });
        },
        [this] { QTimer::singleShot(0, this, [this] { clearSelection(); }); }));
  } else {
    m_contentColumn->addWidget(new SavedScannedPrinterList);
  }
  m_contentColumn->addStretch(1);
}

void registerPrintersTab() {
  SettingsTabs::registerTab(SettingsTabs::Printers, [] { return new PrintersScreen(); });
}
