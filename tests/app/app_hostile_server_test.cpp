// A data server that freezes (taking calls and answering none, as one stopped with SIGSTOP) while
// the viewer runs: the status bar says so, the calls that follow are not sent, Quit waits on
// nothing more, and the status bar clears once the server answers again. And one that sends a
// notebook record the viewer cannot read: the others open, the one left out is named.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>

#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

#include "app/main_window_form.h"
#include "app/notice_label.h"
#include "app/status_bar.h"
#include "app/proxied_controller_fixture.h"
#include "notice_checks.h"
#include "data/data.h"
#include "data_server/passport.h"
#include "draw_widget/draw_data_widget.h"
#include "draw_widget/draw_widget_drawer.h"
#include "quorvex_data_lib/quorvex_data.h"
#include "quorvex_data_lib/retry_policy.h"
#include "widgets/data_position_widget.h"
#include "support/altering_proxy.h"
#include "support/captured_stderr.h"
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
    OpenAndWait(passport("standard.xml"));
    ASSERT_TRUE(boxes.empty());
    Data* data = main_window()->ui->widget_data_draw->recording();
    ASSERT_NE(data, nullptr);
    // Opened under the roomy deadlines, however slow the machine; from now on short read-outs and
    // batches, so that the frozen server runs one out.
    quorvex_data_lib::Deadlines deadlines;
    deadlines.call = 300ms;
    deadlines.readout = 300ms;
    deadlines.block = 300ms;
    deadlines.batch_idle = 300ms;
    data->set_deadlines(deadlines);
    // A path read-out the opening asked for has come in.
    ASSERT_TRUE(test_support::WaitUntil(
        [&] { return path_label()->text() != QString::fromLatin1(StatusBar::kWaiting); }));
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
  QLabel* server_label() { return main_window()->findChild<QLabel*>(QStringLiteral("server")); }
  QLabel* path_label() { return bar().findChild<QLabel*>(QStringLiteral("path")); }

  test_support::HeldClock held;
  // The calls that reached the server, but for the watch's probes (and the range, which is asked
  // the same way).
  int calls_but_probes() const { return proxy.TotalCalls() - proxy.Calls("GetDataRange"); }
  // A cursor move over the first band, which asks the server for the path coordinate.
  void move_cursor(int mm) { emit main_window()->ui->widget_data_draw->cursor_position(0, mm, 50); }
  // A call of the frozen server that runs out its deadline (the recording's range, as the view
  // asks for it, without waiting): once its end has come, the server counts as silent. A
  // read-out's would not count.
  void run_out_a_call()
  {
    testing::internal::CaptureStderr();
    Data& data = *main_window()->ui->widget_data_draw->recording();
    data.coords();
    EXPECT_TRUE(data.range_asked());
    EXPECT_TRUE(test_support::WaitUntil([&] { return !data.range_asked(); }));
    // The watch's probe (a GetDataRange) went at once, and the frozen server holds it; no other
    // goes before the next is due, as the event loop takes in the watch's news.
    EXPECT_TRUE(test_support::WaitUntil([&] { return proxy.Held("GetDataRange") == 1; }));
    testing::internal::GetCapturedStderr();
  }
};

TEST_F(FrozenServer, TheStatusBarSaysSoUntilTheServerAnswersAgain)
{
  ASSERT_NE(server_label(), nullptr);
  EXPECT_TRUE(bar().server_answering());
  EXPECT_TRUE(server_label()->isHidden());

  proxy.Freeze();
  run_out_a_call();
  EXPECT_FALSE(bar().server_answering());
  EXPECT_TRUE(server_label()->isVisible());
  EXPECT_EQ(server_label()->text(), QStringLiteral("The server does not answer"));

  // The next read-outs are not sent to it while it is silent: the path read-out is empty at once.
  // (Only the watch's probe, a GetDataRange, goes to it, again each time one runs out.)
  const int calls = calls_but_probes();
  testing::internal::CaptureStderr();
  move_cursor(6000);
  move_cursor(7000);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls_but_probes(), calls);
  EXPECT_EQ(path_label()->text(), StatusBar::NotRead());
  EXPECT_NE(err.find("StatusBar::Show: path coordinate: Failed to request Path Coord: 14: the "
                     "server does not answer"),
            std::string::npos)
      << err;

  thaw();
  ASSERT_TRUE(test_support::WaitUntil([&] { return bar().server_answering(); }));
  EXPECT_TRUE(server_label()->isHidden());
  const int paths = proxy.Calls("GetPathCoord");
  move_cursor(8000);
  EXPECT_TRUE(test_support::WaitUntil([&] { return proxy.Calls("GetPathCoord") > paths; }));
}

