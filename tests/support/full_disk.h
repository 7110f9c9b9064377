#pragma once
// A real full disk for the terminal's stores: a small tmpfs mounted on a temporary folder, the stores moved onto
// it, then filled to its last byte, so a write fails with ENOSPC (SQLITE_FULL in the record store) as on a
// terminal whose disk is full. Going, it puts the stores back where they were and unmounts.
//
//   FullDisk disk;
//   if (!disk.mounted()) QSKIP("a tmpfs cannot be mounted here");
//   QVERIFY(disk.moveStores(FullDisk::Records | FullDisk::Session));
//   disk.fill();
//
// Mounting needs root (suites run as root in CI); a suite skips its case where it cannot mount.
#include <QString>
#include <QTemporaryDir>

class FullDisk {
public:
  enum Store {
    Records = 0x1, // the record store (initHive): reopened, empty, on the tmpfs
    Session = 0x2,     // the session key-value store: its document copied onto the tmpfs and reopened there
    Preferences = 0x4, // the preferences document: copied onto the tmpfs and reopened there
  };

  explicit FullDisk(int megabytes = 4);
  ~FullDisk();
  FullDisk(const FullDisk &) = delete;
  FullDisk &operator=(const FullDisk &) = delete;

  bool mounted() const { return m_mounted; }
  QString folder() const { return m_dir.path(); }
  // Opens the chosen stores on the tmpfs (before fill()). False when one could not be moved.
  bool moveStores(int stores);
  // Fills what is left of the tmpfs with one file, to its last byte.
  void fill();
  // Removes the filling file: the stores can write again.
  void free();

private:
  QTemporaryDir m_dir;
  bool m_mounted = false;
  int m_moved = 0;
  QString m_documents;  // the documents folder before moveStores()
  QString m_sessionDir; // the session store's folder before moveStores()
  QString m_preferencesDir; // the preferences' folder before moveStores()
};
