#pragma once
// A private CUPS scheduler for a test: cupsd on a Unix socket in a temporary folder, with the print queues the
// test adds, reached by libcups through CUPS_SERVER (set while the sandbox runs). Nothing of the machine's own
// CUPS is touched but one cups-pdf instance file (/etc/cups/cups-pdf-<instance>.conf), removed again.
//
//   CupsSandbox cups;
//   if (!cups.start()) QSKIP(qPrintable(cups.whyNot()));
//   cups.addRawQueue("kick", "socket://127.0.0.1:" + QString::number(port));
//   cups.addPdfQueue("receipts");           // prints into cups.pdfDir()
//   cups.setDefault("kick");
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class QProcess;

class CupsSandbox {
public:
  CupsSandbox();
  ~CupsSandbox();
  CupsSandbox(const CupsSandbox &) = delete;
  CupsSandbox &operator=(const CupsSandbox &) = delete;

  // Starts cupsd (at most 10 s); false with the reason in whyNot() where it cannot run here (not root, no
  // cupsd, no socket).
  bool start();
  void stop();
  QString whyNot() const { return m_why; }
  QString socketPath() const;

  // A raw queue (no driver) whose device is `deviceUri`.
  bool addRawQueue(const QString &name, const QString &deviceUri);
  // A raw queue whose make and model reads `makeAndModel` (a small PPD of its own, no filters).
  bool addModelQueue(const QString &name, const QString &deviceUri, const QString &makeAndModel);
  // A cups-pdf queue writing into pdfDir(), text kept extractable (pdftocairo).
  bool addPdfQueue(const QString &name);
  bool setDefault(const QString &name);
  // Stops a queue (cupsdisable): it keeps accepting jobs but prints none.
  bool stopQueue(const QString &name);
  bool removeQueue(const QString &name);
  QString pdfDir() const;
  // The PDFs cups-pdf wrote, oldest first.
  QStringList pdfFiles() const;
  // Waits until the PDF count reaches `count` (at most `ms`).
  bool waitForPdfs(int count, int ms = 20000) const;

private:
  bool lpadmin(const QStringList &args);
  bool run(const QString &tool, const QStringList &args);
  std::unique_ptr<QTemporaryDir> m_dir;
  std::unique_ptr<QProcess> m_cupsd;
  QString m_why;
  QString m_instance;
  QByteArray m_previousServer;
  bool m_hadServer = false;
};
