/*
 * Builds the modal frame around a dialog's content and, unless headerless, a header whose Cancel
 * reopens the cash-management dialog. The opener is a process-wide function set through
 * setCashManagementOpener; the wrapper only keeps the drawer id and callback to hand over.
 * Painting fills the widget as a rounded white panel, and the translucent background shows outside
 * the corners.
 */
#include "app/components/simple_modal_wrapper.h"

#include "app/components/rounded_panel.h"
#include "app/components/app_text_style.h"
#include "app/components/colors.h"
#include "app/components/modal_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace {
// A function-local static exists from its first use; until an opener is set it stays empty, and
// Cancel then only closes the dialog.
SimpleModalWrapper::CashManagementOpener &opener() {
  static SimpleModalWrapper::CashManagementOpener o;
  return o;
}
} // namespace

void SimpleModalWrapper::setCashManagementOpener(CashManagementOpener o) { opener() = std::move(o); }

SimpleModalWrapper::SimpleModalWrapper(QWidget *content, const QString &title, bool headerless,
                                       const QString &drawerId, std::function<void(const CashMove &)> callback,
                                       int width, int height, QWidget *parent)
    : QWidget(parent), m_content(content), m_drawerId(drawerId), m_callback(std::move(callback)) {
  setObjectName(QStringLiteral("SimpleModalWrapper"));
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(width, height);
  auto *l = new QVBoxLayout(this);
  l->setContentsMargins(30, 20, 30, 20);
  l->setSpacing(0);
  if (!headerless) {
    auto *row = new QHBoxLayout();
    auto *t = new QLabel(title, this);
    t->setObjectName(QStringLiteral("title"));
    t->setFont(appFont(18));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setFlat(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    row->addWidget(t);
    row->addStretch();
    row->addWidget(m_cancel);
    l->addLayout(row);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(30);
    l->addWidget(divider);
    l->addSpacing(15);
    // The host, drawer id and callback are copied before closeAppDialog, so nothing after the
    // close reads this object's members.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
      QPointer<QWidget> host = overlay::defaultHost();
      const QString drawer = m_drawerId;
      auto cb = m_callback;
      closeAppDialog(this);
      if (opener()) opener()(host.data(), drawer, cb);
    });
  }
  // A null content leaves the frame with the header alone, or empty when headerless.
  if (content) l->addWidget(content, 1);
}

void SimpleModalWrapper::paintEvent(QPaintEvent *) {
  paintRoundedFill(this, 10, pureWhite());
}