// A server that stops while the window asks it nothing shows the notice, and the notice goes when
// the server is back: the window follows the connection, with no request and no timer.
TEST_F(ControllerTest, AServerThatStopsWhileTheWindowIsIdleShowsTheNoticeUntilItIsBack)
{
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  StatusBar& bar = *main_window()->ui->statusbar;
  auto* notice = main_window()->findChild<QLabel*>(QStringLiteral("server"));
  ASSERT_NE(notice, nullptr);
  ASSERT_TRUE(bar.server_answering());
  EXPECT_TRUE(notice->isHidden());

  server().Stop();
  const bool shown = test_support::WaitUntil([&] { return notice->isVisible(); });
  server().Restart();
  ASSERT_TRUE(shown);
  EXPECT_EQ(notice->text(), QStringLiteral("The server does not answer"));
  EXPECT_FALSE(bar.server_answering());
  EXPECT_TRUE(test_support::WaitUntil([&] { return bar.server_answering(); }));
  EXPECT_TRUE(notice->isHidden());
}

// While GetData goes unanswered the read-outs go on: each cursor move sends its GetPathCoord and
// shows its answer. What holds a call back is what the server answers of its kind, not GetData
// left unanswered; here the range and the watch's probe (GetDataRange) are held as well, so that
// no other answer lets them through.
TEST_F(FrozenServer, ReadOutsAreSentAndShownWhileGetDataGoesUnanswered)
{
  Data& data = *main_window()->ui->widget_data_draw->recording();
  const std::vector<int32_t> places{6000, 7000, 8000};
  const auto expected = data.GetPathCoords(places);  // asked before anything is held
  ASSERT_EQ(expected.size(), places.size());
  // Held calls of other kinds never run out here; a GetData batch that hears nothing soon does.
  quorvex_data_lib::Deadlines deadlines;
  deadlines.call = 10 * test_support::kPatience;
  deadlines.batch_idle = 300ms;
  data.set_deadlines(deadlines);

  // Nothing answered later: from here on only the cursor's GetPathCoord answers.
  const DrawDataWidget& view = *main_window()->ui->widget_data_draw;
  ASSERT_TRUE(test_support::WaitUntil([&] {
    return !data.range_asked() && !view.path_query().asking() && !bar().path_query().asking();
  }));
  proxy.Hold("GetData");
  proxy.Hold("GetDataRange");
  testing::internal::CaptureStderr();
  // Blocks far from the view, asked without anything else.
  const auto [first, last] = data.opening_range();
  data.prefetch_blocks((first + last) / 2, (first + last) / 2 + 4 * data.get_block_len());
  ASSERT_TRUE(test_support::WaitUntil([&] { return !bar().server_answering(); }))
      << "GetData did not run out unanswered";

  const int asked = proxy.Calls("GetPathCoord");
  for (size_t i = 0; i < places.size(); ++i) {
    SCOPED_TRACE(places[i]);
    move_cursor(places[i]);
    ASSERT_TRUE(test_support::WaitUntil(
        [&] { return path_label()->text() != QString::fromLatin1(StatusBar::kWaiting); }));
    EXPECT_EQ(path_label()->text().toStdString(),
              StatusBar::FormatPathCoord(expected[i]).toStdString());
  }
  EXPECT_EQ(proxy.Calls("GetPathCoord"), asked + static_cast<int>(places.size()));
  testing::internal::GetCapturedStderr();
  proxy.Release("GetData");
  proxy.Release("GetDataRange");
}

