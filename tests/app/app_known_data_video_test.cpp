#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLayout>
#include <QTest>

#include "app/controller_fixture.h"
#include "app/main_window_form.h"
#include "data_server/test_control.h"
#include "draw_widget/draw_data_widget.h"
#include "known_data/known_data_filter_header.h"
#include "known_data/known_data_list_dlg.h"
#include "known_data/known_data_table_view.h"
#include "known_data/known_data_model.h"
#include "show_video/channel_select_widget.h"
#include "show_video/frame_cache.h"
#include "show_video/show_channels_widget.h"
#include "show_video/show_video_dlg.h"
#include "support/patience.h"
#include "support/wait_until.h"

namespace {

void settle()
{
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
}

}  // namespace

class KnownDataVideoTest : public ControllerTest
{
protected:
  void SetUp() override
  {
    ControllerTest::SetUp();
    // The video window's error box.
    answers.critical = [this](QWidget*, const QString& title, const QString& text) {
      boxes.push_back({title, text});
    };
  }
  static show_video::ShowVideoDlg* video()
  {
    return main_window()->findChild<show_video::ShowVideoDlg*>();
  }
  static KnownDataListDlg* known_data() { return main_window()->findChild<KnownDataListDlg*>(); }
  Ui_MainWindow& ui() { return *main_window()->ui; }
};

TEST_F(KnownDataVideoTest, VideoWindowFollowsTheRecordingAndTheCursor)
{
  show_video::ShowVideoDlg* window = video();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(ui().actionShowVideo->isEnabled());
  window->restoreCheckedChannels({"0", "3"});
  OpenAndWait(passport("moscow_video4.xml"));
  ASSERT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
  ui().actionShowVideo->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, test_support::kPatienceMs));
  ASSERT_TRUE(test_support::WaitUntil([&] { return !window->opening(); }));
  ASSERT_TRUE(window->cache());
  EXPECT_EQ(window->channelSelect()->getCheckChannels(), (std::vector<uint64_t>{0, 3}));
  // The view's cursor reaches the tiles through the controller.
  emit ui().widget_data_draw->cursor_position(1, 12'345, 0);
  ASSERT_TRUE(test_support::WaitUntil([&] { return !window->fetching(); }));
  const auto tiles = window->channelsVideo()->tiles();
  ASSERT_EQ(tiles.size(), 2u);
  for (auto* tile : tiles)
    EXPECT_EQ(tile->coord(), 12'345);
  // Closing the recording hands the window null.
  app->ClosePsp();
  EXPECT_FALSE(window->cache());
  for (auto* tile : window->channelsVideo()->tiles())
    EXPECT_FALSE(tile->coord());
  ui().actionShowVideo->trigger();
  EXPECT_FALSE(window->isVisible());
}

// The video window left open while another recording is chosen in the known-data list shows
// the new recording's cameras at once and its pictures from the next cursor move.
TEST_F(KnownDataVideoTest, OpenVideoWindowFollowsARecordingChosenInTheKnownDataList)
{
  show_video::ShowVideoDlg* window = video();
  window->restoreCheckedChannels({"0", "3"});
  OpenAndWait(passport("standard.xml"));
  ui().actionShowVideo->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, test_support::kPatienceMs));
  ASSERT_TRUE(test_support::WaitUntil([&] { return !window->opening(); }));
  ASSERT_EQ(window->channelSelect()->layout()->count(), 2) << "standard.xml has two cameras";

  Application::settings_state().know_data_filters.clear();
  ui().actionKnownDataList->trigger();
  KnownDataListDlg* list = known_data();
  ASSERT_NE(list, nullptr);
  // The list is asked for without waiting: its rows come with the server's answer.
  ASSERT_TRUE(test_support::WaitUntil([&] { return !list->model()->reading(); }));
  const quorvex_data_lib::DataInfo* moscow = nullptr;
  for (int row = 0; row < list->model()->rowCount(); ++row)
    if (const auto* info = list->model()->GetData(row); info && info->name == "Moscow-mos")
      moscow = info;
  ASSERT_NE(moscow, nullptr);
  emit list->OnDataSelected(moscow);
  ASSERT_TRUE(test_support::WaitUntil([this] { return !app->opening(); }));
  ASSERT_TRUE(boxes.empty()) << boxes.front().text.toStdString();
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(test_support::WaitUntil([&] { return !window->opening(); }));
  ASSERT_TRUE(window->cache());
  EXPECT_EQ(window->channelSelect()->layout()->count(), 4);
  EXPECT_EQ(window->channelSelect()->getCheckChannels(), (std::vector<uint64_t>{0, 3}));
  emit ui().widget_data_draw->cursor_position(1, 12'345, 0);
  ASSERT_TRUE(test_support::WaitUntil([&] { return !window->fetching(); }));
  const auto tiles = window->channelsVideo()->tiles();
  ASSERT_EQ(tiles.size(), 2u);
  for (auto* tile : tiles) {
    EXPECT_EQ(tile->coord(), 12'345);
    EXPECT_FALSE(tile->picture().isNull());
  }
}

TEST_F(KnownDataVideoTest, VideoStateStoredOnFinishAndAtShutDown)
{
  show_video::ShowVideoDlg* window = video();
  window->restoreCheckedChannels({"2"});
  ui().actionShowVideo->trigger();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window, test_support::kPatienceMs));
  ASSERT_TRUE(test_support::WaitUntil([&] { return !window->opening(); }));
  window->reject();
  EXPECT_FALSE(Application::settings_state().video_dlg_geometry.isEmpty());
  EXPECT_EQ(Application::settings_state().video_dlg_channels, QStringList({"2"}));
  // Quitting with the window open keeps its last ticks too.
  window->restoreCheckedChannels({"1", "0"});
  app.reset();
  app = std::make_unique<Application>(*qApp, Env());
  EXPECT_EQ(video()->saveCheckedChannels(), QStringList({"1", "0"}));
}

