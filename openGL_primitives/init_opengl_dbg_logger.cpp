/*
 * Connects Qt's OpenGL debug logger to a function that filters messages by severity and prints
 * them.
 */
#include "openGL_primitives/init_opengl_dbg_logger.h"

#include <QDebug>
#include <QOpenGLDebugLogger>

namespace openGL_primitives {

namespace {

// Qt numbers the severities as flags: high 1, medium 2, low 4, notification 8, so the comparison
// with 2 keeps the first two.
void show_message(const QOpenGLDebugMessage& message)
{
  // Low and notification messages would flood the log on every draw.
  if (static_cast<int>(message.severity()) > 2)
    return;
  qDebug() << "OpenGL Message:";
  qDebug() << " - ID:" << message.id();
  qDebug() << " - Message:" << message.message();
  qDebug() << " - Source:" << message.source();
  qDebug() << " - Type:" << message.type();
  qDebug() << " - Severity:" << message.severity();
  qDebug() << "==========================";
}

}  // namespace

void init_opengl_dbg_logger(QObject* parent)
{
  auto* logger = new QOpenGLDebugLogger(parent);
  if (!logger->initialize()) {
    qWarning() << "Failed to initialize QOpenGLDebugLogger!";
    return;
  }
  qDebug() << "QOpenGLDebugLogger initialized!";
  QObject::connect(logger, &QOpenGLDebugLogger::messageLogged, parent, &show_message);
  // Synchronous logging reports a message before the GL call that caused it returns, so a
  // breakpoint in show_message can show the caller.
  logger->startLogging(QOpenGLDebugLogger::SynchronousLogging);
  logger->enableMessages();
}

}  // namespace openGL_primitives