// With nothing to load, a cursor move's path read-out is the only call: one that finds the server
// down shows the notice, and the notice goes once the server answers again.
TEST_F(FrozenServer, AReadOutThatFindsTheServerDownShowsTheNotice)
{
  EXPECT_TRUE(bar().server_answering());
  // Down for the watch's probe (a GetDataRange) too: otherwise its answer would say at once that
  // the server is there.
  for (const char* method : {"GetPathCoord", "GetDataRange"})
    proxy.SetFailure(method, grpc::Status(grpc::StatusCode::UNAVAILABLE, "down"));
  testing::internal::CaptureStderr();
  move_cursor(6000);
  ASSERT_TRUE(test_support::WaitUntil([&] { return !bar().server_answering(); }));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(server_label()->isVisible());
  for (const char* method : {"GetPathCoord", "GetDataRange"})
    proxy.SetFailure(method, std::nullopt);
  EXPECT_TRUE(test_support::WaitUntil([&] { return bar().server_answering(); }));
  EXPECT_TRUE(server_label()->isHidden());
}

// A path read-out that fails says why, in its tool tip, and is asked again as soon as the server
// answers again, without the cursor moving.
TEST_F(FrozenServer, AFailedPathReadOutSaysWhyAndIsAskedAgainWhenTheServerAnswers)
{
  proxy.Freeze();
  run_out_a_call();
  testing::internal::CaptureStderr();
  move_cursor(6000);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(path_label()->text(), StatusBar::NotRead());
  EXPECT_EQ(path_label()->toolTip().toStdString(),
            "The path coordinate was not read: Failed to request Path Coord: 14: the server does "
            "not answer");

  const int paths = proxy.Calls("GetPathCoord");
  thaw();
  ASSERT_TRUE(test_support::WaitUntil([&] { return bar().server_answering(); }));
  // The bar asks again from the event loop, once the client's answer has been taken.
  EXPECT_TRUE(test_support::WaitUntil([&] {
    return proxy.Calls("GetPathCoord") > paths || path_label()->text() != StatusBar::NotRead();
  })) << "not asked again when it answered";
  ASSERT_TRUE(test_support::WaitUntil([&] {
    return path_label()->text() != StatusBar::NotRead() &&
           path_label()->text() != QString::fromLatin1(StatusBar::kWaiting);
  }));
  const auto expected = main_window()->ui->widget_data_draw->recording()->GetPathCoords({6000});
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(path_label()->text(), StatusBar::FormatPathCoord(expected[0]));
  EXPECT_TRUE(path_label()->toolTip().isEmpty());
}

