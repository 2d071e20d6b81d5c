#include <gtest/gtest.h>

#include <windows.h>

#include "terms/TermsWindow.h"

namespace {

struct OriginCase {
    const char* name;
    RECT workArea;
    POINT origin;
};

// Only the right and bottom edges count: a work area that starts elsewhere than (0, 0),
// beside a task bar on the left or the top, leaves the window where it was.
const OriginCase kOriginCases[] = {
    {"task bar at the bottom", {0, 0, 1920, 1040}, {625, 265}},
    {"work area not at the origin", {200, 100, 1920, 1040}, {625, 265}},
    {"odd edges truncate", {0, 0, 1921, 1041}, {625, 265}},
    {"whole screen", {0, 0, 1920, 1080}, {625, 285}},
};

TEST(TermsWindowOrigin, CentresOnHalfTheRightAndBottomEdges)
{
    for (const OriginCase& c : kOriginCases) {
        POINT got = TermsWindowOrigin(c.workArea);
        EXPECT_EQ(got.x, c.origin.x) << c.name;
        EXPECT_EQ(got.y, c.origin.y) << c.name;
    }
}

}  // namespace
