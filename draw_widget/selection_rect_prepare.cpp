/*
 * Turns a selected pixel rectangle into text. GetDesc converts its columns to a millimetre range
 * and its rows to an area and two delays, feeds the samples of that area to the description
 * script, and takes back text and perhaps a bound. PlainText steps in whenever that yields no
 * text: no script, corners in different areas, an exception or an empty result.
 */
#include "draw_widget/selection_rect_prepare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "data/data.h"
#include "data/enum_ultrasound_data.h"
#include "data_draw/draw_position.h"
#include "draw_widget/draw_data_widget_param.h"
#include "scripts/get_selection_desc.h"
#include "scripts/scripts_manager.h"
#include "utils/guarded.h"

namespace draw_widget {

SelectionRectPrepare::SelectionRectPrepare(Data& data, const data_draw::DrawPosition& position,
                                           const Params& params, const ScriptManager* scripts)
    : m_data(data), m_position(position), m_params(params), m_scripts(scripts)
{}

std::string SelectionRectPrepare::PlainText(std::optional<std::pair<int, int>> delays,
                                            int length_mm)
{
  std::string text;
  if (delays) {
    const auto [d1, d2] = *delays;
    text = fmt::format("dT= {:3} мкс = {:3}-{:3}\n", std::abs(d1 - d2), d1, d2);
  }
  text += fmt::format("dL= {:3} мм", length_mm);
  return text;
}

std::string SelectionRectPrepare::GetDesc(const QRect& rect, std::optional<QRect>& sub) const
{
  const data::ChannelKeys visible = m_params.GetVisibleKeys();

  const double mm1 = m_position.GetMM(rect.left());
  const double mm2 = m_position.GetMM(rect.right());
  // Rounded outwards so that the whole millimetres cover the selection: 10.2 to 14.7 becomes 10 to
  // 15, and the plain text then gives a length of 5. Taking min and max first keeps from <= to
  // whichever way millimetres run across the view.
  const int from = static_cast<int>(std::floor(std::min(mm1, mm2)));
  const int to = static_cast<int>(std::ceil(std::max(mm1, mm2)));

  int d1 = 0;
  int d2 = 0;
  const auto band1 = m_params.AreaAt(rect.top(), &d1);
  const auto band2 = m_params.AreaAt(rect.bottom(), &d2);
  // From here on d1 is the larger delay, whichever way delays run down the area; SetFilter and the
  // plain text both get them in this order.
  if (d1 < d2)
    std::swap(d1, d2);

  std::optional<size_t> band;
  if (band1 && band2 && *band1 == *band2)
    band = band1;

  std::string text;
  m_error.clear();
  // Clearing the text makes the check at the end choose the plain text, even if the script had
  // already answered. sub is emptied too, including a value the caller passed in.
  const auto fall_back = [&](const std::exception& e) {
    m_error = e.what();
    text.clear();
    sub.reset();
  };
  utils::guarded_with(fall_back, [&] {
    if (band) {
      auto adapter = m_scripts ? m_scripts->GetSelDescScript() : nullptr;
      if (adapter) {
        const data::ChannelKeys keys = m_params.areas.GetKeys(*band) & visible;
        adapter->SetFilter(from, to, d1, d2);
        data::EnumUltrasoundData enumerator(m_data, m_params.processing);
        enumerator.SetChannels(keys);
        enumerator.SetCoords(from, to, m_params.shifts);
        enumerator.EnumData([&](const data::ChannelKey& key, const data::Channel& channel,
                                const std::vector<quorvex_data_lib::Ultrasound::Sample>& samples,
                                const std::vector<quorvex_data_lib::Ultrasound::Ground>& ground) {
          const int shift = m_params.shifts.get(key, 0);
          adapter->SetData(channel, -shift, -(channel.pep_delay + channel.const_delay), samples,
                           ground);
        });
        const auto result = adapter->GetDesc();
        text = result.text;
        if (result.bound) {
          const bool greater_below = m_params.draw_params.delays_greater_below != 0;
          const auto row = [&](int delay) {
            // A delay without a position in the area maps to row 0.
            return m_params.areas.GetDelayPosition(*band, delay, greater_below).value_or(0);
          };
          sub = QRect(QPoint(m_position.GetPX(result.bound->left), row(result.bound->top)),
                      QPoint(m_position.GetPX(result.bound->right), row(result.bound->bottom)));
        }
      }
    }
  });

  if (text.empty())
    text = PlainText(band ? std::optional<std::pair<int, int>>({d1, d2}) : std::nullopt, to - from);
  return text;
}

}  // namespace draw_widget
