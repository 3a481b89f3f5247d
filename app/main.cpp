#include <iostream>
#include <memory>

#include <QApplication>
#include <QIcon>
#include <QSurfaceFormat>

#include "app/application.h"
#include "openGL_primitives/keep_gl_drivers.h"
#include "utils/command_line_parse.h"

int main(int argc, char** argv)
{
  QCoreApplication::setAttribute(Qt::AA_UseOpenGLES);
  QApplication app(argc, argv);
  Q_INIT_RESOURCE(images);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/main.png")));
  QApplication::setApplicationName(QStringLiteral("Quorvex"));
  QApplication::setOrganizationName(QStringLiteral("Kestrin"));
  QApplication::setApplicationVersion(QStringLiteral("0.3.0.1"));

  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGLES);
  format.setVersion(3, 0);
  format.setProfile(QSurfaceFormat::CoreProfile);
  format.setOption(QSurfaceFormat::DebugContext);
  format.setDepthBufferSize(24);
  QSurfaceFormat::setDefaultFormat(format);

  std::unique_ptr<Application> controller = Application::Create(app);
  if (!controller)
    return 1;

  const CommandLineParam param = CommandLineParam::Parse(app);
  if (!param.path.isEmpty()) {
    // The recording opens while the window answers; a jump waits for it.
    controller->OpenPsp(param.path);
    if (param.coord != -1)
      controller->Jump(param.coord);
  }

  const int result = QApplication::exec();
  // The X connection closes with the application object; the leak check at exit must still see
  // the OpenGL driver that was loaded through it.
  openGL_primitives::keep_gl_drivers_loaded();
  controller.reset();
  return result;
}
