#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "proto/quorvex_data_server.pb.h"

namespace data_server {

// A notebook operation that cannot be done.
class NotebookError : public std::runtime_error
{
public:
  enum class Kind
  {
    ReadOnly,
    NotFound,
    Invalid,
    Storage
  };
  NotebookError(Kind kind, const std::string& text) : std::runtime_error(text), m_kind(kind) {}
  Kind kind() const { return m_kind; }

private:
  Kind m_kind;
};

// The notebook of one recording. Changes are written at once to a side file (SideFileFor), so
// they outlive the server; without a side file the notebook starts from the recording's default
// records. Ids are given out from 1 and never reused.
// Thread-safe: one mutex guards the records and the file.
class NotebookStore
{
public:
  using Record = quorvex_data_server::NotebookRecord;
  using Defaults = std::function<std::vector<Record>()>;

  NotebookStore(std::filesystem::path side_file, bool read_only, Defaults defaults);

  // "<passport>.notebook" beside the passport; with a folder of notebooks, that path under the
  // folder (the passport's whole path, without its root, so that two passports of one name in
  // two folders keep two notebooks), and the passport's folder stays untouched.
  static std::filesystem::path SideFileFor(const std::filesystem::path& passport,
                                           const std::filesystem::path& notebooks_dir = {});

  // Every record in id order, or the one with `id` (none when there is no such record).
  std::vector<Record> Get(std::optional<uint32_t> id);
  // Stores the records: id -1 adds a record under a new id, an existing id replaces that record.
  // Returns the records as stored. All or nothing: a bad record stores none of them, and so does
  // a change that would grow the notebook's GetNotebook reply past kMaxReplyBytes (Invalid): a
  // client with gRPC's default receive limit could no longer read it, nor open the recording.
  std::vector<Record> Update(const std::vector<Record>& records);
  static constexpr size_t kMaxReplyBytes = 4 * 1024 * 1024;
  // Removes the records; an unknown id fails the whole call and removes nothing.
  void Remove(const std::vector<int32_t>& ids);

private:
  void load();  // once, under the mutex
  void save();  // under the mutex; throws Storage and leaves the old file on failure
  void check_writable() const;

  std::mutex m_mutex;
  std::filesystem::path m_file;
  bool m_read_only;
  Defaults m_defaults;
  bool m_loaded = false;
  int32_t m_next_id = 1;
  std::vector<Record> m_records;  // ascending id
};

}  // namespace data_server
