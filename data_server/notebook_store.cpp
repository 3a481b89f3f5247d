/*
 * Keeps a recording's notebook records in memory and mirrors them to a text side file. Get, Update
 * and Remove each take the mutex and then call load(), which reads the file or the defaults once;
 * the private methods rely on that lock being held. Update and Remove edit a copy of the records,
 * swap it in and call save(), and swap back if that throws, so a failed save leaves memory as it
 * was.
 */
#include "data_server/notebook_store.h"

#include <google/protobuf/io/coded_stream.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>
#include <google/protobuf/text_format.h>

#include "utils/utf8_path.h"

namespace data_server {
namespace {

// The counter is written as a '#' comment, which protobuf's text parser skips, so the file still
// parses as a plain NotebookResponse.
constexpr const char* kNextIdTag = "# next_id: ";

bool ReadFile(const std::filesystem::path& path, std::string& out)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

NotebookStore::NotebookStore(std::filesystem::path side_file, bool read_only, Defaults defaults)
    : m_file(std::move(side_file)), m_read_only(read_only), m_defaults(std::move(defaults))
{}

std::filesystem::path NotebookStore::SideFileFor(const std::filesystem::path& passport,
                                                 const std::filesystem::path& notebooks_dir)
{
  // relative_path() drops the root because joining an absolute path with / would discard
  // notebooks_dir: /data/p.xml under /nb gives /nb/data/p.xml.notebook.
  std::filesystem::path p =
      notebooks_dir.empty() ? passport : notebooks_dir / passport.relative_path();
  p += ".notebook";
  return p;
}

void NotebookStore::load()
{
  if (m_loaded)
    return;
  std::error_code ec;
  if (std::filesystem::exists(m_file, ec)) {
    // Text format of the protocol's own message: every field comes back exactly as stored.
    std::string text;
    quorvex_data_server::NotebookResponse stored;
    if (!ReadFile(m_file, text) || !google::protobuf::TextFormat::ParseFromString(text, &stored))
      // Never replace a side file that cannot be read: it may hold the user's only copy.
      throw NotebookError(NotebookError::Kind::Storage,
                          fmt::format("Cannot read notebook file {}", utils::to_utf8(m_file)));
    std::vector<Record> records(stored.records().begin(), stored.records().end());
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b) { return a.id() < b.id(); });
    // The stored counter matters after deletions: with ids 1 to 3 and 3 removed, the file says 4,
    // while the largest id left would give 3 again. The loop below lifts a missing or too small
    // counter.
    int32_t next = 1;
    if (text.rfind(kNextIdTag, 0) == 0)
      next = std::max(1, std::atoi(text.c_str() + std::strlen(kNextIdTag)));
    for (const Record& r : records)
      next = std::max(next, r.id() + 1);
    m_records = std::move(records);
    m_next_id = next;
  } else {
    // Defaults are renumbered from 1 whatever ids they came with, and live in memory only until
    // the first save.
    m_records = m_defaults ? m_defaults() : std::vector<Record>{};
    m_next_id = 1;
    for (Record& r : m_records)
      r.set_id(m_next_id++);
  }
  // Set last, so a load that throws is tried again by the next call.
  m_loaded = true;
}

void NotebookStore::save()
{
  quorvex_data_server::NotebookResponse all;
  for (const Record& r : m_records)
    *all.add_records() = r;
  std::string text;
  google::protobuf::TextFormat::PrintToString(all, &text);
  text = fmt::format("{}{}\n", kNextIdTag, m_next_id) + text;
  std::filesystem::path tmp = m_file;
  tmp += ".tmp";
  std::error_code ec;
  // A folder of notebooks gets its sub-folders at the first save.
  if (m_file.has_parent_path())
    std::filesystem::create_directories(m_file.parent_path(), ec);
  {
    // The inner scope closes the stream before the rename. m_file is untouched until then, so a
    // failed write leaves the old notebook whole.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out)
      throw NotebookError(NotebookError::Kind::Storage,
                          fmt::format("Cannot write notebook file {}", utils::to_utf8(tmp)));
  }
  std::filesystem::rename(tmp, m_file, ec);
  if (ec)
    throw NotebookError(
        NotebookError::Kind::Storage,
        fmt::format("Cannot replace notebook file {}: {}", utils::to_utf8(m_file), ec.message()));
}

