#include "app/Application.h"

#include "platform/Exceptions.h"

#include <QMessageBox>
#include <cstdio>
#include <exception>
#include <utility>

namespace {

void ShowBox(const QString& text, QMessageBox::Icon icon) {
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The same text on standard error: what a site administrator starting the program
    // from a terminal, or a script driving it, can read after the box is gone.
    std::fprintf(stderr, "%s\n", shown.toLocal8Bit().constData());
    QMessageBox box(icon, ApplicationTitle, shown, QMessageBox::Ok);
    // Messages carry database and file texts: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void InstallMessageBoxes() {
    InstallMessageHandler([](const QString& text) { ShowBox(text, QMessageBox::NoIcon); });
    InstallStandardErrorHandler([](const QString& text) { ShowBox(text, QMessageBox::Critical); });
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        ShowStandardError(e.Message());
    } catch (const std::exception& e) {
        ShowStandardError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
