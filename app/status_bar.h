#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>
#include <QStatusBar>
#include <QString>

#include "data/path_query.h"
#include "quorvex_data_lib/records.h"

class QBoxLayout;
class QEvent;
class QFont;
class QFrame;
class Data;
class NoticeLabel;
class ReadOutLabel;
class DataPositionWidget;
namespace areas {
class Calc;
}
namespace data {
struct Channel;
}

// The main window's status bar: the recording's position slider, then the read-outs of the point
// under the data view's cursor, left to right: path coordinate, rail side and band position, speed
// (reserved), delay, depth, track coordinate, bits (reserved). The bar's notices (the server does
// not answer, blocks that cannot be read) take none of its room: they stand on a line of their
// own over the top edge of the view handed to `PlaceNoticesOver`, shown only while one shows, so
// that the slider keeps its width and place whatever they say. A read-out never narrows while the
// cursor moves: its minimum width only grows. An opened recording widens each live read-out at
// once to the widest text it can give (`Prepare`), again when the depth script or the language
// changes, so that the slider keeps its place and width while the cursor crosses the recording.
// Widgets are Qt children of the bar, the notices' line a child of the view it stands over.
// GUI thread only.
//
// Each live read-out remembers the inputs it was last filled from (coordinate, delay, the depth
// and the side found) and is left alone while they stay: a move along a band asks the server for
// no path coordinate and sets no text that did not change. What is remembered is forgotten by
// `Clear`, by a read-out that failed, and by a change of language.
//
// The path coordinate is the server's answer, which the bar does not wait for (data::PathQuery):
// it shows kWaiting until the answer comes, then the answer if the cursor still stands there. At
// most one request is on its way; a cursor that moved on meanwhile is asked for when it comes. A
// request that failed shows NotRead(), with the failure in the read-out's tool tip, and is asked
// again at the next move or when the server answers again.
class StatusBar : public QStatusBar
{
  Q_OBJECT

public:
  // The depth in mm of a delay (µs) on a channel, nothing where there is none; may throw.
  using DepthSource = std::function<std::optional<int>(const data::Channel& channel, int delay)>;

  // What the path read-out shows while the server's answer is on its way.
  static constexpr const char* kWaiting = "--";
  // What it shows when the request failed (translated; the reason is in its tool tip).
  static QString NotRead();

  explicit StatusBar(QWidget* parent);

  // Fills the five live read-outs for the cursor at `mm` millimetres and `delay` microseconds in
  // band `area_num` of `areas`, the depth from the source `Prepare` was handed (none before).
  // A path-coordinate request goes to the server, without waiting for its answer, when `mm` or
  // `data` differs from the last answered one; `data` must stay alive until `Forget`, `Clear` or
  // a `Show` with another recording. Each read-out is computed on its own: a failing server
  // request or depth source leaves that read-out empty (the failure is written to the standard
  // error stream) and the others filled.
  void Show(Data& data, int mm, int delay, unsigned long long area_num, const areas::Calc& areas);
  // Takes `depth` as the depth read-out's source from now on and widens each live read-out to the
  // widest text `data` can make it show (digits counted as the font's widest; the path, side and
  // depth may be empty too, the path kWaiting): the track coordinate as far from 0 as the
  // recording's far end, on either side; the path's kilometre numbers at the recording's start and
  // end with four digits of metres; the four sides; the delays of the channels and of the bands of
  // `areas`; the depths `depth` gives every beam (pair of angles) at those delays, at most
  // kDepthsAsked answers in all (evenly spread over the delays beyond that). A beam the depth
  // source fails for is skipped from its failure on, the other beams still counted. Asks the server
  // nothing. Never narrows a read-out. Called again whenever the depth source's answers change (a
  // depth script saved); a change of language reserves the same room in the new words by itself.
  void Prepare(const Data& data, const areas::Calc& areas, DepthSource depth);
  // Empties all seven read-outs and forgets what they were made from; their minimum widths stay.
  void Clear();
  // For a recording that closed: empties the read-outs as `Clear` does, and drops the room
  // they kept for it (what `Prepare` and `Show` reserved) and the depth source, so that the
  // slider takes its room back.
  void Reset();
  // Forgets what the read-outs were made from, and drops a path request on its way, so that the
  // next `Show` fills every one of them; their texts stay until then.
  void Forget();
  // Puts the notices' line over the top edge of `view` (their parent from now on), as wide as
  // their texts and no wider than the view; the notices side by side where the view holds them
  // whole, one over the other where it does not. The notices show their tool tips, and the
  // mouse moves over them go on to the view.
  void PlaceNoticesOver(QWidget* view);
  // Shows, on the notices' line, which passport is opening and that Close stops the opening,
  // while `path` is not empty; hides it for an empty one. Where the view is narrower than the
  // notice, the two sentences take a line each and the passport's folder is cut in the middle:
  // its file name and the words about Close stay whole.
  void SetOpening(const QString& path);
  // Shows, on the notices' line, that the data server does not answer; hides it again when it
  // does. A label of its own rather than a temporary message, which a menu's status tip would
  // wipe out. A server that answers again is asked again for the path coordinate that failed
  // (from the event loop, not within the call).
  void SetServerAnswering(bool answering);
  bool server_answering() const;
  // The path read-out's requests (whether one is on its way).
  const data::PathQuery& path_query() const { return m_paths; }
  // Shows, beside that notice (a line between them), how many blocks of the recording the server
  // sent that cannot be read (Data::unreadable_blocks); hidden for 0.
  void SetUnreadableBlocks(size_t count);

