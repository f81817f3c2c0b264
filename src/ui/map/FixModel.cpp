/*
 * Holds the selected bearings, the keys the operator left out and one standard deviation for every
 * bearing, and keeps the fix estimate for them current. Each setter that changes one of the three
 * calls Recompute, which hands EstimateFix the bearings with the deviation and a flag for those
 * not left out; the table then reads residuals and outlier marks from the stored estimate by row.
 * New bearings reset the model; a new deviation or check box reports the whole table as changed.
 */
#include "ui/map/FixModel.h"

#include "ui/map/AngleText.h"

#include <algorithm>
#include <cmath>

TFixModel::TFixModel(QObject* parent) : QAbstractTableModel(parent) {
    // The estimate exists, for no bearings, before anything is set.
    Recompute();
}

void TFixModel::SetBearings(const std::vector<TFixInput>& bearings) {
    // An equal list leaves the model untouched: no reset, no recompute.
    if (bearings == FBearings) {
        return;
    }
    beginResetModel();
    // FLeftOut is not pruned here, so a bearing that was left out is still out when its key comes
    // back.
    FBearings = bearings;
    Recompute();
    endResetModel();
}

bool TFixModel::SetSigmaDegrees(double degrees) {
    // Written as a negated range check so that NaN, which fails every comparison, is refused as
    // well.
    if (!(degrees >= TFixBearing::MinSigmaDegrees && degrees <= 90)) {
        return false;
    }
    if (degrees != FSigmaDegrees) {
        FSigmaDegrees = degrees;
        Recompute();
        // With no rows, index(-1, …) would be invalid, so nothing is signalled.
        if (!FBearings.empty()) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, ColCount - 1));
        }
    }
    return true;
}

bool TFixModel::IsLeftOut(int row) const {
    return row >= 0 && row < rowCount() && FLeftOut.contains(FBearings[size_t(row)].Key);
}

void TFixModel::SetLeftOut(int row, bool leftOut) {
    // Rows out of range and unchanged states do nothing and emit nothing.
    if (row < 0 || row >= rowCount() || IsLeftOut(row) == leftOut) {
        return;
    }
    const QString& key = FBearings[size_t(row)].Key;
    if (leftOut) {
        FLeftOut.insert(key);
    } else {
        FLeftOut.remove(key);
    }
    Recompute();
    // Every row, not only this one: leaving a bearing out moves the fix, and with it every
    // residual and outlier mark.
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColCount - 1));
    emit LeftOutChanged();
}

void TFixModel::Recompute() {
    std::vector<TFixBearing> bearings;
    bearings.reserve(FBearings.size());
    for (const TFixInput& b : FBearings) {
        // The last field says whether the bearing takes part in the estimate.
        bearings.push_back({b.Station, b.BearingDegrees, FSigmaDegrees, !FLeftOut.contains(b.Key)});
    }
    FEstimate = EstimateFix(bearings);
}

bool TFixModel::IsOutlier(int row) const {
    // binary_search needs Outliers sorted ascending by row.
    return std::binary_search(FEstimate.Outliers.begin(), FEstimate.Outliers.end(), row);
}

QString TFixModel::SummaryText() const {
    if (FBearings.empty()) {
        return {};
    }
    if (!FEstimate.IsFix()) {
        return tr("Немає оцінки: ") + FailureText(FEstimate.Failure);
    }
    const TCoordinate& p = FEstimate.Position;
    const TErrorEllipse& e = FEstimate.Ellipse;
    // The confidence is a fraction shown as a whole percent, e.g. 0.95 gives 95; the axes in
    // metres and the orientation are whole numbers.
    return tr("Оцінка: %1°, %2°; еліпс %3 %: %4 × %5 м, вісь %6°; пеленгів: %7")
        .arg(FixedDegreesText(p.Latitude, 5), FixedDegreesText(p.Longitude, 5))
        .arg(e.Confidence * 100, 0, 'f', 0)
        .arg(e.SemiMajorMetres, 0, 'f', 0)
        .arg(e.SemiMinorMetres, 0, 'f', 0)
        .arg(FixedDegreesText(e.OrientationDegrees, 0))
        .arg(FEstimate.Used);
}

QString TFixModel::FailureText(TFixFailure failure) {
    switch (failure) {
    case TFixFailure::None:
        return {};
    case TFixFailure::InvalidInput:
        return tr("пеленг або параметр має неприпустиме значення");
    case TFixFailure::TooFewStations:
        return tr("менше двох різних станцій");
    case TFixFailure::NearParallel:
        return tr("пеленги паралельні або майже паралельні");
    case TFixFailure::BehindStations:
        return tr("пеленги перетинаються позаду станцій");
    case TFixFailure::NoConvergence:
        return tr("обчислення не збіглося");
    case TFixFailure::Inconsistent:
        return tr("пеленги розходяться більше, ніж дозволяє їхнє СКВ");
    }
    // Reached only for a value outside the listed enumerators.
    return tr("невідома причина");
}

int TFixModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FBearings.size());
}

int TFixModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColCount;
}

QVariant TFixModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const int row = index.row();
    if (index.column() == ColBearing) {
        if (role == Qt::DisplayRole) {
            return FBearings[size_t(row)].Caption;
        }
        if (role == Qt::CheckStateRole) {
            // Checked means the bearing is used; unchecked means it is left out.
            return IsLeftOut(row) ? Qt::Unchecked : Qt::Checked;
        }
        return {};
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (index.column() == ColResidual) {
        // Without a fix there is no residual: the panel says why instead.
        if (size_t(row) >= FEstimate.ResidualsDegrees.size()) {
            return {};
        }
        return FixedDegreesText(FEstimate.ResidualsDegrees[size_t(row)], 1) + u'°';
    }
    if (index.column() == ColOutlier) {
        return IsOutlier(row) ? tr("викид") : QString();
    }
    return {};
}

bool TFixModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != ColBearing || role != Qt::CheckStateRole) {
        return false;
    }
    // Any state but Unchecked takes the bearing back.
    SetLeftOut(index.row(), static_cast<Qt::CheckState>(value.toInt()) == Qt::Unchecked);
    return true;
}

Qt::ItemFlags TFixModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == ColBearing) {
        f |= Qt::ItemIsUserCheckable;
    }
    return f;
}

QVariant TFixModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case ColBearing:
        return tr("Пеленг");
    case ColResidual:
        return tr("Нев'язка");
    case ColOutlier:
        return tr("Викид");
    default:
        return {};
    }
}
