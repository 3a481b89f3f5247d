#include "show_video/channel_select_widget.h"

#include <algorithm>

#include <QCheckBox>
#include <QLayout>

#include "utils/clear_layout.h"
#include "utils/text_conversion.h"

namespace show_video {

ChannelSelectVideo::ChannelSelectVideo(QWidget* parent) : QFrame(parent) {}

void ChannelSelectVideo::setChannels(
    const std::vector<quorvex_data_lib::VideoChannelDescription>& channels,
    const std::vector<uint64_t>& checked)
{
  utils::clear_layout(layout());
  if (!layout())
    return;
  for (size_t i = 0; i < channels.size(); ++i) {
    // A '&' of the name is shown, not taken for a shortcut mark.
    QString name = utils::from_utf8(channels[i].readable_name.c_str());
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    auto* box = new QCheckBox(name, this);
    // As wide as its name: a long row scrolls instead of squeezing the boxes past their names.
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    box->setChecked(std::find(checked.begin(), checked.end(), uint64_t(i)) != checked.end());
    layout()->addWidget(box);
    connect(box, &QCheckBox::toggled, this, &ChannelSelectVideo::onChannelChanged);
  }
}

void ChannelSelectVideo::clearChannels()
{
  utils::clear_layout(layout());
}

std::vector<uint64_t> ChannelSelectVideo::getCheckChannels() const
{
  std::vector<uint64_t> out;
  if (!layout())
    return out;
  for (int i = 0; i < layout()->count(); ++i) {
    auto* box = qobject_cast<QCheckBox*>(layout()->itemAt(i)->widget());
    if (box && box->isChecked())
      out.push_back(uint64_t(i));
  }
  return out;
}

void ChannelSelectVideo::onChannelChanged()
{
  emit onChannelsChanged();
}

}  // namespace show_video
