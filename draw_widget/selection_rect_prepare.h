#pragma once

#include <optional>
#include <string>
#include <utility>

#include <QRect>

class Data;
class ScriptManager;

namespace data_draw {
class DrawPosition;
}

namespace draw_widget {

struct Params;

// Describes a selection rectangle of a data view for one paint: runs the selection-description
// script over the samples of the one band the rectangle lies in, or writes a plain size text.
// Holds references only; build it for a paint and drop it. Without a script manager (null) every
// description is the plain text. GUI thread only.
class SelectionRectPrepare
{
public:
  SelectionRectPrepare(Data& data, const data_draw::DrawPosition& position, const Params& params,
                       const ScriptManager* scripts);

  // The description (UTF-8) of the normalised rectangle `rect` in device pixels. When the
  // script returns a bounding rectangle of the signals, `sub` is set to it in pixels (its rows
  // may come in either order); otherwise `sub` is left as it was.
  // When the data layer or the script manager fail (a failed server request, a script file that
  // cannot be copied), the plain text stands in for the description and the failure's text is
  // kept for error(), so that the view can report it once.
  std::string GetDesc(const QRect& rect, std::optional<QRect>& sub) const;

  // The text of the last failure GetDesc fell back from; empty when it did not fall back.
  const std::string& error() const { return m_error; }

  // The plain text: "dT= ..." with the larger and the smaller delay when the rectangle lies in
  // one band, then "dL= ..." with the length in mm.
  static std::string PlainText(std::optional<std::pair<int, int>> delays, int length_mm);

private:
  Data& m_data;
  const data_draw::DrawPosition& m_position;
  const Params& m_params;
  const ScriptManager* m_scripts;
  mutable std::string m_error;
};

}  // namespace draw_widget
