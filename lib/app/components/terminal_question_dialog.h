#pragma once
// The question after an unclear answer of the card terminal: "Check the payment terminal. Did the payment go
// through?" with "It went through" and "It did not go through". It stays on screen until the cashier answers
// (no tap outside, no Escape); `answered` gets true for "It went through". Only a tap answers: the buttons take
// no keyboard focus, and keys (Space, Return, Enter, Escape, a scanned code) are dropped while it is open.
#include <QString>
#include <QWidget>
#include <functional>

class QObject;

namespace terminal_question {
// Opens the dialog over the window of `context` and returns its card (object name "terminalQuestionDialog";
// its text "terminalQuestionText", its buttons "terminalWentThrough" and "terminalDidNotGoThrough").
QWidget *ask(QObject *context, const QString &question, std::function<void(bool wentThrough)> answered);
} // namespace terminal_question