// A path read-out that failed (it ran out its deadline) and is asked again while the server
// leaves it unanswered keeps saying that it was not read, and why, until the answer comes: it
// does not flip to "--" and back with every attempt. Moved elsewhere, the cursor's new place
// shows "--" while it is asked.
TEST_F(ProxiedControllerTest, AFailedPathReadOutAskedAgainKeepsSayingSoUntilItIsAnswered)
{
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  Ui_MainWindow& ui = *main_window()->ui;
  DrawDataWidget* view = ui.widget_data_draw;
  Data* data = view->recording();
  ASSERT_NE(data, nullptr);
  // The view's own path request at its ends is no business of this read-out's.
  view->setUpdatesEnabled(false);
  const auto path = [&] {
    return ui.statusbar->findChild<QLabel*>(QStringLiteral("path"))->text();
  };
  const auto tip = [&] {
    return ui.statusbar->findChild<QLabel*>(QStringLiteral("path"))->toolTip();
  };
  ASSERT_TRUE(
      test_support::WaitUntil([&] { return path() != QLatin1String(StatusBar::kWaiting); }));
  // Read while the server answers: after the deadline that ran out below, a call the client
  // makes may be held back for the pause that follows it (one of 1 ms may still run out late).
  const auto expected = data->GetPathCoords({7000});
  ASSERT_EQ(expected.size(), 1u);
  proxy.Hold("GetPathCoord");
  quorvex_data_lib::Deadlines deadlines;
  deadlines.block = 1ms;  // runs out long before the test lets the call go
  data->set_deadlines(deadlines);
  testing::internal::CaptureStderr();
  emit view->cursor_position(0, 7000, 50);
  ASSERT_TRUE(test_support::WaitUntil([&] { return path() == StatusBar::NotRead(); }));
  EXPECT_FALSE(tip().isEmpty());

  // Asked again (once the server answers again, and as the same place is shown again) and held,
  // unanswered: the read-out still says that it was not read, and why.
  quorvex_data_lib::Deadlines roomy;
  roomy.block = 10min;
  data->set_deadlines(roomy);
  ASSERT_TRUE(test_support::WaitUntil([&] { return ui.statusbar->server_answering(); }));
  EXPECT_EQ(path(), StatusBar::NotRead());
  emit view->cursor_position(0, 7000, 60);
  EXPECT_EQ(path(), StatusBar::NotRead());
  ASSERT_TRUE(test_support::WaitUntil([&] { return proxy.Held("GetPathCoord") > 0; }));
  EXPECT_EQ(path(), StatusBar::NotRead());
  EXPECT_FALSE(tip().isEmpty());
  emit view->cursor_position(0, 7000, 70);
  EXPECT_EQ(path(), StatusBar::NotRead());

  proxy.Release("GetPathCoord");
  EXPECT_TRUE(test_support::WaitUntil([&] {
    return path() == StatusBar::FormatPathCoord(expected[0]);
  })) << path().toStdString();
  EXPECT_TRUE(tip().isEmpty());
  // A new place is asked for with "--" until its answer.
  proxy.Hold("GetPathCoord");
  emit view->cursor_position(0, 9000, 60);
  EXPECT_EQ(path(), QLatin1String(StatusBar::kWaiting));
  proxy.Release("GetPathCoord");
  EXPECT_TRUE(
      test_support::WaitUntil([&] { return path() != QLatin1String(StatusBar::kWaiting); }));
  testing::internal::GetCapturedStderr();
  data->set_deadlines({});
  view->setUpdatesEnabled(true);
}

// The grey tiles of a view whose blocks a frozen server left unanswered come back with no input
// once it answers again. While tiles lack blocks the view looks whether the server answers, and
// then asks for them again: the server's answering is all the watch can tell, since GetData counts
// as unanswered until a GetData is answered, and only the view asks for one.
TEST_F(FrozenServer, GreyTilesComeBackWithNoInputOnceTheServerAnswersAgain)
{
  DrawDataWidget* view = main_window()->ui->widget_data_draw;
  ASSERT_TRUE(test_support::WaitUntil([&] { return view->drawer() != nullptr; }));
  // GetData ends as a frozen server leaves it, the batch's idle running out (the watch then
  // counts GetData as unanswered), not through a call's deadline.
  quorvex_data_lib::Deadlines deadlines;
  deadlines.call = 300ms;
  deadlines.readout = 300ms;
  deadlines.batch_idle = 300ms;
  view->recording()->set_deadlines(deadlines);
  proxy.Freeze();
  // Ended however the case ends: an open capture would abort the next case.
  test_support::CapturedStderr failures;
  // The recording's far end: blocks that nothing has asked for yet.
  app->Jump(INT_MAX);
  // Every GetData sent has run out: no late answer of one can bring the server back.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    return !bar().server_answering() && view->drawer()->incomplete() > 0 &&
           !view->recording()->blocks_on_the_way();
  }));
  thaw();
  // Every pause after the blocks that went unanswered is over.
  held.advance(quorvex_data_lib::RetryPolicy{}.block_pause.longest);
  EXPECT_TRUE(test_support::WaitUntil([&] {
    return bar().server_answering() && view->drawer()->incomplete() == 0;
  })) << view->drawer()->incomplete()
      << " tiles lack blocks";
  failures.Take();
}

