#include "config/Language.h"

#include "config/SettingsFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Qt's catalogues that hold texts our windows show: buttons, calendars, file dialogs, the
// map view's context menu.
constexpr std::array QtCatalogues = {"qtbase", "qtwebengine"};

struct TInstalled {
    TLanguage Language = TLanguage::Design;
    // A translator removes itself from the application when it is destroyed.
    std::vector<std::unique_ptr<QTranslator>> Translators;
    std::optional<QLocale> DesignLocale;
};

TInstalled& Installed() {
    static TInstalled installed;
    return installed;
}

// A catalogue of Qt's: where Qt keeps them, else beside the program (a Windows
// deployment's "translations" folder).
bool LoadQtCatalogue(QTranslator& translator, const QString& name) {
    const QStringList folders = {
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    for (const QString& folder : folders)
        if (translator.load(name, folder))
            return true;
    return false;
}

} // namespace

QString LanguageCode(TLanguage ALanguage) {
    switch (ALanguage) {
    case TLanguage::Ukrainian:
        return QStringLiteral("uk");
    case TLanguage::English:
        return QStringLiteral("en");
    case TLanguage::Design:
        break;
    }
    return QString();
}

TLanguage LanguageOfCode(const QString& ACode) {
    const QString code = ACode.trimmed().toLower();
    for (const TLanguage language : {TLanguage::Ukrainian, TLanguage::English})
        if (code == LanguageCode(language))
            return language;
    return TLanguage::Design;
}

// Each language in its own name, not translated: an operator who cannot read the texts
// now shown still finds their language in the list.
QString LanguageName(TLanguage ALanguage) {
    switch (ALanguage) {
    case TLanguage::Ukrainian:
        return QStringLiteral("Українська");
    case TLanguage::English:
        return QStringLiteral("English");
    case TLanguage::Design:
        break;
    }
    return QString();
}

QLocale LanguageLocale(TLanguage ALanguage) {
    switch (ALanguage) {
    case TLanguage::Ukrainian:
        return QLocale(QLocale::Ukrainian, QLocale::Ukraine);
    case TLanguage::English:
        // Weeks begin on Monday, as they do for the operators.
        return QLocale(QLocale::English, QLocale::UnitedKingdom);
    case TLanguage::Design:
        break;
    }
    return Installed().DesignLocale.value_or(QLocale());
}

TLanguage ReadLanguage(const TIniFile& AMainSettings) {
    return LanguageOfCode(ReadKey(AMainSettings, MainSettings::UiLanguage));
}

void WriteLanguage(const TIniFile& AMainSettings, TLanguage ALanguage) {
    WriteKey(AMainSettings, MainSettings::UiLanguage, LanguageCode(ALanguage));
}

bool ApplyLanguage(TLanguage ALanguage) {
    TInstalled& installed = Installed();
    if (!installed.DesignLocale)
        installed.DesignLocale = QLocale();
    installed.Translators.clear();
    installed.Language = TLanguage::Design;

    bool loaded = true;
    if (ALanguage != TLanguage::Design) {
        const QString code = LanguageCode(ALanguage);
        auto own = std::make_unique<QTranslator>();
        loaded = own->load(QStringLiteral(":/i18n/lodvar_") + code);
        if (loaded) {
            for (const char* catalogue : QtCatalogues) {
                auto qt = std::make_unique<QTranslator>();
                if (LoadQtCatalogue(*qt, QString::fromLatin1(catalogue) + QLatin1Char('_') + code))
                    installed.Translators.push_back(std::move(qt));
            }
            // Installed last, so it is asked first.
            installed.Translators.push_back(std::move(own));
            installed.Language = ALanguage;
        }
    }
    // The locale first: the windows read it when they hear of the change.
    QLocale::setDefault(LanguageLocale(installed.Language));
    for (const std::unique_ptr<QTranslator>& translator : installed.Translators)
        QCoreApplication::installTranslator(translator.get());
    if (installed.Translators.empty()) {
        // Back to the design's texts with nothing installed: the windows still hear of it.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    }
    return loaded;
}

TLanguage CurrentLanguage() {
    return Installed().Language;
}
