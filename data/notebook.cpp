/*
 * Keeps a map of notebook records in step with the data server, by waiting calls and by chains of
 * posted steps. A posted save reads the GPS point, reads the notebook again if an earlier new
 * record is unconfirmed, sends the record and ends in end_save. Both forms share unchanged,
 * resolve_unconfirmed, store and failed, so they treat the map and the unconfirmed record alike.
 * The posted steps share one pending call, which a step moves out before it starts the next.
 */
#include "data/notebook.h"

#include <iostream>
#include <iterator>
#include <string>

#include "data/posted_calls.h"
#include "quorvex_data_lib/quorvex_data.h"

namespace data {
namespace {

data::Notebook::SaveOutcome stored_as(int id, bool read_again)
{
  data::Notebook::SaveOutcome outcome;
  outcome.id = id;
  outcome.read_again = read_again;
  return outcome;
}

// Throwing lets a store without a server take the same failure path as a server error.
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
    // This handler has to stand before the general one, which would otherwise swallow the
    // transport failure.
    throw;
  } catch (const std::exception& e) {
    // The server answered, but not with a notebook this program can read (too large a reply, a
    // record that does not convert): the recording's data must stay in reach all the same.
    m_records.clear();
    // Records read before the failure go too, so the store is not left holding part of a notebook.
    m_skipped.clear();
    m_load_error = e.what();
  }
}

Notebook::Notebook(const std::vector<quorvex_data_lib::NotebookRecord>& records)
{
  for (const auto& record : records)
    m_records.emplace(record.id, record);
}

Notebook::~Notebook()
{
  // Dropped while the other members still exist, because the call's notification reaches m_posted
  // through a raw pointer.
  m_call.reset();
}

void Notebook::GetRecords(
    int from, int to,
    const std::function<void(const quorvex_data_lib::NotebookRecord&)>& callback) const
{
  if (!callback)
    return;
  // The map is ordered by id, not by coordinate, so the whole of it is scanned. The callback must
  // not erase records during this loop.
  for (const auto& [id, record] : m_records)
    if (record.mark_coord >= from && record.mark_coord <= to)
      callback(record);
}

std::optional<int> Notebook::unchanged(const quorvex_data_lib::NotebookRecord& record) const
{
  // A negative id marks a record that has not been stored yet, so there is no copy to compare
  // with.
  if (record.id < 0)
    return std::nullopt;
  const auto it = m_records.find(record.id);
  if (it != m_records.end() && SameRecord(it->second, record))
    return record.id;
  return std::nullopt;
}

// Needs m_unconfirmed set and the store freshly read. Say a new record's reply was lost and the
// server kept it as 12: an equal retry returns 12, while a retry with another description goes out
// as an edit of 12.
std::optional<int> Notebook::resolve_unconfirmed(quorvex_data_lib::NotebookRecord& to_send)
{
  // The id is remembered once found: after a later edit the stored record may no longer equal the
  // one first sent, and a new search would miss it.
  if (!m_unconfirmed->kept)
    m_unconfirmed->kept = find_kept();
  // With no kept record, or one since gone from the server, `to_send` keeps its negative id and is
  // sent as new.
  if (!m_unconfirmed->kept || !m_records.count(*m_unconfirmed->kept))
    return std::nullopt;
  // Set before the comparison, which includes the id, and left set when the records differ so that
  // the send becomes an edit.
  to_send.id = *m_unconfirmed->kept;
  if (!SameRecord(m_records.at(to_send.id), to_send))
    return std::nullopt;
  m_unconfirmed.reset();
  m_save_error.clear();
  return to_send.id;
}

int Notebook::store(quorvex_data_lib::NotebookRecord stored)
{
  // Read before the record is moved from. The reply's id is the key, which for a new record
  // differs from the negative id sent.
  const int id = stored.id;
  m_records.insert_or_assign(id, std::move(stored));
  m_save_error.clear();
  m_unconfirmed.reset();
  return id;
}

