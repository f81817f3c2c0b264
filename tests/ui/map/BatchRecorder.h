// Records the batches a map sends to its page, parsed, and reads back what they carry.
#pragma once

#include "ui/map/WebMap.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

class TBatchRecorder {
public:
    explicit TBatchRecorder(TWebMap& map) {
        QObject::connect(&map, &TWebMap::BatchReady, &map, [this](const QByteArray& batch) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(batch, &error);
            Parsed = Parsed && error.error == QJsonParseError::NoError && doc.isObject();
            Batches << doc.object();
        });
    }

    QList<QJsonObject> Batches;
    bool Parsed = true; // every batch was one well-formed JSON object

    const QJsonObject& Last() const { return Batches.back(); }
    // View requests of all batches, in order: ["c", lat, lng], ["b", n, e, s, w] or the
    // first view ["h", n, e, s, w].
    QJsonArray ViewOps() const {
        QJsonArray ops;
        for (const QJsonObject& b : Batches) {
            for (const auto op : b[QStringLiteral("view")].toArray()) {
                ops.append(op);
            }
        }
        return ops;
    }

    // The parts of a batch, in order.
    static QList<QJsonObject> Parts(const QJsonObject& batch) {
        QList<QJsonObject> parts;
        for (const auto part : batch[QStringLiteral("parts")].toArray()) {
            parts << part.toObject();
        }
        return parts;
    }
    // The part of the layer kind in a batch; empty when the batch has none.
    static QJsonObject Part(const QJsonObject& batch, const char* kind) {
        for (const QJsonObject& part : Parts(batch)) {
            if (part[QStringLiteral("kind")].toString() == QLatin1String(kind)) {
                return part;
            }
        }
        return {};
    }
    // The items of one list ("m" markers, "l" lines, "p" polygons) over all parts of a
    // batch, in order.
    static QJsonArray Items(const QJsonObject& batch, const char* list) {
        QJsonArray items;
        for (const QJsonObject& part : Parts(batch)) {
            for (const auto item : part[QLatin1String(list)].toArray()) {
                items.append(item);
            }
        }
        return items;
    }
    // The kinds a batch clears.
    static QStringList Cleared(const QJsonObject& batch) {
        QStringList kinds;
        for (const QJsonObject& part : Parts(batch)) {
            if (part[QStringLiteral("clear")].toInt() == 1) {
                kinds << part[QStringLiteral("kind")].toString();
            }
        }
        return kinds;
    }
};
