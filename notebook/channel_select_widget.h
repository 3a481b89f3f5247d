#pragma once

#include <chrono>
#include <functional>

#include <QPushButton>
#include <QStringList>
#include <QWidget>

class QListView;
class QStandardItemModel;
class QModelIndex;

namespace notebook {

// The pop-up list of ChannelSelectWidget: checkable, enabled, not selectable items; a press on a
// row flips its tick. Records when it was last hidden, by the button's clock.
class ChannelSelectList : public QWidget
{
  Q_OBJECT

public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  ChannelSelectList(QWidget* parent, const Clock& clock);

  QStandardItemModel* model;
  QListView* view;
  std::chrono::steady_clock::time_point last_hidden;

  // Flips the check state of the pressed row.
  void toggleItem(const QModelIndex& index);

signals:
  void OnItemsChanged();

protected:
  void hideEvent(QHideEvent* event) override;

private:
  const Clock& m_clock;
};

// A push button showing the ticked channel names ("A, B", elided to its width) that opens a
// pop-up list of checkable names under itself. Channels are known by their text. Init and
// setChecked emit nothing; a user's tick emits OnItemChanged with the ticked names in list order.
// A click within half a second of the pop-up closing (the click outside that closed it) or of the
// widget's construction does not open it. It is never a dialog's default button (auto-default
// off), so Enter in the dialog around it does not open the list. GUI thread only.
class ChannelSelectWidget : public QPushButton
{
  Q_OBJECT

public:
  using Clock = ChannelSelectList::Clock;
  // The pop-up list (moc knows no nested classes, so it stands beside the button).
  using ChannelList = ChannelSelectList;

  explicit ChannelSelectWidget(QWidget* parent = nullptr);

  // Appends one unchecked item per name (signals blocked), then refreshes the text.
  void Init(const QStringList& names);
  // Ticks or unticks every item with exactly that text (signals blocked; no text refresh).
  void setChecked(const QString& name, bool checked);
  QStringList checkedItems() const;
  // The names of the items, in list order.
  QStringList items() const;

  ChannelList* list() const { return m_list; }
  // Test seam: the steady clock the pop-up timing reads (the real one by default).
  void SetClock(Clock clock);

signals:
  void OnItemChanged(QStringList items);

public slots:
  void updateTitle();
  void showList();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  Clock m_clock;
  ChannelList* m_list;
};

}  // namespace notebook
