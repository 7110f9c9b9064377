/*
 * Builds the profile page's seven caption-and-value rows from the registered authentication
 * controller and the saved warehouse, and keeps seven labels in step with them. rows() is static
 * and touches no widget, so it can be checked alone. The constructor creates the labels once, and
 * rebuild() writes the output of rows() into them by index, both at construction and on every
 * change of the controller's user record or administrator flag. Without a controller every user
 * field and the role read "NA".
 */
#include "app/pages/profile_page/profile_page.h"
#include "core/shown_text.h"

#include "app/components/app_text_style.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/registry.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace {
const QString kNa = QStringLiteral("NA");

// Only an absent field becomes "NA"; a present but empty string is shown empty.
QString shown(const std::optional<QString> &value) { return value.value_or(kNa); }
} // namespace

QList<QPair<QString, QString>> ProfilePage::rows(AuthenticationController *auth) {
  const std::optional<SignedInUser> none;
  // Binding the reference to a local empty optional lets one name serve both with and without a
  // controller; `none` lives as long as `user` in this call.
  const std::optional<SignedInUser> &user = auth ? auth->currentUser() : none;
  const bool admin = auth && auth->userIsAdmin();
  QString role = kNa;
  // The administrator flag wins over the role name: an admin with roleName "Cashier" still reads
  // "Admin". An empty role name falls back to "NA".
  if (admin) {
    role = QStringLiteral("Admin");
  } else if (user && user->roleName && !user->roleName->isEmpty()) {
    role = *user->roleName;
  }
  QString warehouse = kNa;
  // A store name is a back-office text: shown on its line, without controls.
  if (const auto store = getSavedWareHouse(); store && store->name) warehouse = shown_text::neutralised(*store->name);
  return {
      {QStringLiteral("Full Name: "), user ? shown(user->fullName) : kNa},
      {QStringLiteral("User Name: "), user ? shown(user->name) : kNa},
      {QStringLiteral("Email: "), user ? shown(user->email) : kNa},
      {QStringLiteral("Phone: "), user ? shown(user->phone) : kNa},
      {QStringLiteral("DOB: "), user ? shown(user->birthDate) : kNa},
      {QStringLiteral("Role: "), role},
      {QStringLiteral("Warehouse: "), warehouse},
  };
}

ProfilePage::ProfilePage(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ProfilePage"));
  m_auth = Get::tryFind<AuthenticationController>();

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(10);
  auto *title = new QLabel(QStringLiteral("Profile Details"), this);
  title->setObjectName(QStringLiteral("profileTitle"));
  AppTextStyle::normalBold24().applyTo(title);
  layout->addWidget(title);
  auto *divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  layout->addWidget(divider);

  // Seven matches the number of pairs rows() returns; rebuild() writes only as many rows as both
  // lists hold.
  for (int i = 0; i < 7; ++i) {
    auto *row = new QLabel(this);
    row->setObjectName(QStringLiteral("profileRow_%1").arg(i));
    row->setTextFormat(Qt::PlainText); // back-office text shown as it stands
    AppTextStyle::normalSemiBold15().applyTo(row);
    // Index 6 is the warehouse row, the last pair of rows().
    if (i == 6) layout->addSpacing(16); // the warehouse row stands a little apart
    layout->addWidget(row);
    m_rows.append(row);
  }
  layout->addStretch(1);

  if (m_auth) {
    connect(&m_auth->currentUser, &ObservableBase::changed, this, &ProfilePage::rebuild);
    connect(&m_auth->userIsAdmin, &ObservableBase::changed, this, &ProfilePage::rebuild);
  }
  rebuild();
}

void ProfilePage::rebuild() {
  const auto list = rows(m_auth);
  for (int i = 0; i < m_rows.size() && i < list.size(); ++i) m_rows[i]->setText(list[i].first + list[i].second);
}

QStringList ProfilePage::rowTexts() const {
  QStringList out;
  for (QLabel *row : m_rows) out.append(row->text());
  return out;
}
