/*
 * Checks, on a live GL context, how a bounded pool of spare textures takes textures in and hands
 * them out. A texture goes in through Give as a moved shared pointer and comes out through Take by
 * size and format, so the reference count decides who owns it. Each test notes the GL name before
 * the pointer is moved away, then asks GL whether that name is still a texture to learn whether it
 * was deleted.
 */
#include "openGL_primitives/texture_pool.h"

#include "support/gl_test_context.h"

#include <QOpenGLExtraFunctions>

#include <memory>
#include <vector>

namespace openGL_primitives {
namespace {

class TexturePoolTest : public test_support::GlTest
{
protected:
  std::shared_ptr<Texture> Make(const QSize& size, Texture::Format format = Texture::Format::rgb)
  {
    auto texture = std::make_shared<Texture>(gl(), format);
    texture->SetResolution(size, nullptr);
    return texture;
  }

  // Zero is ruled out first because it names no texture object; for other names GL itself tells
  // whether a deletion has taken effect.
  bool Exists(unsigned name) { return name != 0 && gl().glIsTexture(name) == GL_TRUE; }
};

TEST_P(TexturePoolTest, KeepsOnlyTexturesNobodyElseHoldsThatHaveStorage)
{
  struct Case
  {
    const char* name;
    QSize size;
    bool held_elsewhere;
    bool kept;
  };
  const Case cases[] = {
      {"unheld", {6, 4}, false, true},
      {"held elsewhere", {6, 4}, true, false},
      {"no storage", {0, 4}, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TexturePool pool(4);
    auto texture = Make(c.size);
    const unsigned name = texture->texture();
    // The copy raises the use count to two, which is what makes the pool refuse the texture in
    // that case.
    const std::shared_ptr<Texture> other = c.held_elsewhere ? texture : nullptr;
    pool.Give(std::move(texture));
    EXPECT_EQ(pool.size(), c.kept ? 1u : 0u);
    // What the pool does not keep is released: deleted unless someone else still holds it.
    EXPECT_EQ(Exists(name), c.kept || c.held_elsewhere);
    if (other) {
      EXPECT_EQ(other->texture(), name);
    }
  }
  TexturePool pool(4);
  pool.Give(nullptr);
  EXPECT_EQ(pool.size(), 0u);
}

TEST_P(TexturePoolTest, AFullPoolDropsItsOldestAndDestructionDropsTheRest)
{
  std::vector<unsigned> names;
  {
    TexturePool pool(2);
    for (int i = 0; i < 3; ++i) {
      auto texture = Make(QSize(6, 4));
      names.push_back(texture->texture());
      pool.Give(std::move(texture));
    }
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_FALSE(Exists(names[0])) << "the oldest went";
    EXPECT_TRUE(Exists(names[1]));
    EXPECT_TRUE(Exists(names[2]));
  }
  EXPECT_FALSE(Exists(names[1]));
  EXPECT_FALSE(Exists(names[2]));

  // With no room at all, even an unheld texture with storage is deleted at once.
  TexturePool none(0);
  auto texture = Make(QSize(6, 4));
  const unsigned name = texture->texture();
  none.Give(std::move(texture));
  EXPECT_EQ(none.size(), 0u);
  EXPECT_FALSE(Exists(name));
}

TEST_P(TexturePoolTest, TakeHandsOutTheLatestTextureOfExactlyThatSizeAndFormat)
{
  TexturePool pool(8);
  auto older = Make(QSize(6, 4));
  auto newer = Make(QSize(6, 4));
  auto rgba = Make(QSize(6, 4), Texture::Format::rgba);
  auto wider = Make(QSize(7, 4));
  const unsigned older_name = older->texture();
  const unsigned newer_name = newer->texture();
  const unsigned rgba_name = rgba->texture();
  // The list holds pointers so that the move empties the originals; a list of shared pointers
  // would hold copies, and the pool turns away textures that something else still holds.
  for (auto* texture : {&older, &newer, &rgba, &wider})
    pool.Give(std::move(*texture));
  ASSERT_EQ(pool.size(), 4u);

  EXPECT_EQ(pool.Take(QSize(6, 5), Texture::Format::rgb), nullptr);
  EXPECT_EQ(pool.Take(QSize(7, 4), Texture::Format::rgba), nullptr);
  EXPECT_EQ(pool.size(), 4u) << "a miss takes nothing";

  // The rgba and 7x4 textures went in after newer, so the match is the latest among equals, not
  // simply the last one given.
  const auto first = pool.Take(QSize(6, 4), Texture::Format::rgb);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->texture(), newer_name);
  EXPECT_EQ(first.use_count(), 1) << "the pool keeps no reference to what it handed out";
  const auto second = pool.Take(QSize(6, 4), Texture::Format::rgb);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->texture(), older_name);
  EXPECT_EQ(pool.Take(QSize(6, 4), Texture::Format::rgb), nullptr);
  const auto third = pool.Take(QSize(6, 4), Texture::Format::rgba);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->texture(), rgba_name);
  EXPECT_EQ(pool.size(), 1u);

  // What Take hands out is a spare a new texture of its size takes over.
  const unsigned wider_name = pool.Take(QSize(7, 4), Texture::Format::rgb)->texture();
  // The returned pointer was a temporary, gone at the end of the statement above.
  EXPECT_FALSE(Exists(wider_name)) << "the last holder let it go";
  auto spare = Make(QSize(7, 4));
  const unsigned spare_name = spare->texture();
  pool.Give(std::move(spare));
  Texture fresh(gl());
  EXPECT_TRUE(
      fresh.SetResolution(QSize(7, 4), nullptr, pool.Take(QSize(7, 4), Texture::Format::rgb)));
  EXPECT_EQ(fresh.texture(), spare_name);
  EXPECT_EQ(pool.size(), 0u);
}

QUORVEX_GL_TEST_SUITE(TexturePoolTest);

}  // namespace
}  // namespace openGL_primitives
