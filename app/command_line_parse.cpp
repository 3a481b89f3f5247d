/*
 * Turns the program's arguments into either start parameters or a message with an exit code.
 * Evaluate decides without printing or exiting, and Parse acts on the result. The outcome holds
 * param just when start-up should go on.
 */
#include "app/command_line_parse.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

CommandLineOutcome CommandLineParam::Evaluate(const QStringList& arguments)
{
  QCommandLineParser parser;
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption src({QStringLiteral("s"), QStringLiteral("src")},
                               QCoreApplication::translate("main", "Source data path."),
                               QStringLiteral("path_to_data"), QString());
  const QCommandLineOption coord({QStringLiteral("c"), QStringLiteral("coord")},
                                 QCoreApplication::translate("main", "Jump to mm"),
                                 QStringLiteral("coord"), QString());
  parser.addOption(src);
  parser.addOption(coord);
  parser.addPositionalArgument(QStringLiteral("src"),
                               QCoreApplication::translate("main", "Source data path."), QString());

  CommandLineOutcome outcome;
  // parse reports errors through its result, whereas QCommandLineParser's process would print and
  // exit by itself.
  if (!parser.parse(arguments)) {
    outcome.message = parser.errorText();
    outcome.exit_code = 1;
    outcome.is_error = true;
    return outcome;
  }
  // Tested before help, so when both are given the version is printed.
  if (parser.isSet(version)) {
    outcome.message = QCoreApplication::applicationName() + QLatin1Char(' ') +
                      QCoreApplication::applicationVersion();
    return outcome;
  }
  if (parser.isSet(help)) {
    outcome.message = parser.helpText();
    return outcome;
  }

  CommandLineParam param;
  const QStringList positional = parser.positionalArguments();
  // The option overrides the positional path: "a -s b" gives b. Further positional arguments are
  // ignored.
  if (!positional.isEmpty())
    param.path = positional.first();
  if (parser.isSet(src))
    param.path = parser.value(src);
  if (parser.isSet(coord)) {
    bool ok = false;
    // Text that is not a whole decimal int, such as "12mm" or "0x10", leaves param.coord at its
    // default without an error.
    const int value = parser.value(coord).toInt(&ok, 10);
    if (ok)
      param.coord = value;
  }
  outcome.param = param;
  return outcome;
}

// Returns only with parameters; otherwise std::exit ends the process without unwinding, so
// callers' local objects are not destroyed.
CommandLineParam CommandLineParam::Parse(QCoreApplication& app)
{
  CommandLineOutcome outcome = Evaluate(app.arguments());
  if (outcome.param)
    return *outcome.param;
  const QByteArray text = outcome.message.toLocal8Bit();
  std::fprintf(outcome.is_error ? stderr : stdout, "%s\n", text.constData());
  std::fflush(nullptr);
  std::exit(outcome.exit_code);
}
