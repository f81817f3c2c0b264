// The program's texts in each language: the main window (its grids' header menus and the
// date edits' calendars included) and the login dialog, opened offscreen, show no text of
// the other language; Qt's own texts follow; switching from the ribbon while the main
// window is open sets the ribbon, the grid headers and the status bar again, and is kept.
#include "../../app/SessionTestKit.h"
#include "app/uDM.h"
#include "config/Language.h"
#include "data/uDMQueries.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "ui/forms/ufrmMain.h"
#include "ui/grid/Grid.h"
#include "ui/ribbon/LanguageSwitch.h"
#include "ui/ribbon/Ribbon.h"
#include "ui/ribbon/RibbonEdits.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// A text an operator can see, and where it is.
struct TShownText {
    QString Where;
    QString Text;
};

QString NameOf(const QObject& object) {
    return QString::fromLatin1(object.metaObject()->className()) + QLatin1Char(' ') +
           object.objectName();
}

// A name of the database contract (a field without a caption of its own): data, the same
// in every language.
bool IsFieldName(const QString& text) {
    static const QRegularExpression field(QStringLiteral("^_?[a-z][a-z0-9]*(_[a-z0-9]+)*$"));
    return field.match(text).hasMatch();
}

void AddText(QList<TShownText>& texts, const QObject& object, const char* what,
             const QString& text) {
    if (!text.trimmed().isEmpty() && !IsFieldName(text))
        texts.append({NameOf(object) + QLatin1Char(' ') + QLatin1String(what), text});
}

// The header captions of a view's model; the rows are data and stay out.
void AddHeaders(QList<TShownText>& texts, const QAbstractItemView& view) {
    const QAbstractItemModel* model = view.model();
    if (model == nullptr)
        return;
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        const int count = orientation == Qt::Horizontal ? model->columnCount() : 0;
        for (int section = 0; section < count; ++section)
            for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                AddText(texts, view, "header",
                        model->headerData(section, orientation, role).toString());
    }
}

void AddActions(QList<TShownText>& texts, const QObject& root) {
    for (const QAction* action : root.findChildren<QAction*>()) {
        AddText(texts, *action, "text", action->text());
        if (action->toolTip() != action->text())
            AddText(texts, *action, "tooltip", action->toolTip());
    }
}

// Every text the widget and its children show: captions, hints, titles, tab texts, the
// items of combo boxes, the special texts of edits, header captions and action texts.
QList<TShownText> ShownTexts(const QWidget& root) {
    QList<TShownText> texts;
    QList<const QWidget*> widgets{&root};
    for (const QWidget* child : root.findChildren<QWidget*>())
        widgets.append(child);
    for (const QWidget* widget : widgets) {
        if (widget->isWindow())
            AddText(texts, *widget, "title", widget->windowTitle());
        AddText(texts, *widget, "tooltip", widget->toolTip());
        AddText(texts, *widget, "status tip", widget->statusTip());
        // The login dialog's indicator shows the keyboard layout's own name.
        const bool layoutName = widget->objectName() == QLatin1String("lblLang");
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !layoutName)
            AddText(texts, *widget, "text", label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            AddText(texts, *widget, "text", button->text());
        if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
            AddText(texts, *widget, "placeholder", edit->placeholderText());
        if (const auto* box = qobject_cast<const QGroupBox*>(widget))
            AddText(texts, *widget, "title", box->title());
        if (const auto* menu = qobject_cast<const QMenu*>(widget))
            AddText(texts, *widget, "title", menu->title());
        if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) {
            AddText(texts, *widget, "special text", spin->specialValueText());
            AddText(texts, *widget, "text", spin->text());
        }
        if (const auto* number = qobject_cast<const QDoubleSpinBox*>(widget)) {
            AddText(texts, *widget, "prefix", number->prefix());
            AddText(texts, *widget, "suffix", number->suffix());
        }
        if (const auto* combo = qobject_cast<const QComboBox*>(widget))
            for (int i = 0; i < combo->count(); ++i)
                AddText(texts, *widget, "item", combo->itemText(i));
        if (const auto* bar = qobject_cast<const QTabBar*>(widget))
            for (int i = 0; i < bar->count(); ++i) {
                AddText(texts, *widget, "tab", bar->tabText(i));
                AddText(texts, *widget, "tab tooltip", bar->tabToolTip(i));
            }
        if (const auto* view = qobject_cast<const QAbstractItemView*>(widget))
            AddHeaders(texts, *view);
        if (const auto* grid = qobject_cast<const TGridView*>(widget))
            AddText(texts, *widget, "empty text", grid->EmptyText());
        if (const auto* group = qobject_cast<const TRibbonGroup*>(widget))
            AddText(texts, *widget, "caption", group->Caption());
    }
    AddActions(texts, root);
    return texts;
}

