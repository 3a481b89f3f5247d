// A data server that freezes (taking calls and answering none, as one stopped with SIGSTOP) while
// the viewer runs: the status bar says so, the calls that follow are not sent, Quit waits on
// nothing more, and the status bar clears once the server answers again. And one that sends a
// notebook record the viewer cannot read: the others open, the one left out is named.

#include <atomic>
#include <chrono>

#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

#include "app/main_window_form.h"
#include "app/status_bar.h"
#include "app/proxied_controller_fixture.h"
#include "data/data.h"
#include "draw_widget/draw_data_widget.h"
#include "quorvex_data_lib/quorvex_data.h"
#include "support/altering_proxy.h"
#include "support/held_clock.h"
#include "support/patience.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;

class FrozenServer : public ProxiedControllerTest
{
protected:
  void SetUp() override
  {
    // The client's retry pause runs on the test's clock, held still: a call that ran out its
    // deadline holds the next ones back however slow the machine, until the server answers.
    pause_clock = held.function();
    ProxiedControllerTest::SetUp();
    app->OpenPsp(passport("standard.xml"));
    ASSERT_TRUE(boxes.empty());
    Data* data = main_window()->ui->widget_data_draw->recording();
    ASSERT_NE(data, nullptr);
    // Opened under the roomy deadlines, however slow the machine; from now on short read-outs and
    // batches, so that the frozen server runs one out.
    quorvex_data_lib::Deadlines deadlines;
    deadlines.readout = 300ms;
    deadlines.block = 300ms;
    deadlines.batch_idle = 300ms;
    data->set_deadlines(deadlines);
  }
  // Once the server answers again, the roomy deadlines: on a slow machine a short one would run
  // out on a server that answers.
  void thaw()
  {
    proxy.Thaw();
    main_window()->ui->widget_data_draw->recording()->set_deadlines({});
  }
  void TearDown() override
  {
    proxy.Thaw();
    ProxiedControllerTest::TearDown();
  }

  StatusBar& bar() { return *main_window()->ui->statusbar; }
  QLabel* server_label() { return bar().findChild<QLabel*>(QStringLiteral("server")); }

  test_support::HeldClock held;
  // A cursor move over the first band, which asks the server for the path coordinate.
  void move_cursor(int mm) { emit main_window()->ui->widget_data_draw->cursor_position(0, mm, 50); }
};

TEST_F(FrozenServer, TheStatusBarSaysSoUntilTheServerAnswersAgain)
{
  ASSERT_NE(server_label(), nullptr);
  EXPECT_TRUE(bar().server_answering());
  EXPECT_TRUE(server_label()->isHidden());

  proxy.Freeze();
  testing::internal::CaptureStderr();
  move_cursor(5000);
  EXPECT_FALSE(bar().server_answering());
  EXPECT_TRUE(server_label()->isVisible());
  EXPECT_EQ(server_label()->text(), QStringLiteral("The server does not answer"));

  // The next read-outs are not sent to it while it is silent.
  const int calls = proxy.TotalCalls();
  move_cursor(6000);
  move_cursor(7000);
  EXPECT_EQ(proxy.TotalCalls(), calls);
  testing::internal::GetCapturedStderr();

  thaw();
  QTRY_VERIFY_WITH_TIMEOUT(bar().server_answering(), test_support::kPatienceMs);
  EXPECT_TRUE(server_label()->isHidden());
  move_cursor(8000);
  EXPECT_GT(proxy.Calls("GetPathCoord"), 1);
}

// The notice is drawn, not only shown: as wide as its text beside the slider and the read-outs,
// and its red letters in a picture of the bar, whatever the window's width.
TEST_F(FrozenServer, TheNoticeIsDrawnInFullAtEveryWidth)
{
  proxy.Freeze();
  testing::internal::CaptureStderr();
  move_cursor(5000);
  testing::internal::GetCapturedStderr();
  QLabel* notice = server_label();
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(notice->isVisible());
  const int text_width = notice->fontMetrics().horizontalAdvance(notice->text());
  MainWindow* window = main_window();
  const QSize before = window->size();
  const QByteArray splitter = window->ui->data_area_splitter->saveState();

  for (const int width : {900, 1200, 1800}) {
    SCOPED_TRACE(width);
    window->resize(width, 700);
    ASSERT_TRUE(test_support::WaitUntil([&] { return window->width() == width; }));
    bar().layout()->activate();
    const QRect box = notice->geometry();
    EXPECT_GE(box.width(), text_width);
    EXPECT_GE(box.left(), 0);
    EXPECT_LE(box.right(), bar().width());

    const QImage picture = bar().grab().toImage();
    const qreal scale = picture.devicePixelRatio();
    int red = 0;
    for (int y = int(box.top() * scale); y < int((box.bottom() + 1) * scale); ++y)
      for (int x = int(box.left() * scale); x < int((box.right() + 1) * scale); ++x) {
        const QColor c = picture.pixelColor(x, y);
        red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
      }
    EXPECT_GT(red, text_width / 4) << "the notice's letters are not in the picture of the bar";
  }
  // The window stores its size and its splitter when it closes: the tests after this one start
  // as before.
  window->resize(before);
  EXPECT_TRUE(test_support::WaitUntil([&] { return window->size() == before; }));
  window->ui->data_area_splitter->restoreState(splitter);
}

