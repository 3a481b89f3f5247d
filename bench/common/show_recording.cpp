/*
 * Gives the view its data first, then loads the bands from the recording's scheme and channels and
 * passes them on with the parameters and keys in one call.
 */
#include "common/show_recording.h"

#include "areas/area_loader.h"
#include "data/data.h"
#include "draw_widget/draw_data_widget.h"
#include "settings/draw_parameters.h"

namespace bench_support {

areas::Calc ShowRecording(DrawDataWidget& view, Data& data)
{
  view.SetData(&data);
  areas::Calc calc;
  areas::AreaLoader::load(data.scheme(), *data.channels(), calc);
  const DrawParameters params;
  const data::ChannelKeys keys = data.channels()->keys();
  view.SetParams(&calc, &params, nullptr, &keys);
  return calc;
}

}  // namespace bench_support
