#include "app/opening_job.h"

#include <atomic>
#include <exception>
#include <utility>

#include <QObject>

#include "data/data.h"
#include "data/posted_calls.h"
#include "quorvex_data_lib/quorvex_data.h"

OpeningJob::OpeningJob(uint64_t id, std::filesystem::path psp, int port, std::string host,
                       const quorvex_data_lib::Deadlines& deadlines, QObject& receiver, Done done)
    : m_id(id), m_cancel(std::make_shared<quorvex_data_lib::CallCancel>()),
      m_ended(std::make_shared<std::atomic<bool>>(false))
{
  m_thread = std::jthread([id, psp = std::move(psp), port, host = std::move(host), deadlines,
                           &receiver, done = std::move(done), cancel = m_cancel, ended = m_ended] {
    auto outcome = std::make_shared<Outcome>();
    try {
      outcome->data = std::make_unique<Data>(psp, port, host, cancel, deadlines);
    } catch (const std::exception& e) {
      outcome->error = e.what();
    } catch (...) {
      // Nothing may leave the thread: it would end the program.
      outcome->error = "the opening failed";
    }
    if (cancel->cancelled()) {
      // Closed here, not on the GUI thread: CloseData may wait for its deadline.
      outcome->data.reset();
      outcome->error.reset();
      outcome->cancelled = true;
    }
    // From here on the recording is the receiver's: the cancel, which its client keeps, is not
    // used again.
    *ended = true;
    data::PostedCalls::post_to(receiver, [id, done, outcome] { done(id, std::move(*outcome)); });
  });
}

OpeningJob::~OpeningJob()
{
  cancel();
}

void OpeningJob::cancel()
{
  if (!*m_ended)
    m_cancel->cancel();
}
