/*
 * Builds the add-or-update customer form over CustomerController, whose observables hold every
 * value: text fields are bound both ways, dropdowns and opt-in boxes write to it, and the rules
 * check the field texts. The form is built in order (header, picture, fields, Save) before
 * refreshFromController runs, because that refresh touches the toggles, the dropdowns, the picture
 * and the Save button. Save is enabled only once m_loaded is set: at once for a new customer, or
 * after loadExisting succeeds for an edit. A picked picture lives as base64 in the controller, and
 * a stored one is downloaded from its URL into a label property. The controller's picture state is
 * cleared both when the form opens and when it is destroyed.
 */
#include "app/pages/customer_screen/customer_add_screen.h"

#include "app/components/app_style.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/custom_dropdown.h"
#include "app/components/forms/textarea.h"
#include "app/components/modal_dialog.h"
#include "app/components/success_dialog.h"
#include "app/controller/customer_controller/customer_controller.h"
#include "app/model/customer/customer_log.h"
#include "app/pages/customer_screen/customer_picture.h"
#include "core/clock.h"
#include "core/common_method.h"
#include "utils/app_constants.h"
#include "utils/network_http/network_http.h"
#include "utils/validators/validators.h"
#include "core/registry.h"
#include "core/task.h"

#include <QBuffer>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QRgb kText = inkText().rgba();
const QRgb kError = dangerRed().rgba();
const QRgb kHint = hintGrey().rgba(); // readable on white (5.3:1)
// The most bytes of a stored picture that are accepted (4 MiB); both the download and the read
// stop at this limit.
constexpr qint64 kMaxStoredPictureBytes = 4 * 1024 * 1024;

// The colour is set through the palette rather than a style sheet. The label wraps, so long
// messages grow downwards instead of widening the grid column.
QLabel *caption(const QString &text, QWidget *parent = nullptr, int px = 14, int weight = 600, QRgb colour = kText) {
  auto *l = new QLabel(text, parent);
  l->setFont(appFont(px, weight));
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor::fromRgba(colour));
  l->setPalette(p);
  l->setWordWrap(true);
  return l;
}

QString fieldStyle() {
  return style::sheet(QStringLiteral("QLineEdit { border: 1px solid @disabledFill; border-radius: 6px; padding: 0 10px; color: @inkText;"
                        " background: @pureWhite; } QLineEdit:disabled { color: @mutedText; background: @panelFill; }"));
}

QNetworkAccessManager &pictures() {
  // No disk cache: a customer's document is never written to disk by the terminal.
  return *NetworkHttp::separateClient();
}

// A line with a tick box that reports taps; it can be shown disabled.
QCheckBox *toggle(const QString &text, QWidget *parent) {
  // Only the font and the enabled and disabled colours are set here; the checked state is driven
  // from the controller by refreshFromController.
  auto *box = new QCheckBox(text, parent);
  box->setFont(appFont(15, 500));
  box->setStyleSheet(style::sheet(QStringLiteral("QCheckBox { color: @inkText; } QCheckBox:disabled { color: @mutedText; }")));
  return box;
}
} // namespace

// The build order matters: refreshFromController at the end needs the toggles, dropdowns, picture
// label and Save button to exist already. The three list observables refill the dropdowns whenever
// any of them changes.
CustomerAddScreen::CustomerAddScreen(std::function<void()> onBack, std::optional<QString> customerId, QWidget *parent)
    : QWidget(parent), m_controller(Get::find<CustomerController>()), m_onBack(std::move(onBack)),
      m_customerId(std::move(customerId)) {
  setObjectName(QStringLiteral("CustomerAddScreen"));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  buildHeader(col);
  buildPicture(col);
  buildFields(col);
  buildSaveButton(col);

  connect(&m_controller->customerGroupNames, &ObservableBase::changed, this, &CustomerAddScreen::refreshChoices);
  connect(&m_controller->governmentIdTypes, &ObservableBase::changed, this, &CustomerAddScreen::refreshChoices);
  connect(&m_controller->storeList, &ObservableBase::changed, this, &CustomerAddScreen::refreshChoices);

  // Opening: no change of picture pending, the groups reloaded, then the starting values.
  m_controller->base64Image.clear();
  m_controller->removeImage = false;
  // The groups load in the background; when the group names arrive, refreshChoices fills the
  // dropdown through the connection above.
  startTask(m_controller->initCustomerGroups(this), "customer groups");
  // For an edit, Save stays disabled until loadExisting has filled the controller. A new customer
  // resets the controller's form and can be saved at once.
  if (m_customerId) {
    m_isUpdate = true;
    startTask(loadExisting(), "customer edit load");
  } else {
    m_controller->resetFormForNewCustomer();
    m_loaded = true;
  }
  refreshFromController();
}

