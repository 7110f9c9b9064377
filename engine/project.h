#pragma once
// The engine project: a base folder (relative paths resolve against the program's folder, never the working
// directory), the three paths inside it, and the entry arguments handed to the application.
#include "engine/engine_export.h"
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace engine {

class ENGINE_EXPORT Project {
public:
  explicit Project(const QString &basePath);

  // The folder of the running program (QCoreApplication::applicationDirPath, or /proc/self/exe before the
  // application object exists).
  static QString programFolder();

  QString basePath() const;      // absolute
  QString assetsPath() const;    // <base>/app_assets
  QString icuDataPath() const;   // <base>/icudtl.dat (optional on this platform)
  QString appLibraryPath() const; // <base>/app.so

  void setEntryArguments(const std::vector<std::string> &arguments) { arguments_ = arguments; }
  const std::vector<std::string> &entryArguments() const { return arguments_; }

private:
  QString base_;
  std::vector<std::string> arguments_;
};

} // namespace engine
