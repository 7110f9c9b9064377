#pragma once
// Files shipped with the application, named by asset key ("assets/images/png/splashN.png",
// "assets/fonts/barlow/barlow-latin-400-normal.woff2"). The root application sets the folder that holds
// them (the engine's assets path); without it the source tree (POS_SOURCE_DIR, tests) or data/app_assets
// beside the program is used.
#include <QString>

void setAssetRoot(const QString &dir);
QString assetRoot();
// The file of an asset key.
QString assetFile(const QString &key);
