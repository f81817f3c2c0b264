/*
 * Picks the starting folder for file dialogs: documents if it exists, otherwise home.
 */
#include "ui/forms/FileDialogs.h"

#include <QDir>
#include <QStandardPaths>

QString DocumentsFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}