// The back row, which carries the form's title, and the line shown when an existing customer cannot be loaded.
void CustomerAddScreen::buildHeader(QVBoxLayout *col) {
  // The title depends only on whether an id was given, not on whether loading it worked.
  const QString title = m_customerId ? QStringLiteral("Update Customer Details") : QStringLiteral("Add Customer Details");
  auto *back = new QToolButton(this);
  back->setObjectName(QStringLiteral("formBack"));
  back->setText(QStringLiteral("\u2190  ") + title);
  back->setFont(appFont(20, 700));
  back->setCursor(Qt::PointingHandCursor);
  back->setStyleSheet(style::sheet(QStringLiteral("QToolButton { border: none; color: @inkText; }")));
  connect(back, &QToolButton::clicked, this, [this] {
    // The back row only calls the caller's action; it does not clear the fields or the picture
    // itself.
    if (m_onBack) m_onBack();
  });
  m_back = back;
  m_title = caption(title, this, 20, 700);
  m_title->hide(); // the back row carries the title; kept for readers of the form's title
  col->addWidget(back, 0, Qt::AlignLeft);

  // Hidden unless loadExisting gets no customer back, in which case Save also stays disabled.
  m_loadError = caption(QStringLiteral("Customer details could not be loaded."), this, 15, 600, kError);
  m_loadError->setObjectName(QStringLiteral("loadError"));
  m_loadError->hide();
  col->addWidget(m_loadError);
}

// The customer's id picture with its "Scan id" and "Remove" buttons.
void CustomerAddScreen::buildPicture(QVBoxLayout *col) {
  m_picture = new QLabel(this);
  m_picture->setObjectName(QStringLiteral("customerPicture"));
  // The picture keeps this fixed size; refreshPicture scales images to 4 px less on each side,
  // which is 236×146.
  m_picture->setFixedSize(240, 150);
  m_picture->setAlignment(Qt::AlignCenter);
  m_picture->setStyleSheet(style::sheet(QStringLiteral("QLabel { background: @panelFill; border: 1px solid @hairline; border-radius: 6px; }")));
  col->addWidget(m_picture);
  auto *pictureButtons = new QHBoxLayout;
  pictureButtons->setSpacing(12);
  auto makeButton = [this](const QString &text, const QString &name) {
    auto *b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(appFont(14, 700));
    b->setMinimumHeight(38);
    b->setStyleSheet(style::sheet(QStringLiteral("QPushButton { border: 1px solid @inkText; border-radius: 8px; padding: 0 16px;"
                                    " color: @inkText; background: @pureWhite; }")));
    return b;
  };
  auto *scan = makeButton(QStringLiteral("Scan id"), QStringLiteral("scanId"));
  connect(scan, &QPushButton::clicked, this, &CustomerAddScreen::openPictureSheet);
  m_scan = scan;
  auto *remove = makeButton(QStringLiteral("Remove"), QStringLiteral("removePicture"));
  // Remove drops both a pending pick and the stored picture's URL, and sets removeImage in the
  // controller. With both sources empty, refreshPicture then hides the picture and the Remove
  // button.
  connect(remove, &QPushButton::clicked, this, [this] {
    m_controller->base64Image.clear();
    m_imageUrl.clear();
    m_controller->removeImage = true;
    refreshPicture();
  });
  m_remove = remove;
  pictureButtons->addWidget(scan);
  pictureButtons->addWidget(remove);
  pictureButtons->addStretch(1);
  col->addLayout(pictureButtons);
  col->addWidget(caption(QStringLiteral("Scan Customer Government Id"), this, 13, 500));
}

