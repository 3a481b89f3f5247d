#include "data_draw/data_texture_cache.h"

#include "areas/area_draw.h"
#include "data_draw/draw_request.h"

#include <gtest/gtest.h>

#include <vector>

namespace data_draw {
namespace {

// Keys from requests that differ in the tile start only.
class CacheTest : public ::testing::Test
{
protected:
  DataTextureHash Key(int i)
  {
    DrawRequest request;
    request.draw = &m_draw;
    request.params = &m_params;
    request.shifts = &m_shifts;
    request.processing = &m_processing;
    request.mm_start = i * 1000;
    request.mm_length = 1000;
    request.size = QSize(2048, 100);
    return DataTextureHash(request);
  }

  // A stand-in texture: the cache never dereferences what it holds, it only shares it. The
  // owner token tells whether the cache still holds a reference.
  DataTextureCache::TexturePtr Texture(int i)
  {
    auto token = std::make_shared<int>(i);
    m_tokens.push_back(token);
    return DataTextureCache::TexturePtr(
        token, reinterpret_cast<openGL_primitives::Texture*>(&m_storage[i]));
  }

  areas::Draw m_draw;
  DrawParameters m_params;
  shifts::Values m_shifts;
  data::ProcessingParam m_processing;
  char m_storage[64] = {};
  std::vector<std::weak_ptr<int>> m_tokens;
};

TEST_F(CacheTest, LeastRecentlyUsedGoesFirstAndGetProtects)
{
  DataTextureCache cache;
  EXPECT_TRUE(cache.empty());
  for (int i = 0; i < 20; ++i)
    cache.put(Key(i), Texture(i));
  EXPECT_EQ(cache.size(), 20u);
  // Key 0 is the least recent; a get makes key 1 the one to go instead.
  EXPECT_TRUE(cache.get(Key(0)));
  cache.put(Key(20), Texture(20));
  EXPECT_EQ(cache.size(), 20u);
  EXPECT_TRUE(cache.get(Key(0)));
  EXPECT_FALSE(cache.get(Key(1)));
  EXPECT_TRUE(m_tokens[1].expired()) << "the evicted texture is still referenced";
  EXPECT_TRUE(cache.get(Key(20)));
  // Now 2 is the least recent.
  cache.put(Key(21), Texture(21));
  EXPECT_FALSE(cache.get(Key(2)));
  EXPECT_TRUE(cache.get(Key(3)));
}

TEST_F(CacheTest, PutOfAPresentKeyKeepsTextureAndOrder)
{
  DataTextureCache cache;
  for (int i = 0; i < 20; ++i)
    cache.put(Key(i), Texture(i));
  const auto first = cache.get(Key(0));
  cache.put(Key(5), Texture(40));
  // Key 5 keeps its texture; a refresh would have protected it, so its order did not change.
  EXPECT_EQ(cache.get(Key(5)).get(), reinterpret_cast<openGL_primitives::Texture*>(&m_storage[5]));
  EXPECT_TRUE(m_tokens.back().expired());
  cache.put(Key(30), Texture(30));
  EXPECT_FALSE(cache.get(Key(1))) << "key 1 was the least recent";
  EXPECT_EQ(cache.get(Key(0)).get(), first.get());
}

TEST_F(CacheTest, MissLeavesOrderAndClearEmpties)
{
  DataTextureCache cache;
  cache.put(Key(0), Texture(0));
  cache.put(Key(1), Texture(1));
  EXPECT_FALSE(cache.get(Key(9)));
  EXPECT_EQ(cache.size(), 2u);
  const auto held = cache.get(Key(0));
  cache.clear();
  EXPECT_TRUE(cache.empty());
  EXPECT_FALSE(cache.get(Key(0)));
  EXPECT_FALSE(cache.get(Key(1)));
  // A holder keeps its texture after the cache let it go.
  EXPECT_FALSE(m_tokens[0].expired());
  EXPECT_TRUE(m_tokens[1].expired());
  EXPECT_TRUE(held);
}

TEST_F(CacheTest, TakeAllEmptiesTheCacheHandingOutTexturesLeastRecentFirst)
{
  DataTextureCache cache;
  for (int i = 0; i < 4; ++i)
    cache.put(Key(i), Texture(i));
  // Order of use: 1, 2, 3, 0 (0 most recent).
  EXPECT_TRUE(cache.get(Key(0)));
  auto textures = cache.take_all();
  EXPECT_TRUE(cache.empty());
  EXPECT_FALSE(cache.get(Key(0)));
  ASSERT_EQ(textures.size(), 4u);
  const int order[] = {1, 2, 3, 0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(reinterpret_cast<char*>(textures[i].get()), &m_storage[order[i]]) << i;
    EXPECT_EQ(textures[i].use_count(), 1) << "the cache keeps no reference";
  }
  textures.clear();
  for (const auto& token : m_tokens)
    EXPECT_TRUE(token.expired());
  EXPECT_TRUE(cache.take_all().empty());
  // The emptied cache works as before.
  cache.put(Key(5), Texture(5));
  EXPECT_TRUE(cache.get(Key(5)));
}

}  // namespace
}  // namespace data_draw
