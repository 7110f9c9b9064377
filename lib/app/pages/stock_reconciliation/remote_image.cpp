/*
 * Shows a picture fetched over the network inside a fixed square frame. resolve() first turns the
 * given address into an http(s) URL or refuses it; the constructor then starts one GET on the
 * shared client, and the reply's signals do the rest. The reply aborts itself past the size cap,
 * and on success sets a scaled pixmap. The label's destructor aborts a reply still pending.
 */
#include "app/pages/stock_reconciliation/remote_image.h"
#include "app/components/app_style.h"

#include "core/common_method.h"
#include "utils/app_constants.h"
#include "utils/network_http/network_http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPixmap>
#include <QUrl>

namespace {
QNetworkAccessManager &images() { return *NetworkHttp::separateClient(); }
} // namespace

QString RemoteImage::resolve(const QString &address) {
  const QString trimmed = address.trimmed();
  if (trimmed.isEmpty()) return QString();
  // A text without a scheme is taken as a path and put under the image root, e.g. "items/a.png"
  // becomes ApiAppConstants::imageUrl("items/a.png"); the result is then checked like any other
  // address.
  QUrl url(trimmed);
  if (url.scheme().isEmpty()) url = QUrl(ApiAppConstants::imageUrl(trimmed));
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return QString();
  return url.toString();
}

RemoteImage::RemoteImage(const QString &address, int size, QWidget *parent)
    : QLabel(parent), m_url(resolve(address)), m_size(size) {
  setFixedSize(size, size);
  setAlignment(Qt::AlignCenter);
  setStyleSheet(style::sheet(QStringLiteral("background: @panelFill; border-radius: 4px;")));
  // A refused address sends no request and leaves the empty frame.
  if (m_url.isEmpty()) return;
  QNetworkRequest request{QUrl(m_url)};
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  request.setTransferTimeout(15000);
  m_reply = images().get(request);
  QPointer<RemoteImage> self(this);
  QNetworkReply *reply = m_reply;
  // The byte count is checked as data arrives, so a picture over kMaxBytes is stopped mid-download
  // instead of being read whole.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received > kMaxBytes) reply->abort();
  });
  // The QPointer lets the handler see that the label was destroyed first; an aborted or failed
  // reply carries an error, so no pixmap is set.
  connect(reply, &QNetworkReply::finished, reply, [self, reply] {
    reply->deleteLater();
    if (!self || reply->error() != QNetworkReply::NoError) return;
    QPixmap picture;
    if (picture.loadFromData(reply->read(kMaxBytes)))
      self->setPixmap(picture.scaled(self->m_size, self->m_size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  });
}

RemoteImage::~RemoteImage() {
  if (m_reply) m_reply->abort();
}
