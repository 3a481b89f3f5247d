/*
 * Turns command-line arguments into a CommandLineParam by two routes that share one set of
 * options. Both construct a Vocabulary on a fresh parser, which must happen before parsing, and
 * collect the values with Read. Evaluate hands back help, version and error texts as an outcome,
 * while Parse leaves them to QCommandLineParser::process.
 */
#include "utils/command_line_parse.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// The options of the vocabulary, added to a parser in their order.
struct Vocabulary
{
  // help and version are registered while the members initialise, in field order; src and coord
  // are only built there and join the parser in the body.
  explicit Vocabulary(QCommandLineParser& parser)
      : help(parser.addHelpOption()), version(parser.addVersionOption()),
        src({QStringLiteral("s"), QStringLiteral("src")},
            QCoreApplication::translate("main", "Source data path."),
            QStringLiteral("path_to_data"), QString()),
        coord({QStringLiteral("c"), QStringLiteral("coord")},
              QCoreApplication::translate("main", "Jump to mm"), QStringLiteral("coord"), QString())
  {
    parser.addOption(src);
    parser.addOption(coord);
    parser.addPositionalArgument(
        QStringLiteral("src"), QCoreApplication::translate("main", "Source data path."), QString());
  }

  // The parameters of a parsed command line.
  CommandLineParam Read(const QCommandLineParser& parser) const
  {
    CommandLineParam param;
    const QStringList positional = parser.positionalArguments();
    if (!positional.isEmpty())
      param.path = positional.first();
    // Comes after the positional argument so that the option overwrites it: "a -s b" gives path b.
    if (parser.isSet(src))
      param.path = parser.value(src);
    if (parser.isSet(coord)) {
      bool ok = false;
      // "250" gives 250; "12.5" or an empty value leaves ok false, so coord keeps its -1.
      const int value = parser.value(coord).toInt(&ok, 10);
      if (ok)
        param.coord = value;
    }
    return param;
  }

  QCommandLineOption help;
  QCommandLineOption version;
  QCommandLineOption src;
  QCommandLineOption coord;
};

}  // namespace

CommandLineOutcome CommandLineParam::Evaluate(const QStringList& arguments)
{
  QCommandLineParser parser;
  const Vocabulary vocabulary(parser);

  CommandLineOutcome outcome;
  if (!parser.parse(arguments)) {
    outcome.message =
        QCoreApplication::applicationName() + QStringLiteral(": ") + parser.errorText();
    outcome.exit_code = 1;
    outcome.is_error = true;
    return outcome;
  }
  // Tested before help, so a line asking for both yields the version text; param stays empty in
  // either case.
  if (parser.isSet(vocabulary.version)) {
    outcome.message = QCoreApplication::applicationName() + QLatin1Char(' ') +
                      QCoreApplication::applicationVersion();
    return outcome;
  }
  if (parser.isSet(vocabulary.help) || parser.isSet(QStringLiteral("help-all"))) {
    outcome.message = parser.helpText();
    return outcome;
  }
  outcome.param = vocabulary.Read(parser);
  return outcome;
}

CommandLineParam CommandLineParam::Parse(QCoreApplication& app)
{
  QCommandLineParser parser;
  const Vocabulary vocabulary(parser);
  // The standard processing prints help (also --help-all), the version or the rejection
  // ("Quorvex: Unknown option 'x'.") and ends the process.
  parser.process(app);
  return vocabulary.Read(parser);
}