TEST_F(KnownDataVideoTest, FailingVideoChannelListShowsErrorAndEndsHidden)
{
  OpenAndWait(passport("moscow_video4.xml"));
  server().control().FailNext("GetVideoChannelsDesc", 1, grpc::StatusCode::INTERNAL,
                              "camera table missing");
  ui().actionShowVideo->trigger();
  // The channel list's failure comes with its answer, through the event loop.
  ASSERT_TRUE(test_support::WaitUntil([this] { return !video()->opening(); }));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_TRUE(boxes[0].text.contains("camera table missing")) << boxes[0].text.toStdString();
  // Hidden once the showing is over (a call the answer posts).
  EXPECT_TRUE(test_support::WaitUntil([this] { return !video()->isVisible(); }));
  EXPECT_FALSE(video()->cache());
}

TEST_F(KnownDataVideoTest, KnownDataListOpensOnceAndOpensTheRecordingChosen)
{
  QStringList saved;
  for (int i = 0; i < 10; ++i)
    saved << QString();
  saved[0] = "mos";
  Application::settings_state().know_data_filters = saved;
  const int64_t listings = server().control().Calls("GetKnownData");
  EXPECT_TRUE(ui().actionKnownDataList->isEnabled());
  ui().actionKnownDataList->trigger();
  KnownDataListDlg* list = known_data();
  ASSERT_NE(list, nullptr);
  // The list is asked for without waiting: its rows come with the server's answer.
  ASSERT_TRUE(test_support::WaitUntil([&] { return !list->model()->reading(); }));
  EXPECT_TRUE(list->isVisible());
  EXPECT_TRUE(list->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(list->filters(), saved);
  ASSERT_EQ(list->model()->rowCount(), 1);
  ui().actionKnownDataList->trigger();
  EXPECT_EQ(known_data(), list) << "a second trigger only raises";
  EXPECT_EQ(server().control().Calls("GetKnownData"), listings + 1);

  emit list->OnDataSelected(list->model()->GetData(0));
  // The opening runs on a thread of its own: its end comes through the event loop.
  ASSERT_TRUE(test_support::WaitUntil([this] { return !app->opening(); }));
  settle();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(main_window()->windowTitle(), QStringLiteral("Quorvex 0.3.0.1: Moscow-mos"));
  EXPECT_TRUE(list->isVisible());

  // The editors report their restored texts after their pause (a late report would overwrite the
  // filter set next) and fade their clear buttons in.
  EXPECT_TRUE(test_support::DelaysUnderSettle(*list));
  list->updateFilter(0, "mo");
  list->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(known_data(), nullptr) << "deleted on close";
  EXPECT_FALSE(Application::settings_state().know_data_geometry.isEmpty());
  EXPECT_EQ(Application::settings_state().know_data_filters[0], "mo");
  ui().actionKnownDataList->trigger();
  EXPECT_NE(known_data(), nullptr);
  EXPECT_EQ(server().control().Calls("GetKnownData"), listings + 2);
  // Quitting with the list open stores its filters.
  EXPECT_TRUE(test_support::DelaysUnderSettle(*known_data()));
  known_data()->updateFilter(1, QString::fromUtf8("Южное"));
  // The list is still open at the quit; only the clear button's fade-in, which Qt plays on an
  // animation of no parent that outlives its button until the next tick, has ended first: the
  // test binary ends here, and such an animation would be left to the process's exit.
  EXPECT_TRUE(test_support::DelaysUnderSettle(*known_data()));
  app.reset();
  app = std::make_unique<Application>(*qApp, Env());
  ASSERT_EQ(Application::settings_state().know_data_filters.size(), 10);
  EXPECT_EQ(Application::settings_state().know_data_filters[1], QString::fromUtf8("Южное"));
}

// The list as the user opens it from the menu: shown, its stored geometry restored, its stored
// filters set, in either language. Each filter editor lies in the band under the section titles,
// across its whole column, and the titles keep the height they need above it.
TEST_F(KnownDataVideoTest, KnownDataTitlesStayAboveTheirFilters)
{
  QStringList none;
  for (int i = 0; i < 10; ++i)
    none << QString();
  QStringList mos = none;
  mos[0] = "mos";
  mos[6] = QString::fromUtf8("Ю");
  const struct
  {
    const char* language;
    const char* title;
  } languages[] = {{"en_EN", "Know Data List"}, {"ru_RU", "Список известных записей"}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.language);
    app.reset();
    {
      settings::SettingsState state(nullptr);
      state.language = QString::fromLatin1(language.language);
    }
    app = std::make_unique<Application>(*qApp, Env());
    GeneralProperties& general = Application::settings_user().generalProperties();
    general.proxyHost = QString::fromStdString(server().host());
    general.proxyPort = server().port();
    Application::settings_state().know_data_geometry.clear();
    bool first = true;
    for (const QStringList& filters : {none, mos, none, mos}) {
      SCOPED_TRACE(filters.join('|').toStdString());
      EXPECT_EQ(Application::settings_state().know_data_geometry.isEmpty(), first);
      first = false;
      Application::settings_state().know_data_filters = filters;
      ui().actionKnownDataList->trigger();
      KnownDataListDlg* list = known_data();
      ASSERT_NE(list, nullptr);
      ASSERT_TRUE(test_support::WaitUntil([&] { return !list->model()->reading(); }));
      ASSERT_TRUE(QTest::qWaitForWindowExposed(list, test_support::kPatienceMs));
      EXPECT_TRUE(test_support::DelaysUnderSettle(*list));
      EXPECT_EQ(list->windowTitle(), QString::fromUtf8(language.title));
      KnownDataFilterHeader* header = list->view()->filterHeader();
      const QRect titles = header->viewport()->geometry();
      EXPECT_GE(titles.height(), header->QHeaderView::sizeHint().height());
      ASSERT_EQ(header->editors().size(), 10);
      for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const QRect editor = header->editors()[i]->geometry();
        EXPECT_EQ(editor.top(), titles.bottom() + 1) << "titles end at " << titles.bottom();
        EXPECT_EQ(editor.bottom(), header->height() - 1);
        EXPECT_GE(editor.height(), header->editors()[i]->minimumSizeHint().height());
        EXPECT_EQ(editor.left(), header->sectionViewportPosition(i));
        EXPECT_EQ(editor.width(), header->sectionSize(i));
      }
      // The next opening restores another size and place.
      list->resize(list->width() + 37, list->height() + 23);
      list->move(list->pos() + QPoint(11, 7));
      list->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      ASSERT_EQ(known_data(), nullptr);
    }
  }
  app.reset();
  settings::SettingsState state(nullptr);
  state.language.clear();
}
