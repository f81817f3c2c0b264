// The main window of a session whose profile names a primary and its streaming standby:
// the status bar names the server in use; when the primary stops, the next refresh
// succeeds on the standby without a message box and shows what it showed; with the
// primary back, what is written there is shown. A one-server session shows no
// server in the status bar, as designed.
#include "CurrentFolder.h"
#include "PgSession.h"
#include "PgTestServer.h"
#include "data/uDMQueries.h"
#include "platform/MessageBox.h"
#include "ui/forms/ufrmMain.h"
#include "ui/grid/Grid.h"
#include "ui/ribbon/RibbonEdits.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class WindowFailover : public testing::Test {
protected:
    static void SetUpTestSuite() { TPgTestServer::Instance().StartStandby(); }

    void SetUp() override {
        TPgTestServer& server = TPgTestServer::Instance();
        server.ReloadFixtures();
        server.WaitForStandby();
        ASSERT_TRUE(FFolder.isValid());
        server.PointAt(*FDm.cnn);
        FDm.cnn->SetLocalFailover(true);
    }

    void TearDown() override { FWindow.reset(); }

    void OpenWindow() {
        FWindow = std::make_unique<TfrmMain>(FDm);
        FWindow->edDateBegin->SetEditValue(QDateTime(QDate(2026, 10, 1), QTime(0, 0)));
        FWindow->edDateEnd->SetEditValue(QDateTime(QDate(2026, 11, 30), QTime(0, 0)));
        FWindow->show();
        FWindow->actRefreshCommandsExecute();
    }

    QLabel& ServerLabel() const {
        QLabel* label = FWindow->findChild<QLabel*>(QStringLiteral("lblServer"));
        EXPECT_NE(label, nullptr);
        return *label;
    }

    // The commands the grid shows, in its order.
    QList<int> ShownCommands() const {
        const TGridView& view = *FWindow->tvCommands;
        QList<int> ids;
        for (int r = 0; r < view.Columns().rowCount(); ++r)
            ids << view.Columns().FieldValue(r, QStringLiteral("_id")).toInt();
        return ids;
    }

    TCurrentFolder FFolder; // the window's state files stay in it
    TDMQueries FDm;
    std::unique_ptr<TfrmMain> FWindow;
    MessageRecorder FMessages;
};

TEST_F(WindowFailover, TheNextRefreshSucceedsOnTheStandbyWithoutABox) {
    TPgTestServer& server = TPgTestServer::Instance();
    const QString primary = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    const QString standby = QStringLiteral("127.0.0.1:%1").arg(server.StandbyPort());
    FDm.cnn->SetFurtherServers({{server.Host(), server.StandbyPort()}});
    OpenWindow();
    EXPECT_TRUE(ServerLabel().isVisible());
    EXPECT_EQ(ServerLabel().text(), QStringLiteral("Сервер: ") + primary);
    const QList<int> shown = ShownCommands();
    ASSERT_EQ(shown.size(), 5);

    server.StopPrimary();
    FWindow->actRefreshCommandsExecute();
    EXPECT_EQ(FMessages.Messages(), QStringList());
    EXPECT_EQ(ShownCommands(), shown);
    EXPECT_EQ(ServerLabel().text(),
              QStringLiteral("Сервер: ") + standby + QStringLiteral(" (резервний)"));

    server.StartPrimary();
    TPgSession(server.SuperuserConnInfo())
        .Exec("INSERT INTO lodvar.comset (id, id_arm, date, time, day_num) "
              "VALUES (61, 4, '2026-11-05', '12:00', 1)");
    server.WaitForStandby();
    FWindow->actRefreshCommandsExecute();
    EXPECT_EQ(FMessages.Messages(), QStringList());
    EXPECT_EQ(ShownCommands().size(), 6);
    EXPECT_TRUE(ShownCommands().contains(61));
}

TEST_F(WindowFailover, AOneServerSessionNamesNoServer) {
    OpenWindow();
    EXPECT_FALSE(ServerLabel().isVisible());
    EXPECT_EQ(ShownCommands().size(), 5);
}

} // namespace
