// The network view of the main window, offscreen on the test database: the ribbon group
// loads the range's bearings off the window's thread (the window goes on while the server
// holds the read back), its filters and time window give the layers new keys, the replay
// walks the range, a click finds the nearest line, and the exports write what they should.
#include "EventWait.h"
#include "PgSession.h"
#include "PgTestServer.h"
#include "data/uDMQueries.h"
#include "data/uLiveChanges.h"
#include "platform/MessageBox.h"
#include "ui/forms/LiveRefresh.h"
#include "ui/forms/NetworkView.h"
#include "ui/forms/ufrmMain.h"
#include "ui/ribbon/RibbonEdits.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

namespace {

constexpr qint64 RangeBearings = 7; // the fixture's bearings of 1 to 3 November 2026

class NetworkView : public testing::Test {
protected:
    static void SetUpTestSuite() { TPgTestServer::Instance(); }

    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        FPrevious = QDir::currentPath();
        QDir::setCurrent(FFolder.path());
        TPgTestServer::Instance().PointAt(*FDm.cnn);
        FWindow = std::make_unique<TfrmMain>(FDm);
        FWindow->edDateBegin->SetEditValue(QDateTime(QDate(2026, 11, 1), QTime(0, 0)));
        FWindow->edDateEnd->SetEditValue(QDateTime(QDate(2026, 11, 3), QTime(0, 0)));
        FNet = FWindow->FNetworkView;
    }
    void TearDown() override {
        FWindow.reset();
        QDir::setCurrent(FPrevious);
    }

    QString Status() const { return FWindow->statusBar()->currentMessage(); }

    void Load() {
        FNet->Ribbon().cbNetwork->click();
        ASSERT_TRUE(WaitFor([this] { return !FNet->Loading(); }));
        ASSERT_TRUE(FNet->Data());
        ASSERT_TRUE(FNet->Layers().Bearings);
    }

    quint64 Key() const { return FNet->Layers().Key(); }

    QTemporaryDir FFolder;
    QString FPrevious;
    TDMQueries FDm;
    std::unique_ptr<TfrmMain> FWindow;
    TNetworkView* FNet = nullptr;
    MessageRecorder FMessages;
};

// While the server holds the read back (a writer locks the bearings' table), the window's
// thread goes on and the status bar says what it waits for; then the range arrives, and
// the status bar counts it.
TEST_F(NetworkView, LoadsTheRangeOffTheWindowsThread) {
    EXPECT_FALSE(FNet->Shown());
    EXPECT_FALSE(FNet->Ribbon().actNetworkPlay->isEnabled());
    TPgSession writer(TPgTestServer::Instance().SuperuserConnInfo());
    writer.Exec("BEGIN; LOCK TABLE lodvar.lodset IN ACCESS EXCLUSIVE MODE");

    FNet->Ribbon().cbNetwork->click();
    EXPECT_TRUE(FNet->Loading());
    EXPECT_TRUE(
        Status().startsWith(QStringLiteral("Мережа: читаю пеленги за 01.11.2026–03.11.2026")))
        << Status().toStdString();
    // The window's own events run meanwhile: a timer of its thread fires, twice over.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    ASSERT_TRUE(WaitFor([&] { return ticks >= 5; }));
    EXPECT_TRUE(FNet->Loading());
    EXPECT_FALSE(FNet->Data());

    writer.Exec("COMMIT");
    ASSERT_TRUE(WaitFor([this] { return !FNet->Loading(); }));
    ASSERT_TRUE(FNet->Data());
    EXPECT_EQ(qint64(FNet->Data()->Bearings->Count()), RangeBearings);
    EXPECT_EQ(FNet->Data()->Intersections->Count(), 4u);
    EXPECT_EQ(Status(), QStringLiteral("Мережа: 7 пеленгів, 4 засічок"));
    EXPECT_TRUE(FNet->Ribbon().actNetworkPlay->isEnabled());
    EXPECT_TRUE(FMessages.Messages().isEmpty());

    // Off takes the layers away and clears the status bar.
    FNet->Ribbon().cbNetwork->click();
    EXPECT_FALSE(FNet->Layers().Bearings);
    EXPECT_TRUE(FNet->Tiles().Offered().empty());
    EXPECT_TRUE(Status().isEmpty());
}

