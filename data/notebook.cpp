#include "data/notebook.h"

#include <iostream>
#include <iterator>
#include <string>

#include "quorvex_data_lib/quorvex_data.h"

namespace data {
namespace {

quorvex_data_lib::QuorvexData& need_client(quorvex_data_lib::QuorvexData* client)
{
  if (!client)
    throw std::runtime_error("Notebook: no data server connection");
  return *client;
}

}  // namespace

bool SameRecord(const quorvex_data_lib::NotebookRecord& a,
                const quorvex_data_lib::NotebookRecord& b)
{
  return a.id == b.id && a.included == b.included && a.mark_coord == b.mark_coord && a.km == b.km &&
         a.mm == b.mm && a.defect_code == b.defect_code && a.description == b.description &&
         a.action == b.action && a.placement == b.placement && a.exam == b.exam &&
         a.speed_limit == b.speed_limit && a.thread == b.thread && a.ntb_type == b.ntb_type &&
         a.channel == b.channel && a.lat == b.lat && a.lon == b.lon;
}

Notebook::Notebook(quorvex_data_lib::QuorvexData& client) : m_client(&client)
{
  try {
    client.get_notebook(
        [this](const quorvex_data_lib::NotebookRecord& record) {
          m_records.emplace(record.id, record);  // of two records with one id the first stays
          return true;
        },
        &m_skipped);
  } catch (const quorvex_data_lib::TransportError&) {
    throw;
  } catch (const std::exception& e) {
    // The server answered, but not with a notebook this program can read (too large a reply, a
    // record that does not convert): the recording's data must stay in reach all the same.
    m_records.clear();
    m_skipped.clear();
    m_load_error = e.what();
  }
}

Notebook::Notebook(const std::vector<quorvex_data_lib::NotebookRecord>& records)
{
  for (const auto& record : records)
    m_records.emplace(record.id, record);
}

void Notebook::GetRecords(
    int from, int to,
    const std::function<void(const quorvex_data_lib::NotebookRecord&)>& callback) const
{
  if (!callback)
    return;
  for (const auto& [id, record] : m_records)
    if (record.mark_coord >= from && record.mark_coord <= to)
      callback(record);
}

int Notebook::SaveRecord(const quorvex_data_lib::NotebookRecord& record)
{
  bool sent_as_new = false;
  try {
    if (record.id >= 0) {
      auto it = m_records.find(record.id);
      if (it != m_records.end() && SameRecord(it->second, record))
        return record.id;
    }
    quorvex_data_lib::NotebookRecord to_send = record;
    if (record.id < 0 && m_unconfirmed) {
      // The server may hold the record already: it is asked, not sent the record again.
      read_again();
      if (!m_unconfirmed->kept)
        m_unconfirmed->kept = find_kept();
      if (m_unconfirmed->kept && m_records.count(*m_unconfirmed->kept)) {
        to_send.id = *m_unconfirmed->kept;
        if (SameRecord(m_records.at(to_send.id), to_send)) {
          m_unconfirmed.reset();
          m_save_error.clear();
          return to_send.id;
        }
      }
    }
    sent_as_new = to_send.id < 0;
    quorvex_data_lib::NotebookRecord stored = need_client(m_client).save_note_record(to_send);
    const int id = stored.id;
    m_records.insert_or_assign(id, std::move(stored));
    m_save_error.clear();
    m_unconfirmed.reset();
    return id;
  } catch (const std::exception& e) {
    const bool maybe_kept = dynamic_cast<const quorvex_data_lib::UnconfirmedSave*>(&e) ||
                            dynamic_cast<const quorvex_data_lib::TransportError*>(&e);
    if (sent_as_new && maybe_kept) {
      Unconfirmed unconfirmed{record, {}, std::nullopt};
      for (const auto& [id, stored] : m_records)
        unconfirmed.ids_before.insert(id);
      m_unconfirmed = std::move(unconfirmed);
    }
    const std::string text = e.what();
    if (text.find("ReadOnly") != std::string::npos)
      throw NotebookReadOnly(text);
    std::cerr << "Notebook::SaveRecord: " << text << std::endl;
    m_save_error = text;
    return -1;
  }
}

void Notebook::read_again()
{
  Records fresh;
  need_client(m_client).get_notebook([&fresh](const quorvex_data_lib::NotebookRecord& record) {
    fresh.emplace(record.id, record);
    return true;
  });
  for (auto it = m_records.begin(); it != m_records.end();)
    it = fresh.count(it->first) ? std::next(it) : m_records.erase(it);
  for (auto& [id, record] : fresh)
    m_records.insert_or_assign(id, std::move(record));
}

std::optional<int> Notebook::find_kept() const
{
  quorvex_data_lib::NotebookRecord sent = m_unconfirmed->sent;
  for (const auto& [id, record] : m_records) {
    if (m_unconfirmed->ids_before.count(id))
      continue;
    sent.id = id;
    if (SameRecord(record, sent))
      return id;
  }
  return std::nullopt;
}

void Notebook::RemoveNoteRecord(int id)
{
  auto it = m_records.find(id);
  if (it == m_records.end())
    return;
  // The server first: a refused removal must leave the record here too.
  need_client(m_client).remove_note_record(id);
  m_records.erase(id);
}

void Notebook::UpdateRecGPS(quorvex_data_lib::NotebookRecord& record)
{
  try {
    std::vector<quorvex_data_lib::GpsPoint> points;
    need_client(m_client).get_gps_coords(record.mark_coord, points);
    if (points.size() == 1) {
      record.lat = points.front().lat;
      record.lon = points.front().lon;
    } else {
      record.lat.reset();
      record.lon.reset();
    }
  } catch (const std::exception& e) {
    std::cerr << "Notebook::updateRecGPS: " << e.what() << std::endl;
  }
}

}  // namespace data
