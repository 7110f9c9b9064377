/*
 * Implements three device registration screens: a choice between a device code and manual
 * registration, a device code form, and a manual form that picks a store and names the device. The
 * choice screen pushes one of the other two with the tenant name as argument. Both of those
 * resolve the machine's device id and hand the request itself to the authentication controller.
 * The manual screen opens by resolving the device id and then loading the stores, in that order,
 * and emits openingFinished when both are done. Helpers in the anonymous namespace build the
 * common frame, header and back arrow.
 */
#include "app/pages/login_module/register_device.h"
#include "app/model/route_args.h"
#include "core/log.h"

#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/app_style.h"
#include "app/widget/sign_in_form_rows.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/login_module/sign_in_frame.h"
#include "app/widget/common_button.h"
#include "app/widget/dropdown_form_input.h"
#include "app/widget/form_input.h"
#include "app/widget/pin_code_input.h"
#include "core/common_method.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/product_storage.h"

#include <QAbstractButton>
#include <QDebug>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

namespace {
// The pause before the device code form replaces the busy bar. It is read each time a device code
// screen opens, so setOpeningDelayMs affects the screens that open afterwards.
int g_openingDelayMs = 1000;

// A stored id counts only when it is non-empty and not the text "null".
bool hasStoredDeviceId() {
  const QString id = getDeviceId();
  return !id.isEmpty() && id != QLatin1String("null");
}

QToolButton *backArrow(QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setObjectName(QStringLiteral("back"));
  b->setText(QStringLiteral("←"));
  b->setAutoRaise(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(style::sheet(QStringLiteral("QToolButton { color: @mutedText; font-size: 26px; border: none; }")));
  // The button itself is the connection's context, so the handler goes away with the button.
  QObject::connect(b, &QToolButton::clicked, b, [] {
    if (Navigator *nav = Navigator::instance()) nav->back();
  });
  return b;
}

// Logo, greeting and the grey line every registration screen starts with.
void addRegistrationHeader(QVBoxLayout *l, QWidget *parent, const QString &greeting) {
  addSignInHeading(l, parent, greeting, QStringLiteral("Now, let’s register this device to one your stores"), 16, 400)
      ->setObjectName(QStringLiteral("greeting"));
}

// Returns the form pane and hands its layout back through formLayout, which the caller must
// supply.
QWidget *registrationFrame(QWidget *screen, QVBoxLayout **formLayout) {
  auto *frame = SignInFrame::fill(screen, QStringLiteral("assets/images/png/deviceID.png"));
  *formLayout = frame->formLayout();
  return frame->formPane();
}
} // namespace

// A checkable card for one registration option. option() is the key the choice screen compares,
// and it is also the object name.
class RegisterOptionTile : public QAbstractButton {
public:
  RegisterOptionTile(const QString &label, const QString &option, QWidget *parent)
      : QAbstractButton(parent), m_option(option) {
    setText(label);
    setObjectName(option);
    setFixedHeight(54);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(appFont(18, 600));
  }
  QString option() const { return m_option; }

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The one-pixel inset keeps the 2-pixel border from being clipped at the edges; the corners
    // have a 10-pixel radius.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    p.fillPath(path, pureWhite());
    if (isChecked()) {
      p.setPen(QPen(brandPurple(), 2));
      p.drawPath(path);
    }
    p.setPen(pureBlack());
    p.setFont(font());
    // The text stops 40 pixels short of the right edge, leaving room for the check mark.
    p.drawText(rect().adjusted(16, 0, -40, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (isChecked()) {
      p.setPen(QPen(brandPurple(), 3));
      // The tick starts 32 pixels from the right at mid-height. For a 300 by 54 tile it runs from
      // (268, 27) down to (274, 33) and up to (286, 21).
      const int x = width() - 32, y = height() / 2;
      p.drawLine(x, y, x + 6, y + 6);
      p.drawLine(x + 6, y + 6, x + 18, y - 6);
    }
  }

private:
  QString m_option;
};

// --- choice screen

RegisterDevice::RegisterDevice(const TenantInfo &tenant, QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("/device_registration"));
  m_name = tenant.name;
  QVBoxLayout *l = nullptr;
  QWidget *form = registrationFrame(this, &l);
  l->addStretch();
  addRegistrationHeader(l, form, QStringLiteral("Hi,Welcome ") + m_name);
  // The option holds "device" or "manual", the keys that navigateBasedOnSelection tests.
  for (const auto &[label, option] : {std::pair{QStringLiteral("Register via device code"), QStringLiteral("device")},
                                      std::pair{QStringLiteral("Register manually"), QStringLiteral("manual")}}) {
    auto *tile = new RegisterOptionTile(label, option, form);
    // The button toggles its own checked state before clicked fires, and selectOption then sets
    // every tile again, so a second click on the chosen tile leaves it checked.
    connect(tile, &QAbstractButton::clicked, this, [this, opt = option] { selectOption(opt); });
    m_tiles << tile;
    l->addWidget(tile);
  }
  addSignInButtonRow(
      l, form,
      [this] {
        // Clearing the choice unchecks both tiles before leaving.
        selectOption(QString());
        // The navigator never removes the last screen, so this returns only when a screen lies beneath.
        if (Navigator *nav = Navigator::instance()) nav->back();
      },
      QStringLiteral("Next"), QStringLiteral("next"), [this] { navigateBasedOnSelection(); }, brandPurple());
  l->addStretch();
}

void RegisterDevice::selectOption(const QString &option) {
  m_option = option;
  // An empty option matches no tile and unchecks all of them.
  for (RegisterOptionTile *t : m_tiles) t->setChecked(t->option() == option);
}

void RegisterDevice::navigateBasedOnSelection() {
  Navigator *nav = Navigator::instance();
  // Both follow-up screens get the tenant name as their argument.
  const QVariant args = QVariant::fromValue(DeviceRegistrationArgs{m_name});
  if (m_option == QLatin1String("device")) {
    if (nav) nav->push(QString::fromLatin1(kDeviceCodeRoute), args);
  } else if (m_option == QLatin1String("manual")) {
    if (nav) nav->push(QString::fromLatin1(kRegisterDeviceManualRoute), args);
  } else {
    CommonMethod::showToast(this, QStringLiteral("Please select an option to proceed."), QStringLiteral("Error"),
                            QStringLiteral("error"));
  }
}

// --- device code screen

void DeviceIdScreen::setOpeningDelayMs(int ms) { g_openingDelayMs = ms; }

DeviceIdScreen::DeviceIdScreen(const QString &tenantName, QWidget *parent)
    : QWidget(parent), m_auth(Get::find<AuthenticationController>()) {
  setObjectName(QString::fromLatin1(kDeviceCodeRoute));
  QVBoxLayout *l = nullptr;
  QWidget *form = registrationFrame(this, &l);
  // Page 0, the busy bar, is current until initialize switches to page 1.
  m_pages = new QStackedWidget(form);
  l->addWidget(m_pages);
  auto *spinner = new QProgressBar(m_pages);
  spinner->setObjectName(QStringLiteral("loading"));
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setMaximumHeight(6);
  m_pages->addWidget(spinner);

  auto *page = new QWidget(m_pages);
  auto *pl = new QVBoxLayout(page);
  auto *top = new QHBoxLayout();
  top->addWidget(backArrow(page));
  top->addStretch();
  pl->addLayout(top);
  pl->addStretch();
  addRegistrationHeader(pl, page, QStringLiteral("Hi, Welcome ") + tenantName);
  pl->addWidget(makeSignInLabel(QStringLiteral("Please enter the device code"), 16, 400, page, mutedText()));
  m_code = new PinCodeInput(&m_auth->deviceCodeController, false, QStringLiteral("0"), 4, page);
  m_code->setObjectName(QStringLiteral("code"));
  pl->addWidget(m_code);
  m_errorLabel = new SignInMessageLine(QStringLiteral("error"), 18, page);
  m_errorLabel->setAlignment(Qt::AlignCenter);
  pl->addWidget(m_errorLabel);
  m_submit = addSignInButtonRow(pl, page, {}, QStringLiteral("Submit"), QStringLiteral("submit"),
                                [this] {
                                  // Inert until the code is complete; a press while verifying only says so.
                                  if (m_verifying || m_codeComplete) startTask(verifyDeviceCode(), "device code");
                                },
                                brandPurple())
                 .confirm;
  pl->addStretch();
  m_pages->addWidget(page);

  // Each digit typed recomputes whether the code is complete and recolours Submit.
  connect(&m_auth->deviceCodeController, &ObservableBase::changed, this, [this] { refresh(); });
  refresh();
  m_code->setFocus();
  QTimer::singleShot(0, this, [this] { startTask(initialize(), "device code screen"); });
}

// The device code is cleared so it does not stay in the shared controller once the screen is gone.
DeviceIdScreen::~DeviceIdScreen() { m_auth->deviceCodeController.set(QString()); }

void DeviceIdScreen::refresh() {
  // Complete means exactly four characters, matching the four cells given to the PinCodeInput.
  m_codeComplete = m_auth->deviceCodeController.value().size() == 4;
  m_submit->setLabel(m_verifying ? QStringLiteral("Verifying...") : QStringLiteral("Submit"));
  m_submit->setFillColor(m_codeComplete ? brandPurple() : disabledFill());
}

void DeviceIdScreen::setError(const QString &e) {
  m_error = e;
  m_errorLabel->say(e);
}

// A throwing read is logged and treated as no id, so callers only need to test the optional.
std::optional<QString> DeviceIdScreen::readPlatformId() {
  try {
    return device_id::read();
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "Error getting device ID: " + QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

QCoro::Task<void> DeviceIdScreen::initialize() {
  QPointer<DeviceIdScreen> self(this);
  // The id is read before the pause, and the await keeps the busy bar up for g_openingDelayMs.
  m_platformId = readPlatformId();
  co_await delay(g_openingDelayMs);
  if (!self) co_return;
  // No automatic verification: the stored value is this machine's identifier, not a device code, so sending
  // it as a code would always be refused. The operator types the code.
  if (hasStoredDeviceId() && m_platformId && !m_platformId->isEmpty()) Preferences::setDeviceId(*m_platformId);
  m_loading = false;
  m_pages->setCurrentIndex(1);
  m_code->setFocus();
}

QCoro::Task<void> DeviceIdScreen::verifyDeviceCode() {
  if (m_verifying) {
    CommonMethod::showToast(this, QStringLiteral("Please wait...!"), QStringLiteral("Verifying device code"),
                            QStringLiteral("error"));
    co_return;
  }
  QPointer<DeviceIdScreen> self(this);
  setError(QString());
  m_verifying = true;
  refresh();
  try {
    // The checks stop at the first failure: first an empty code, then an unreadable platform id.
    // The id is read afresh for each attempt rather than taken from initialize.
    if (m_auth->deviceCodeController.value().isEmpty()) {
      setError(QStringLiteral("Please enter Device Code!"));
    } else {
      m_platformId = readPlatformId();
      if (!m_platformId || m_platformId->isEmpty()) {
        setError(QStringLiteral("Unable to find Device ID!"));
      } else {
        co_await m_auth->verifyDeviceCode(this, *m_platformId);
      }
    }
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "Error in verifying device code: " + QString::fromUtf8(e.what());
    // The exception text becomes the toast body; self.data() is null if the screen was destroyed
    // during the request.
    CommonMethod::showToast(self.data(), QString::fromUtf8(e.what()), QStringLiteral("Device not found!!"),
                            QStringLiteral("error"));
  }
  if (!self) co_return;
  m_verifying = false;
  refresh();
}

// --- manual registration

RegisterDeviceManual::RegisterDeviceManual(const QString &tenantName, QWidget *parent)
    : QWidget(parent), m_auth(Get::find<AuthenticationController>()) {
  setObjectName(QString::fromLatin1(kRegisterDeviceManualRoute));
  QVBoxLayout *l = nullptr;
  QWidget *form = registrationFrame(this, &l);
  auto *top = new QHBoxLayout();
  top->addWidget(backArrow(form));
  top->addStretch();
  l->addLayout(top);
  l->addStretch();
  addRegistrationHeader(l, form, QStringLiteral("Hi,Welcome ") + tenantName);
  m_dropdown = new DropdownFormInput(QStringLiteral("Select your Store "), QStringLiteral("Please select Store"), {},
                                     std::nullopt, [this](const QString &name) { chooseStore(name); },
                                     form);
  m_dropdown->setObjectName(QStringLiteral("store"));
  l->addWidget(m_dropdown);
  l->addWidget(makeSignInLabel(QStringLiteral("Device Name"), 16, 400, form, mutedText()));
  m_name = new ClientIdFormInput(QStringLiteral("Enter your Device Name"), KeyboardKind::Text, false,
                                 &m_auth->deviceNameController, {}, form);
  m_name->setObjectName(QStringLiteral("deviceName"));
  l->addWidget(m_name);
  // Cancel stays on this screen and clears only the chosen store name and the device name.
  m_next = addSignInButtonRow(
               l, form, [this] { cancelSelection(); }, QStringLiteral("Next"), QStringLiteral("next"),
               [this] { startTask(registerDevice(), "manual registration"); }, brandPurple())
               .confirm;
  l->addStretch();
  QTimer::singleShot(0, this, [this] { startTask(open(), "manual registration opening"); });
}

QCoro::Task<void> RegisterDeviceManual::open() {
  QPointer<RegisterDeviceManual> self(this);
  // A screen destroyed during either step ends the sequence, and then openingFinished is never
  // emitted.
  co_await checkDeviceID();
  if (!self) co_return;
  co_await getStore();
  if (!self) co_return;
  m_opened = true;
  Q_EMIT openingFinished();
}

QCoro::Task<void> RegisterDeviceManual::checkDeviceID() {
  // A stored id wins. Otherwise the platform id is read, and a read that throws leaves m_deviceId
  // empty with no toast.
  if (hasStoredDeviceId()) {
    m_deviceId = getDeviceId();
    qCInfo(lcUi).noquote() << "Returning stored Device ID: " + m_deviceId;
    co_return;
  }
  m_deviceId.clear();
  std::optional<QString> id;
  try {
    id = device_id::read();
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "Error getting device ID: " + QString::fromUtf8(e.what());
    co_return;
  }
  m_deviceId = id.value_or(QString());
  qCInfo(lcUi).noquote() << "Device ID (Windows) fetched: " + id.value_or(QStringLiteral("null"));
  if (id && !id->isEmpty()) {
    saveDeviceId(*id);
    qCInfo(lcUi).noquote() << "Device ID saved: " + *id;
    ProductStorageImp::init().saveDeviceId(*id);
  }
  // This toast appears only on the path that read the platform id, showing "null" when no id was
  // returned.
  CommonMethod::showToast(this, id.value_or(QStringLiteral("null")), QStringLiteral("Device ID is"),
                          QStringLiteral("error"));
}

QCoro::Task<void> RegisterDeviceManual::getStore() {
  QPointer<RegisterDeviceManual> self(this);
  const std::optional<QList<GetStoreData>> reply = co_await m_auth->registrationStores(this);
  // A missing reply, or a screen gone during the request, leaves the list and the selection
  // untouched.
  if (!self || !reply) co_return;
  const QList<GetStoreData> &all = *reply;
  QStringList names, ids;
  QList<GetStoreData> stores;
  for (const GetStoreData &s : all) {
    const QString name = s.name.value_or(QString());
    // Stores are kept once per name, with the first of each name kept, while ids are collected
    // from every store. With A(1), A(2) and B(3), the list holds A(1) and B(3), but ids holds 1, 2
    // and 3.
    if (!names.contains(name)) {
      names << name;
      stores << s;
    }
    const QString id = s.id.value_or(QString());
    if (!ids.contains(id)) ids << id;
  }
  // A selection no longer offered falls back to the first name or id, or to none when the list is
  // empty; an absent selection stays absent.
  if (m_selectedName && !names.contains(*m_selectedName))
    m_selectedName = names.isEmpty() ? std::nullopt : std::optional<QString>(names.first());
  if (m_selectedId && !ids.contains(*m_selectedId))
    m_selectedId = ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.first());
  m_stores = stores;
  m_dropdown->setItems(names, m_selectedName);
}

void RegisterDeviceManual::chooseStore(const QString &name) {
  m_selectedName = name;
  // The first store with that name supplies the id. If none matches, m_selectedId keeps its
  // earlier value and no warehouse is saved.
  for (const GetStoreData &s : m_stores) {
    if (s.name.value_or(QString()) == name) {
      m_selectedId = s.id;
      // The device's own warehouse: the sign-in copies it to whoever signs in.
      AuthenticationController::saveDeviceWarehouse(s);
      break;
    }
  }
  // The items are set again only to show the new selection.
  m_dropdown->setItems(m_dropdown->items(), m_selectedName);
}

void RegisterDeviceManual::cancelSelection() {
  m_selectedName.reset();
  m_dropdown->setItems(m_dropdown->items(), std::nullopt);
  m_auth->deviceNameController.set(QString());
}

QCoro::Task<void> RegisterDeviceManual::registerDevice() {
  QPointer<RegisterDeviceManual> self(this);
  std::optional<GetStoreData> store;
  // Without a selected id the controller gets no store. Otherwise it gets the last listed store
  // with that id, or a bare record of the id and name when the list no longer holds one.
  if (m_selectedId) {
    for (const GetStoreData &s : m_stores) {
      if (s.id == m_selectedId) store = s;
    }
    if (!store) store = GetStoreData{m_selectedId, m_selectedName};
  }
  try {
    // m_deviceId is passed as it was resolved on opening, which is empty if no id could be found.
    co_await m_auth->registerDevice(this, store, m_deviceId);
  } catch (const std::exception &e) {
    qCWarning(lcUi).noquote() << "Error in registerDevice: " + QString::fromUtf8(e.what());
    if (self) {
      // After an exception the screen goes back if it still exists, and the toast is given no
      // parent because the screen may be gone.
      if (Navigator *nav = Navigator::instance()) nav->back();
    }
    CommonMethod::showToast(nullptr, QStringLiteral("An unexpected error occurred. Please try again."),
                            QStringLiteral("Error"), QStringLiteral("error"));
  }
}
