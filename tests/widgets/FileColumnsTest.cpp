#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>

#include "widgets/FileColumns.h"

namespace {

int sum(const ColumnWidths& widths) {
    return std::accumulate(widths.begin(), widths.end(), 0);
}

TEST(FittedColumnWidths, FillTheWidthAndGiveTheNamesWhatTheListGains) {
    const ColumnWidths wanted{120, 80, 100, 70};
    EXPECT_EQ(fittedColumnWidths(wanted, 370, 20), wanted);
    // Wider: Name and Folder share the gain as they shared their widths.
    const ColumnWidths wider = fittedColumnWidths(wanted, 570, 20);
    EXPECT_EQ(wider, (ColumnWidths{240, 160, 100, 70}));
    // Narrower: the names keep half of the width, the numbers give up the rest.
    const ColumnWidths narrow = fittedColumnWidths(wanted, 200, 20);
    EXPECT_EQ(sum(narrow), 200);
    EXPECT_EQ(narrow[0] + narrow[1], 100);
    EXPECT_GT(narrow[2], narrow[3]);
    // Every column keeps at least the minimum while there is room for it.
    const ColumnWidths lopsided = fittedColumnWidths({1, 300, 100, 70}, 370, 20);
    EXPECT_EQ(lopsided[0], 20);
    EXPECT_EQ(sum(lopsided), 370);
    EXPECT_EQ(fittedColumnWidths(wanted, 0, 20), (ColumnWidths{0, 0, 0, 0}));
}

TEST(FittedColumnWidths, TheSettingReadsBackAndAnythingElseIsNone) {
    const ColumnWidths widths{180, 150, 95, 70};
    EXPECT_EQ(columnWidthsSetting(widths), "180,150,95,70");
    EXPECT_EQ(columnWidthsFromSetting("180,150,95,70"), std::optional<ColumnWidths>(widths));
    for (const char* refused : {"", "180,150,95", "180,150,95,70,1", "180,0,95,70", "180,-1,95,70",
                                "a,150,95,70", "180, 150,95,70", "180,150,95,70,"}) {
        EXPECT_EQ(columnWidthsFromSetting(refused), std::nullopt) << refused;
    }
}

TEST(FileColumnOrders, EachHeaderSortsByItsOwnOrderAndTheOrdersShowInTheirHeader) {
    for (const FileColumn column :
         {FileColumn::Name, FileColumn::Folder, FileColumn::Size, FileColumn::Triangles}) {
        EXPECT_EQ(columnOfOrder(orderOfColumn(column)), column) << columnTitle(column);
    }
    EXPECT_EQ(columnOfOrder(FileOrder::Library), std::nullopt);
    EXPECT_EQ(columnOfOrder(FileOrder::Volume), std::nullopt);
}

}  // namespace
