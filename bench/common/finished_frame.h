#pragma once

class QOpenGLWidget;

namespace bench_support {

// Paints one frame of `widget` and waits until the GPU has finished it. The update request is
// delivered by hand: repaint() alone does not reach paintGL here.
void PaintFinishedFrame(QOpenGLWidget& widget);

}  // namespace bench_support
