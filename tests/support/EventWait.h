// Bounded waits of the widget suites for what comes through the event loop (a page, a
// thread's answer): synchronisation, not timing; and a script expression's value in a page.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// Runs the events until done() holds, at most the time given; returns done().
inline bool WaitFor(const std::function<bool()>& done, int milliseconds = 30000) {
    const QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The value of a script expression (JSON-able) in the page.
inline QJsonValue EvalInPage(QWebEnginePage& page, const QString& expression) {
    auto result = std::make_shared<std::optional<QVariant>>();
    page.runJavaScript(QStringLiteral("JSON.stringify((() => %1)())").arg(expression),
                       [result](const QVariant& v) { *result = v; });
    EXPECT_TRUE(WaitFor([result] { return result->has_value(); })) << expression.toStdString();
    const QByteArray json = "[" + result->value_or(QVariant()).toString().toUtf8() + "]";
    return QJsonDocument::fromJson(json).array().at(0);
}
