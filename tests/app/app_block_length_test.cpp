// A server that declares blocks far shorter than its recordings were made with: the viewer either
// refuses the recording with a message that names the length, or draws it at the scales where a
// view needs a bounded number of blocks; no action sends more GetData calls than that bound,
// whatever the block length.

#include <QTest>
#include <gtest/gtest.h>

#include "app/proxied_controller_fixture.h"
#include "app/main_window_form.h"
#include "data/data.h"
#include "draw_widget/draw_data_widget.h"
#include "support/altering_proxy.h"

namespace {

class ShortBlocks : public ProxiedControllerTest
{
protected:
  // Every description and data range the server sends declares blocks of `mm`.
  void declare_block_length(int mm)
  {
    proxy.SetAlter("GetDataRange", [mm](google::protobuf::Message& m) {
      static_cast<quorvex_data_server::DataRange&>(m).set_block_length(mm);
    });
    proxy.SetAlter("GetDataInfo", [mm](google::protobuf::Message& m) {
      static_cast<quorvex_data_server::DataInfo&>(m).mutable_data_range()->set_block_length(mm);
    });
  }

  DrawDataWidget* view() { return main_window()->ui->widget_data_draw; }

  // GetData calls sent while the view draws one frame.
  int calls_of_a_frame()
  {
    const int before = proxy.Calls("GetData");
    (void)view()->grabFramebuffer();
    return proxy.Calls("GetData") - before;
  }
};

TEST_F(ShortBlocks, ABlockLengthTooShortToDrawIsRefusedByName)
{
  declare_block_length(1);
  OpenAndWait(passport("standard.xml"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
  EXPECT_EQ(boxes[0].text.toStdString(),
            "Data: block length 1 mm is too short to draw (at least 10 mm)");
  EXPECT_EQ(view()->recording(), nullptr);
  EXPECT_EQ(proxy.Calls("GetData"), 0);
}

// Opening and every zoom-out step up to the widest scale: the frame after each asks for no more
// blocks than a screen may span, its neighbours borrowed by the magnetic filter and the shifts.
TEST_F(ShortBlocks, NoActionAsksForMoreBlocksThanAScreenMaySpan)
{
  for (const int length : {10, 100, 1000}) {
    SCOPED_TRACE(length);
    declare_block_length(length);
    OpenAndWait(passport("standard.xml"));
    ASSERT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
    ASSERT_NE(view()->recording(), nullptr);
    const int bound = 2 * Data::kMaxBlocksAcross;
    EXPECT_LE(calls_of_a_frame(), bound);
    int scale = 0;
    while (scale != view()->GetScale()) {
      scale = view()->GetScale();
      view()->Action(DrawDataWidget::ZoomOut);
      EXPECT_LE(calls_of_a_frame(), bound) << "at scale " << view()->GetScale();
    }
    EXPECT_LE(int64_t{scale}, int64_t{length} * Data::kMaxBlocksAcross);
    app->ClosePsp();
  }
}

}  // namespace
