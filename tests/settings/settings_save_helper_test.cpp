/*
 * Tests a helper that ties variables to named keys in a settings group and then loads or saves
 * them together. bind links the fields of a Record under group g, after which load overwrites the
 * fields from an ini file and save writes them out. Each write_file call moves on to a new file in
 * a temporary directory, and later reads and saves use that file until the next call. Checks look
 * at the loaded Record or at the raw keys in the store.
 */
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "settings/settings_save_helper.h"

namespace {

// A record of every bound type, with non-empty defaults so that "kept" and "emptied" differ.
struct Record
{
  QByteArray bytes = "default";
  QColor color{1, 2, 3};
  QString text = "text";
  int number = 42;
  double real = 2.5;
  QKeySequence keys{QStringLiteral("Ctrl+K")};
  QStringList list{"a"};
};

class SaveHelperTest : public testing::Test
{
protected:
  // load and save take only the store and reach the fields through these links, so the record must
  // outlive the helper.
  void bind(settings::SaveHelper& helper, Record& r)
  {
    helper.group("g")
        .link("bytes", r.bytes)
        .link("color", r.color)
        .link("text", r.text)
        .link("number", r.number)
        .link("real", r.real)
        .link("keys", r.keys)
        .link("list", r.list);
  }
  // QSettings caches a file by name, size and time stamp: every rewrite gets a new name.
  QString path() const { return m_dir.filePath(QStringLiteral("store%1.ini").arg(m_generation)); }

  // Writes raw text into the ini file, the way a user would edit it.
  void write_file(const QByteArray& text)
  {
    ++m_generation;
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }

  // Starts from the defaults, so a returned field shows whether the store kept, replaced or
  // emptied it.
  Record load()
  {
    Record r;
    settings::SaveHelper helper;
    bind(helper, r);
    QSettings store(path(), QSettings::IniFormat);
    helper.load(store);
    return r;
  }

