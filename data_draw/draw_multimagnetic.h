#pragma once

#include <memory>

class Data;
class QOpenGLExtraFunctions;

namespace data_draw {

struct DrawRequest;
class MultimagneticCScan;
class MultimagneticPlot;

// The magnetic layer of a tile: the C-scan for mm_mode 3, the curve plot for any other mode.
// Created, used and destroyed with the view's context current.
class DrawMultimagnetic
{
public:
  explicit DrawMultimagnetic(QOpenGLExtraFunctions& gl);
  ~DrawMultimagnetic();
  DrawMultimagnetic(const DrawMultimagnetic&) = delete;
  DrawMultimagnetic& operator=(const DrawMultimagnetic&) = delete;

  void Draw(Data& data, const DrawRequest& request);

  MultimagneticPlot& plot() { return *m_plot; }
  MultimagneticCScan& cscan() { return *m_cscan; }

private:
  std::unique_ptr<MultimagneticPlot> m_plot;
  std::unique_ptr<MultimagneticCScan> m_cscan;
};

}  // namespace data_draw
