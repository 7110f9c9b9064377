/*
 * Turns a picture file into a base64 JPEG and provides the picker that the customer form asks for
 * one. encodeCustomerPicture checks the file in order — readable, small enough, a readable picture
 * header, pixel memory within the limit — before decoding it, then scales it down, lays it on
 * white and writes a JPEG into memory. The terminal's FilePicker asks the file selection service
 * given to setFileSelection for a file and passes it to the encoder; instance returns that picker
 * unless setInstance installed another.
 */
#include "app/pages/customer_screen/customer_picture.h"

#include "app/components/colors.h"
#include "app/model/customer/customer_log.h"
#include "engine/services.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <memory>
#include <optional>

CustomerPicture encodeCustomerPicture(const QString &path, int maxWidth, int quality) {
  CustomerPicture out;
  const QFileInfo info(path);
  if (!info.isFile() || !info.isReadable()) {
    out.error = QStringLiteral("The picture file could not be read.");
    return out;
  }
  // Each check runs before the costlier next step: a file-system look, then the header alone, then
  // the full decode.
  if (info.size() > kMaxPictureFileBytes) {
    out.error = QStringLiteral("The picture is larger than 20 MB.");
    return out;
  }
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize declared = reader.size();
  if (!reader.canRead() || !declared.isValid()) {
    out.error = QStringLiteral("The file is not a picture.");
    return out;
  }
  // Four bytes a pixel, computed in 64 bits: 8000 × 6000 × 4 = 192,000,000 bytes, more than the
  // 134,217,728 of 128 MB, so it is refused before decoding.
  if (qint64(declared.width()) * declared.height() * 4 > qint64(kPictureAllocationLimitMb) * 1024 * 1024) {
    out.error = QStringLiteral("The picture is too large.");
    return out;
  }
  // The allocation limit is process-wide for QImageReader and also bounds the decode itself.
  QImageReader::setAllocationLimit(kPictureAllocationLimitMb);
  QImage image = reader.read();
  if (image.isNull()) {
    out.error = QStringLiteral("The file is not a picture.");
    return out;
  }
  // Only wider pictures are scaled: 1000 × 800 with maxWidth 720 becomes 720 × 576.
  if (image.width() > maxWidth) image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
  // A fresh opaque canvas: transparent parts become white and no text or colour metadata is carried over.
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(pureWhite());
  {
    QPainter p(&flat);
    p.drawImage(0, 0, image);
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpg");
  writer.setQuality(quality);
  if (!writer.write(flat)) {
    out.error = QStringLiteral("The picture could not be converted.");
    return out;
  }
  // Base64 uses only ASCII characters, so reading it as Latin-1 is exact.
  out.base64 = QString::fromLatin1(jpeg.toBase64());
  out.size = flat.size();
  return out;
}

namespace {
// Null until setFileSelection is called; the gallery then answers with an error.
engine::FileSelectionService *g_files = nullptr;

// Its only signal lets the coroutine await the chooser's callback.
class PickWaiter : public QObject {
  Q_OBJECT
Q_SIGNALS:
  void picked(const QString &file);
};

// The terminal's picker: the gallery is a picture file chosen through the file selection service; the
// terminal has no camera.
class FilePicker : public CustomerImagePicker {
public:
  QCoro::Task<Result> pickImage(QObject *, Source source, int maxWidth, int quality) override {
    Result r;
    if (source == Source::Camera) {
      r.picture.error = QStringLiteral("No camera on this terminal.");
      co_return r;
    }
    if (!g_files) {
      r.picture.error = QStringLiteral("No picture source on this terminal.");
      co_return r;
    }
    // The waiter has no parent; the guard notices if it is deleted before the callback, and it is
    // freed with deleteLater once the answer is in.
    auto *waiter = new PickWaiter;
    QPointer<PickWaiter> guard(waiter);
    // Shared with the callback, so a late answer still has somewhere to go after this coroutine
    // has finished.
    auto answer = std::make_shared<std::optional<QString>>();
    g_files->openFileAsync(QStringLiteral("Pick from Gallery"),
                           {QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.webp)")},
                           [guard, answer](const QString &file) {
                             *answer = file;
                             if (guard) Q_EMIT guard->picked(file);
                           });
    // A chooser that waits in its own loop has answered already.
    QString file;
    // When the callback ran inside openFileAsync, its signal fired before anyone awaited it, so
    // waiting for it would never end; the stored answer is taken instead.
    if (*answer) file = **answer;
    else file = co_await qCoro(waiter, &PickWaiter::picked);
    if (guard) guard->deleteLater();
    // No file name means the cashier cancelled: an empty picture with no error.
    if (file.isEmpty()) co_return r;
    r.picture = encodeCustomerPicture(file, maxWidth, quality);
    if (!r.picture.ok()) qCWarning(lcCustomer) << "picture refused:" << r.picture.error;
    co_return r;
  }
};

CustomerImagePicker *g_picker = nullptr;
} // namespace

// The terminal's picker is built on the first call and lives until the program ends.
CustomerImagePicker *CustomerImagePicker::instance() {
  static FilePicker terminalPicker;
  return g_picker ? g_picker : &terminalPicker;
}

void CustomerImagePicker::setInstance(CustomerImagePicker *picker) { g_picker = picker; }

void CustomerImagePicker::setFileSelection(engine::FileSelectionService *service) { g_files = service; }

#include "customer_picture.moc"
