// The language of the program's texts. With none chosen (TLanguage::Design) no translator
// is installed and every text reads as designed: Ukrainian labels, English messages. A
// chosen language installs the program's catalogue (built from translations/*.ts and
// embedded) with Qt's own (dialog buttons, calendars), and makes its locale the default;
// every open window then receives QEvent::LanguageChange and sets its texts again.
//
// The choice is kept in the main settings file under [LOCALE] UI_LANGUAGE; the design's
// [LOCALE] LANG is left as it is.
#pragma once

#include "platform/IniFile.h"

#include <QLocale>
#include <QString>

enum class TLanguage { Design, Ukrainian, English };

// "uk", "en"; empty for Design.
QString LanguageCode(TLanguage ALanguage);
// The language of a code; Design for an empty or unknown one.
TLanguage LanguageOfCode(const QString& ACode);
// Names as an operator looks for them, each in its own language.
QString LanguageName(TLanguage ALanguage);
// The locale of a language (dates, calendars); Design: the locale the process began with.
QLocale LanguageLocale(TLanguage ALanguage);

TLanguage ReadLanguage(const TIniFile& AMainSettings);
// A refused write raises Exception "Unable to write to <file name>".
void WriteLanguage(const TIniFile& AMainSettings, TLanguage ALanguage);

// Installs the language in place of the one before (needs a QCoreApplication). A catalogue
// of Qt's own that is not found is done without; the program's own are built in. Returns
// false when the program's catalogue could not be loaded (the texts then stay designed).
bool ApplyLanguage(TLanguage ALanguage);
TLanguage CurrentLanguage();