int Notebook::failed(const std::exception& e, const quorvex_data_lib::NotebookRecord& record,
                     bool sent_as_new)
{
  const bool maybe_kept = dynamic_cast<const quorvex_data_lib::UnconfirmedSave*>(&e) ||
                          dynamic_cast<const quorvex_data_lib::TransportError*>(&e);
  // Only a new record risks a duplicate when sent twice; repeating an edit addresses the same id.
  if (sent_as_new && maybe_kept) {
    Unconfirmed unconfirmed{record, {}, std::nullopt};
    // These ids let find_kept tell the record this save created from an identical one stored
    // earlier.
    for (const auto& [id, stored] : m_records)
      unconfirmed.ids_before.insert(id);
    m_unconfirmed = std::move(unconfirmed);
  }
  const std::string text = e.what();
  // Checked after the unconfirmed record is noted, so the throw does not lose it. This path leaves
  // m_save_error as it was.
  if (text.find("ReadOnly") != std::string::npos)
    throw NotebookReadOnly(text);
  std::cerr << "Notebook::SaveRecord: " << text << std::endl;
  m_save_error = text;
  return -1;
}

int Notebook::SaveRecord(const quorvex_data_lib::NotebookRecord& record)
{
  // Declared outside the try so the handler can see it. It stays false while the notebook is read
  // again, so a failed read leaves the earlier unconfirmed record in place.
  bool sent_as_new = false;
  try {
    if (const auto id = unchanged(record))
      return *id;
    quorvex_data_lib::NotebookRecord to_send = record;
    if (record.id < 0 && m_unconfirmed) {
      // The server may hold the record already: it is asked, not sent the record again.
      read_again();
      if (const auto id = resolve_unconfirmed(to_send))
        return *id;
    }
    sent_as_new = to_send.id < 0;
    return store(need_client(m_client).save_note_record(to_send));
  } catch (const std::exception& e) {
    return failed(e, record, sent_as_new);
  }
}

void Notebook::StartSave(const quorvex_data_lib::NotebookRecord& record, SaveDone done)
{
  if (m_save) {
    // One at a time: the editor that asks waits for its answer.
    done(SaveOutcome{});
    return;
  }
  // Set before the call starts, since the posted steps work on it and changing() reports it.
  m_save = Save{record, record, false, std::move(done)};
  if (!m_client) {
    save_failed(std::runtime_error("Notebook: no data server connection"));
    return;
  }
  try {
    m_call = m_client->start_gps_coords(record.mark_coord, posted([this] { take_gps(); }));
  } catch (const std::exception& e) {
    std::cerr << "Notebook::updateRecGPS: " << e.what() << std::endl;
    // A GPS request that cannot start does not stop the save; the record goes on with the lat and
    // lon it came with.
    save_sending();
  }
}

std::function<void()> Notebook::posted(std::function<void()> step)
{
  // Made here, on the thread that takes the answers (the store itself is made on the opening's
  // thread). The call is dropped (cancelled and waited for) before the receiver goes.
  if (!m_posted)
    m_posted = std::make_unique<PostedCalls>();
  // The returned function just posts the step, so the step runs as a posted call and not inside
  // the client's notification.
  return [calls = m_posted.get(), step = std::move(step)] { calls->post(step); };
}

void Notebook::take_gps()
{
  // Moved out first because save_sending may put the next call into m_call; the finished one is
  // freed when this step returns.
  const std::unique_ptr<quorvex_data_lib::PendingCall> call = std::move(m_call);
  try {
    set_gps(m_client->finish_gps_coords(*call), m_save->record);
  } catch (const std::exception& e) {
    std::cerr << "Notebook::updateRecGPS: " << e.what() << std::endl;
  }
  save_sending();
}

void Notebook::save_sending()
{
  try {
    // Compared after the GPS fill, so a new or cleared point alone is enough to have the record
    // sent.
    if (const auto id = unchanged(m_save->record)) {
      end_save(stored_as(*id, false));
      return;
    }
    m_save->to_send = m_save->record;
    if (m_save->record.id < 0 && m_unconfirmed) {
      // The server may hold the record already: it is asked, not sent the record again.
      m_call = m_client->start_notebook(posted([this] { take_notebook(); }));
      m_save->read_again = true;
      return;
    }
    send_save();
  } catch (const std::exception& e) {
    save_failed(e);
  }
}

void Notebook::take_notebook()
{
  const std::unique_ptr<quorvex_data_lib::PendingCall> call = std::move(m_call);
  try {
    // Filled apart from the store, so an answer that fails halfway leaves m_records untouched.
    Records fresh;
    m_client->finish_notebook(*call, [&fresh](const quorvex_data_lib::NotebookRecord& record) {
      fresh.emplace(record.id, record);
      return true;
    });
    merge(std::move(fresh));
    if (const auto id = resolve_unconfirmed(m_save->to_send)) {
      end_save(stored_as(*id, true));
      return;
    }
    send_save();
  } catch (const std::exception& e) {
    save_failed(e);
  }
}

