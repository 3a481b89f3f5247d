#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <QStatusBar>
#include <QString>

#include "quorvex_data_lib/records.h"

class QEvent;
class QFont;
class QLabel;
class Data;
class ReadOutLabel;
class DataPositionWidget;
namespace areas {
class Calc;
}

// The main window's status bar: the recording's position slider, then the read-outs of the point
// under the data view's cursor, left to right: path coordinate, rail side and band position,
// speed (reserved), delay, depth, track coordinate, bits (reserved). A read-out never narrows
// while the cursor moves: its minimum width only grows. An opened recording widens each live
// read-out at once to the widest text it can give (`Prepare`), so that the slider keeps its place
// and width while the cursor crosses the recording. Widgets are Qt children of the bar.
// GUI thread only.
//
// Each live read-out remembers the inputs it was last filled from (coordinate, delay, the depth
// and the side found) and is left alone while they stay: a move along a band asks the server for
// no path coordinate and sets no text that did not change. What is remembered is forgotten by
// `Clear`, by a read-out that failed, and by a change of language.
class StatusBar : public QStatusBar
{
  Q_OBJECT

public:
  explicit StatusBar(QWidget* parent);

  // Fills the five live read-outs for the cursor at `mm` millimetres and `delay` microseconds in
  // band `area_num` of `areas`. One blocking path-coordinate request goes to the server when
  // `mm` or `data` differs from the last answered request. Each
  // read-out is computed on its own: a failing server request or depth script leaves that
  // read-out empty (the failure is written to the standard error stream) and the others filled.
  void Show(Data& data, int mm, int delay, unsigned long long area_num, const areas::Calc& areas);
  // Widens each live read-out to the widest text `data` can make it show (digits counted as the
  // font's widest; the path, side and depth may be empty too): the track coordinate as far from 0
  // as the recording's far end, on either side; the path's kilometre numbers at the recording's
  // start and end with four digits of metres; the four sides; the delays of the channels and of the
  // bands of `areas`; the depths the depth script gives every beam (pair of angles) at those
  // delays, at most kDepthsAsked answers in all (evenly spread over the delays beyond that). A
  // depth script that fails leaves the depth read-out as it was. Asks the server nothing. Never
  // narrows a read-out.
  void Prepare(const Data& data, const areas::Calc& areas);
  // Empties all seven read-outs and forgets what they were made from; their minimum widths stay.
  void Clear();
  // Forgets what the read-outs were made from, so that the next `Show` fills every one of them;
  // their texts stay until then.
  void Forget() { m_shown = Shown{}; }
  // Shows, at the left of the bar, that the data server does not answer; hides it again when it
  // does. A label of its own rather than a temporary message, which a menu's status tip would
  // wipe out.
  void SetServerAnswering(bool answering);
  bool server_answering() const;
  // Shows, beside that notice, how many blocks of the recording the server sent that cannot be
  // read (Data::unreadable_blocks); hidden for 0.
  void SetUnreadableBlocks(size_t count);

  // " 001.234.567" for 1234567, "-000.000.005" for -5; every int, INT_MIN included.
  static QString FormatCoord(int mm);
  // "12 km 0.0 m" for {12, 5}; empty for none.
  static QString FormatPathCoord(const std::optional<quorvex_data_lib::PathCoord>& coord);

  // The position slider; the controller opens and closes the recording in it.
  DataPositionWidget* position_slider = nullptr;

protected:
  void changeEvent(QEvent* event) override;

private:
  // The inputs the live read-outs show; empty where a read-out must be filled again.
  struct Shown
  {
    const Data* data = nullptr;
    std::optional<int> coord;
    std::optional<int> path_mm;  // the coordinate the server answered for
    std::optional<int> delay;
    std::optional<std::optional<int>> depth;
    std::optional<int> side;  // -1 for a band without channels, else left * 2 + above
  };

  // Within the depth script's own answer cache, so that the cursor finds them there.
  static constexpr int64_t kDepthsAsked = 2048;

  void create_path_slider();
  static QString delay_text(int delay);
  static QString depth_text(int depth);
  // side: left * 2 + above.
  static QString side_text(int side);
  // A notice at the left of the bar, in `font` and red, hidden until shown: as wide as its text
  // where the window has the room, the expanding slider and spacer taking only what is left; it
  // never widens the window. Named `name` for tests.
  QLabel* add_notice(const QString& text, const char* name, const QFont& font);

  ReadOutLabel* m_path = nullptr;
  ReadOutLabel* m_side = nullptr;
  ReadOutLabel* m_speed = nullptr;
  ReadOutLabel* m_delay = nullptr;
  ReadOutLabel* m_depth = nullptr;
  ReadOutLabel* m_coord = nullptr;
  ReadOutLabel* m_bits = nullptr;
  QLabel* m_server = nullptr;      // "The server does not answer", hidden while it does
  QLabel* m_unreadable = nullptr;  // "Some blocks cannot be read: N", hidden for none
  Shown m_shown;
};