// A range without dates is refused with a message, and the toggle goes back off.
TEST_F(NetworkView, NoRangeNoLoad) {
    FWindow->edDateBegin->Clear();
    FNet->Ribbon().cbNetwork->click();
    EXPECT_FALSE(FNet->Loading());
    EXPECT_FALSE(FNet->Ribbon().cbNetwork->isChecked());
    EXPECT_EQ(FMessages.Messages(),
              QStringList{QStringLiteral("Error while fetching the bearings of the range:\r"
                                         "Choose the first and the last date of the range")});
}

QAction* MenuEntry(QToolButton* button, const QString& text) {
    for (QAction* action : button->menu()->actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Each filter, chosen on the ribbon, shows what it should under a key of its own; taking
// the filters back gives the first key again.
TEST_F(NetworkView, FiltersChangeTheLayerKey) {
    Load();
    const quint64 all = Key();
    std::set<quint64> keys{all};
    const struct {
        const char* Name;
        std::function<void()> Choose;
        qint64 Shown;
    } steps[] = {
        {"Beta hidden",
         [this] { MenuEntry(FNet->Ribbon().btnNetworkStations, QStringLiteral("Beta"))->toggle(); },
         4},
        {"VHF hidden too",
         [this] {
             MenuEntry(FNet->Ribbon().btnNetworkBands, QStringLiteral("УКХ (30–300 МГц)"))
                 ->toggle();
         },
         1},
        {"Beta back",
         [this] { MenuEntry(FNet->Ribbon().btnNetworkStations, QStringLiteral("Beta"))->toggle(); },
         2},
        {"VHF back",
         [this] {
             MenuEntry(FNet->Ribbon().btnNetworkBands, QStringLiteral("УКХ (30–300 МГц)"))
                 ->toggle();
         },
         7},
        {"mornings only",
         [this] {
             FNet->Ribbon().edNetworkFrom->setTime(QTime(8, 0));
             FNet->Ribbon().edNetworkTo->setTime(QTime(9, 59));
             FNet->Ribbon().cbNetworkTimeOfDay->click();
         },
         3},
        {"all day", [this] { FNet->Ribbon().cbNetworkTimeOfDay->click(); }, 7},
        {"the last six hours", [this] { FNet->Ribbon().cbNetworkWindow->click(); }, 2},
        {"the slider back a day",
         [this] {
             FNet->Ribbon().slNetworkTime->setValue(FNet->Ribbon().slNetworkTime->value() -
                                                    24 * 60);
         },
         2},
        {"density", [this] { FNet->Ribbon().cbNetworkDensity->click(); }, 2},
    };
    for (const auto& step : steps) {
        step.Choose();
        EXPECT_EQ(FNet->Layers().Bearings->Summary().Shown, step.Shown) << step.Name;
        const bool back = step.Shown == RangeBearings && !FNet->Choice().Window;
        if (back)
            EXPECT_EQ(Key(), all) << step.Name;
        else
            EXPECT_TRUE(keys.insert(Key()).second) << step.Name << ": key not new";
        EXPECT_EQ(FNet->Tiles().Offered().size(), FNet->Choice().Density ? 2u : 1u) << step.Name;
    }
    EXPECT_TRUE(FNet->Layers().Density);
    // The page's state names the tiles of both layers, with the density's legend.
    const QJsonObject state = QJsonDocument::fromJson(FNet->StateJson()).object();
    const QJsonArray layers = state[QStringLiteral("layers")].toArray();
    ASSERT_EQ(layers.size(), 2);
    EXPECT_EQ(layers[1][0].toString(), TNetworkTiles::UrlTemplate(FNet->Layers().Density->Key()));
    EXPECT_EQ(state[QStringLiteral("legend")][QStringLiteral("title")].toString(),
              QStringLiteral("Щільність засічок, на км²"));
}

// With the density on, the page's state comes once the legend's scale is made on the render
// threads, its rows those of the layer's scale; a state overtaken by a later one is dropped.
TEST_F(NetworkView, DensityLegendComesFromTheRenderThreads) {
    Load();
    QSignalSpy states(&FNet->Page(), &TNetworkPage::state);
    const auto lastState = [&states] {
        return QJsonDocument::fromJson(states.last().at(0).toString().toUtf8()).object();
    };
    FNet->Ribbon().cbNetworkDensity->click();
    ASSERT_TRUE(FNet->Layers().Density);
    for (const QList<QVariant>& state : states)
        EXPECT_FALSE(state.at(0).toString().contains(
            TNetworkTiles::UrlTemplate(FNet->Layers().Density->Key())))
            << "sent before its scale was made";
    ASSERT_TRUE(WaitFor([&] {
        return !states.isEmpty() && lastState()[QStringLiteral("layers")].toArray().size() == 2;
    })) << "the density's state never came";
    const QJsonArray rows = lastState()[QStringLiteral("legend")][QStringLiteral("rows")].toArray();
    const auto& stops = FNet->Layers().Density->Scale(8).Stops();
    ASSERT_EQ(rows.size(), qsizetype(stops.size()));
    for (size_t i = 0; i < stops.size(); ++i)
        EXPECT_EQ(rows[qsizetype(i)][0].toString(), QString::number(stops[i].PerKm2, 'g', 3));

    // On and at once off again: the last state is the one without the density.
    states.clear();
    FNet->Ribbon().cbNetworkDensity->click();
    FNet->Ribbon().cbNetworkDensity->click();
    FNet->Ribbon().cbNetworkDensity->click();
    ASSERT_FALSE(FNet->Layers().Density);
    FNet->Tiles().WaitForRenders();
    QCoreApplication::processEvents();
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(lastState()[QStringLiteral("layers")].toArray().size(), 1);
    EXPECT_TRUE(lastState()[QStringLiteral("legend")].isNull());
}

// Live mode on and a range that includes today: bearings added on the server join the
// picture without a full read (no progress of one), the layers get new keys, the hidden
// station stays hidden and the status bar counts the additions. A range that ends before
// today takes nothing in.
TEST_F(NetworkView, LiveModeAddsArrivingBearings) {
    auto& server = TPgTestServer::Instance();
    const QDate today = QDate::currentDate();
    FWindow->FLiveRefresh->SetIntervalSeconds(1);
    const struct {
        const char* Name;
        QDate Last;
        qint64 Count; // after the additions
    } cases[] = {
        {"a range up to today", std::max(today, QDate(2026, 11, 3)), RangeBearings + 2},
        {"a range of the past", QDate(2026, 11, 3), RangeBearings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FWindow->edDateEnd->SetEditValue(QDateTime(c.Last, QTime(0, 0)));
        Load();
        MenuEntry(FNet->Ribbon().btnNetworkStations, QStringLiteral("Gamma"))->toggle();
        const quint64 before = Key();
        QSignalSpy progress(FNet->Loader(), &TNetworkLoader::Progress);
        QSignalSpy looked(&FWindow->FLiveRefresh->Changes(), &TLiveChanges::Changed);
        FWindow->cbLiveUpdate->setChecked(true);
        ASSERT_TRUE(WaitFor([&] { return !looked.isEmpty(); })) << "the first look";
        looked.clear();
        server.ExecAsSuperuser(QStringLiteral(
            "INSERT INTO lodvar.lodset (id, id_comset, id_arm, date, time, arm_name, lodvar)"
            " VALUES (80, 4, 1, '2026-11-03', '12:00', 'АРМ-Alpha', 10),"
            " (81, 4, 3, '2026-11-03', '12:01', 'АРМ-Gamma', 20)"));
        ASSERT_TRUE(WaitFor([&] { return !looked.isEmpty(); })) << "the additions not seen";
        const bool arrived =
            c.Count > RangeBearings
                ? WaitFor([&] { return qint64(FNet->Data()->Bearings->Count()) == c.Count; })
                : !FNet->Loading();
        EXPECT_TRUE(arrived);
        EXPECT_EQ(qint64(FNet->Data()->Bearings->Count()), c.Count);
        EXPECT_TRUE(progress.isEmpty()) << "a full read";
        if (c.Count > RangeBearings) {
            EXPECT_NE(Key(), before) << "the tiles did not move on";
            EXPECT_EQ(FNet->Layers().Bearings->Summary().Shown, c.Count - 2)
                << "Gamma's two stay hidden";
            EXPECT_TRUE(Status().endsWith(QStringLiteral("; нових: +2"))) << Status().toStdString();
        }
        server.ReloadFixtures();
        FWindow->cbLiveUpdate->setChecked(false);
        FNet->Ribbon().cbNetwork->click();
    }
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

// The replay moves the window on through the range, each step a new picture, and stops at
// its end.
TEST_F(NetworkView, ReplayWalksTheRange) {
    Load();
    FNet->Ribbon().edNetworkWindowHours->setValue(6);
    FNet->Ribbon().actNetworkPlay->trigger();
    ASSERT_TRUE(FNet->Playing());
    EXPECT_EQ(FNet->Ribbon().actNetworkPlay->text(), QStringLiteral("Пауза"));
    ASSERT_TRUE(FNet->Choice().Window);
    qint64 end = FNet->Choice().Window->To;
    std::set<qint64> shown;
    int position = FNet->Ribbon().slNetworkTime->value();
    for (int step = 0; step < 100 && FNet->Playing(); ++step) {
        FNet->StepReplay();
        ASSERT_GT(FNet->Choice().Window->To, end);
        EXPECT_EQ(FNet->Choice().Window->To - end,
                  qint64(FNet->Ribbon().slNetworkTime->value() - position) * 60);
        end = FNet->Choice().Window->To;
        position = FNet->Ribbon().slNetworkTime->value();
        EXPECT_EQ(FNet->Choice().Window->From, end - 6 * 3600);
        shown.insert(FNet->Layers().Bearings->Summary().Shown);
    }
    EXPECT_FALSE(FNet->Playing());
    EXPECT_EQ(FNet->Ribbon().slNetworkTime->value(), FNet->Ribbon().slNetworkTime->maximum());
    EXPECT_GE(shown.size(), 2u); // the picture changed along the way
    EXPECT_EQ(FNet->Ribbon().actNetworkPlay->text(), QStringLiteral("Відтворити"));
}

// A click on a line answers with its station, bearing and count; far from every line,
// with nothing.
TEST_F(NetworkView, ClickFindsTheNearestLine) {
    Load();
    const TBearingSet& set = *FNet->Data()->Bearings;
    const auto alpha =
        std::find_if(set.Stations().begin(), set.Stations().end(),
                     [](const auto& s) { return s.Name == QStringLiteral("Alpha"); });
    ASSERT_NE(alpha, set.Stations().end());
    const TCoordinate on = DestinationPoint({alpha->Latitude, alpha->Longitude}, 270, 300000);
    const QString info = FNet->Page().hit(on.Latitude, on.Longitude, 8);
    EXPECT_EQ(info, QStringLiteral("<b>Alpha</b> Пеленг: <b>270</b>°<br>Пеленгів: 1<br>"
                                   "Останній: 02.11.2026 10:01"));
    EXPECT_TRUE(FNet->Page().hit(10, 10, 8).isEmpty());
}

// The PNG has the view's size; the GeoJSON holds only cells above its threshold.
TEST_F(NetworkView, ExportsThePictureAndTheDensity) {
    Load();
    const TMapViewport view{{50, 31}, 7.5, 700, 450};
    QSignalSpy exported(FNet, &TNetworkView::Exported);
    const QString png = FFolder.filePath(QStringLiteral("network.png"));
    ASSERT_TRUE(FNet->ExportPng(png, view));
    ASSERT_TRUE(WaitFor([&] { return exported.count() == 1; }));
    EXPECT_EQ(exported[0][1].toString(), QString());
    const QImage image(png);
    EXPECT_EQ(image.size(), QSize(700, 450));

    FNet->Ribbon().cbNetworkDensity->click();
    ASSERT_TRUE(FNet->Layers().Density);
    const double threshold = FNet->Layers().Density->Scale(view.TileZoom()).MaxPerKm2 / 4;
    ASSERT_GT(threshold, 0);
    const QString geojson = FFolder.filePath(QStringLiteral("density.geojson"));
    ASSERT_TRUE(FNet->ExportDensityGeoJson(geojson, view, threshold));
    ASSERT_TRUE(WaitFor([&] { return exported.count() == 2; }));
    EXPECT_EQ(exported[1][1].toString(), QString());
    QFile file(geojson);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray features =
        QJsonDocument::fromJson(file.readAll())[QStringLiteral("features")].toArray();
    EXPECT_FALSE(features.isEmpty());
    for (const QJsonValue& feature : features)
        EXPECT_GT(feature[QStringLiteral("properties")][QStringLiteral("density")].toDouble(),
                  threshold);
    // A file that cannot be written is reported, not taken for done.
    ASSERT_TRUE(FNet->ExportPng(FFolder.filePath(QStringLiteral("no/such/folder/x.png")), view));
    ASSERT_TRUE(WaitFor([&] { return exported.count() == 3; }));
    EXPECT_FALSE(exported[2][1].toString().isEmpty());
}

} // namespace
