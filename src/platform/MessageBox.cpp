/*
 * Routes plain messages and standard-error texts through two separate process-wide handlers, each
 * a function-local static created on first use. ShowMessage and ShowStandardError hand their text
 * to Deliver, which calls the installed handler or, when none is set, writes the text to standard
 * error. The install functions swap in a new handler and return the one they replace. A recorder
 * installs an appending handler when constructed and puts the previous one back when destroyed, so
 * nested recorders restore handlers in reverse order of creation.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <utility>

namespace {

MessageHandler& CurrentHandler() {
    static MessageHandler handler;
    return handler;
}

MessageHandler& CurrentErrorHandler() {
    static MessageHandler handler;
    return handler;
}

// Without a handler (no display, a command-line tool) the text goes to standard error.
void Deliver(const MessageHandler& handler, const QString& text) {
    if (handler) {
        handler(text);
        return;
    }
    QString shown = text;
    // Message texts use "\r" as their line break, so each one becomes a newline on the terminal.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    std::fprintf(stderr, "%s\n", shown.toLocal8Bit().constData());
}

} // namespace

void ShowMessage(const QString& text) {
    Deliver(CurrentHandler(), text);
}

MessageHandler InstallMessageHandler(MessageHandler handler) {
    return std::exchange(CurrentHandler(), std::move(handler));
}

// The lambda captures this, so the recorder must not move while its handler is installed; copying
// is deleted.
MessageRecorder::MessageRecorder()
    : FPrevious(InstallMessageHandler([this](const QString& text) { FMessages.append(text); })) {}

MessageRecorder::~MessageRecorder() {
    InstallMessageHandler(std::move(FPrevious));
}

QString StandardErrorText(const QString& message) {
    // For example, "Disk full" ends in 'l', which sorts after '.', and becomes "Disk full.";
    // "Done!" stays as it is, since '!' sorts before '.'.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void ShowStandardError(const QString& message) {
    Deliver(CurrentErrorHandler(), StandardErrorText(message));
}

MessageHandler InstallStandardErrorHandler(MessageHandler handler) {
    return std::exchange(CurrentErrorHandler(), std::move(handler));
}

TStandardErrorRecorder::TStandardErrorRecorder()
    : FPrevious(
          InstallStandardErrorHandler([this](const QString& text) { FMessages.append(text); })) {}

TStandardErrorRecorder::~TStandardErrorRecorder() {
    InstallStandardErrorHandler(std::move(FPrevious));
}
