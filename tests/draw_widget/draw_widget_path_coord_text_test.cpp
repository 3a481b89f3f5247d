// The path-coordinate text of the view's central line.
#include <gtest/gtest.h>

#include "draw_widget/draw_widget_drawer.h"

namespace {

TEST(PathCoordText, KilometresAndWholeMetres)
{
  using draw_widget::Drawer;
  EXPECT_EQ(Drawer::PathCoordText(quorvex_data_lib::PathCoord{12, 345678}), "12 km 345 m");
  EXPECT_EQ(Drawer::PathCoordText(quorvex_data_lib::PathCoord{0, 999}), "0 km 0 m");
  EXPECT_EQ(Drawer::PathCoordText(std::nullopt), "---");
}

}  // namespace
