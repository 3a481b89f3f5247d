#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorvex_data_lib/records.h"

namespace quorvex_data_lib {
class PendingCall;
class QuorvexData;
}  // namespace quorvex_data_lib

namespace data {

class PostedCalls;

// The notebook of the open recording in memory, keyed by record id (ascending). Loaded whole at
// construction; changed only by SaveRecord and RemoveNoteRecord, which write to the data server
// first and change the store only on success, so the store mirrors the server as far as this
// program changed it. One thread only. SaveRecord, RemoveNoteRecord and UpdateRecGPS wait for the
// server; StartSave and StartRemove do not: their answers come as posted calls of the thread that
// started them (data::PostedCalls), one change at a time.
class Notebook
{
public:
  // A save the server refused as read-only; what() is the whole failure text.
  class NotebookReadOnly : public std::runtime_error
  {
  public:
    using std::runtime_error::runtime_error;
  };

  using Records = std::map<int, quorvex_data_lib::NotebookRecord>;

  // Keeps the client (owned by Data, outlives the store) and loads every record; of two records
  // with one id the first stays. A transport failure (quorvex_data_lib::TransportError)
  // propagates; any other loading failure, a notebook that runs past its deadline included,
  // leaves the store empty and its text in load_error(): the recording stays usable without the
  // notebook it could not read.
  explicit Notebook(quorvex_data_lib::QuorvexData& client);
  // Test seam: a store without a server, holding `records` (re-keyed by their ids). Saving,
  // removing and the GPS fill then fail as a server failure would.
  explicit Notebook(const std::vector<quorvex_data_lib::NotebookRecord>& records);
  // A change on its way is cancelled, and its answer never comes.
  ~Notebook();
  Notebook(const Notebook&) = delete;
  Notebook& operator=(const Notebook&) = delete;

  // Why the notebook could not be read at construction; empty when it was.
  const std::string& load_error() const { return m_load_error; }
  // The records the server sent that could not be read and were left out (a text that is not
  // valid UTF-8), one line each ("record 17: description is not valid UTF-8"); the others are in
  // the store.
  const std::vector<std::string>& skipped() const { return m_skipped; }

  const Records& records() const { return m_records; }
  Records& records() { return m_records; }

  // Calls back in id order for every record with from <= mark_coord <= to. Records keep their
  // addresses until the store changes.
  void
  GetRecords(int from, int to,
             const std::function<void(const quorvex_data_lib::NotebookRecord&)>& callback) const;

  // Returns the stored id. A record with id >= 0 equal in every field to the stored one is not
  // sent. Otherwise it is sent and the server's reply is stored under the reply's id.
  // A failure whose text contains "ReadOnly" throws NotebookReadOnly; any other failure is written
  // on stderr as "Notebook::SaveRecord: <text>" and gives -1. The store is unchanged on failure,
  // but for a notebook read again (below).
  //
  // A new record whose save the server may have kept all the same (it answered with no record's
  // id, quorvex_data_lib::UnconfirmedSave, or gave no answer, TransportError) is not sent as new
  // again blindly: the next save of a new record first reads the notebook again from the server
  // into the store, and when a record the store did not hold before that save equals the record
  // then sent in every field but its id, that record is the one kept: the retry is an edit of it
  // (nothing is sent when it equals it). A read that fails fails the save and sends nothing.
  int SaveRecord(const quorvex_data_lib::NotebookRecord& record);
  // The text of the last save that gave -1 (the server's status among it); emptied by a save
  // that stored.
  const std::string& save_error() const { return m_save_error; }
  // Whether the server may have kept the new record a save failed for (see SaveRecord): until a
  // save stores.
  bool save_maybe_kept() const { return m_unconfirmed.has_value(); }