void Notebook::send_save()
{
  // Decided here because resolve_unconfirmed may have replaced id -1 with, say, 12, which makes
  // this an edit.
  m_save->sent_as_new = m_save->to_send.id < 0;
  m_call = m_client->start_save_note_record(m_save->to_send, posted([this] { take_save(); }));
}

void Notebook::take_save()
{
  const std::unique_ptr<quorvex_data_lib::PendingCall> call = std::move(m_call);
  try {
    const int id = store(m_client->finish_save_note_record(*call));
    end_save(stored_as(id, m_save->read_again));
  } catch (const std::exception& e) {
    save_failed(e);
  }
}

void Notebook::save_failed(const std::exception& e)
{
  SaveOutcome outcome;
  outcome.read_again = m_save->read_again;
  try {
    // The returned -1 is not needed: the outcome's id already starts as -1.
    failed(e, m_save->record, m_save->sent_as_new);
  } catch (const NotebookReadOnly&) {
    outcome.read_only = true;
  }
  end_save(outcome);
}

void Notebook::end_save(SaveOutcome outcome)
{
  // The callback is moved out and m_save cleared before it is called, so it finds no save under
  // way and can start another.
  const SaveDone done = std::move(m_save->done);
  outcome.record = m_save->record;
  m_save.reset();
  done(outcome);
}

void Notebook::read_again()
{
  Records fresh;
  need_client(m_client).get_notebook([&fresh](const quorvex_data_lib::NotebookRecord& record) {
    fresh.emplace(record.id, record);
    return true;
  });
  merge(std::move(fresh));
}

void Notebook::merge(Records fresh)
{
  // Store ids 1, 2, 3 and fresh ids 2, 3, 5 leave 2, 3, 5: 1 is erased here, then 2 and 3 are
  // assigned in place and 5 is added.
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
    // The copy takes on the candidate's id so that SameRecord compares the other fields alone.
    // With ids 1 and 2 known before and 5 new, just 5 is compared.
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

void Notebook::StartRemove(int id, std::function<void(std::optional<std::string> failure)> done)
{
  // Asked before changing(), so a record already absent counts as removed even while another
  // change waits.
  if (!m_records.count(id)) {
    done(std::nullopt);
    return;
  }
  if (changing()) {
    done(std::string("Notebook: a change is on its way"));
    return;
  }
  if (!m_client) {
    done(std::string("Notebook: no data server connection"));
    return;
  }
  // Set before the call starts, so a failure to start can report through end_removal as well.
  m_removal = std::move(done);
  try {
    m_call = m_client->start_remove_note_record(id, posted([this, id] { take_removal(id); }));
  } catch (const std::exception& e) {
    end_removal(e.what());
  }
}

void Notebook::take_removal(int id)
{
  const std::unique_ptr<quorvex_data_lib::PendingCall> call = std::move(m_call);
  try {
    m_client->finish_remove_note_record(*call);
    // The server first: a refused removal leaves the record here too.
    m_records.erase(id);
    end_removal(std::nullopt);
  } catch (const std::exception& e) {
    end_removal(e.what());
  }
}

void Notebook::end_removal(std::optional<std::string> failure)
{
  const auto done = std::move(*m_removal);
  m_removal.reset();
  done(std::move(failure));
}

void Notebook::set_gps(const std::vector<quorvex_data_lib::GpsPoint>& points,
                       quorvex_data_lib::NotebookRecord& record)
{
  // Several points leave the position ambiguous, so both values are cleared just as when there are
  // none.
  if (points.size() == 1) {
    record.lat = points.front().lat;
    record.lon = points.front().lon;
  } else {
    record.lat.reset();
    record.lon.reset();
  }
}

void Notebook::UpdateRecGPS(quorvex_data_lib::NotebookRecord& record)
{
  try {
    // Collected locally, so a failed request leaves the record's lat and lon alone.
    std::vector<quorvex_data_lib::GpsPoint> points;
    need_client(m_client).get_gps_coords(record.mark_coord, points);
    set_gps(points, record);
  } catch (const std::exception& e) {
    std::cerr << "Notebook::updateRecGPS: " << e.what() << std::endl;
  }
}

}  // namespace data
