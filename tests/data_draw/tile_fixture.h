#pragma once

#include "areas/area_draw.h"
#include "areas/calc.h"
#include "areas/desc.h"
#include "data/data.h"
#include "data_draw/builder_data_texture.h"
#include "data_draw/draw_request.h"
#include "openGL_primitives/frame_buffer.h"
#include "openGL_primitives/texture.h"

#include "support/channel_builder.h"
#include "support/gl_test_context.h"
#include "support/held_clock.h"

#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace data_draw::test {

// A recording without a server: blocks of block_len mm (1000 unless a test sets it before Open)
// that tests fill by hand, on rail 0:
//   {0,1} forward ultrasound, {0,2} backward, {0,3} trend 0, all delays 0..100, in one band;
//   {0,30} the magnetic lane, in a second band.
// The tile is mm 0..1000 over 1000 x 200 pixels (1 px per mm); the ultrasound band covers rows
// 0..100 (1 px per us), the magnetic lane rows 100..200. The colour map is the identity: a pixel
// shows (backward amplitude, forward amplitude, 0).
class TileTest : public test_support::GlTest
{
protected:
  static constexpr int kBlock = 1000;

  void SetUp() override
  {
    GlTest::SetUp();
    if (HasFatalFailure())
      return;
    params.background = QColor(0, 0, 0);
    params.signal_forward = QColor(0, 255, 0);
    params.signal_backward = QColor(255, 0, 0);
    params.signal_cross = QColor(255, 255, 0);
    // Band lines stay invisible unless a test asks for them.
    params.lines = QColor(0, 0, 0, 0);
    builder = std::make_unique<BuilderDataTexture>(gl());
  }

  void TearDown() override
  {
    builder.reset();
    GlTest::TearDown();
  }

  // Opens the recording over the blocks held so far; `failing` starts fail to load, `throwing`
  // starts throw from the loader.
  void Open()
  {
    Data::Offline offline;
    offline.info.orientation = 1;
    // Rail 0: echoes of trends forward, backward and none in band 0, a magnetic lane in band 1.
    offline.info.channels = {
        test_support::ChannelBuilder(0, 1).name("ch1").ultrasound(0, 100).trend(1).offsets(
            delay_offset, 0),
        test_support::ChannelBuilder(0, 2).name("ch2").ultrasound(0, 100).trend(-1),
        test_support::ChannelBuilder(0, 3).name("ch3").ultrasound(0, 100),
        test_support::ChannelBuilder(0, 30)
            .name("ch30")
            .type(data::Channel::MULTIMAGNETIC)
            .delays(0, 100)
            .area(1)};
    offline.range = {range_start, range_end, block_len};
    offline.loader = [this](int32_t start, int32_t, quorvex_data_lib::DataBlock& block) {
      ++loads;
      load_starts.push_back(start);
      if (throwing.count(start))
        throw std::runtime_error("loader broke");
      if (unreachable.count(start))
        return data::BlockCache::LoadResult::unreachable;
      if (failing.count(start))
        return data::BlockCache::LoadResult::refused;
      block.start_mm = start;
      const auto it = blocks.find(start);
      if (it != blocks.end())
        block = it->second;
      return data::BlockCache::LoadResult::loaded;
    };
    data = std::make_unique<Data>(std::move(offline));
    // A refused block waits its pause on the test's clock: held still unless a test moves it.
    data->set_clock(clock.function());

    areas::Desc desc;
    desc.Push({data::ChannelKey{0, 1}, data::ChannelKey{0, 2}, data::ChannelKey{0, 3}}, 1);
    desc.Push({data::ChannelKey{0, 30}}, 1);
    calc.SetDesc(desc, *data->channels());
    calc.SetHeight(0, 200);
  }

  quorvex_data_lib::DataBlock& Block(int start)
  {
    auto& block = blocks[start];
    block.start_mm = start;
    return block;
  }

  quorvex_data_lib::Ultrasound::Channel& UsChannel(int start, int num)
  {
    auto& channels = Block(start).ultrasound.channels;
    for (auto& c : channels)
      if (c.ch_num == num)
        return c;
    channels.push_back({});
    channels.back().ch_num = num;
    channels.back().rail = 0;
    return channels.back();
  }

  void AddSample(int num, int coord, int delay, int ampl)
  {
    UsChannel(coord - (((coord % block_len) + block_len) % block_len), num)
        .samples.push_back({coord, static_cast<int16_t>(delay), static_cast<int16_t>(ampl)});
  }

  void AddMagnetic(int start, int num, const std::vector<int32_t>& samples, int step)
  {
    quorvex_data_lib::Multimagnetic::Channel c;
    c.ch_num = num;
    c.rail = 0;
    c.byte_per_sample = 4;
    c.step_mm = step;
    c.data = samples;
    Block(start).multimagnetic.channels.push_back(c);
  }

  DrawRequest Request(int mm_start = 0, int mm_length = 1000, QSize size = QSize(1000, 200))
  {
    snapshot = areas::Draw();
    calc.GetDraw(params.delays_greater_below != 0, snapshot);
    DrawRequest request;
    request.draw = &snapshot;
    request.params = &params;
    request.shifts = &shifts;
    request.visible = visible;
    request.processing = &processing;
    request.mm_start = mm_start;
    request.mm_length = mm_length;
    request.size = size;
    request.orientation = 1;
    return request;
  }

  // Renders a tile (the caller's framebuffer is a target of the test's own) and reads it; row 0
  // of the image is the tile's top row.
  QImage Render(const DrawRequest& request)
  {
    test_support::GlTarget caller(gl(), QSize(4, 4));
    auto texture = builder->Draw(*data, request, caller.framebuffer());
    EXPECT_EQ(openGL_primitives::CurrentFramebuffer(gl()), caller.framebuffer());
    if (!texture) {
      ADD_FAILURE() << "no tile";
      return {};
    }
    EXPECT_EQ(texture->resolution(), request.size);
    return test_support::ReadTexture(gl(), texture->texture(), request.size);
  }

  QImage Render() { return Render(Request()); }

  DrawParameters params;
  shifts::Values shifts;
  data::ChannelKeys visible{data::ChannelKey{0, 1}, data::ChannelKey{0, 2}, data::ChannelKey{0, 3},
                            data::ChannelKey{0, 30}};
  data::ProcessingParam processing;
  std::map<int, quorvex_data_lib::DataBlock> blocks;
  std::set<int> failing;
  test_support::HeldClock clock;
  std::set<int> unreachable;
  std::set<int> throwing;
  int loads = 0;
  std::vector<int> load_starts;  // every load, in order
  int block_len = kBlock;
  int delay_offset = 0;
  int range_start = -10000;
  int range_end = 10000;
  std::unique_ptr<Data> data;
  areas::Calc calc;
  areas::Draw snapshot;
  std::unique_ptr<BuilderDataTexture> builder;
};

}  // namespace data_draw::test
