/*
 * Builds the two-pane layout shared by the sign-in screens. A picture pane paints an asset centred
 * on white, and a form pane uses a chosen background; they share the width in a 2:1 ratio. fill
 * places a frame edge to edge over an existing screen. The helper functions fill the form pane's
 * layout with the logo, labels, a heading and the Cancel/Submit row.
 */
#include "app/pages/login_module/sign_in_frame.h"

#include "app/components/app_assets.h"
#include "app/components/colors.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/widget/common_button.h"
#include "core/navigator.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

SignInPicturePane::SignInPicturePane(const QString &assetKey, QWidget *parent) : QWidget(parent), m_key(assetKey) {
  setObjectName(QStringLiteral("picturePane"));
  const QString file = assetFile(assetKey);
  // The picture is loaded only if the file exists. A missing asset leaves m_picture null, and the
  // pane then paints plain white.
  if (QFileInfo::exists(file)) m_picture.load(file);
}

void SignInPicturePane::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), pureWhite());
  if (m_picture.isNull()) return;
  // The picture is scaled to fit and then centred. Example: an 800x600 pane and a 400x400 picture
  // give a 600x600 image drawn at x=100, y=0.
  const QPixmap scaled = m_picture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  p.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
}

SignInFrame::SignInFrame(const QString &pictureKey, QColor formBackground, QWidget *parent) : QWidget(parent) {
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Stretch factors 2 and 1 give the picture pane two thirds of the width and the form pane one
  // third.
  row->addWidget(new SignInPicturePane(pictureKey, this), 2);
  m_form = new QWidget(this);
  m_form->setObjectName(QStringLiteral("formPane"));
  // Auto-fill is required for the palette's Window colour to be painted behind the form; without
  // it the background would not show.
  m_form->setAutoFillBackground(true);
  QPalette pal = m_form->palette();
  pal.setColor(QPalette::Window, formBackground);
  m_form->setPalette(pal);
  m_formLayout = new QVBoxLayout(m_form);
  m_formLayout->setContentsMargins(32, 32, 32, 32);
  m_formLayout->setSpacing(12);
  row->addWidget(m_form, 1);
}

// The frame becomes a child of screen, and the new QVBoxLayout is installed as screen's layout.
// screen must therefore have no layout yet, or Qt will not install this one.
SignInFrame *SignInFrame::fill(QWidget *screen, const QString &pictureKey, QColor formBackground) {
  auto *frame = new SignInFrame(pictureKey, formBackground, screen);
  auto *outer = new QVBoxLayout(screen);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
  return frame;
}

QWidget *makeSignInLogo(int height, QWidget *parent) {
  auto *logo = new QLabel(parent);
  logo->setObjectName(QStringLiteral("logo"));
  QPixmap pm(assetFile(QStringLiteral("assets/images/png/drawerN.png")));
  // If the logo image fails to load, the label keeps its fixed height anyway, so the heading below
  // stays in the same place.
  if (!pm.isNull()) logo->setPixmap(pm.scaledToHeight(height, Qt::SmoothTransformation));
  logo->setFixedHeight(height);
  return logo;
}

QLabel *makeSignInLabel(const QString &text, double size, int weight, QWidget *parent, const QColor &color) {
  auto *l = new QLabel(text, parent);
  styleSignInLabel(l, size, weight, color);
  return l;
}

SignInButtonRow addPickerReturnRow(QVBoxLayout *layout, QWidget *parent, std::function<void()> onSubmit) {
  const SignInButtonRow row = addSignInButtonRow(
      layout, parent,
      [] {
        // Cancel replaces the whole navigation stack with the user picker. When no Navigator
        // instance exists, Cancel does nothing.
        if (Navigator *nav = Navigator::instance()) nav->replaceAll(QStringLiteral("/login_users"));
      },
      QStringLiteral("Submit"), QStringLiteral("submit"), std::move(onSubmit), disabledFill());
  // Cancel visibility is decided once, when the row is built: it is hidden if getLoggedInUsers()
  // is empty.
  row.cancel->setVisible(!getLoggedInUsers().isEmpty());
  return row;
}

QLabel *addSignInHeading(QVBoxLayout *layout, QWidget *parent, const QString &title, const QString &line,
                         double lineSize, int lineWeight) {
  layout->addWidget(makeSignInLogo(80, parent));
  QLabel *t = makeSignInLabel(title, 28, 700, parent);
  layout->addWidget(t);
  // An empty line adds no widget, so the heading is then just the logo and the title.
  if (!line.isEmpty()) layout->addWidget(makeSignInLabel(line, lineSize, lineWeight, parent, mutedText()));
  return t;
}
