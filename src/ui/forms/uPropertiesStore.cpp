/*
 * Keeps a list of component properties, in the order they were added, each with a text reader and
 * a writer that may refuse text, and moves them to and from an INI state file. Restoring sets
 * whatever the file holds and a writer accepts. Storing rebuilds the whole text and replaces the
 * file through QSaveFile.
 */
#include "ui/forms/uPropertiesStore.h"

#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

TPropertiesStore::TPropertiesStore(const QString& name, QObject* parent) : QObject(parent) {
    setObjectName(name);
}

void TPropertiesStore::Add(QObject* component, const QString& property, TReader read,
                           TWriter write) {
    FProperties.push_back({component, property, std::move(read), std::move(write)});
}

QString TPropertiesStore::SectionName(const QObject& component) {
    // For objectName "grid" on a QTableView this gives "grid: QTableView".
    return component.objectName() + QStringLiteral(": ") +
           QString::fromLatin1(component.metaObject()->className());
}

QString TPropertiesStore::FileName() const {
    return QDir::current().filePath(objectName());
}

int TPropertiesStore::RestoreFrom(const QString& fileName) const {
    if (!QFileInfo(fileName).isFile())
        return 0;
    const TIniFile ini(fileName);
    // A key that is missing reads as this text, which no property accepts.
    const QString missing = QStringLiteral("\x01");
    int set = 0;
    for (const TProperty& p : FProperties) {
        const QString text = ini.ReadString(SectionName(*p.Component), p.Name, missing);
        // A writer that returns false is not counted: with three properties, one key missing and
        // one text refused, the result is 1.
        if (text != missing && p.Write(text))
            ++set;
    }
    return set;
}

void TPropertiesStore::StoreTo(const QString& fileName) const {
    // Each value goes on one line of its own, whatever it holds.
    const auto oneLine = [](QString text) {
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        // A value "a", CR, LF, "b" becomes "a", two spaces, "b".
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    };
    QString text = QStringLiteral("[Main]\r\nVersion=%1\r\n").arg(Version);
    QString section;
    for (const TProperty& p : FProperties) {
        const QString value = p.Read();
        if (value.isEmpty())
            continue;
        const QString name = SectionName(*p.Component);
        // A header is written only when the section differs from that of the previous property
        // written, so consecutive properties of one component share it.
        if (name != section) {
            text += QStringLiteral("\r\n[%1]\r\n").arg(oneLine(name));
            section = name;
        }
        text += oneLine(p.Name) + QLatin1Char('=') + oneLine(value) + QStringLiteral("\r\n");
    }
    QSaveFile file(fileName);
    // The three bytes written first are the byte-order mark. The old file is replaced only if
    // commit succeeds.
    if (!file.open(QIODevice::WriteOnly) || file.write("\xEF\xBB\xBF") != 3 ||
        file.write(text.toUtf8()) < 0 || !file.commit())
        throw Exception(
            QCoreApplication::translate("TIniFile", "Unable to write to %1").arg(fileName));
}
