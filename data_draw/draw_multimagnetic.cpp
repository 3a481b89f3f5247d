/*
 * Chooses the renderer for the magnetic layer on each draw. Both are built up front, so the mode
 * can change between two draws without creating GL objects.
 */
#include "data_draw/draw_multimagnetic.h"

#include "data_draw/draw_mm_cscan.h"
#include "data_draw/draw_mm_plot.h"
#include "data_draw/draw_request.h"

namespace data_draw {

DrawMultimagnetic::DrawMultimagnetic(QOpenGLExtraFunctions& gl)
    : m_plot(std::make_unique<MultimagneticPlot>(gl)),
      m_cscan(std::make_unique<MultimagneticCScan>(gl))
{}

// Defined here because unique_ptr needs the complete renderer types to delete them.
DrawMultimagnetic::~DrawMultimagnetic() = default;

void DrawMultimagnetic::Draw(Data& data, const DrawRequest& request)
{
  if (request.params->mm_mode == 3)
    m_cscan->Draw(data, request);
  else
    m_plot->Draw(data, request);
}

}  // namespace data_draw
