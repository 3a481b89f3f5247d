#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorvex_data_lib/records.h"

namespace quorvex_data_lib {
class QuorvexData;
}

namespace data {

// The notebook of the open recording in memory, keyed by record id (ascending). Loaded whole at
// construction; changed only by SaveRecord and RemoveNoteRecord, which write to the data server
// first and change the store only on success, so the store mirrors the server as far as this
// program changed it. GUI thread only; every server call blocks.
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

  // An id the store lacks: nothing is sent. Otherwise the removal is sent first and the record is
  // erased once the server confirmed it; a server failure propagates with the record still stored.
  void RemoveNoteRecord(int id);

  // Sets lat and lon from the one GPS point at the record's mark_coord, or clears both when the
  // server has none or several. A failure is written on stderr as "Notebook::updateRecGPS: <text>"
  // and leaves the record as it was. The store is not touched.
  void UpdateRecGPS(quorvex_data_lib::NotebookRecord& record);

private:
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
};

// Equality in every field, lat and lon in presence and value.
bool SameRecord(const quorvex_data_lib::NotebookRecord& a,
                const quorvex_data_lib::NotebookRecord& b);

}  // namespace data