TEST_F(FrozenServer, QuitSendsNothingMoreToAServerThatRanOutADeadline)
{
  proxy.Freeze();
  testing::internal::CaptureStderr();
  move_cursor(5000);
  const int calls = proxy.TotalCalls();
  main_window()->close();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(proxy.TotalCalls(), calls);
  EXPECT_EQ(proxy.Calls("CloseData"), 0);
  EXPECT_TRUE(bar().server_answering());  // nothing open, nothing to say
}

// A notebook that runs past its deadline (the status a client's own deadline gives) is a notebook
// that cannot be read: the recording opens without it and the user is told why.
TEST_F(ControllerTest, ANotebookPastItsDeadlineOpensTheRecordingWithoutIt)
{
  server().control().FailNext("GetNotebook", 1, grpc::StatusCode::DEADLINE_EXCEEDED,
                              "Deadline Exceeded");
  app->OpenPsp(passport("standard.xml"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("Notebook"));
  EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("open without it")))
      << boxes[0].text.toStdString();
  EXPECT_TRUE(
      boxes[0].text.endsWith(QStringLiteral("Failed to get Notebook\n4: Deadline Exceeded")))
      << boxes[0].text.toStdString();
  EXPECT_TRUE(main_window()->windowTitle().contains(QStringLiteral("Standard 2 km")));
  Data* data = main_window()->ui->widget_data_draw->recording();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->GetNotebook()->records().empty());
  EXPECT_TRUE(main_window()->ui->statusbar->server_answering());
}

// A channel name that is not valid UTF-8 no longer makes the recording unopenable: it opens with
// the name's bad bytes replaced, and the user is told which text it was.
TEST_F(ProxiedControllerTest, AChannelNameThatIsNotUtf8IsReplacedAndNamed)
{
  proxy.SetAlter("GetDataInfo", [](google::protobuf::Message& m) {
    static_cast<quorvex_data_server::DataInfo&>(m).mutable_channels(0)->set_name("N\xff");
  });
  testing::internal::CaptureStderr();  // the proxy's protobuf complains as it sends
  app->OpenPsp(passport("standard.xml"));
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("Description"));
  EXPECT_EQ(boxes[0].text, QStringLiteral("1 texts of the recording's description are not valid "
                                          "UTF-8 and are shown with replacement characters:\n"
                                          "channels[1].name is not valid UTF-8"));
  EXPECT_TRUE(main_window()->windowTitle().contains(QStringLiteral("Standard 2 km")));
  Data* data = main_window()->ui->widget_data_draw->recording();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->dataInfo().channels.at(0).name, "N\xef\xbf\xbd");
}

// The box of a failed opening separates the operation's text from the status it ended with.
TEST_F(ControllerTest, TheOpeningBoxSeparatesTheFailureFromItsStatus)
{
  struct Case
  {
    const char* method;
    grpc::StatusCode code;
    const char* text;
  };
  const Case cases[] = {
      {"GetDataInfo", grpc::StatusCode::UNIMPLEMENTED,
       "Failed to get data info: 12: No message returned for unary request"},
      {"GetDataRange", grpc::StatusCode::INTERNAL,
       "Failed to get fetch coords range: 13: No message returned for unary request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    boxes.clear();
    server().control().FailNext(c.method, 1, c.code, "No message returned for unary request");
    testing::internal::CaptureStderr();
    app->OpenPsp(passport("standard.xml"));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Error"));
    EXPECT_EQ(boxes[0].text, QString::fromUtf8(c.text));
  }
}

TEST_F(ProxiedControllerTest, ANotebookRecordThatCannotBeReadIsNamedAndTheRestOpens)
{
  std::atomic<int> spoiled{-1};
  proxy.SetAlter("GetNotebook", [&](google::protobuf::Message& m) {
    auto& reply = static_cast<quorvex_data_server::NotebookResponse&>(m);
    if (reply.records_size() == 0)
      return;
    reply.mutable_records(0)->set_description("crack \xff");
    spoiled = reply.records(0).id();
  });
  testing::internal::CaptureStderr();  // the proxy's protobuf complains as it sends
  app->OpenPsp(passport("standard.xml"));
  testing::internal::GetCapturedStderr();
  ASSERT_GE(spoiled, 0) << "the sample recording has no notebook record to spoil";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("Notebook"));
  EXPECT_TRUE(boxes[0].text.contains(
      QStringLiteral("record %1: description is not valid UTF-8").arg(spoiled.load())))
      << boxes[0].text.toStdString();
  // The recording is open, with the records that could be read.
  EXPECT_TRUE(main_window()->windowTitle().contains(QStringLiteral("Standard 2 km")));
}

}  // namespace
