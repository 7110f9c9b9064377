#include "file_selection/file_selection_plugin.h"
#include "engine/engine.h"
#include "engine/services.h"
#include <QFileDialog>
#include <QPointer>

namespace {
class FileDialogSelection : public engine::FileSelectionService {
public:
  explicit FileDialogSelection(engine::Engine *engine) : engine_(engine) {}
  QString openFile(const QString &title, const QStringList &nameFilters) override {
    QWidget *parent = engine_ ? engine_->hostWindow() : nullptr;
    return QFileDialog::getOpenFileName(parent, title, QString(), nameFilters.join(QStringLiteral(";;")));
  }

private:
  QPointer<engine::Engine> engine_;
};
} // namespace

void FileSelectionPluginRegisterWithRegistrar(engine::PluginRegistrar *registrar) {
  registrar->registerService(engine::kFileSelectionService, new FileDialogSelection(registrar->engine()));
}
