// The ribbon's choice of language ("Мова"): "Українська" or "English", each name in its own
// language. Nothing is chosen while the program shows the design's texts. A choice takes
// effect at once in every open window (config/Language.h) and is written to the main
// settings file, so the next start opens in it; a file that cannot be written is named in
// a message box and the choice holds for this run.
#pragma once

#include "config/Language.h"

#include <QComboBox>

class TLanguageSwitch : public QComboBox {
    Q_OBJECT

public:
    // mainSettingsFile: where the choice is kept.
    explicit TLanguageSwitch(QString mainSettingsFile, QWidget* parent = nullptr);

    // The language as if the operator had chosen it.
    void Choose(TLanguage language);

private:
    void ShowCurrent();

    QString FMainSettingsFile;
};