void NotebookStore::check_writable() const
{
  if (m_read_only)
    throw NotebookError(NotebookError::Kind::ReadOnly, "Notebook is ReadOnly");
}

std::vector<NotebookStore::Record> NotebookStore::Get(std::optional<uint32_t> id)
{
  std::lock_guard lock(m_mutex);
  load();
  if (!id)
    return m_records;
  std::vector<Record> out;
  // The sign check keeps a negative id from turning into a large unsigned value that could match.
  for (const Record& r : m_records)
    if (r.id() >= 0 && uint32_t(r.id()) == *id)
      out.push_back(r);
  return out;
}

namespace {

// Size of the GetNotebook reply holding `records`: each one as field 1 (tag, length, bytes).
size_t reply_bytes(const std::vector<NotebookStore::Record>& records)
{
  size_t total = 0;
  for (const auto& r : records) {
    const size_t len = r.ByteSizeLong();
    // Field number 1 takes a one-byte tag; a 200-byte record counts 1 + 2 + 200 = 203 bytes.
    total += 1 + google::protobuf::io::CodedOutputStream::VarintSize64(len) + len;
  }
  return total;
}

}  // namespace

std::vector<NotebookStore::Record> NotebookStore::Update(const std::vector<Record>& records)
{
  std::lock_guard lock(m_mutex);
  check_writable();
  load();
  if (records.empty())
    throw NotebookError(NotebookError::Kind::Invalid, "No notebook record to store");
  // Edits go to a copy, so a throw on a later record drops the earlier ones too. If a call names
  // one id twice, the last record wins, though both are returned.
  std::vector<Record> work = m_records;
  int32_t next = m_next_id;
  std::vector<Record> stored;
  for (Record r : records) {
    if (r.id() == -1) {
      r.set_id(next++);
      work.push_back(r);
    } else if (r.id() <= 0) {
      throw NotebookError(NotebookError::Kind::Invalid,
                          fmt::format("Bad notebook record id {}", r.id()));
    } else {
      const auto it =
          std::find_if(work.begin(), work.end(), [&](const Record& w) { return w.id() == r.id(); });
      if (it == work.end())
        throw NotebookError(NotebookError::Kind::NotFound,
                            fmt::format("No notebook record with id {}", r.id()));
      *it = r;
    }
    stored.push_back(r);
  }
  const size_t new_size = reply_bytes(work);
  // A notebook already over the limit may still be changed if its reply does not grow: from 5 MiB,
  // 4.5 MiB is accepted and 5.1 MiB refused.
  if (new_size > kMaxReplyBytes && new_size > reply_bytes(m_records))
    throw NotebookError(NotebookError::Kind::Invalid,
                        fmt::format("Notebook would exceed {} bytes", kMaxReplyBytes));
  std::swap(work, m_records);
  const int32_t old_next = m_next_id;
  m_next_id = next;
  try {
    save();
  } catch (...) {
    // Since the first swap, work holds the old records. The new ids are taken back too, as the
    // caller never received them.
    std::swap(work, m_records);
    m_next_id = old_next;
    throw;
  }
  return stored;
}

void NotebookStore::Remove(const std::vector<int32_t>& ids)
{
  std::lock_guard lock(m_mutex);
  check_writable();
  load();
  std::vector<Record> work = m_records;
  for (const int32_t id : ids) {
    // An id listed twice is gone at its second turn, so the whole call fails. m_next_id is left
    // alone, which keeps removed ids from being given out again.
    const auto it =
        std::find_if(work.begin(), work.end(), [&](const Record& w) { return w.id() == id; });
    if (it == work.end())
      throw NotebookError(NotebookError::Kind::NotFound,
                          fmt::format("No notebook record with id {}", id));
    work.erase(it);
  }
  std::swap(work, m_records);
  try {
    save();
  } catch (...) {
    std::swap(work, m_records);
    throw;
  }
}

}  // namespace data_server
