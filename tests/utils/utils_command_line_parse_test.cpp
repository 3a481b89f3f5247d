/*
 * Feeds argument lists to CommandLineParam::Evaluate and checks the two ways it can end. Either
 * the outcome holds a param with path and coordinate, and the program may go on, or it holds none
 * and carries a message and an exit code instead: 0 for version and help, 1 for a rejected command
 * line.
 */
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "utils/command_line_parse.h"

namespace {

// One row of the table: the arguments and the param expected from them.
struct Case
{
  QStringList args;  // without the program name
  QString path;
  // -1 when the option is absent or its value does not read as an int.
  int coord;
};

// Puts the program name in front, as in argv, because the parser takes the first item for it and
// not for an argument.
CommandLineOutcome run(const QStringList& args)
{
  return CommandLineParam::Evaluate(QStringList{"quorvex"} + args);
}

TEST(CommandLine, PathAndCoordinate)
{
  const Case cases[] = {
      {{}, "", -1},
      {{"/data/a.xml"}, "/data/a.xml", -1},
      {{"/data/a.xml", "/data/b.xml"}, "/data/a.xml", -1},        // first positional counts
      {{"/data/a.xml", "-s", "/data/b.xml"}, "/data/b.xml", -1},  // the option wins
      {{"--src", "/data/b.xml", "/data/a.xml"}, "/data/b.xml", -1},
      {{"-s", "/x/1.xml", "-s", "/x/2.xml"}, "/x/2.xml", -1},  // last value of the option
      {{"--src=/x/eq.xml"}, "/x/eq.xml", -1},
      {{"-c", "12345"}, "", 12345},  // no path: the caller skips the jump
      {{"/d.xml", "-c", "12345"}, "/d.xml", 12345},
      {{"/d.xml", "--coord", "-250"}, "/d.xml", -250},
      {{"/d.xml", "--coord=0"}, "/d.xml", 0},
      {{"/d.xml", "-c", "-1"}, "/d.xml", -1},  // the marker of "absent"
      {{"/d.xml", "-c", "abc"}, "/d.xml", -1},
      {{"/d.xml", "-c", "12.5"}, "/d.xml", -1},
      {{"/d.xml", "-c", "0x10"}, "/d.xml", -1},         // base 10 only
      {{"/d.xml", "-c", "99999999999"}, "/d.xml", -1},  // does not fit an int
      {{"/d.xml", "-c", ""}, "/d.xml", -1},
      {{"\\\\server\\share\\run 1.xml"}, "\\\\server\\share\\run 1.xml", -1},
  };
  // A coordinate that cannot be read is no error: "-c abc" still gives a param, with the path kept
  // and coord -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const auto outcome = run(c.args);
    // Stops the test here on a missing param, which the lines below dereference.
    ASSERT_TRUE(outcome.param.has_value()) << outcome.message.toStdString();
    EXPECT_EQ(outcome.param->path, c.path);
    EXPECT_EQ(outcome.param->coord, c.coord);
  }
}

TEST(CommandLine, VersionAndHelpEndWithText)
{
  // The version text is built from the application's version, so the main of this test binary must
  // have set it first.
  ASSERT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("0.3.0.1"));
  for (const char* opt : {"--version", "-v"}) {
    const auto outcome = run({"/d.xml", opt});
    EXPECT_FALSE(outcome.param.has_value());
    EXPECT_EQ(outcome.message, QStringLiteral("Quorvex 0.3.0.1"));
    EXPECT_EQ(outcome.exit_code, 0);
    EXPECT_FALSE(outcome.is_error);
  }
  for (const char* opt : {"--help", "-h", "--help-all"}) {
    SCOPED_TRACE(opt);
    const auto help = run({"/d.xml", opt});
    EXPECT_FALSE(help.param.has_value());
    EXPECT_EQ(help.exit_code, 0);
    for (const char* text :
         {"--src <path_to_data>", "Source data path.", "--coord <coord>", "Jump to mm"})
      EXPECT_TRUE(help.message.contains(QLatin1String(text))) << text;
  }
}

TEST(CommandLine, RejectedCommandLinesEndWithAnError)
{
  // An unknown option, and both options left without their value.
  const QStringList rejected[] = {{"--unknown"}, {"/d.xml", "-c"}, {"--src"}};
  for (const QStringList& args : rejected) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const auto outcome = run(args);
    EXPECT_FALSE(outcome.param.has_value());
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_TRUE(outcome.is_error);
    EXPECT_TRUE(outcome.message.startsWith(QStringLiteral("Quorvex: ")))
        << outcome.message.toStdString();
    // "Quorvex: " is 9 characters long, so a longer message has some text after the prefix.
    EXPECT_GT(outcome.message.size(), 9);
  }
}

}  // namespace
