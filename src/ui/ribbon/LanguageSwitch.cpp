/*
 * A combo box of the two languages, each item carrying its TLanguage value as item data. A choice
 * applies the language, selects whatever language is then in effect, and writes that language to
 * the main settings file. A failure at either step shows a message box and stops nothing.
 */
#include "ui/ribbon/LanguageSwitch.h"

#include "platform/Exceptions.h"
#include "platform/MessageBox.h"

#include <QSignalBlocker>

TLanguageSwitch::TLanguageSwitch(QString mainSettingsFile, QWidget* parent)
    : QComboBox(parent), FMainSettingsFile(std::move(mainSettingsFile)) {
    setObjectName(QStringLiteral("cbLanguage"));
    for (const TLanguage language : {TLanguage::Ukrainian, TLanguage::English})
        addItem(LanguageName(language), int(language));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ShowCurrent();
    connect(this, &QComboBox::activated, this,
            [this](int index) { Choose(TLanguage(itemData(index).toInt())); });
}

void TLanguageSwitch::Choose(TLanguage language) {
    if (!ApplyLanguage(language))
        ShowMessage(tr("The texts of this language could not be loaded."));
    // Runs whether or not ApplyLanguage succeeded, so the box and the settings file both follow
    // the language in effect rather than the one clicked.
    ShowCurrent();
    try {
        WriteLanguage(TIniFile(FMainSettingsFile), CurrentLanguage());
    } catch (const Exception& e) {
        ShowMessage(tr("The language is changed, but it cannot be remembered for the next "
                       "start:\r") +
                    e.Message());
    }
}

void TLanguageSwitch::ShowCurrent() {
    // Signals are blocked so that this change of index emits nothing. When the current language
    // matches no item, findData gives -1 and the box shows no choice.
    const QSignalBlocker quiet(this);
    setCurrentIndex(findData(int(CurrentLanguage())));
}
