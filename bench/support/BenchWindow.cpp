/*
 * Builds the main window over the test server's demo data, and provides the process main of the
 * window benchmarks. The main sets up the application, the demo data and the working folder, then
 * leaves making windows and running the benchmarks to its callback.
 */
#include "BenchWindow.h"

#include "BenchSupport.h"
#include "PgTestServer.h"
#include "ui/ribbon/RibbonEdits.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

TBenchWindow::TBenchWindow() {
    // The data module's connection is pointed at the test server before the window is built on
    // that module.
    TPgTestServer::Instance().PointAt(*Dm.cnn);
    Window = std::make_unique<TfrmMain>(Dm);
    Window->resize(1229, 912);
    Window->edDateBegin->SetEditValue(RangeBegin());
    Window->edDateEnd->SetEditValue(RangeEnd());
    Window->show();
}

QDateTime TBenchWindow::RangeBegin() {
    return QDateTime(QDate::currentDate().addDays(-60), QTime(0, 0));
}

// Midnight of tomorrow, so commands of the whole current day fall inside the range.
QDateTime TBenchWindow::RangeEnd() {
    return QDateTime(QDate::currentDate().addDays(1), QTime(0, 0));
}

int RunWindowBenchmarks(int argc, char** argv, int ACommands, const std::function<void()>& ARun) {
    // An explicitly set platform is kept; offscreen is only the default.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    LoadDemoCommands(ACommands);
    // The window keeps its state file in the current directory: a throwaway one.
    QTemporaryDir folder;
    // The folder is deleted when this function returns, after ARun and the shutdowns.
    QDir::setCurrent(folder.path());
    ARun();
    benchmark::Shutdown();
    TPgTestServer::Shutdown();
    return 0;
}