// The notices leave the slider its width and place (notice_checks.h), a silent server's notice
// among them.
TEST_F(FrozenServer, TheNoticesLeaveTheSliderItsWidthAndPlace)
{
  proxy.Freeze();
  run_out_a_call();
  ASSERT_FALSE(bar().server_answering());
  ExpectNoticesLeaveTheSliderItsWidthAndPlace(main_window(),
                                              QStringLiteral("The server does not answer"),
                                              QStringLiteral("Some blocks cannot be read: 12345"));
}

TEST_F(FrozenServer, QuitSendsNothingMoreToAServerThatRanOutADeadline)
{
  proxy.Freeze();
  run_out_a_call();
  const int calls = calls_but_probes();
  testing::internal::CaptureStderr();
  main_window()->close();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls_but_probes(), calls);
  EXPECT_EQ(proxy.Calls("CloseData"), 0);
  EXPECT_TRUE(bar().server_answering());  // nothing open, nothing to say
}

// A server slow to give the path coordinate (its GetPathCoord calls held until the test lets
// them go) holds up nothing: the recording opens without a box, the status bar's path read-out
// waits for its answer off the GUI thread, showing "--", while the window answers and the other
// calls are sent (the server does not count as silent), at most one path request at a time; once
// let go, the read-out shows the path where the cursor stands.
TEST_F(ProxiedControllerTest, ASlowPathReadOutHoldsUpNeitherTheOpeningNorTheWindow)
{
  proxy.Hold("GetPathCoord");
  testing::internal::CaptureStderr();  // a read-out that runs out its deadline writes a line
  OpenAndWait(passport("standard.xml"));
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text.toStdString());
  Ui_MainWindow& ui = *main_window()->ui;
  DrawDataWidget* view = ui.widget_data_draw;
  Data* data = view->recording();
  ASSERT_NE(data, nullptr);
  // The view writes the path at its ends through a request of its own, which waits on the GUI
  // thread: it is not drawn while the held call is the test's to end.
  view->setUpdatesEnabled(false);
  quorvex_data_lib::Deadlines deadlines;
  deadlines.readout = 10min;
  data->set_deadlines(deadlines);
  const auto path = [&] {
    return ui.statusbar->findChild<QLabel*>(QStringLiteral("path"))->text();
  };

  const int asked = proxy.Calls("GetPathCoord");
  for (const int mm : {5000, 6000, 7000})
    emit view->cursor_position(0, mm, 50);
  EXPECT_EQ(path(), QStringLiteral("--"));
  ASSERT_TRUE(test_support::WaitUntil([&] { return proxy.Held("GetPathCoord") > 0; }));
  EXPECT_LE(proxy.Calls("GetPathCoord"), asked + 1) << "more than one path request at a time";

  // The window answers while the read-out waits.
  bool ran = false;
  QMetaObject::invokeMethod(
      main_window(), [&] { ran = true; }, Qt::QueuedConnection);
  ASSERT_TRUE(test_support::WaitUntil([&] { return ran; }));
  EXPECT_EQ(path(), QStringLiteral("--"));
  // The other calls are sent and answered.
  const int ranges = proxy.Calls("GetDataRange");
  ASSERT_TRUE(test_support::WaitUntil([&] { return !data->range_asked(); }));
  data->coords();
  EXPECT_TRUE(test_support::WaitUntil([&] { return !data->range_asked(); }));
  EXPECT_GE(proxy.Calls("GetDataRange"), ranges + 1);
  EXPECT_TRUE(data->server_answering());
  EXPECT_TRUE(ui.statusbar->server_answering());

  proxy.Release("GetPathCoord");
  const auto expected = data->GetPathCoords({7000});
  ASSERT_EQ(expected.size(), 1u);
  ASSERT_TRUE(expected[0].has_value());
  EXPECT_TRUE(test_support::WaitUntil([&] {
    return path() == StatusBar::FormatPathCoord(expected[0]);
  })) << path().toStdString();
  testing::internal::GetCapturedStderr();
  view->setUpdatesEnabled(true);
  EXPECT_TRUE(boxes.empty());
}