  // How a save started by StartSave went: the stored id, or -1 (save_error() says why, or the
  // notebook is read-only); whether the notebook was read again from the server on its way
  // (SaveRecord's retry of a save the server may have kept); the record as it was sent, its GPS
  // point filled in.
  struct SaveOutcome
  {
    int id = -1;
    bool read_only = false;
    bool read_again = false;
    quorvex_data_lib::NotebookRecord record;
  };
  using SaveDone = std::function<void(const SaveOutcome&)>;
  // UpdateRecGPS and then SaveRecord, without waiting: `done` is called once, on this thread, as a
  // posted call when the answers are in; at once when nothing can be sent (no server, calls held
  // back) or a change is on its way already (-1 then, nothing sent). The store changes as
  // SaveRecord changes it.
  void StartSave(const quorvex_data_lib::NotebookRecord& record, SaveDone done);
  // RemoveNoteRecord without waiting: `done` is called once on this thread with the failure's
  // text, or nothing when the record was removed (or the store lacked it: nothing is sent).
  void StartRemove(int id, std::function<void(std::optional<std::string> failure)> done);
  // Whether a change started so waits for its answer.
  bool changing() const { return m_save.has_value() || m_removal.has_value(); }

  // An id the store lacks: nothing is sent. Otherwise the removal is sent first and the record is
  // erased once the server confirmed it; a server failure propagates with the record still stored.
  void RemoveNoteRecord(int id);

  // Sets lat and lon from the one GPS point at the record's mark_coord, or clears both when the
  // server has none or several. A failure is written on stderr as "Notebook::updateRecGPS: <text>"
  // and leaves the record as it was. The store is not touched.
  void UpdateRecGPS(quorvex_data_lib::NotebookRecord& record);

private:
  // A save on its way (StartSave).
  struct Save
  {
    quorvex_data_lib::NotebookRecord record;   // as asked, its GPS point once read
    quorvex_data_lib::NotebookRecord to_send;  // under the id the server may keep it under
    bool sent_as_new = false;
    SaveDone done;
    bool read_again = false;
  };

  // SaveRecord's steps, shared by its waiting and its posted form. The id of a record whose
  // stored copy equals it (nothing to send).
  std::optional<int> unchanged(const quorvex_data_lib::NotebookRecord& record) const;
  // With the notebook read again: the record the server kept for m_unconfirmed becomes the one
  // `to_send` edits; its id when it equals it already (nothing to send).
  std::optional<int> resolve_unconfirmed(quorvex_data_lib::NotebookRecord& to_send);
  // Stores the server's reply to a save; returns its id.
  int store(quorvex_data_lib::NotebookRecord stored);
  // A failed save: noted (m_unconfirmed, m_save_error, stderr); throws NotebookReadOnly for a
  // read-only notebook, else gives -1.
  int failed(const std::exception& e, const quorvex_data_lib::NotebookRecord& record,
             bool sent_as_new);
  void merge(Records fresh);
  static void set_gps(const std::vector<quorvex_data_lib::GpsPoint>& points,
                      quorvex_data_lib::NotebookRecord& record);

  // StartSave's and StartRemove's steps, each taken as a posted call.
  std::function<void()> posted(std::function<void()> step);
  void take_gps();
  void save_sending();
  void take_notebook();
  void send_save();
  void take_save();
  void save_failed(const std::exception& e);
  void end_save(SaveOutcome outcome);
  void take_removal(int id);
  void end_removal(std::optional<std::string> failure);

  // A new record sent with no confirmation that it was or was not stored.
  struct Unconfirmed
  {
    quorvex_data_lib::NotebookRecord sent;
    std::set<int> ids_before;  // the store's ids when it was sent
    std::optional<int> kept;   // the id the server keeps it under, once found
  };

  // The records as the server has them, merged into the store (the records it keeps keep their
  // addresses); throws on failure, the store unchanged.
  void read_again();
  // The id of the record the server kept for m_unconfirmed, when it has one.
  std::optional<int> find_kept() const;

  quorvex_data_lib::QuorvexData* m_client = nullptr;
  Records m_records;
  std::string m_load_error;
  std::vector<std::string> m_skipped;
  std::string m_save_error;
  std::optional<Unconfirmed> m_unconfirmed;
  std::optional<Save> m_save;
  std::optional<std::function<void(std::optional<std::string>)>> m_removal;
  // Declared before the call: the call is cancelled and waited for before its receiver goes.
  std::unique_ptr<PostedCalls> m_posted;
  std::unique_ptr<quorvex_data_lib::PendingCall> m_call;
};

// Equality in every field, lat and lon in presence and value.
bool SameRecord(const quorvex_data_lib::NotebookRecord& a,
                const quorvex_data_lib::NotebookRecord& b);

}  // namespace data
