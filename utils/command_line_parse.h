#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QCoreApplication;
struct CommandLineOutcome;

// What the command line asks for: a passport to open and a coordinate to jump to.
//
// Vocabulary: the standard help and version options; "-s/--src <path_to_data>" (the passport);
// "-c/--coord <coord>" (a coordinate in millimetres); the positional argument "src" (the passport
// too). The option wins over the positional argument; of several positional arguments the first
// counts. A coordinate that is not a base-10 integer is ignored.
struct CommandLineParam
{
  // Passport path to open; empty when the command line names none.
  QString path;
  // Coordinate in millimetres to jump to; -1 when absent or unusable.
  int coord = -1;

  // Parses `arguments` (the program name first) without printing or exiting; the outcome tells
  // what the standard processing of Parse would print. Uses the application name and version of
  // QCoreApplication.
  static CommandLineOutcome Evaluate(const QStringList& arguments);

  // Parses the application's arguments with the parser's standard processing: help (--help,
  // --help-all), version and rejected command lines print their text and end the process here;
  // a rejection is written on stderr after the application name and ": ".
  // Precondition: the application object exists.
  static CommandLineParam Parse(QCoreApplication& app);
};

// What parsing ends in: either the parameters, or text to print and an exit code (help,
// version, or a command line the parser rejects: its error text after the application name and
// ": ").
struct CommandLineOutcome
{
  std::optional<CommandLineParam> param;
  QString message;
  // 0 for help and version, 1 for an error.
  int exit_code = 0;
  // Whether the message goes to the standard error stream.
  bool is_error = false;
};
