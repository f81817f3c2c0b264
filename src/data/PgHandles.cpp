/*
 * Turns libpq failures into trimmed text: a result's own message is used first, then the
 * connection's, and a null connection reads as out of memory.
 */
#include "data/PgHandles.h"

#include <QCoreApplication>

QString PgConnError(const PGconn* conn) {
    if (conn == nullptr)
        return QCoreApplication::translate("TDbConnection", "out of memory");
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

QString PgResultError(const PGresult* result, const PGconn* conn) {
    if (result != nullptr) {
        QString text = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return PgConnError(conn);
}
