// Check marks of the event list paired with this computer's mask by code.
#include "data/history/MaskPairing.h"
#include "data/history/tests/HistoryFixture.h"

using namespace tarn;
using namespace tarn::history;
using namespace tarn::history::testing;

// Switches two codes off in the mask, then adds a code the mask has no row for. The joined result
// must follow each code's text, so the extra row neither borrows a neighbour's mark nor shifts the
// later ones.
TEST(MaskPairing, ACodeAddedAfterTheMaskShiftsNoMark)
{
    const QString mask = QStringLiteral("EventMask0A1B2C3D4E5F");
    TestStation s;
    s.store.copyMaskTemplate(mask);
    s.store.setMaskIncluded(mask, "04", false);
    s.store.setMaskIncluded(mask, "12", false);
    // A code the station learnt after this computer's mask table was made;
    // it sorts before most codes.
    s.exec("insert into EventCodes values ('00', 'Panel Start', 1)");

    const RecordSet codes = s.store.eventCodes();
    const RecordSet maskSet = s.store.eventMask(mask);
    ASSERT_EQ(codes.RecordCount(), maskSet.RecordCount() + 1);
    const QList<bool> marks = maskMarksByCode(codes, maskSet);
    ASSERT_EQ(marks.size(), codes.RecordCount());
    int byPositionWrong = 0;
    for (int r = 0; r < codes.RecordCount(); ++r) {
        const QString code = codes.textAt(r, 0);
        // The expectation comes from a plain search by code text, independent of the function
        // under test, and stays false for '00', which no mask row matches.
        bool expected = false; // no mask row: not checked
        for (int m = 0; m < maskSet.RecordCount(); ++m)
            if (maskSet.textAt(m, 0) == code)
                expected = maskSet.valueAt(m, 2).toBool();
        EXPECT_EQ(marks[r], expected) << code.toStdString();
        if (code == "04" || code == "12" || code == "00") {
            EXPECT_FALSE(marks[r]);
        }
        // The code list is one row longer than the mask, so its last row has no mask row at the
        // same position to compare with.
        if (r < maskSet.RecordCount())
            byPositionWrong += maskSet.valueAt(r, 2).toBool() != expected;
    }
    EXPECT_GT(byPositionWrong, 0) << "pairing by position would have shifted marks";
}

TEST(MaskPairing, NullsCaseAndOrder)
{
    RecordSet codes({{"EventCodeId", ColumnType::Text}, {"description", ColumnType::Text}, {"Description", ColumnType::Text}});
    for (const char* c : {"1c", "01", "02", "05"}) {
        codes.addRow();
        codes.setText(0, QString::fromLatin1(c));
    }
    RecordSet mask({{"EventCodeId", ColumnType::Text}, {"Description", ColumnType::Text}, {"included", ColumnType::Boolean}});
    const std::vector<std::pair<const char*, QVariant>> rows{{"01", true}, {"02", QVariant()}, {"1C", true}, {"05", false}};
    for (const auto& [c, v] : rows) {
        mask.addRow();
        mask.setText(0, QString::fromLatin1(c));
        mask.setValue(2, v);
    }
    // Marks come back in the order of the codes, not of the mask: "1c" finds "1C" despite its
    // case, "01" is true, the Null of "02" counts as unchecked and "05" is false.
    EXPECT_EQ(maskMarksByCode(codes, mask), (QList<bool>{true, true, false, false}));
}