// The path read-out is not waited for, so it has the time a block has, not the short deadline
// of a read-out that is waited for: one answered after the latter shows.
TEST_F(ProxiedControllerTest, APathReadOutSlowerThanAWaitedReadOutShows)
{
  OpenAndWait(passport("standard.xml"));
  ASSERT_TRUE(boxes.empty());
  Ui_MainWindow& ui = *main_window()->ui;
  Data* data = ui.widget_data_draw->recording();
  ASSERT_NE(data, nullptr);
  const auto path = [&] {
    return ui.statusbar->findChild<QLabel*>(QStringLiteral("path"))->text();
  };
  ASSERT_TRUE(
      test_support::WaitUntil([&] { return path() != QLatin1String(StatusBar::kWaiting); }));
  quorvex_data_lib::Deadlines deadlines;
  deadlines.readout = 1ms;  // runs out long before the test lets the call go
  deadlines.block = 10min;
  data->set_deadlines(deadlines);
  proxy.Hold("GetPathCoord");
  const int held = proxy.Held("GetPathCoord");
  testing::internal::CaptureStderr();
  emit ui.widget_data_draw->cursor_position(0, 7000, 50);
  ASSERT_TRUE(test_support::WaitUntil(
      [&] { return proxy.Held("GetPathCoord") > held || path() == StatusBar::NotRead(); }));
  proxy.Release("GetPathCoord");
  ASSERT_TRUE(
      test_support::WaitUntil([&] { return path() != QLatin1String(StatusBar::kWaiting); }));
  testing::internal::GetCapturedStderr();
  data->set_deadlines({});
  const auto expected = data->GetPathCoords({7000});
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(path(), StatusBar::FormatPathCoord(expected[0]));
}

// A notebook that runs past its deadline (the status a client's own deadline gives) is a notebook
// that cannot be read: the recording opens without it and the user is told why.
TEST_F(ControllerTest, ANotebookPastItsDeadlineOpensTheRecordingWithoutIt)
{
  server().control().FailNext("GetNotebook", 1, grpc::StatusCode::DEADLINE_EXCEEDED,
                              "Deadline Exceeded");
  OpenAndWait(passport("standard.xml"));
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
  OpenAndWait(passport("standard.xml"));
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("Description"));
  EXPECT_EQ(boxes[0].text, QStringLiteral("1 text of the recording's description is not valid "
                                          "UTF-8 and is shown with replacement characters:\n"
                                          "channels[1].name is not valid UTF-8"));
  // Two such names: the plural.
  proxy.SetAlter("GetDataInfo", [](google::protobuf::Message& m) {
    auto& info = static_cast<quorvex_data_server::DataInfo&>(m);
    info.mutable_channels(0)->set_name("N\xff");
    info.mutable_channels(2)->set_name("\xfe");
  });
  boxes.clear();
  testing::internal::CaptureStderr();
  OpenAndWait(passport("standard.xml"));
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("2 texts of the recording's description are not valid "
                                          "UTF-8 and are shown with replacement characters:\n"
                                          "channels[1].name is not valid UTF-8\n"
                                          "channels[3].name is not valid UTF-8"));
  EXPECT_TRUE(main_window()->windowTitle().contains(QStringLiteral("Standard 2 km")));
  Data* data = main_window()->ui->widget_data_draw->recording();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->dataInfo().channels.at(0).name, "N\xef\xbf\xbd");
}

