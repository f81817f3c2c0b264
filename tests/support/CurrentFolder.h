// A fresh temporary folder as the process's current folder while the object lives: the
// windows keep their state and settings files in the current folder. The previous current
// folder comes back when it goes.
#pragma once

#include <QDir>
#include <QTemporaryDir>

class TCurrentFolder {
public:
    TCurrentFolder() : FPrevious(QDir::currentPath()) {
        if (FFolder.isValid())
            QDir::setCurrent(FFolder.path());
    }
    ~TCurrentFolder() { QDir::setCurrent(FPrevious); }
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;

    bool isValid() const { return FFolder.isValid(); }
    QString path() const { return FFolder.path(); }
    QString filePath(const QString& name) const { return FFolder.filePath(name); }

private:
    QString FPrevious;
    QTemporaryDir FFolder;
};
