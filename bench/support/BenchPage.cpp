#include "BenchPage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

void WaitForPage(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(15 * 60 * 1000);
    // The page answers with events: sleep until the next one rather than spin a core that
    // the browser engine needs. The timer wakes the loop for the deadline.
    QTimer wake;
    wake.start(100);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (!done()) {
        std::fprintf(stderr, "the page did not answer\n");
        std::exit(2);
    }
}

QVariant EvalInPage(QWebEnginePage& page, const QString& script) {
    auto result = std::make_shared<std::optional<QVariant>>();
    page.runJavaScript(script, [result](const QVariant& v) { *result = v; });
    WaitForPage([result] { return result->has_value(); });
    return **result;
}
