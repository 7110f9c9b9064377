#pragma once
// The picture of a customer's government ID: read from a file, made into the JPEG the back office stores,
// and the picker the form asks for one.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSize>
#include <QString>

namespace engine {
class FileSelectionService;
}

struct CustomerPicture {
  QString base64; // standard padded base64 of the JPEG; empty on failure
  QString error;  // why the file was refused; empty on success
  QSize size;     // the JPEG's size
  bool ok() const { return error.isEmpty() && !base64.isEmpty(); }
};

// Files larger than this are refused before they are read.
inline constexpr qint64 kMaxPictureFileBytes = 20 * 1024 * 1024;
// Decoding refuses pictures whose pixels would take more than this.
inline constexpr int kPictureAllocationLimitMb = 128;

// Reads the picture file: refused above 20 MB or when it is not a picture; decoded within the allocation
// limit; only scaled down, to `maxWidth` pixels wide; transparency laid on white; written as JPEG of
// `quality` without metadata.
CustomerPicture encodeCustomerPicture(const QString &path, int maxWidth = 720, int quality = 95);

// Where the form gets a picture from.
class CustomerImagePicker {
public:
  enum class Source { Gallery, Camera };
  struct Result {
    CustomerPicture picture; // empty picture and no error: the cashier cancelled
  };
  virtual ~CustomerImagePicker() = default;
  virtual QCoro::Task<Result> pickImage(QObject *context, Source source, int maxWidth, int quality) = 0;

  // The picker in use (the terminal's own unless a test installs another).
  static CustomerImagePicker *instance();
  static void setInstance(CustomerImagePicker *picker);
  // The file chooser the terminal's picker opens for the gallery (set by the root application).
  static void setFileSelection(engine::FileSelectionService *service);
};
