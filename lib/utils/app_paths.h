#pragma once
// Where the terminal keeps its files on disk.
#include <QString>

// The user's documents folder. The environment variable VELTORA_POS_HOME (tests, demo) or
// setAppDocumentsDir() takes its place.
QString appDocumentsDir();
// Overrides the documents folder for this process (tests). An empty text restores the default.
void setAppDocumentsDir(const QString &dir);

// appDocumentsDir() + "/app_data": the record store, the session store and the preferences live here.
QString appDataDir();

// Creates `dir` (with parents) when missing and restricts it to its owner (0700).
// Returns false when it cannot be created.
bool ensurePrivateDir(const QString &dir);
// Restricts an existing file to its owner (0600).
bool restrictToOwner(const QString &filePath);
