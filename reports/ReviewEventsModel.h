#pragma once
// The rows the review list shows: one page (at most 25 rows) of the
// history, each row's five texts and colour made when the page is loaded.
// Paging replaces the page; scrolling by one row removes a row at one end
// and adds one at the other, so the view keeps its selection moving with
// the rows. No widgets.
#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <deque>
#include <vector>

namespace tarn {

struct ReviewRow {
    // Texts of the five columns; `sparks` is empty when the cell is absent.
    QString card, zone, description, dateTime, sparks;
    QColor colour;
};

class ReviewEventsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { CardColumn,
                  ZoneColumn,
                  DescriptionColumn,
                  DateTimeColumn,
                  SparksColumn,
                  ColumnCount };

    explicit ReviewEventsModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const ReviewRow& row(int i) const { return m_rows[size_t(i)]; }

    void clear();
    void setRows(std::vector<ReviewRow> rows);
    // One row scrolled: the top row leaves and `row` joins at the bottom,
    // or the bottom row leaves and `row` joins at the top.
    void scrollDown(ReviewRow row);
    void scrollUp(ReviewRow row);

private:
    std::deque<ReviewRow> m_rows;
};

} // namespace tarn