// A text field in the grid: its caption, then the field, in the first two of the three grid rows of a form row.
QLineEdit *CustomerAddScreen::addField(QGridLayout *grid, int row, int column, const QString &label, const QString &hint,
                                       RxString *value) {
  // Form row r takes grid rows 3r (caption), 3r+1 (field) and 3r+2 (rule message); for example,
  // row 2 uses grid rows 6, 7 and 8. The label also becomes the object name that field() and
  // fieldError() search for.
  grid->addWidget(caption(label, this), row * 3, column);
  auto *edit = new QLineEdit(this);
  edit->setObjectName(label);
  edit->setPlaceholderText(hint);
  edit->setFont(appFont(15, 500));
  edit->setMinimumHeight(42);
  edit->setStyleSheet(fieldStyle());
  QPalette palette = edit->palette();
  palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(kHint));
  edit->setPalette(palette);
  edit->setText(value->value());
  // textEdited fires only for the user's typing, not for setText, so writing the value back below
  // does not echo into the controller.
  connect(edit, &QLineEdit::textEdited, this, [value](const QString &t) { value->set(t); });
  connect(value, &ObservableBase::changed, edit, [edit, value] {
    // The field is written only when it differs from the value, so the user's own edits do not
    // reset the cursor.
    if (edit->text() != value->value()) edit->setText(value->value());
  });
  grid->addWidget(edit, row * 3 + 1, column);
  m_fields.append({label, edit});
  return edit;
}

// A field's own rule, checked while the cashier edits it and again by Save: its message stands under it, in the
// form row's third grid row, in room kept for it (`lines` lines, what its longest message takes), so nothing moves
// when one appears.
QLabel *CustomerAddScreen::addRule(QGridLayout *grid, QLineEdit *edit, int row, int column, const QString &name,
                                   std::function<std::optional<QString>(const QString &)> rule, int lines) {
  QLabel *error = caption(QString(), this, 13, 600, kError);
  error->setObjectName(name);
  error->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The height is fixed for the message lines it can hold plus 2 px, so a message that appears or
  // clears never moves the rows below it.
  error->setFixedHeight(lines * error->fontMetrics().lineSpacing() + 2);
  grid->addWidget(error, row * 3 + 2, column);
  m_rules.append({edit, error, rule});
  // Each edit re-runs the rule; a rule that returns no message clears the text.
  connect(edit, &QLineEdit::textEdited, error, [error, rule](const QString &t) { error->setText(rule(t).value_or(QString())); });
  return error;
}

