/*
 * Gives the engine a file-picking service built on QFileDialog, parented to the engine's host
 * window while the engine exists. openFile blocks until the user chooses. openFileAsync returns at
 * once and reports the choice through a callback.
 */
#include "file_selection/file_selection_plugin.h"
#include "engine/engine.h"
#include "engine/services.h"
#include <QFileDialog>
#include <QPointer>
#include <memory>

namespace {
class FileDialogSelection : public engine::FileSelectionService {
public:
  explicit FileDialogSelection(engine::Engine *engine) : engine_(engine) {}
  QString openFile(const QString &title, const QStringList &nameFilters) override {
    QWidget *parent = engine_ ? engine_->hostWindow() : nullptr;
    // The filters are joined with ";;", the separator QFileDialog expects between filter entries.
    // A cancelled dialog gives an empty string.
    return QFileDialog::getOpenFileName(parent, title, QString(), nameFilters.join(QStringLiteral(";;")));
  }
  void openFileAsync(const QString &title, const QStringList &nameFilters,
                     std::function<void(const QString &)> done) override {
    QWidget *parent = engine_ ? engine_->hostWindow() : nullptr;
    auto *dialog = new QFileDialog(parent, title, QString(), nameFilters.join(QStringLiteral(";;")));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The shared flag makes done run exactly once. After fileSelected, finished still fires, and
    // its empty report is dropped; on cancel only finished fires, which reports an empty string.
    auto reported = std::make_shared<bool>(false);
    auto report = [done = std::move(done), reported](const QString &file) {
      if (*reported) return;
      *reported = true;
      done(file);
    };
    // The dialog is the connection context, so the connections go when WA_DeleteOnClose deletes
    // it.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, report);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [report](int) { report(QString()); });
    // Not modal to a nested loop: the application's own event loop keeps running while it is open.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
  }

private:
  // QPointer turns null if the engine is destroyed, and dialogs then open without a parent window.
  QPointer<engine::Engine> engine_;
};
} // namespace

void FileSelectionPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar) {
  registrar->registerService(engine::kFileSelectionService, new FileDialogSelection(registrar->engine()));
}
