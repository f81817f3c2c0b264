// The system's one message channel: the modal message box and the standard error box, each
// behind one replaceable handler. Message texts use "\r" as their line break; the handler
// that draws a real box maps it for display. The program installs real boxes at start;
// tests install recorders so that each text is asserted exactly as the system produced it.
//
// The standard error box shows an error that no handler of the system catches while the
// user interface runs: its message with a full stop added when the last character sorts
// after the full stop, the caption "Lodvar." and a stop icon; the application goes on.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Caption of every message box of the system.
inline const QString ApplicationTitle = QStringLiteral("Lodvar.");

using MessageHandler = std::function<void(const QString& text)>;

// Shows a modal box with the text, one OK button and the application title;
// returns when the box is closed. Without an installed handler the text goes to
// standard error, so a program without a display still reports it.
void ShowMessage(const QString& text);

// Installs a handler and returns the one it replaces (empty for the default).
MessageHandler InstallMessageHandler(MessageHandler handler);

// Records every message while it lives, in place of the real box.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    const QStringList& Messages() const noexcept { return FMessages; }
    void Clear() { FMessages.clear(); }

private:
    QStringList FMessages;
    MessageHandler FPrevious;
};

// The message with the full-stop rule of the standard error box applied.
QString StandardErrorText(const QString& message);

// Shows the standard error box for an error's message; returns when it is closed.
// Without an installed handler the text goes to standard error.
void ShowStandardError(const QString& message);

// Installs a handler for the standard error box (it receives the final text) and
// returns the one it replaces.
MessageHandler InstallStandardErrorHandler(MessageHandler handler);

// Records the texts of the standard error box while it lives.
class TStandardErrorRecorder {
public:
    TStandardErrorRecorder();
    ~TStandardErrorRecorder();
    TStandardErrorRecorder(const TStandardErrorRecorder&) = delete;
    TStandardErrorRecorder& operator=(const TStandardErrorRecorder&) = delete;

    const QStringList& Messages() const noexcept { return FMessages; }

private:
    QStringList FMessages;
    MessageHandler FPrevious;
};
