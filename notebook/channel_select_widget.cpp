/*
 * Button with a pop-up checklist of channel names. The names and their ticks live in the list's
 * item model, and the button's text is derived from it. A press flips an item, the model's
 * itemChanged passes on through OnItemsChanged, and the button refreshes its text before it emits
 * the ticked names. Init and setChecked block the model's signals, so they bring the view up to
 * date themselves.
 */
#include "notebook/channel_select_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QListView>
#include <QSignalBlocker>
#include <QStandardItemModel>

namespace notebook {

namespace {

// The test in showList is strict: a click 499 ms after hiding is dropped, one at 500 ms opens the
// list.
constexpr std::chrono::nanoseconds kReopenDelay{500'000'000};

}  // namespace

ChannelSelectList::ChannelSelectList(QWidget* parent, const Clock& clock)
    : QWidget(parent, Qt::Popup), model(new QStandardItemModel(this)), view(new QListView(this)),
      last_hidden(clock()), m_clock(clock)
{
  view->setModel(model);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  connect(view, &QListView::pressed, this, &ChannelSelectList::toggleItem);
  connect(model, &QStandardItemModel::itemChanged, this, &ChannelSelectList::OnItemsChanged);
}

void ChannelSelectList::toggleItem(const QModelIndex& index)
{
  if (!index.isValid())
    return;
  QStandardItem* item = model->item(index.row(), 0);
  if (!item)
    return;
  bool ok = false;
  // A state that is missing or is no number counts as unticked, so the press ticks the row.
  const int state = item->data(Qt::CheckStateRole).toInt(&ok);
  item->setCheckState(ok && state == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void ChannelSelectList::hideEvent(QHideEvent* event)
{
  last_hidden = m_clock();
  QWidget::hideEvent(event);
}

ChannelSelectWidget::ChannelSelectWidget(QWidget* parent)
    : QPushButton(parent), m_clock([] { return std::chrono::steady_clock::now(); }),
      m_list(new ChannelList(this, m_clock))
{
  setStyleSheet(QStringLiteral("QPushButton { text-align: left; }"));
  // In a dialog, Enter belongs to the dialog's own default button, never to this pop-up.
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, &ChannelSelectWidget::showList);
  connect(m_list, &ChannelSelectList::OnItemsChanged, this, &ChannelSelectWidget::updateTitle);
  connect(m_list, &ChannelSelectList::OnItemsChanged, this,
          [this] { emit OnItemChanged(checkedItems()); });
}

void ChannelSelectWidget::SetClock(Clock clock)
{
  // The list holds a reference to m_clock, so it reads the new clock from here on. last_hidden is
  // taken again because times of two clocks cannot be compared; the half second starts anew.
  m_clock = std::move(clock);
  m_list->last_hidden = m_clock();
}

void ChannelSelectWidget::Init(const QStringList& names)
{
  {
    const QSignalBlocker blocker(m_list->model);
    for (const QString& name : names) {
      auto* item = new QStandardItem(name);
      item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
      item->setData(Qt::Unchecked, Qt::CheckStateRole);
      m_list->model->appendRow(item);
    }
  }
  // The view missed the blocked insertions.
  m_list->view->reset();
  updateTitle();
}

void ChannelSelectWidget::setChecked(const QString& name, bool checked)
{
  // An unknown name changes nothing. The button's text does not follow, so a caller ticking
  // several names calls updateTitle once at the end.
  const QSignalBlocker blocker(m_list->model);
  for (int row = 0; row < m_list->model->rowCount(); ++row) {
    QStandardItem* item = m_list->model->item(row, 0);
    if (item && item->text() == name)
      item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
  m_list->view->viewport()->update();
}

QStringList ChannelSelectWidget::checkedItems() const
{
  QStringList names;
  for (int row = 0; row < m_list->model->rowCount(); ++row) {
    QStandardItem* item = m_list->model->item(row, 0);
    if (item && item->checkState() == Qt::Checked)
      names.push_back(item->text());
  }
  return names;
}

QStringList ChannelSelectWidget::items() const
{
  QStringList names;
  for (int row = 0; row < m_list->model->rowCount(); ++row)
    if (QStandardItem* item = m_list->model->item(row, 0))
      names.push_back(item->text());
  return names;
}

void ChannelSelectWidget::updateTitle()
{
  // Eliding comes before the '&' is doubled, so the width is measured on what is seen: "A&B" is
  // measured as it stands and set as "A&&B".
  const QString text = fontMetrics().elidedText(checkedItems().join(QStringLiteral(", ")),
                                                Qt::ElideRight, width() - 10);
  // A '&' in a channel name is no mnemonic.
  setText(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

void ChannelSelectWidget::showList()
{
  // A press on the button while the list is open closes it first, and hideEvent notes the time.
  // Without this test the click that follows, say 120 ms later, would open it again.
  const auto elapsed = m_clock() - m_list->last_hidden;
  if (elapsed < kReopenDelay)
    return;
  m_list->move(mapToGlobal(QPoint(0, height())));
  m_list->setFixedWidth(width());
  m_list->show();
}

void ChannelSelectWidget::resizeEvent(QResizeEvent* event)
{
  QPushButton::resizeEvent(event);
  // The elided text depends on the width.
  updateTitle();
}

}  // namespace notebook
