// Waiting for a page of the browser engine in a benchmark: bounded waits that end the run
// when the page never answers, and the value of a script.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>

class QWebEnginePage;

// Handles events until done() holds; a page that has not answered after 15 minutes ends
// the benchmark with exit code 2.
void WaitForPage(const std::function<bool()>& done);

// The value of the script, once the page has run it.
QVariant EvalInPage(QWebEnginePage& page, const QString& script);