  QTemporaryDir m_dir;
  int m_generation = 0;
};

TEST_F(SaveHelperTest, AbsentKeysKeepDefaultsButBytesBecomeEmpty)
{
  // No file has been written yet, so the path names a missing file and every key is absent.
  const Record r = load();
  const Record def;
  EXPECT_TRUE(r.bytes.isEmpty());
  EXPECT_EQ(r.color, def.color);
  EXPECT_EQ(r.text, def.text);
  EXPECT_EQ(r.number, def.number);
  EXPECT_EQ(r.real, def.real);
  EXPECT_EQ(r.keys, def.keys);
  EXPECT_EQ(r.list, def.list);
}

TEST_F(SaveHelperTest, UnconvertibleValuesGiveEmptyValues)
{
  struct Case
  {
    const char* line;
    std::function<void(const Record&)> check;
  };
  // A key that is present but doesn't convert gives an empty value, not the default: number=abc
  // turns 42 into 0. Numbers aren't truncated either, since 12.5 gives 0 and not 12. An unreadable
  // list size counts as zero, so even an element that is present is skipped.
  const Case cases[] = {
      {"number=abc", [](const Record& r) { EXPECT_EQ(r.number, 0); }},
      {"number=", [](const Record& r) { EXPECT_EQ(r.number, 0); }},
      {"number=12.5", [](const Record& r) { EXPECT_EQ(r.number, 0); }},
      {"number=-17", [](const Record& r) { EXPECT_EQ(r.number, -17); }},
      {"real=word", [](const Record& r) { EXPECT_EQ(r.real, 0.0); }},
      {"real=0.25", [](const Record& r) { EXPECT_EQ(r.real, 0.25); }},
      {"color=#zzzzzz", [](const Record& r) { EXPECT_FALSE(r.color.isValid()); }},
      {"color=nocolour", [](const Record& r) { EXPECT_FALSE(r.color.isValid()); }},
      {"color=red", [](const Record& r) { EXPECT_EQ(r.color, QColor(255, 0, 0)); }},
      {"color=#12ab34", [](const Record& r) { EXPECT_EQ(r.color, QColor(0x12, 0xab, 0x34)); }},
      {"text=", [](const Record& r) { EXPECT_EQ(r.text, QString()); }},
      {"keys=", [](const Record& r) { EXPECT_TRUE(r.keys.isEmpty()); }},
      {"keys=Alt+N",
       [](const Record& r) { EXPECT_EQ(r.keys, QKeySequence(QStringLiteral("Alt+N"))); }},
      {"list\\size=2\nlist\\1\\item=x\nlist\\2\\item=y",
       [](const Record& r) {
         // Stored elements are appended to what the list already holds, so the default "a" stays
         // in front.
         EXPECT_EQ(r.list, (QStringList{"a", "x", "y"}));
       }},
      // A hand-edited size far beyond the elements present reads what is there.
      {"list\\size=2000000000\nlist\\1\\item=x",
       [](const Record& r) {
         EXPECT_EQ(r.list, (QStringList{"a", "x"}));
       }},
      {"list\\size=-5", [](const Record& r) { EXPECT_EQ(r.list, QStringList{"a"}); }},
      {"list\\size=abc\nlist\\1\\item=x",
       [](const Record& r) { EXPECT_EQ(r.list, QStringList{"a"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The file holds just the case's own keys, so the other fields play no part in its check.
    write_file(QByteArray("[g]\n") + c.line + "\n");
    c.check(load());
  }
}

// An element numbered two billion (the size bound alone would let that many be read) or a list
// longer than it may be: at most what the list holds is read, and never more written back.
TEST_F(SaveHelperTest, ListsReadAndWriteAtMostTheirBound)
{
  write_file("[g]\nlist\\size=2000000000\nlist\\2000000000\\item=x\n");
  Record r = load();
  // The one extra entry is the default "a", since the bound limits what is read from the store and
  // not the final length.
  EXPECT_EQ(r.list.size(), 1 + settings::SaveHelper::kMaxListItems);
  EXPECT_EQ(r.list.front(), QStringLiteral("a"));

  // Makes the list longer than the bound by a wide margin, so the save has to cut it.
  for (int i = 0; i < 1500; ++i)
    r.list.append(QStringLiteral("more"));
  {
    settings::SaveHelper helper;
    bind(helper, r);
    QSettings store(path(), QSettings::IniFormat);
    helper.save(store);
  }
  QSettings store(path(), QSettings::IniFormat);
  EXPECT_EQ(store.value("g/list/size").toInt(), settings::SaveHelper::kMaxListItems);
  // Elements are numbered from 1, and 1001 must lie past the bound. Raising kMaxListItems above
  // 1000 would need a larger number here.
  EXPECT_FALSE(store.contains(QStringLiteral("g/list/%1/item").arg(1001)));
}

TEST_F(SaveHelperTest, SaveThenLoadRoundTrips)
{
  Record saved;
  // The explicit length is needed because the data starts with a zero byte, where a plain C string
  // would end.
  saved.bytes = QByteArray("\x00\x01\xff", 3);
  saved.color = QColor(10, 20, 30, 40);
  saved.text = QStringLiteral("Ünïcode, with = and ;");
  saved.number = -123456;
  saved.real = 0.1;
  saved.keys = QKeySequence(QStringLiteral("Ctrl+Shift+F5"));
  // The empty middle element checks that a blank entry is neither dropped nor taken for the end of
  // the list.
  saved.list = QStringList{"one", "", "three"};
  {
    settings::SaveHelper helper;
    bind(helper, saved);
    // Leaving this scope destroys the QSettings, which writes its pending changes to the file
    // before the next block opens it.
    QSettings store(path(), QSettings::IniFormat);
    helper.save(store);
  }
  {
    QSettings store(path(), QSettings::IniFormat);
    // The channels 10, 20 and 30 are 0a, 14 and 1e in hexadecimal.
    EXPECT_EQ(store.value("g/color").toString(), QStringLiteral("#0a141e"));
    EXPECT_EQ(store.value("g/list/size").toInt(), 3);
  }
  Record loaded;
  // Loading appends, so without this the default "a" would precede the three saved elements and
  // the comparison would fail.
  loaded.list.clear();
  {
    settings::SaveHelper helper;
    bind(helper, loaded);
    QSettings store(path(), QSettings::IniFormat);
    helper.load(store);
  }
  EXPECT_EQ(loaded.bytes, saved.bytes);
  EXPECT_EQ(loaded.color, QColor(10, 20, 30));  // alpha is not stored
  EXPECT_EQ(loaded.text, saved.text);
  EXPECT_EQ(loaded.number, saved.number);
  EXPECT_DOUBLE_EQ(loaded.real, saved.real);
  EXPECT_EQ(loaded.keys, saved.keys);
  EXPECT_EQ(loaded.list, saved.list);
}

TEST_F(SaveHelperTest, InvalidColourIsSavedAsBlack)
{
  Record r;
  // A default-constructed QColor is invalid. The save doesn't preserve that state: the colour
  // comes back as valid black.
  r.color = QColor();
  settings::SaveHelper helper;
  bind(helper, r);
  {
    QSettings store(path(), QSettings::IniFormat);
    helper.save(store);
  }
  QSettings store(path(), QSettings::IniFormat);
  EXPECT_EQ(store.value("g/color").toString(), QStringLiteral("#000000"));
  EXPECT_EQ(load().color, QColor(0, 0, 0));
}

TEST_F(SaveHelperTest, EmptyListWritesSizeZero)
{
  Record r;
  r.list.clear();
  settings::SaveHelper helper;
  bind(helper, r);
  {
    QSettings store(path(), QSettings::IniFormat);
    helper.save(store);
  }
  QSettings store(path(), QSettings::IniFormat);
  // Compared as text because toInt() would also give 0 if the key were missing.
  EXPECT_EQ(store.value("g/list/size").toString(), QStringLiteral("0"));
}

}  // namespace
