#pragma once
// The application's stores opened in a temporary folder that is removed with this object.
//
//   TempStores m_stores{TempStores::KeyValue | TempStores::Preferences};
//   void initTestCase() { QVERIFY(m_stores.open()); }            // one folder for the whole suite
//   void init() { QVERIFY(m_stores.openCase()); }                // or a fresh folder for each test case
//   void cleanup() { m_stores.close(); }
#include <QString>
#include <QTemporaryDir>

class TempStores {
public:
  enum Store {
    KeyValue = 0x1,    // the session key-value store
    Preferences = 0x2, // the preferences document
    Records = 0x4,     // the record store (initHive)
  };
  enum Layout {
    InFolder,   // key-value store and preferences in the folder itself
    InAppData,  // in appDataDir() below it, where the application keeps them
  };

  explicit TempStores(int stores, Layout layout = InFolder) : m_stores(stores), m_layout(layout) {}
  // The session store is closed before its folder goes: what it still holds is written there now, not at the
  // process's exit into a folder made again under the removed one.
  ~TempStores();
  TempStores(const TempStores &) = delete;
  TempStores &operator=(const TempStores &) = delete;

  // Makes the temporary folder the documents folder and opens the chosen stores there. False when the
  // temporary folder could not be made.
  bool open();
  // The same in a new sub-folder "case<N>", so each test case starts from empty stores.
  bool openCase();
  // Closes the stores it opens: key-value store, preferences, record store.
  void close();

  QString path() const { return m_root.path(); } // the temporary folder
  QString folder() const { return m_folder; }    // where the stores were last opened

private:
  bool openIn(const QString &folder);

  QTemporaryDir m_root;
  int m_stores;
  Layout m_layout;
  int m_case = 0;
  QString m_folder;
};