// A drop the user makes while the "Description" box of an opening is up: the box is shown as Qt
// shows it (through exec, an event loop that runs what is queued until the box closes; through
// open, returning at once) and the drop comes as a queued opening, as the main window queues it.
// The opening's steps are done before the drop's opening begins, which then opens the dropped
// recording. (Run from inside the box, the drop closed the recording under the opening's steps:
// UndefinedBehaviorSanitizer names a member call on a null pointer.)
TEST_F(ProxiedControllerTest, ADropWhileTheDescriptionBoxIsUpOpensAfterTheOpeningsSteps)
{
  proxy.SetAlter("GetDataInfo", [](google::protobuf::Message& m) {
    static_cast<quorvex_data_server::DataInfo&>(m).mutable_channels(0)->set_name("N\xff");
  });
  const QString dropped = passport("negative_start.xml");
  QStringList shown;
  const auto drop_while_up = [&](QDialog* box) {
    shown << box->windowTitle();
    if (shown.size() == 1)
      QMetaObject::invokeMethod(
          app.get(), [&] { app->OpenPsp(dropped); }, Qt::QueuedConnection);
  };
  answers.warning = nullptr;
  answers.exec = [&](QDialog* box) {
    drop_while_up(box);
    // As the box's own event loop runs, until the user closes it after the drop.
    EXPECT_TRUE(test_support::WaitUntil([&] { return app->opening(); }));
    return int(QMessageBox::Ok);
  };
  answers.open = [&](QDialog* box) {
    drop_while_up(box);
    // The user closes it later.
    QMetaObject::invokeMethod(
        box, [box] { box->done(QMessageBox::Ok); }, Qt::QueuedConnection);
  };
  OpenAndWait(passport("standard.xml"));
  // The dropped recording's own description has the same bad name: its box ends its opening.
  ASSERT_TRUE(test_support::WaitUntil([&] { return shown.size() >= 2 && !app->opening(); }));
  EXPECT_EQ(shown, QStringList({"Description", "Description"}));
  const data_server::Passport info =
      data_server::LoadPassport(server().passport("negative_start.xml"));
  EXPECT_TRUE(main_window()->windowTitle().endsWith(QString::fromStdString(info.name)))
      << main_window()->windowTitle().toStdString();
  ASSERT_NE(main_window()->ui->widget_data_draw->recording(), nullptr);
}

// Texts of a megabyte and texts holding NULs open as texts a window can show: cut with "…", each
// NUL a visible "␀", and the "Description" box names each one.
TEST_F(ProxiedControllerTest, LongTextsAndNulsOfTheDescriptionAreBoundedAndNamed)
{
  const std::string megabyte(1 << 20, 'n');
  // The proxy's own copy: the alteration runs on the proxy's thread, and nothing orders its read
  // before this string goes at the test's end but gRPC's own locks.
  proxy.SetAlter("GetDataInfo", [megabyte](google::protobuf::Message& m) {
    auto& info = static_cast<quorvex_data_server::DataInfo&>(m);
    info.set_name(megabyte);
    info.mutable_channels(0)->set_name(std::string("A\0B", 3));
    info.mutable_channels(1)->set_name(megabyte);
  });
  OpenAndWait(passport("standard.xml"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, QStringLiteral("Description"));
  EXPECT_EQ(boxes[0].text, QStringLiteral("3 texts of the recording's description are too long "
                                          "to show or hold NUL characters, and are shown "
                                          "changed:\n"
                                          "name is 1048576 characters long and is cut to 256\n"
                                          "channels[1].name holds NUL characters, shown as ␀\n"
                                          "channels[2].name is 1048576 characters long and is "
                                          "cut to 256"));
  EXPECT_TRUE(main_window()->windowTitle().endsWith(QString(255, 'n') + QStringLiteral("…")));
  Data* data = main_window()->ui->widget_data_draw->recording();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->dataInfo().channels.at(0).name, "A␀B");
  EXPECT_EQ(data->dataInfo().channels.at(1).name, std::string(255, 'n') + "…");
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
    OpenAndWait(passport("standard.xml"));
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
  OpenAndWait(passport("standard.xml"));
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
