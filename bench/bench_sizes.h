#pragma once
// The catalogue sizes a benchmark runs at: "--sizes=1000,10000" on its command line (taken out of the arguments
// Google Benchmark reads), else all four.
#include <QByteArray>
#include <QList>

namespace bench {

inline QList<int> takeSizes(int &argc, char **argv) {
  QList<int> sizes{1000, 10000, 50000, 100000};
  for (int i = 1; i < argc; ++i) {
    const QByteArray a(argv[i]);
    if (!a.startsWith("--sizes=")) continue;
    sizes.clear();
    for (const QByteArray &s : a.mid(8).split(','))
      if (s.toInt() > 0) sizes << s.toInt();
    for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
    --argc;
    break;
  }
  return sizes;
}

} // namespace bench