  // " 001.234.567" for 1234567, "-000.000.005" for -5; every int, INT_MIN included.
  static QString FormatCoord(int mm);
  // "12 km 0.0 m" for {12, 5}; empty for none.
  static QString FormatPathCoord(const std::optional<quorvex_data_lib::PathCoord>& coord);

  // The position slider; the controller opens and closes the recording in it.
  DataPositionWidget* position_slider = nullptr;

protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // The inputs the live read-outs show; empty where a read-out must be filled again.
  struct Shown
  {
    Data* data = nullptr;
    std::optional<int> coord;
    std::optional<int> path_mm;  // the coordinate the server answered for
    // The coordinate whose path read-out failed and says so: asked again, it keeps saying so
    // until the answer comes, rather than flip to "--" and back.
    std::optional<int> path_failed;
    std::optional<int> delay;
    std::optional<std::optional<int>> depth;
    std::optional<int> side;  // -1 for a band without channels, else left * 2 + above
  };

  // What `Prepare` found the read-outs can show, in numbers: the same room is reserved again in
  // the words of a new language.
  struct Reach
  {
    int far = 0;              // the coordinate farthest from 0
    std::vector<int32_t> km;  // the kilometre numbers at the recording's ends
    std::optional<std::pair<int, int>> delays;
    std::optional<std::pair<int, int>> depths;
  };

  // Within the depth script's own answer cache, so that the cursor finds them there.
  static constexpr int64_t kDepthsAsked = 2048;

  void create_notices(const QFont& font);
  void create_path_slider();
  // Reserves the room of m_reach in the present words.
  void reserve();
  // Fills the path read-out for `mm`: the answer when known, kWaiting while it is asked for.
  void show_path(Data& data, int mm);
  // Takes the answer of path request `request`, and shows it if the cursor is still where it was
  // asked for.
  void on_path_answer(uint64_t request);
  // Shows the failure of the path request (PathQuery::failure, else `failure`).
  void show_path_failure(const std::string& failure);
  // Asks again for the path coordinate under the cursor, when its request failed.
  void retry_path();
  static QString delay_text(int delay);
  static QString depth_text(int depth);
  // side: left * 2 + above.
  static QString side_text(int side);
  // Shows the line between the notices when both show, and the notices' line while one shows, at
  // the top of the view it stands over.
  void place_notices();

  ReadOutLabel* m_path = nullptr;
  ReadOutLabel* m_side = nullptr;
  ReadOutLabel* m_speed = nullptr;
  ReadOutLabel* m_delay = nullptr;
  ReadOutLabel* m_depth = nullptr;
  ReadOutLabel* m_coord = nullptr;
  ReadOutLabel* m_bits = nullptr;
  NoticeLabel* m_opening = nullptr;     // "Opening <path>. ...", hidden while none is
  NoticeLabel* m_server = nullptr;      // "The server does not answer", hidden while it does
  NoticeLabel* m_unreadable = nullptr;  // "Some blocks cannot be read: N", hidden for none
  QFrame* m_notice_line = nullptr;      // between the two
  // The line that holds them; it goes with the view it stands over, and the notices with it.
  QPointer<QWidget> m_notices;
  QBoxLayout* m_notices_layout = nullptr;
  Shown m_shown;
  DepthSource m_depth_source;
  std::optional<Reach> m_reach;
  // The path coordinate under the cursor; its request ends with the bar.
  data::PathQuery m_paths;
};