// The fields, three to a row: names and id, birthdate and phone, the choices, the opt-ins and the notes.
void CustomerAddScreen::buildFields(QVBoxLayout *col) {
  // The dropdowns and Notes are placed at explicit grid rows that follow the same 3r+1 pattern as
  // addField: grid rows 4, 7 and 10 are the field rows of form rows 1, 2 and 3.
  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(20);
  grid->setVerticalSpacing(6);
  auto addChoiceCaption = [&](int row, int column, const QString &label) {
    QLabel *c = caption(label, this);
    grid->addWidget(c, row * 3, column);
    return c;
  };

  QLineEdit *first = addField(grid, 0, 0, QStringLiteral("First name"), QStringLiteral("John"), &m_controller->firstNameController);
  m_firstNameError = addRule(grid, first, 0, 0, QStringLiteral("firstNameError"), [](const QString &t) {
    // The required check runs first, so an empty first name shows the required message instead of
    // the name rule's message.
    const std::optional<QString> required = Validators::validateRequired(t);
    return required ? required : Validators::validateName(t);
  });
  QLineEdit *last = addField(grid, 0, 1, QStringLiteral("LastName"), QStringLiteral("Doe"), &m_controller->lastNameController);
  addRule(grid, last, 0, 1, QStringLiteral("lastNameError"), &Validators::validateName);

  addField(grid, 1, 0, QStringLiteral("GOVT .ID"), QStringLiteral("GOVT .ID Number"), &m_controller->governmentIdNumberController);
  addChoiceCaption(1, 1, QStringLiteral("Govt ID Type"));
  m_govtIdType = new CustomDropdown(
      true,
      [this](const QVariant &v) {
        // Clearing the dropdown stores an empty string, which refreshChoices reads as "no type
        // chosen".
        m_controller->governmentId = v.isNull() ? QString() : v.toString();
      },
      {}, QVariant(), this);
  grid->addWidget(m_govtIdType, 4, 1);
  QLineEdit *birth = addField(grid, 1, 2, QStringLiteral("Birthdate"), QStringLiteral("Birthdate"), &m_controller->dateOfBirthController);
  // Picked only: no typing.
  birth->setReadOnly(true);
  birth->setCursor(Qt::PointingHandCursor);
  // The filter opens the date picker on a mouse release over this field; see eventFilter.
  birth->installEventFilter(this);

  QLineEdit *phone = addField(grid, 2, 0, QStringLiteral("Phone Number"), QStringLiteral("Phone Number"), &m_controller->mobileNoController);
  phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  // Two lines are kept for the phone message, which is the longest this field can show.
  addRule(grid, phone, 2, 0, QStringLiteral("phoneError"), &Validators::validatePhone, 2);
  m_groupCaption = addChoiceCaption(2, 1, QStringLiteral("Type of customer"));
  // A null choice stores no group (nullopt) instead of an empty name.
  m_group = new CustomDropdown(
      true, [this](const QVariant &v) { m_controller->customerGroup = v.isNull() ? std::nullopt : std::optional<QString>(v.toString()); },
      {}, QVariant(), this);
  grid->addWidget(m_group, 7, 1);

  addField(grid, 3, 0, QStringLiteral("Location"), QStringLiteral("Enter Home Address"), &m_controller->locationController);
  m_storeCaption = addChoiceCaption(3, 1, QStringLiteral("Fav Store"));
  m_store = new CustomDropdown(
      true,
      [this](const QVariant &v) {
        // The store is matched by name against the loaded list; no match, or a cleared choice,
        // leaves no favourite. If several stores share a name, the last one wins.
        m_controller->favouriteStore.reset();
        const auto &stores = m_controller->storeList.value();
        if (!v.isNull() && stores)
          for (const GetStoreData &s : *stores)
            if (s.name.value_or(QString()) == v.toString()) m_controller->favouriteStore = s;
        m_controller->storeList.refresh();
      },
      {}, QVariant(), this);
  grid->addWidget(m_store, 10, 1);

  QLineEdit *email = addField(grid, 4, 0, QStringLiteral("Email Address"), QStringLiteral("john.doe@example.com"),
                              &m_controller->emailController);
  email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  addRule(grid, email, 4, 0, QStringLiteral("emailError"), &Validators::validateEmail);
  buildOptIns(grid);
  // The notes fill the third column beside the rows below Birthdate, so the form and its button fit the window.
  grid->addWidget(caption(QStringLiteral("Notes"), this), 6, 2);
  auto *notes = new Textarea(&m_controller->notesController, this);
  notes->setObjectName(QStringLiteral("Notes"));
  notes->setMaximumHeight(110);
  m_notes = notes;
  grid->addWidget(notes, 7, 2, 5, 1, Qt::AlignTop);
  // The three columns share the width equally.
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  col->addLayout(grid);
}

// "Opt In (Promotional)": the Email and SMS tick boxes, which follow the controller's values.
void CustomerAddScreen::buildOptIns(QGridLayout *grid) {
  // Grid rows 12 and 13 come right after the store's message row (11), so they form a fifth form
  // row in column 1.
  grid->addWidget(caption(QStringLiteral("Opt In (Promotional)"), this), 12, 1);
  auto *toggles = new QHBoxLayout;
  m_emailToggle = toggle(QStringLiteral("Email"), this);
  m_smsToggle = toggle(QStringLiteral("SMS"), this);
  toggles->addWidget(m_emailToggle);
  toggles->addWidget(m_smsToggle);
  toggles->addStretch(1);
  grid->addLayout(toggles, 13, 1);
  // A click flips the controller's value instead of reading isChecked. The controller's change
  // then sets the box back through refreshFromController, so the box always shows the controller's
  // value. The "clicked" flag records that the cashier chose explicitly.
  connect(m_emailToggle, &QCheckBox::clicked, this, [this] {
    m_controller->allowedEmail = !m_controller->allowedEmail.value();
    m_controller->optedEmailClicked = true;
  });
  connect(m_smsToggle, &QCheckBox::clicked, this, [this] {
    m_controller->allowedSms = !m_controller->allowedSms.value();
    m_controller->optedSmsClicked = true;
  });
  connect(&m_controller->allowedEmail, &ObservableBase::changed, this, &CustomerAddScreen::refreshFromController);
  connect(&m_controller->allowedSms, &ObservableBase::changed, this, &CustomerAddScreen::refreshFromController);
}

