// The fake card terminal as a program (the demo): prints "FAKE_TERMINAL <port>" once listening.
//   fake_terminal [port] [--mode approve|decline|approve-then-decline|decline-then-approve|silence|close|...]
#include "fake_terminal.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  quint16 port = 0;
  std::optional<FakeTerminal::Behaviour> mode;
  const QStringList args = app.arguments().mid(1);
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--mode") && i + 1 < args.size()) {
      mode = FakeTerminal::behaviourNamed(args[++i]);
      if (!mode) {
        std::fprintf(stderr, "fake_terminal: unknown mode %s\n", qPrintable(args[i]));
        return 2;
      }
    } else {
      port = quint16(args[i].toUShort());
    }
  }
  FakeTerminal terminal;
  if (mode) terminal.setDefaultBehaviour(*mode);
  // Each approval names its own transaction, so a refund of a sale paid on two cards goes back to each.
  terminal.setDistinctTransactions(true);
  if (!terminal.listen(port)) {
    std::fprintf(stderr, "fake_terminal: cannot listen on 127.0.0.1:%u\n", unsigned(port));
    return 1;
  }
  std::printf("FAKE_TERMINAL %u\n", unsigned(terminal.port()));
  std::fflush(stdout);
  return app.exec();
}
