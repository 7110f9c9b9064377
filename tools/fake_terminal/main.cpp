// The fake card terminal as a program (the demo): prints "FAKE_TERMINAL <port>" once listening.
#include "fake_terminal.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  quint16 port = 0;
  if (argc > 1) port = quint16(QByteArray(argv[1]).toUShort());
  FakeTerminal terminal;
  if (!terminal.listen(port)) {
    std::fprintf(stderr, "fake_terminal: cannot listen on 127.0.0.1:%u\n", unsigned(port));
    return 1;
  }
  std::printf("FAKE_TERMINAL %u\n", unsigned(terminal.port()));
  std::fflush(stdout);
  return app.exec();
}