void CustomerAddScreen::buildSaveButton(QVBoxLayout *col) {
  m_save = new QPushButton(QStringLiteral("Save Customer"), this);
  m_save->setObjectName(QStringLiteral("saveCustomer"));
  m_save->setCursor(Qt::PointingHandCursor);
  m_save->setFont(appFont(16, 700));
  m_save->setMinimumSize(220, 48);
  // The background is the app colour's name, put in place of %1 after the @-names have been
  // resolved.
  m_save->setStyleSheet(style::sheet(QStringLiteral("QPushButton { border: none; border-radius: 10px; color: @pureWhite; background: %1; }"
                                       "QPushButton:disabled { color: @mutedText; background: @hairline; }"))
                            .arg(appColor().name()));
  connect(m_save, &QPushButton::clicked, this, &CustomerAddScreen::save);
  col->addWidget(m_save, 0, Qt::AlignLeft);
}

CustomerAddScreen::~CustomerAddScreen() {
  // Aborts a download that is still running, so its finished handler finds the screen gone and
  // stores nothing.
  if (m_imageReply) m_imageReply->abort();
  // A picture chosen here never outlives the form. (At the end of the run the controller may be gone first.)
  if (CustomerController *c = Get::tryFind<CustomerController>(); c && c == m_controller) {
    c->base64Image.clear();
    c->removeImage = false;
  }
}

QCalendarWidget *CustomerAddScreen::birthDateCalendar() const { return m_calendar.data(); }

// Returns the first field whose label matches, or nullptr if none does.
QLineEdit *CustomerAddScreen::field(const QString &caption) const {
  for (const auto &f : m_fields)
    if (f.first == caption) return f.second;
  return nullptr;
}

// The QPointer guards against the screen being destroyed while the controller loads. On failure,
// m_loaded stays false, so Save stays disabled and the error line shows.
QCoro::Task<void> CustomerAddScreen::loadExisting() {
  QPointer<CustomerAddScreen> self(this);
  const std::optional<Data> d = co_await m_controller->loadCustomerForEdit(this, *m_customerId);
  if (!self) co_return;
  if (!d) {
    m_loadError->show();
    refreshFromController();
    co_return;
  }
  // The image URL is built from the customer's image name, or from an empty name if the customer
  // has none.
  m_imageUrl = ApiAppConstants::imageUrl(d->image.value_or(QString()));
  m_loaded = true;
  refreshFromController();
  // Runs after m_loaded is set and the fields are refreshed, so the form can be used before the
  // picture arrives.
  loadStoredPicture();
}

void CustomerAddScreen::refreshChoices() {
  QList<DropdownEntry> types;
  for (const IdName &t : m_controller->governmentIdTypes.value()) types.append({t.name, t.id});
  // An empty governmentId selects nothing; otherwise the stored id is passed as the selected
  // value.
  m_govtIdType->setEntries(types, m_controller->governmentId.isEmpty() ? QVariant() : QVariant(m_controller->governmentId));
  const QStringList groups = m_controller->customerGroupNames.value();
  QList<DropdownEntry> groupEntries;
  for (const QString &g : groups) groupEntries.append({g, g});
  // A stored group is selected only if it is among the loaded names; otherwise the dropdown shows
  // no choice.
  const QVariant chosenGroup = m_controller->customerGroup && groups.contains(*m_controller->customerGroup)
                                   ? QVariant(*m_controller->customerGroup)
                                   : QVariant();
  m_group->setEntries(groupEntries, chosenGroup);
  // With no groups the dropdown is hidden; its caption stays.
  m_group->setVisible(!groups.isEmpty());
  const auto &stores = m_controller->storeList.value();
  QList<DropdownEntry> storeEntries;
  if (stores)
    for (const GetStoreData &s : *stores) storeEntries.append({s.name.value_or(QString()), s.name.value_or(QString())});
  // The favourite store is selected by its name, and only once the store list has loaded.
  const QVariant chosenStore = m_controller->favouriteStore && stores
                                   ? QVariant(m_controller->favouriteStore->name.value_or(QString()))
                                   : QVariant();
  m_store->setEntries(storeEntries, chosenStore);
  // Until the store list has a value, even an empty one, the store dropdown is hidden.
  m_store->setVisible(stores.has_value());
}

