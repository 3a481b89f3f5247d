#pragma once

// A band panel over a small recording without a server: rail 1 holds W {1:1, 1:2} and X {1:3},
// then the central line, then rail 2 holds Y {2:1, 2:2} and Z {2:3}. Drops are delivered as the
// application delivers them (drag enter, then drop); drags run through a runner that records
// them instead of QDrag::exec's own event loop.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "areas/area_item_widget.h"
#include "areas/areas_widget.h"
#include "areas/btn_lbl.h"
#include "areas/calc.h"
#include "areas/desc.h"
#include "areas/panel_env.h"
#include "data/data.h"
#include "support/channel_builder.h"
#include "support/patience.h"

namespace panel_test {

// `channel_names`, when given, names the six channels in the order 1:1, 1:2, 1:3, 2:1, 2:2, 2:3.
inline std::unique_ptr<Data> recording(const std::string& name = "panel",
                                       const std::vector<std::string>& channel_names = {})
{
  Data::Offline offline;
  offline.info.name = name;
  offline.info.scheme_name = "panel";
  offline.info.orientation = 1;
  // On each rail: an inclined forward and a straight backward channel in band 0, one in band 1.
  for (const int rail : {1, 2}) {
    auto& channels = offline.info.channels;
    channels.push_back(
        test_support::ChannelBuilder(rail, 1).name("c1").ultrasound(20, 180).alpha(42).trend(1));
    channels.push_back(
        test_support::ChannelBuilder(rail, 2).name("c2").ultrasound(10, 60).trend(-1));
    channels.push_back(test_support::ChannelBuilder(rail, 3).name("c3").ultrasound(5, 50).area(1));
  }
  for (std::size_t i = 0; i < channel_names.size() && i < offline.info.channels.size(); ++i)
    offline.info.channels[i].name = channel_names[i];
  offline.range = {0, 100000, 1000};
  return std::make_unique<Data>(std::move(offline));
}

constexpr data::ChannelKey k11{1, 1}, k12{1, 2}, k13{1, 3}, k21{2, 1}, k22{2, 2}, k23{2, 3};

// The bands as letters (W X Y Z by their first key, '|' for the line), in band order.
inline std::string order(const areas::Calc& calc)
{
  std::string text;
  for (const auto& band : calc.bands) {
    if (band.is_coord_line) {
      text += '|';
      continue;
    }
    if (band.keys.empty()) {
      text += '_';
      continue;
    }
    const data::ChannelKey first = *band.keys.begin();
    text += first == k11 ? 'W' : first == k13 ? 'X' : first == k21 ? 'Y' : first == k23 ? 'Z' : '?';
  }
  return text;
}

inline areas::Calc layout(bool with_line)
{
  areas::Desc desc;
  desc.Push({k11, k12}, 1);
  desc.Push({k13}, 1);
  if (with_line)
    desc.PushCoordLine();
  desc.Push({k21, k22}, 1);
  desc.Push({k23}, 1);
  areas::Calc calc;
  calc.SetDesc(desc, *recording()->channels());
  calc.SetCentralLineHeight(20);
  calc.ShowCentralLine(true);
  return calc;
}

inline QMimeData* mime(const QString& type, const QByteArray& payload)
{
  auto* data = new QMimeData();
  data->setData(type, payload);
  return data;
}

inline QByteArray band_payload(quint64 from)
{
  return areas::DragControl<quint64>::Encode(from);
}

inline QByteArray channel_payload(quint64 from, data::ChannelKey key)
{
  return areas::DragControl<quint64, qint32, qint32>::Encode(from, key.rail, key.num);
}

// Delivers a drop at `pos` (target coordinates) the way the application does: a drag enter, and
// the drop only when the enter was accepted. The global cursor is put at the same point, since a
// pane decides the half from it. Returns whether the drop was accepted.
inline bool drop_on(QWidget* target, const QMimeData& data, QPoint pos)
{
  QCursor::setPos(target->mapToGlobal(pos));
  QDragEnterEvent enter(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted())
    return false;
  QDropEvent drop(pos, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// The point in the upper or lower half of a widget.
inline QPoint half(const QWidget* widget, bool lower)
{
  return QPoint(widget->width() / 2, lower ? widget->height() * 3 / 4 : widget->height() / 4);
}

inline void press(QWidget* pane, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  Qt::MouseButton button = Qt::LeftButton)
{
  QMouseEvent event(QEvent::MouseButtonPress, pos, pane->mapToGlobal(pos), button, button,
                    modifiers);
  QApplication::sendEvent(pane, &event);
}

// What a drag carried when it ran.
struct DragRecord
{
  QStringList formats;
  QByteArray payload;
  QSize pixmap;
  QPoint hot_spot;
  bool source_alive_after_drop = false;
};

class PanelTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    data = recording();
    // The panel stands in a window of its own, as beside the data view.
    host = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(host.get());
    box->setContentsMargins(0, 0, 0, 0);
    panel = new AreasWidget(host.get());
    // The panel's sources are the fixture's, read when the panel needs them.
    areas::PanelEnv env;
    env.channel_desc = [this](const data::ChannelKey& key) {
      return channel_desc ? channel_desc(key) : std::string();
    };
    env.run_drag = [this](QDrag& drag) {
      return run_drag ? run_drag(drag) : drag.exec(Qt::MoveAction);
    };
    panel->SetEnv(std::move(env));
    box->addWidget(panel);
    panel->setOrientation(Qt::Vertical);
    panel->setHandleWidth(1);
    resize(200, 624);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get(), test_support::kPatienceMs));
    panel->SetData(data.get());
    panel->SetAreas(layout(true));
    panel->UpdateColors(params);
    settle();
    spy = std::make_unique<QSignalSpy>(panel, &AreasWidget::areasChanged);
  }

  void TearDown() override
  {
    spy.reset();
    host.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Lets new panes take their geometry and old ones go.
  static void settle()
  {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  // Resizes the panel and lets the layout settle.
  void resize(int width, int height)
  {
    host->resize(width, height);
    QCoreApplication::processEvents();
  }

  AreaItemWidget* pane(std::size_t band) const
  {
    for (AreaItemWidget* p : panel->panes())
      if (p->band_index() == band)
        return p;
    return nullptr;
  }

  AreaItemWidget::ChannelItem* item(const data::ChannelKey& key) const
  {
    for (AreaItemWidget* p : panel->panes())
      for (AreaItemWidget::ChannelItem* i : p->items())
        if (i->key == key)
          return i;
    return nullptr;
  }

  // Starts a drag by a left press at `pos` of `from`; inside the drag, `deliver` drops it.
  DragRecord drag(QWidget* from, QPoint pos, const std::function<void(const QMimeData&)>& deliver)
  {
    DragRecord record;
    run_drag = [&](QDrag& drag) {
      const QMimeData* data = drag.mimeData();
      record.formats = data->formats();
      if (!record.formats.isEmpty())
        record.payload = data->data(record.formats.front());
      record.pixmap = drag.pixmap().size();
      record.hot_spot = drag.hotSpot();
      QPointer<QObject> source = drag.source();
      deliver(*data);
      // The drop rebuilt the panel: the dragging pane and this drag must still be there.
      record.source_alive_after_drop = source && source == drag.source() && drag.mimeData() == data;
      return Qt::MoveAction;
    };
    press(from, pos);
    run_drag = {};
    return record;
  }

  // The channel descriptions of the tool tips; none while empty.
  std::function<std::string(const data::ChannelKey&)> channel_desc;
  std::function<Qt::DropAction(QDrag&)> run_drag;
  DrawParameters params;
  std::unique_ptr<Data> data;
  std::unique_ptr<QWidget> host;
  AreasWidget* panel = nullptr;  // owned by the host
  std::unique_ptr<QSignalSpy> spy;
};

}  // namespace panel_test
