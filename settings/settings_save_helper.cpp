/*
 * Moves linked members to and from a QSettings store. SaveHelper passes load() or save() to its
 * groups, a group opens its name as a prefix and runs its items in link order, and an item
 * converts one member. The link() overload picks the item class from the member's type, and the
 * items differ mainly in how they treat an absent or odd value. begin_read_array() bounds the
 * array loops, here and for other readers.
 */
#include "settings/settings_save_helper.h"

#include <QSettings>
#include <QVariant>
#include <algorithm>

namespace settings {
namespace {

// Serves QString, int, double and QKeySequence. From an INI file an int comes back as text: "42"
// is converted to 42, while "abc" fails and gives 0.
template <typename T>
class ItemLeaveDef : public SaveHelper::Item
{
public:
  ItemLeaveDef(const char* key, T& member) : Item(key), m_member(&member) {}

  void save(QSettings& store) const override
  {
    store.setValue(key(), QVariant::fromValue(*m_member));
  }

  void load(QSettings& store) override
  {
    const QVariant value = store.value(key());
    if (!value.isValid())
      return;
    if (value.userType() == qMetaTypeId<T>()) {
      *m_member = value.value<T>();
      return;
    }
    QVariant converted = value;
    *m_member = converted.convert(qMetaTypeId<T>()) ? converted.value<T>() : T{};
  }

private:
  T* m_member;
};

class BytesItem : public SaveHelper::Item
{
public:
  BytesItem(const char* key, QByteArray& member) : Item(key), m_member(&member) {}
  void save(QSettings& store) const override { store.setValue(key(), *m_member); }
  void load(QSettings& store) override { *m_member = store.value(key()).toByteArray(); }

private:
  QByteArray* m_member;
};

class ColorItem : public SaveHelper::Item
{
public:
  ColorItem(const char* key, QColor& member) : Item(key), m_member(&member) {}

  // An invalid colour names itself "#000000", so it comes back as black.
  void save(QSettings& store) const override { store.setValue(key(), m_member->name()); }

  void load(QSettings& store) override
  {
    const QVariant value = store.value(key());
    if (!value.isValid())
      return;
    const QString text = value.toString();
    // Text such as "#ff8000" is parsed directly; malformed text after the # gives an invalid
    // colour. Other text, such as "red", goes through QVariant's conversion below.
    if (text.startsWith(QLatin1Char('#'))) {
      QColor color;
      color.setNamedColor(text);
      *m_member = color;
      return;
    }
    if (value.userType() == QMetaType::QColor) {
      *m_member = value.value<QColor>();
      return;
    }
    QVariant converted = value;
    *m_member = converted.convert(QMetaType::QColor) ? converted.value<QColor>() : QColor();
  }

private:
  QColor* m_member;
};

// load() appends, so the list should be empty beforehand: entries already there stay in front.
class ItemStringList : public SaveHelper::Item
{
public:
  ItemStringList(const char* key, QStringList& member, int max_count)
      : Item(key), m_member(&member), m_max_count(max_count)
  {}

  void save(QSettings& store) const override
  {
    // Older elements are not removed when the list gets shorter. Going from five to three writes a
    // size of 3 and leaves groups 4 and 5 behind; the size keeps load() at three.
    store.beginWriteArray(key());
    const int n = std::min<int>(m_member->size(), m_max_count);
    for (int i = 0; i < n; ++i) {
      store.setArrayIndex(i);
      store.setValue(QStringLiteral("item"), m_member->at(i));
    }
    store.endArray();
  }

  void load(QSettings& store) override
  {
    const int n = begin_read_array(store, key(), m_max_count);
    for (int i = 0; i < n; ++i) {
      store.setArrayIndex(i);
      m_member->append(store.value(QStringLiteral("item")).toString());
    }
    store.endArray();
  }

private:
  QStringList* m_member;
  int m_max_count;
};

}  // namespace

// With a "size" of 2000000000 and elements 1 to 3 present the result is 3; were an element
// numbered 2000000000 as well, it would be max_count. The array is open on return, even for a
// count of 0, so endArray() is due in each case.
int begin_read_array(QSettings& store, const QString& key, int max_count)
{
  // Elements are stored as the child groups "1", "2", ...; the highest one present bounds the
  // count, so gaps still read as empty elements.
  store.beginGroup(key);
  int highest = 0;
  for (const QString& child : store.childGroups()) {
    bool ok = false;
    const int index = child.toInt(&ok);
    if (ok && index > highest)
      highest = index;
  }
  // Closed before the array is opened, because beginReadArray() takes its key relative to the
  // current group.
  store.endGroup();
  // A negative "size" becomes 0.
  return std::max(0, std::min({store.beginReadArray(key), highest, max_count}));
}

SaveHelper::Group& SaveHelper::Group::link(const char* key, QByteArray& member)
{
  m_items.push_back(std::make_unique<BytesItem>(key, member));
  return *this;
}

SaveHelper::Group& SaveHelper::Group::link(const char* key, QColor& member)
{
  m_items.push_back(std::make_unique<ColorItem>(key, member));
  return *this;
}

SaveHelper::Group& SaveHelper::Group::link(const char* key, QString& member)
{
  m_items.push_back(std::make_unique<ItemLeaveDef<QString>>(key, member));
  return *this;
}

SaveHelper::Group& SaveHelper::Group::link(const char* key, int& member)
{
  m_items.push_back(std::make_unique<ItemLeaveDef<int>>(key, member));
  return *this;
}

SaveHelper::Group& SaveHelper::Group::link(const char* key, double& member)
{
  m_items.push_back(std::make_unique<ItemLeaveDef<double>>(key, member));
  return *this;
}

SaveHelper::Group& SaveHelper::Group::link(const char* key, QKeySequence& member)
{
  m_items.push_back(std::make_unique<ItemLeaveDef<QKeySequence>>(key, member));
  return *this;
}

SaveHelper::Group& SaveHelper::Group::link(const char* key, QStringList& member, int max_count)
{
  m_items.push_back(std::make_unique<ItemStringList>(key, member, max_count));
  return *this;
}

void SaveHelper::Group::load(QSettings& store)
{
  store.beginGroup(m_name);
  for (auto& item : m_items)
    item->load(store);
  store.endGroup();
}

void SaveHelper::Group::save(QSettings& store) const
{
  store.beginGroup(m_name);
  for (const auto& item : m_items)
    item->save(store);
  store.endGroup();
}

SaveHelper::Group& SaveHelper::group(const char* name)
{
  // Held by pointer so that the returned reference survives growth of the vector. A repeated name
  // adds a second Group instead of finding the first.
  m_groups.push_back(std::make_unique<Group>(name));
  return *m_groups.back();
}

void SaveHelper::load(QSettings& store)
{
  for (auto& g : m_groups)
    g->load(store);
}

void SaveHelper::save(QSettings& store) const
{
  for (const auto& g : m_groups)
    g->save(store);
}

}  // namespace settings