void CustomerAddScreen::refreshFromController() {
  m_emailToggle->setChecked(m_controller->allowedEmail.value());
  m_smsToggle->setChecked(m_controller->allowedSms.value());
  // In update mode the opt-ins are shown but cannot be changed.
  m_emailToggle->setEnabled(!m_isUpdate);
  m_smsToggle->setEnabled(!m_isUpdate);
  refreshChoices();
  refreshPicture();
  refreshSaveButton();
}

void CustomerAddScreen::refreshSaveButton() {
  m_save->setText(m_isSaving ? QStringLiteral("Please wait...") : QStringLiteral("Save Customer"));
  // The button stays enabled during a save; save() itself refuses a second run while m_isSaving is
  // set.
  m_save->setEnabled(m_loaded);
}

void CustomerAddScreen::refreshPicture() {
  QImage shown;
  // A pending pick always wins over the stored picture.
  if (!m_controller->base64Image.isEmpty()) {
    shown.loadFromData(QByteArray::fromBase64(m_controller->base64Image.toLatin1()));
  } else if (!m_imageUrl.isEmpty()) {
    const QVariant stored = m_picture->property("storedPicture");
    if (stored.canConvert<QImage>()) shown = stored.value<QImage>();
  }
  // A URL counts as a picture even before its download has finished, so the label and Remove show,
  // with an empty label until the image arrives.
  const bool hasPicture = !m_controller->base64Image.isEmpty() || !m_imageUrl.isEmpty();
  if (!shown.isNull())
    m_picture->setPixmap(QPixmap::fromImage(shown.scaled(m_picture->size() - QSize(4, 4), Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation)));
  else
    m_picture->clear();
  m_picture->setVisible(hasPicture);
  m_remove->setVisible(hasPicture);
}

void CustomerAddScreen::loadStoredPicture() {
  if (m_imageUrl.isEmpty()) return;
  // Only same-origin redirects are followed. The request always goes to the network and is never
  // saved to a cache, and a transfer that stalls for 15 s stops.
  QNetworkRequest request{QUrl(m_imageUrl)};
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setTransferTimeout(15000);
  QNetworkReply *reply = pictures().get(request);
  m_imageReply = reply;
  QPointer<CustomerAddScreen> self(this);
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    // Aborts as soon as more than the cap has arrived, so an oversized body is never fully
    // downloaded.
    if (received > kMaxStoredPictureBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, reply, [self, reply] {
    reply->deleteLater();
    if (!self || reply->error() != QNetworkReply::NoError) return;
    // Reads one byte past the cap to detect an oversized body: 4 MiB is 4194304 bytes, so a read
    // of 4194305 bytes means the body is too large and is refused.
    QByteArray bytes = reply->read(kMaxStoredPictureBytes + 1);
    if (bytes.size() > kMaxStoredPictureBytes) return;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The allocation limit is a process-wide setting of QImageReader, not one limited to this
    // reader.
    QImageReader::setAllocationLimit(kPictureAllocationLimitMb);
    const QImage image = reader.read();
    if (image.isNull()) return;
    // The decoded image is kept as a property of the label, and refreshPicture takes it from there
    // whenever no pick is pending.
    self->m_picture->setProperty("storedPicture", image);
    self->refreshPicture();
  });
}

