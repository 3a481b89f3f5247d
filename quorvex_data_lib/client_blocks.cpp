// One block asked for alone (get_block, both forms), and the client's tally of blocks, shared
// with the batches (client_batch.cpp): those that could not be read, in whole or in part, and
// those the server refused, each named on stderr once.

#include "quorvex_data_lib/client_impl.h"

#include "quorvex_data_lib/block_reply.h"
#include "quorvex_data_lib/block_request.h"
#include "quorvex_data_lib/raw_reply.h"

#include <grpcpp/client_context.h>

#include <fmt/format.h>

#include <exception>
#include <iostream>

namespace quorvex_data_lib {

// Leaves the parsed reply in m_block_reply, which the batches share, so the caller must convert it
// before another block is read. A failed status throws; false means that the call succeeded but
// its bytes could not be parsed.
bool QuorvexData::Impl::fetch_block(int start, int32_t end, bool ultrasound, bool multimagnetic,
                                    bool hws)
{
  qds::DataRequest request;
  fill_request(start, end, ultrasound, multimagnetic, hws, request);
  // The handle is copied inside the callback, so each run of it sends the handle held at that
  // moment.
  const grpc::Status status = call(
      m_deadlines.block,
      [&](grpc::ClientContext& context) {
        *request.mutable_handle() = m_handle;
        return raw_unary_call(m_factory.channel(), get_data_method(), context, request,
                              m_reply_bytes);
      },
      RanOut::silent_server, true);
  if (!status.ok())
    throw_status(block_failure(start, end), status);
  return m_block_reply.parse(m_reply_bytes);
}

// The throwing form: a null ultrasound, multimagnetic or hws is not asked of the server. It leaves
// the tally of blocks untouched.
void QuorvexData::Impl::get_block(int start, int end, Ultrasound* ultrasound,
                                  Multimagnetic* multimagnetic, SecondMark* second_mark,
                                  int* block_start, BlockHWS* hws)
{
  const int32_t effective_end = checked_end(start, end);
  if (!fetch_block(start, effective_end, ultrasound != nullptr, multimagnetic != nullptr,
                   hws != nullptr))
    throw_status(block_failure(start, effective_end), malformed_block());
  m_block_reply.convert(ultrasound, multimagnetic, second_mark, block_start, hws);
}

// The form that reports instead of throwing for a failed request or an unparsable reply. True may
// still mean a partial block: error then names what was left out, and is empty for a whole one.
bool QuorvexData::Impl::get_block(int start, int end, DataBlock& block, std::string* error,
                                  bool* transport, bool* unreadable)
{
  if (transport)
    *transport = false;
  if (unreadable)
    *unreadable = false;
  int32_t effective_end = 0;
  // The range check sits inside the try as well, so an end past the int32 limit is tallied as a
  // refused block.
  try {
    effective_end = checked_end(start, end);
    if (!fetch_block(start, effective_end, true, true, true)) {
      const std::string text = with_status(block_failure(start, effective_end), malformed_block());
      if (unreadable)
        *unreadable = true;
      if (error)
        *error = text;
      note_unreadable(start, text);
      return false;
    }
  } catch (const std::exception& e) {
    const bool is_transport = dynamic_cast<const TransportError*>(&e) != nullptr;
    if (transport)
      *transport = is_transport;
    if (error)
      *error = e.what();
    // A transport failure says nothing about the block itself, so it is printed each time and
    // changes no tally.
    if (is_transport)
      std::cerr << e.what() << "\n";
    else
      note_refused(start, e.what());
    return false;
  }
  const std::string left_out = convert_block(start, effective_end, m_block_reply, block);
  if (error)
    *error = left_out;
  return true;
}

// Shared with the batches. Parts left out, say "a" and "b", are joined as "a; b" and tally the
// block as unreadable, though the rest of it is delivered.
std::string QuorvexData::Impl::convert_block(int start, int32_t end, const BlockReply& reply,
                                             DataBlock& block)
{
  std::vector<std::string> left_out;
  reply.convert_block(block, left_out);
  if (left_out.empty()) {
    note_whole(start);
    return {};
  }
  std::string text;
  for (const std::string& line : left_out)
    text += (text.empty() ? "" : "; ") + line;
  note_unreadable(start, fmt::format("Block [{}-{}]: {}", start, end, text));
  return text;
}

// Blocks are tallied by their start, and a start is in at most one of m_refused and m_unreadable,
// so it leaves one before it enters the other. A repeat is neither printed nor told to the
// listener.
void QuorvexData::Impl::note_unreadable(int start, const std::string& line)
{
  m_refused.erase(start);
  if (!m_unreadable.insert(start).second)
    return;
  std::cerr << line << "\n";
  if (m_unreadable_listener)
    m_unreadable_listener(m_unreadable.size());
}

void QuorvexData::Impl::note_refused(int start, const std::string& line)
{
  forget_unreadable(start);
  if (m_refused.insert(start).second)
    std::cerr << line << "\n";
}

// Clearing both tallies means that a later failure of this block is printed again.
void QuorvexData::Impl::note_whole(int start)
{
  m_refused.erase(start);
  forget_unreadable(start);
}

void QuorvexData::Impl::forget_unreadable(int start)
{
  // The listener hears only of a real change in the count, not of each block that loads.
  if (m_unreadable.erase(start) != 0 && m_unreadable_listener)
    m_unreadable_listener(m_unreadable.size());
}

}  // namespace quorvex_data_lib
