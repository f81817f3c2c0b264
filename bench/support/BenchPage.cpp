#include "BenchPage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWebEnginePage>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

void WaitForPage(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(15 * 60 * 1000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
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
