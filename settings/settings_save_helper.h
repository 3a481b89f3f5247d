#pragma once

#include <QByteArray>
#include <QColor>
#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QSettings;

namespace settings {

// Declarative binding of the members of a settings object to keys in named groups of a QSettings
// store. The owner declares every group and key once (in its constructor), then loads or saves
// all of them in one call.
//
// Rules per member type when loading:
// - key absent: the member keeps its value (the constructor default), except a QByteArray,
//   which becomes empty;
// - key present but not convertible to the member's type: the type's empty value
//   (0, 0.0, empty text, empty key sequence, invalid colour);
// - QStringList: the elements of the array named by the key are appended.
// Colours are saved as "#rrggbb" (alpha is dropped); an invalid colour is saved as "#000000".
//
// Items keep non-owning pointers to the bound members: the bound object must outlive the helper
// (normally the helper is a member of the bound object). GUI thread only.
class SaveHelper
{
public:
  // The default bound of a linked string list.
  static constexpr int kMaxListItems = 1000;

  class Item
  {
  public:
    explicit Item(const char* key) : m_key(QString::fromLatin1(key)) {}
    virtual ~Item() = default;
    virtual void save(QSettings& store) const = 0;
    virtual void load(QSettings& store) = 0;
    const QString& key() const { return m_key; }

  private:
    QString m_key;
  };

  class Group
  {
  public:
    explicit Group(const char* name) : m_name(QString::fromLatin1(name)) {}

    Group& link(const char* key, QByteArray& member);
    Group& link(const char* key, QColor& member);
    Group& link(const char* key, QString& member);
    Group& link(const char* key, int& member);
    Group& link(const char* key, double& member);
    Group& link(const char* key, QKeySequence& member);
    // At most `max_count` elements are read, and at most that many written back.
    Group& link(const char* key, QStringList& member, int max_count = kMaxListItems);

    void load(QSettings& store);
    void save(QSettings& store) const;
    const QString& name() const { return m_name; }

  private:
    QString m_name;
    std::vector<std::unique_ptr<Item>> m_items;
  };

  // Appends a new, empty group; keys are linked on the returned reference.
  Group& group(const char* name);

  void load(QSettings& store);
  void save(QSettings& store) const;

private:
  std::vector<std::unique_ptr<Group>> m_groups;
};

// QSettings::beginReadArray with the element count bounded by the elements the store really
// holds and by `max_count`, what the caller's list holds: a hand-edited "size" of two billion, or
// an element numbered so, must not make the reader loop that often. Call endArray() afterwards as
// usual.
int begin_read_array(QSettings& store, const QString& key, int max_count);

}  // namespace settings
