#pragma once
// The report list's rows: card, zone, event description, date/time and
// sparks, each row coloured by its event code. Rows are appended in
// batches while the report loads and sorted by one column's text.
#include "data/history/ReportRow.h"

#include <QAbstractTableModel>
#include <array>
#include <vector>

namespace tarn {

class ReportModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Colour : quint8 { Black,
                                 Red,
                                 Gold };
    static constexpr int Columns = 5;

    struct Row {
        std::array<QString, Columns> cells;
        Colour colour = Colour::Black;
    };

    explicit ReportModel(QObject* parent = nullptr);

    // The colour of a row: red for an alarm ("01"), gold for a trouble
    // (code value 32 to 95), which wins; black otherwise. Throws a Failure
    // for a code that is not two hexadecimal digits.
    static Colour colourOf(const QString& code);
    static Row rowOf(const history::ReportRow& r);

    void clear();
    void append(std::vector<Row>&& rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Sorts by the column's text (letter case aside); rows of equal text
    // keep their order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    std::vector<Row> m_rows;
};

} // namespace tarn
