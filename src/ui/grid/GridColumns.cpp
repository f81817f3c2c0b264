/*
 * Maps a grid's columns onto a source model by matching each column's field name, without regard
 * to case, against the source's horizontal header text. FSourceColumn holds that binding, and
 * BindFields rebuilds it whenever the source is set or changes. Every structural change from the
 * source is passed on as a full reset, so the binding is never stale while rows are read. Each
 * role is answered from the source's EditRole value. The proxy is flat: rows match the source one
 * to one, and no index has children.
 */
#include "ui/grid/GridColumns.h"

#include "platform/Exceptions.h"
#include "platform/ValueText.h"

TGridColumnsModel::TGridColumnsModel(std::vector<TGridColumn> columns, QObject* parent)
    : QAbstractProxyModel(parent), FColumns(std::move(columns)),
      FSourceColumn(FColumns.size(), -1) {}

void TGridColumnsModel::setSourceModel(QAbstractItemModel* source) {
    // The reset begins before the old source's links are dropped, so views see one reset for the
    // whole switch.
    beginResetModel();
    for (const QMetaObject::Connection& link : std::as_const(FLinks))
        disconnect(link);
    FLinks.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source != nullptr) {
        // The data sources only reset; any finer change is passed on as a reset too.
        const auto begin = [this] { beginResetModel(); };
        const auto end = [this] {
            BindFields();
            endResetModel();
        };
        FLinks << connect(source, &QAbstractItemModel::modelAboutToBeReset, this, begin)
               << connect(source, &QAbstractItemModel::modelReset, this, end)
               << connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, begin)
               << connect(source, &QAbstractItemModel::rowsInserted, this, end)
               << connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin)
               << connect(source, &QAbstractItemModel::rowsRemoved, this, end)
               << connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, begin)
               << connect(source, &QAbstractItemModel::layoutChanged, this, end)
               << connect(source, &QAbstractItemModel::dataChanged, this,
                          [this](const QModelIndex& from, const QModelIndex& to) {
                              // Source columns stand in a different order from the grid's columns,
                              // so a change is widened to whole rows. Example: source rows 3 to 5
                              // become (3,0) to (5,columnCount-1).
                              emit dataChanged(index(from.row(), 0),
                                               index(to.row(), columnCount() - 1));
                          });
    }
    // Binding runs even with a null source, which leaves every column at -1.
    BindFields();
    endResetModel();
}

void TGridColumnsModel::BindFields() {
    const QAbstractItemModel* source = sourceModel();
    const int sourceColumns = source ? source->columnCount() : 0;
    for (size_t c = 0; c < FColumns.size(); ++c) {
        // Columns are rebound from scratch. A field missing from the new source goes back to -1.
        FSourceColumn[c] = -1;
        for (int s = 0; s < sourceColumns; ++s)
            if (source->headerData(s, Qt::Horizontal)
                    .toString()
                    .compare(FColumns[c].FieldName, Qt::CaseInsensitive) == 0) {
                FSourceColumn[c] = s;
                // The first source column whose header matches wins.
                break;
            }
    }
}

int TGridColumnsModel::ColumnOfField(const QString& fieldName) const {
    for (size_t c = 0; c < FColumns.size(); ++c)
        if (FColumns[c].FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(c);
    return -1;
}

QVariant TGridColumnsModel::FieldValue(int row, const QString& fieldName) const {
    const int column = ColumnOfField(fieldName);
    if (column < 0)
        throw Exception(tr("The grid has no column of the field \"%1\"").arg(fieldName));
    return data(index(row, column), Qt::EditRole);
}

void TGridColumnsModel::SetCaption(int column, const QString& caption) {
    // at() throws std::out_of_range for a column outside the list.
    TGridColumn& c = FColumns.at(size_t(column));
    // An unchanged caption sends no header signal.
    if (c.Caption == caption)
        return;
    c.Caption = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void TGridColumnsModel::SetColumnVisible(int column, bool visible) {
    TGridColumn& c = FColumns.at(size_t(column));
    if (c.Visible == visible)
        return;
    c.Visible = visible;
    // Only the flag and the signal change here. The row and column counts stay the same, and it is
    // up to whoever listens to hide the column.
    emit ColumnVisibilityChanged(column, visible);
}

QModelIndex TGridColumnsModel::index(int row, int column, const QModelIndex& parent) const {
    // A valid index exists only for a row and column in range. Without a source rowCount is 0, so
    // no valid index exists and data() can call sourceModel() without a null check.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TGridColumnsModel::parent(const QModelIndex&) const {
    return {};
}

int TGridColumnsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->rowCount();
}

int TGridColumnsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(FColumns.size());
}

QModelIndex TGridColumnsModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || !sourceModel())
        return {};
    const int column = FSourceColumn[size_t(proxyIndex.column())];
    // A column whose field the source lacks maps to an invalid source index.
    return column < 0 ? QModelIndex() : sourceModel()->index(proxyIndex.row(), column);
}

QModelIndex TGridColumnsModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid())
        return {};
    // A linear search returns the first grid column bound to that source column. If two grid
    // columns share a field, only the first is found.
    for (size_t c = 0; c < FSourceColumn.size(); ++c)
        if (FSourceColumn[c] == sourceIndex.column())
            return index(sourceIndex.row(), int(c));
    return {};
}

QVariant TGridColumnsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    switch (role) {
    case Qt::EditRole:
        return sourceModel()->data(mapToSource(index), Qt::EditRole);
    case Qt::DisplayRole: {
        const QVariant value = sourceModel()->data(mapToSource(index), Qt::EditRole);
        return value.isValid() ? QVariant(ValueDisplayText(value)) : QVariant();
    }
    case Qt::TextAlignmentRole: {
        const QVariant value = sourceModel()->data(mapToSource(index), Qt::EditRole);
        // Int, LongLong and Double values are aligned right. Every other type, including an
        // invalid (NULL) value, is aligned left.
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    default:
        return {};
    }
}

QVariant TGridColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const TGridColumn& c = FColumns[size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        return c.Caption;
    case Qt::TextAlignmentRole:
        // Header captions always wrap, whether centred or aligned left.
        return int((c.CaptionCentred ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter) |
                   Qt::TextWordWrap);
    case Qt::ToolTipRole:
        // A column with an empty caption shows its field name as the tooltip.
        return c.Caption.isEmpty() ? c.FieldName : c.Caption;
    default:
        return {};
    }
}

Qt::ItemFlags TGridColumnsModel::flags(const QModelIndex& index) const {
    // Cells can be selected but have no ItemIsEditable flag.
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}