// The language names of the switch are each written in their own language.
bool IsLanguageName(const QString& text) {
    return text == LanguageName(TLanguage::Ukrainian) || text == LanguageName(TLanguage::English);
}

bool ForeignToEnglish(const QString& text) {
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return !IsLanguageName(text) && cyrillic.match(text).hasMatch();
}

// Latin words other than names (of the program, of formats and products, of keys) that
// Ukrainian texts keep as they are; Russian letters that Ukrainian has not.
bool ForeignToUkrainian(const QString& text) {
    if (IsLanguageName(text))
        return false;
    static const QStringList names = {
        QStringLiteral("Lodvar"), QStringLiteral("MBTiles"),       QStringLiteral("KML"),
        QStringLiteral("KMZ"),    QStringLiteral("GeoJSON"),       QStringLiteral("CSV"),
        QStringLiteral("PNG"),    QStringLiteral("SQLite"),        QStringLiteral("PostgreSQL"),
        QStringLiteral("ID"),     QStringLiteral("OpenStreetMap"), QStringLiteral("Esc")};
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    for (const QRegularExpressionMatch& word : latinWord.globalMatch(text))
        if (!names.contains(word.captured()))
            return true;
    static const QRegularExpression russian(QStringLiteral("[ыэъёЫЭЪЁ]"));
    return russian.match(text).hasMatch();
}

struct TLanguageCase {
    const char* Name;
    TLanguage Language;
    bool (*Foreign)(const QString&);
};

const TLanguageCase LanguageCases[] = {
    {"Ukrainian", TLanguage::Ukrainian, ForeignToUkrainian},
    {"English", TLanguage::English, ForeignToEnglish},
};

std::string Foreign(const QList<TShownText>& texts, bool (*foreign)(const QString&)) {
    QStringList found;
    for (const TShownText& shown : texts)
        if (foreign(shown.Text))
            found << shown.Where + QStringLiteral(": \"") + shown.Text + QLatin1Char('"');
    return found.join(QLatin1Char('\n')).toStdString();
}

const QDate RangeBegin(2026, 10, 1);
const QDate RangeEnd(2026, 11, 30);

// A session site with the test server, a main window on it, and the language put back to
// the design's after each case.
template <class TBase>
class TLanguageFixture : public TBase {
protected:
    void SetUp() override {
        FSite.MakeFolders();
        QDir::setCurrent(FSite.UserBinDir());
    }
    void TearDown() override {
        FWindow.reset();
        ApplyLanguage(TLanguage::Design);
    }

    void OpenMainWindow() {
        FDm = std::make_unique<TDMQueries>();
        TPgTestServer& server = TPgTestServer::Instance();
        server.PointAt(*FDm->cnn);
        // A second address makes the status bar name the server in use.
        FDm->cnn->SetFurtherServers({{server.Host(), server.Port()}});
        FWindow = std::make_unique<TfrmMain>(*FDm);
        FWindow->resize(1280, 800);
        FWindow->edDateBegin->SetEditValue(QDateTime(RangeBegin, QTime(0, 0)));
        FWindow->edDateEnd->SetEditValue(QDateTime(RangeEnd, QTime(0, 0)));
        FWindow->cbFixEstimate->setChecked(true);
        FWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
        FWindow->actRefreshCommandsExecute();
        ASSERT_GT(FWindow->tvCommands->model()->rowCount(), 0);
    }

    // The main window's texts with its calendars and its grids' header menus opened.
    QList<TShownText> MainWindowTexts() {
        for (TNullableDateEdit* edit : {FWindow->edDateBegin, FWindow->edDateEnd})
            edit->calendarWidget(); // made on first use
        QList<TShownText> texts = ShownTexts(*FWindow);
        for (TGridView* view :
             {FWindow->tvCommands, FWindow->tvLodvars, FWindow->tvIntersections}) {
            std::unique_ptr<QMenu> menu(view->CreateHeaderMenu(0, FWindow.get()));
            texts += ShownTexts(*menu);
            for (const QAction* action : menu->actions())
                if (action->menu() != nullptr)
                    texts += ShownTexts(*action->menu());
        }
        return texts;
    }

    QString StatusBarText() const {
        const auto* server = FWindow->statusBar()->findChild<QLabel*>(QStringLiteral("lblServer"));
        return server != nullptr ? server->text() : QString();
    }

    TSessionSite FSite;
    std::unique_ptr<TDMQueries> FDm;
    std::unique_ptr<TfrmMain> FWindow;
    MessageRecorder FMessages;
};

using Translations = TLanguageFixture<testing::TestWithParam<TLanguageCase>>;

