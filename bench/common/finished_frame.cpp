/*
 * Forces a full paint inside one call, so that a caller's timing includes the GPU's work.
 */
#include "common/finished_frame.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

namespace bench_support {

void PaintFinishedFrame(QOpenGLWidget& widget)
{
  widget.update();
  QCoreApplication::sendPostedEvents(&widget, QEvent::UpdateRequest);
  QCoreApplication::processEvents();
  // glFinish acts on the current context, so the widget's must be current first.
  widget.makeCurrent();
  QOpenGLContext::currentContext()->functions()->glFinish();
  widget.doneCurrent();
}

}  // namespace bench_support
