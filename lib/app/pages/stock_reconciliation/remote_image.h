#pragma once
// A small picture loaded from a back-office address. Only http and https addresses are fetched (a relative
// path is taken under the image root); anything else, a failed load or a picture over the size cap shows the
// empty frame.
#include <QLabel>
#include <QPointer>
#include <QString>

class QNetworkReply;

class RemoteImage : public QLabel {
  Q_OBJECT
public:
  static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

  RemoteImage(const QString &address, int size, QWidget *parent = nullptr);
  ~RemoteImage() override;

  // The address fetched, or empty when the given one was refused.
  QString url() const { return m_url; }
  // The address to fetch for `address`: http(s) only; a path without a scheme is put under the image root.
  static QString resolve(const QString &address);

private:
  QString m_url;
  int m_size;
  QPointer<QNetworkReply> m_reply;
};
