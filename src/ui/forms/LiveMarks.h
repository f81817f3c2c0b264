// What the live mode shows of the rows it brought into the grids:
//
// - Every row that arrived in a grid is marked for Duration from its own arrival, so rows
//   that arrive later never unmark earlier ones.
// - In a grid with a watched field (the commands' bearing count), the cell of that field
//   in a row whose value changed is highlighted for as long.
// - Rows are known by the values of the grid's key field as the grid shows them; a mark
//   stays with its row wherever the row moves.
// - A selected row keeps the grid's highlight, marked or not.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <vector>

class TGridView;
struct TGridCellDraw;

class TLiveMarks : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds DefaultDuration{5000};
    static inline const QColor ArrivedColour{255, 236, 140};
    static inline const QColor ChangedColour{255, 165, 40};

    // Each row's key with the value of the watched field (none without one).
    using TRows = QHash<QString, QVariant>;

    explicit TLiveMarks(QObject* parent = nullptr);
    ~TLiveMarks() override;

    void AddGrid(TGridView& view, const QString& keyField, const QString& watchedField = {});

    std::chrono::milliseconds Duration() const noexcept { return FDuration; }
    void SetDuration(std::chrono::milliseconds duration) { FDuration = duration; }

    TRows Rows(const TGridView& view) const;
    // Marks the rows of the view that are not among before, and the watched cells whose
    // value differs from before; gives the number of rows that arrived.
    int Compare(const TGridView& view, const TRows& before);
    void Clear();

    bool IsArrived(const TGridView& view, int sourceRow) const;
    bool IsChanged(const TGridView& view, int sourceRow) const;
    // The view's rows marked as arrived, in the order of its data source.
    std::vector<int> ArrivedRows(const TGridView& view) const;
    // Rows marked as arrived in all grids.
    int ArrivedCount() const;

    // Colours a cell of a marked row (call from the grid's custom-draw handler).
    void DecorateCell(const TGridView& view, TGridCellDraw& cell) const;

signals:
    // Marks were added or have expired.
    void MarksChanged();

private:
    struct TGrid;
    TGrid* GridOf(const TGridView& view) const;
    qint64 Now() const { return FClock.elapsed(); }
    void Expire();
    void ScheduleExpiry();

    std::vector<std::unique_ptr<TGrid>> FGrids;
    std::chrono::milliseconds FDuration = DefaultDuration;
    QElapsedTimer FClock;
    QTimer FExpiry;
};
