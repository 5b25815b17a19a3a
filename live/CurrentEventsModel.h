#pragma once
// The rows of the current events list. The model holds the newest events of
// the profile in use, more than the list shows, so that a resize or a
// reopened window shows the newest rows again without asking the station;
// the list shows the newest of them (rowCount), oldest at the top. The main
// window's event pipeline feeds it (CurrentEventRow is the pipeline's). No
// widgets.
#include "watch/EventPipeline.h"

#include <QAbstractTableModel>
#include <deque>
#include <vector>

namespace tarn {

class CurrentEventsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CardColumn,
                  ZoneColumn,
                  DescriptionColumn,
                  DateTimeColumn,
                  SparksColumn,
                  ColumnCount };

    explicit CurrentEventsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // How many rows are held at most (never fewer than are shown).
    int capacity() const { return m_capacity; }
    void setCapacity(int rows);
    int heldCount() const { return int(m_held.size()); }
    // Held row i, 0 the oldest.
    const CurrentEventRow& held(int i) const { return m_held[size_t(i)]; }
    // Shown row i, 0 the oldest shown.
    const CurrentEventRow& shownRow(int i) const { return m_held[m_held.size() - size_t(m_shown) + size_t(i)]; }

    // One batch of new rows, oldest first. The list grows by them up to
    // `visibleRows`; beyond that each new row pushes out the oldest shown
    // one (a list already longer than `visibleRows` keeps its length). Only
    // the newest `capacity()` rows of a batch can stay: a caller may leave
    // the older ones out.
    void append(std::vector<CurrentEventRow> rows, int visibleRows);
    // Shows the newest `rows` held rows (fewer when fewer are held).
    void showNewest(int rows);
    // The list empties; the held rows stay.
    void clearShown() { showNewest(0); }

    // The station whose newest events are held: the profile slot and its
    // folder. forget() drops every row; the model then holds no station's.
    void forget();
    void holdStation(int slot, const QString& folder);
    bool holds(int slot, const QString& folder) const;

private:
    std::deque<CurrentEventRow> m_held;
    int m_shown = 0;
    int m_capacity = 0;
    bool m_hasStation = false;
    int m_slot = 0;
    QString m_folder;
};

} // namespace tarn