bool CustomerAddScreen::eventFilter(QObject *watched, QEvent *event) {
  // Only a mouse release on the Birthdate field is consumed and opens the picker; every other
  // event passes on.
  if (watched == field(QStringLiteral("Birthdate")) && event->type() == QEvent::MouseButtonRelease) {
    openBirthDatePicker();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CustomerAddScreen::openBirthDatePicker() {
  // While a calendar from an earlier call is still open, another tap does nothing.
  if (m_calendar) return;
  // "Today" is taken in the store's time zone, so the latest allowed date follows the store and
  // not the terminal.
  const QDate today = Clock::instance()->now().toTimeZone(storeTimeZone()).date();
  const QDate latest = CustomerController::latestBirthDate(today);
  const QDate earliest = CustomerController::earliestBirthDate();
  // Only the first ten characters are parsed, so "1990-05-17T00:00" reads as 17 May 1990. An empty
  // or unreadable value opens the calendar at the latest allowed date.
  QDate shown = QDate::fromString(m_controller->dateOfBirthController.value().left(10), QStringLiteral("yyyy-MM-dd"));
  if (!shown.isValid()) shown = latest;
  // Clamped for display only: a stored date outside the range stays until the cashier picks.
  shown = std::clamp(shown, earliest, latest);

  auto *card = new DialogCard(nullptr, 16, 20);
  card->setObjectName(QStringLiteral("BirthDatePicker"));
  auto *col = new QVBoxLayout(card);
  col->setContentsMargins(20, 20, 20, 20);
  col->addWidget(caption(QStringLiteral("Birthdate"), card, 18, 700));
  auto *calendar = new QCalendarWidget(card);
  // The calendar refuses dates outside the range, so a click always gives a date between earliest
  // and latest.
  calendar->setDateRange(earliest, latest);
  calendar->setSelectedDate(shown);
  calendar->setCurrentPage(shown.year(), shown.month());
  calendar->setGridVisible(false);
  calendar->setMinimumSize(380, 300);
  col->addWidget(calendar);
  auto *cancel = new QPushButton(QStringLiteral("Cancel"), card);
  cancel->setFont(appFont(14, 700));
  cancel->setMinimumHeight(36);
  col->addWidget(cancel, 0, Qt::AlignRight);
  card->adjustSize();
  m_calendar = calendar;
  DialogBarrier *barrier = openAppDialog(this, card);
  QPointer<CustomerAddScreen> self(this);
  connect(cancel, &QPushButton::clicked, card, [card] { closeAppDialog(card); });
  // The handlers use the card as their context, so they are disconnected when the card goes. A
  // click writes the date into the controller's three birthdate values and then closes the picker;
  // the field itself follows through its binding.
  connect(calendar, &QCalendarWidget::clicked, card, [self, card](const QDate &date) {
    if (self) {
      const QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
      self->m_controller->pickedDateOfBirth = date;
      self->m_controller->pickedDateOfBirthText = text;
      self->m_controller->dateOfBirthController = text;
    }
    closeAppDialog(card);
  });
  Q_UNUSED(barrier);
}

void CustomerAddScreen::openPictureSheet() {
  // Only one picture sheet is open at a time; m_sheet tracks the open card.
  if (m_sheet) return;
  auto *card = new DialogCard(nullptr, 16, 20);
  card->setObjectName(QStringLiteral("PictureSourceSheet"));
  auto *col = new QVBoxLayout(card);
  col->setContentsMargins(20, 20, 20, 20);
  col->setSpacing(8);
  auto line = [card, col](const QString &text, const QString &name) {
    auto *b = new QPushButton(text, card);
    b->setObjectName(name);
    b->setFont(appFont(16, 600));
    b->setMinimumSize(320, 48);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(style::sheet(QStringLiteral("QPushButton { text-align: left; padding: 0 12px; border: none; color: @inkText;"
                                    " background: @pureWhite; } QPushButton:hover { background: @softFill; }")));
    col->addWidget(b);
    return b;
  };
  QPushButton *gallery = line(QStringLiteral("Pick from Gallery"), QStringLiteral("pickFromGallery"));
  QPushButton *camera = line(QStringLiteral("Take a Picture"), QStringLiteral("takeAPicture"));
  card->adjustSize();
  m_sheet = card;
  openAppDialog(this, card);
  QPointer<CustomerAddScreen> self(this);
  // The sheet closes before the pick starts, and the pick starts only if the screen still exists.
  auto choose = [self, card](bool useCamera) {
    closeAppDialog(card);
    if (self) startTask(self->pickPicture(useCamera), "customer picture");
  };
  connect(gallery, &QPushButton::clicked, card, [choose] { choose(false); });
  connect(camera, &QPushButton::clicked, card, [choose] { choose(true); });
}

QCoro::Task<void> CustomerAddScreen::pickPicture(bool camera) {
  QPointer<CustomerAddScreen> self(this);
  // The two numbers are passed to the picker as they stand; their meaning is defined by
  // CustomerImagePicker.
  const auto result = co_await CustomerImagePicker::instance()->pickImage(
      this, camera ? CustomerImagePicker::Source::Camera : CustomerImagePicker::Source::Gallery, 720, 95);
  if (!self) co_return;
  // A picker error is shown as a toast and leaves the current picture unchanged.
  if (!result.picture.error.isEmpty()) {
    CommonMethod::showToastUsingDefaultSystem(this, result.picture.error, QStringLiteral("Picture"),
                                              QStringLiteral("error"));
    co_return;
  }
  if (result.picture.base64.isEmpty()) co_return; // cancelled
  // A new pick replaces any pending picture and cancels an earlier Remove.
  m_controller->base64Image = result.picture.base64;
  m_controller->removeImage = false;
  refreshPicture();
}

bool CustomerAddScreen::validate() {
  bool ok = true;
  QLineEdit *firstBad = nullptr;
  // Every rule runs, with no stop at the first failure, so each message under a field is up to
  // date after Save.
  for (const FieldRule &r : m_rules) {
    const std::optional<QString> why = r.rule(r.field->text());
    r.error->setText(why.value_or(QString()));
    if (why && !firstBad) firstBad = r.field;
    ok = ok && !why;
  }
  if (firstBad) {
    firstBad->setFocus();
    // The page scrolls: bring the first refused field into view.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
      if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
        scroll->ensureWidgetVisible(firstBad, 20, 60);
        break;
      }
  }
  return ok;
}

QString CustomerAddScreen::fieldError(const QString &caption) const {
  for (const FieldRule &r : m_rules)
    if (field(caption) == r.field) return r.error->text();
  return {};
}

void CustomerAddScreen::save() {
  // Refuses while loading, when any rule fails, and while a save is already running; a refused
  // save leaves the button as it was.
  if (!m_loaded || !validate() || m_isSaving) return;
  m_isSaving = true;
  refreshSaveButton();
  startTask(runSave(), "customer save");
}

QCoro::Task<void> CustomerAddScreen::runSave() {
  QPointer<CustomerAddScreen> self(this);
  // The controller, the id and the back action are copied before the await, because the screen may
  // be destroyed while the save runs.
  CustomerController *c = m_controller;
  const std::optional<QString> id = m_customerId;
  auto onBack = m_onBack;
  try {
    const bool saved = co_await c->createNewCustomer(this, id);
    if (saved && self) {
      // The page closes the form; without the form the page itself has gone.
      if (onBack) onBack();
      startTask(showSuccessDialog(self, QStringLiteral("Customer details saved successfully"), QStringLiteral("Saved!")),
                "customer saved dialog");
    }
  } catch (const CustomerSaveUnconfirmed &e) {
    qCWarning(lcCustomer) << "customer save not confirmed";
    CommonMethod::showToastUsingDefaultSystem(self, QString::fromUtf8(e.what()), QStringLiteral("Not confirmed by the back office"),
                                              QStringLiteral("error"));
  } catch (const CustomerSaveError &e) {
    qCWarning(lcCustomer) << "customer save refused";
    // The back office's own words say why (a customer who already exists is named there).
    const QString why = QString::fromUtf8(e.what()).trimmed();
    CommonMethod::showToastUsingDefaultSystem(
        self, why.isEmpty() ? QStringLiteral("Customer add failed!") : QStringLiteral("Customer add failed! ") + why,
        QStringLiteral("Could not process request."), QStringLiteral("error"));
  } catch (const std::exception &e) {
    // Any other failure shows only the generic message; the exception's text goes neither to the
    // toast nor to the log.
    qCWarning(lcCustomer) << "customer save failed";
    const QString why;
    CommonMethod::showToastUsingDefaultSystem(
        self, why.isEmpty() ? QStringLiteral("Customer add failed!") : QStringLiteral("Customer add failed! ") + why,
        QStringLiteral("Could not process request."), QStringLiteral("error"));
  }
  // The saving state is reset only if the screen survived; after a successful save the form has
  // normally gone.
  if (!self) co_return;
  m_isSaving = false;
  refreshSaveButton();
}
