#pragma once

// A GetData reply read straight from its bytes. The generated parser makes a message object for
// every sample and every strobe of a block (some two thousand to twenty thousand of them) only for
// the conversion to copy them into the block's records and drop them again; here the fields go
// into a few flat arrays that are kept from reply to reply, so that a block costs one pass over
// its bytes and one copy into its records, with no allocation but the records' own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex_data_lib/records.h"

namespace quorvex_data_lib {

class BlockReply
{
public:
  // Reads `bytes` as a DataResponse, replacing what the last reply held; false when they are not
  // one the generated parser would accept (a malformed field, a tag longer than five bytes, a
  // name that is not valid UTF-8), and then the reply holds nothing. Fields of unknown numbers
  // are skipped (groups too, nested as deep as the generated parser's recursion limit lets them),
  // a scalar sent twice keeps its last value, a second_mark sent twice is merged, the
  // multimagnetic samples are read packed or not. Nothing of `bytes` is kept.
  bool parse(std::string_view bytes);
  // The same for a reply received in pieces (the slices of a gRPC byte buffer), read where they
  // lie: only a top-level field (a channel, an HWS value) across the boundary of two pieces is
  // copied, into a buffer kept for the next reply.
  bool parse(const std::vector<std::string_view>& pieces);

  int32_t start_mm() const { return m_start_mm; }

  // The conversions of parse_data.h, with the same checks, errors and partial results on an
  // error, from the reply parsed last. With `left_out`, a channel holding a value the checks
  // refuse is left out instead (one line appended there, see convert_block) and the others kept.
  void fetch_ultrasound(Ultrasound& ultrasound, int start_mm,
                        std::vector<std::string>* left_out = nullptr) const;
  void fetch_magnatic(Multimagnetic& multimagnetic,
                      std::vector<std::string>* left_out = nullptr) const;
  void fetch_sec_mark(SecondMark& mark) const;
  void fetch_hws(BlockHWS& hws) const;

  // Fills the parts asked for (null ones are skipped) in this order: block start, ultrasound,
  // multimagnetic, second mark, HWS; a conversion that throws leaves the later parts untouched.
  void convert(Ultrasound* ultrasound, Multimagnetic* multimagnetic, SecondMark* second_mark,
               int* block_start, BlockHWS* hws) const;
  // Fills every part of a fresh `block` as convert does, except that a channel holding a value
  // the conversions refuse is left out instead of failing the block: one line per such channel
  // is appended to `left_out`, "ultrasound channel R/N left out: " (or "multimagnetic ...") and
  // the conversion's text. Never throws for a value of the reply.
  void convert_block(DataBlock& block, std::vector<std::string>& left_out) const;

private:
  class Reader;
  // Reads the fields of `bytes` on top of what the reply holds.
  bool parse_fields(std::string_view bytes);
  bool parse_ultrasound(Reader in);
  bool parse_strobe(Reader in);
  bool parse_multimagnetic(Reader in);
  bool parse_hws(Reader in);
  void clear();

  // The reply as the wire has it, not records.h's Ultrasound and Multimagnetic: offsets from the
  // block start and values not yet range-checked, in flat arrays kept from reply to reply, so that
  // the checks, the absolute coordinates and their errors come once, in the fetch functions, as
  // parse_data.h has them.
  struct Sample
  {
    int32_t delay = 0;
    int32_t ampl = 0;
  };
  // The samples of a strobe (or the items of a channel) are a stretch [first, end) of the flat
  // arrays: a channel's message is read whole before the next begins.
  struct Strobe
  {
    int32_t offset = 0;
    uint32_t first = 0;
    uint32_t end = 0;
  };
  struct Ground
  {
    int32_t start = 0;
    int32_t end = 0;
    int32_t ampl = 0;
    int32_t delay = 0;
  };
  struct Acoustic
  {
    int32_t start = 0;
    int32_t end = 0;
  };
  struct UltrasoundChannel
  {
    int32_t rail = 0;
    int32_t ch_num = 0;
    uint32_t strobes_first = 0, strobes_end = 0;
    uint32_t ground_first = 0, ground_end = 0;
    uint32_t acoustic_first = 0, acoustic_end = 0;
  };
  struct MagneticChannel
  {
    int32_t rail = 0;
    int32_t ch_num = 0;
    int32_t byte_per_sample = 0;
    int32_t step_mm = 0;
    uint32_t data_first = 0, data_end = 0;
  };
  struct Hws
  {
    int32_t rail = 0;
    int32_t num = 0;
    int32_t value = 0;
    std::string name;
  };

  // One channel's records; throws the conversion's std::out_of_range at the first value refused,
  // the channel filled up to it.
  void fill_channel(const UltrasoundChannel& src, int start_mm, Ultrasound::Channel& ch) const;
  void fill_channel(const MagneticChannel& src, Multimagnetic::Channel& ch) const;

  int32_t m_start_mm = 0;
  bool m_has_second_mark = false;
  SecondMark m_second_mark;
  std::vector<UltrasoundChannel> m_ultrasound;
  std::vector<Strobe> m_strobes;
  std::vector<Sample> m_samples;
  std::vector<Ground> m_ground;
  std::vector<Acoustic> m_acoustic;
  std::vector<MagneticChannel> m_magnetic;
  std::vector<int32_t> m_magnetic_data;
  std::vector<Hws> m_hws;
  std::string m_stitched;  // a top-level field that lay across two pieces
};

}  // namespace quorvex_data_lib