TEST_P(Translations, MainWindowShowsNoTextOfAnotherLanguage) {
    ASSERT_TRUE(ApplyLanguage(GetParam().Language));
    OpenMainWindow();
    const QList<TShownText> texts = MainWindowTexts();
    EXPECT_GT(texts.size(), 100);
    EXPECT_EQ(Foreign(texts, GetParam().Foreign), "");
    EXPECT_TRUE(FMessages.Messages().isEmpty()) << FMessages.Messages().join(u'\n').toStdString();
}

TEST_P(Translations, LoginDialogShowsNoTextOfAnotherLanguage) {
    FSite.WriteProfile();
    std::unique_ptr<Tdm> dm;
    {
        const TLoginDriver cancel([](TfrmLogin& dialog) { dialog.reject(); });
        dm = std::make_unique<Tdm>(nullptr, TSessionSite::PointAtServer);
    }
    ASSERT_TRUE(ApplyLanguage(GetParam().Language));
    TfrmLogin dialog(*dm);
    dialog.show();
    const QList<TShownText> texts = ShownTexts(dialog);
    EXPECT_EQ(Foreign(texts, GetParam().Foreign), "");
    // Its own texts are there to be judged: captions, buttons, the title.
    EXPECT_GE(texts.size(), 6);
}

// Qt's own texts (dialog buttons, calendars) come in the chosen language too.
TEST_P(Translations, QtsOwnTextsAndTheLocaleFollow) {
    ASSERT_TRUE(ApplyLanguage(GetParam().Language));
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    EXPECT_FALSE(GetParam().Foreign(cancel)) << cancel.toStdString();
    EXPECT_EQ(QLocale().language(), LanguageLocale(GetParam().Language).language());
    const QString month = QLocale().standaloneMonthName(12);
    EXPECT_FALSE(GetParam().Foreign(month)) << month.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Languages, Translations, testing::ValuesIn(LanguageCases),
                         [](const testing::TestParamInfo<TLanguageCase>& info) {
                             return std::string(info.param.Name);
                         });

class LanguageSwitch : public TLanguageFixture<testing::Test> {
protected:
    TLanguageSwitch& Switch() const {
        auto* box = FWindow->findChild<TLanguageSwitch*>(QStringLiteral("cbLanguage"));
        EXPECT_NE(box, nullptr);
        return *box;
    }

    // What the switch's operator sees of the texts that must follow: the ribbon's tab and
    // groups, a toggle, the grids' first captions, the status bar.
    QStringList Followers() const {
        QStringList texts{FWindow->dxRibbon1->tabText(0)};
        for (const TRibbonGroup* group : FWindow->dxRibbon1->findChildren<TRibbonGroup*>())
            texts << group->Caption();
        texts << FWindow->cbGroupCommands->text();
        for (const TGridView* view :
             {FWindow->tvCommands, FWindow->tvLodvars, FWindow->tvIntersections})
            texts << view->model()->headerData(0, Qt::Horizontal).toString();
        texts << StatusBarText();
        return texts;
    }
};

TEST_F(LanguageSwitch, OpenWindowFollowsEveryChoiceAtOnceAndTheChoiceIsKept) {
    OpenMainWindow();
    const QStringList designed = Followers();
    EXPECT_TRUE(StatusBarText().startsWith(QStringLiteral("Сервер: ")))
        << StatusBarText().toStdString();
    EXPECT_EQ(Switch().currentIndex(), -1); // nothing chosen: the design's texts

    const struct {
        const char* name;
        TLanguage language;
        const char* ini;
        const char* tab;
        const char* server;
        bool (*foreign)(const QString&);
    } steps[] = {
        {"to English", TLanguage::English, "en", "Commands-Bearings-Intersections",
         "Server: ", ForeignToEnglish},
        {"back to Ukrainian", TLanguage::Ukrainian, "uk", "Команди-Пеленги-Засічки",
         "Сервер: ", ForeignToUkrainian},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        Switch().Choose(step.language);
        QCoreApplication::processEvents(); // the windows hear of it by a posted event
        EXPECT_EQ(CurrentLanguage(), step.language);
        EXPECT_EQ(Switch().currentText(), LanguageName(step.language));
        EXPECT_EQ(FWindow->dxRibbon1->tabText(0), QString::fromUtf8(step.tab));
        EXPECT_TRUE(StatusBarText().startsWith(QString::fromUtf8(step.server)))
            << StatusBarText().toStdString();
        EXPECT_EQ(Foreign(MainWindowTexts(), step.foreign), "");
        // Dates and calendars follow.
        EXPECT_EQ(FWindow->edDateBegin->locale().language(),
                  LanguageLocale(step.language).language());
        EXPECT_EQ(ReadKey(TIniFile(FSite.IniFileName()), MainSettings::UiLanguage),
                  QString::fromLatin1(step.ini));
    }
    // Ukrainian reads as designed.
    EXPECT_EQ(Followers(), designed);
    EXPECT_TRUE(FMessages.Messages().isEmpty()) << FMessages.Messages().join(u'\n').toStdString();
}

} // namespace
