// Tiles built into the textures kept from before a Clear (the tiles of a closed recording and the
// old drawer's channel texture) against tiles built into fresh textures.
#include "tile_fixture.h"

#include "data_draw/builder_data_texture_drawer.h"

#include <QOpenGLExtraFunctions>

#include <vector>

namespace data_draw::test {
namespace {

class BuilderSpares : public TileTest
{
protected:
  // A colour no tile holds, so that a texel a later tile leaves as it found it shows.
  void Stain(const openGL_primitives::Texture& texture)
  {
    test_support::FillTexture(gl(), texture.texture(), texture.resolution(),
                              texture.format() == openGL_primitives::Texture::Format::rgba,
                              QColor(255, 0, 255));
  }

  const openGL_primitives::Texture& ChannelTexture()
  {
    return builder->drawer()->m_channel_texture.texture();
  }
};

TEST_P(BuilderSpares, TilesAfterAClearTakeOverTheKeptTexturesAndEqualTilesBuiltFresh)
{
  AddSample(1, 500, 50, 200);
  AddSample(2, 520, 40, 90);
  AddSample(2, 1500, 60, 150);
  AddMagnetic(0, 30, {0, 40, -40, 80, -80, 20}, 100);
  // The server does not answer from block 1000 on (3000 is the neighbour the magnetic filter
  // borrows from): the second half of the tile is drawn over in grey.
  failing = {1000, 2000, 3000};
  Open();
  using Format = openGL_primitives::Texture::Format;
  for (const Format format : {Format::rgba, Format::rgb}) {
    SCOPED_TRACE(format == Format::rgba ? "rgba" : "rgb");
    builder->SetTileFormat(format);
    test_support::GlTarget caller(gl(), QSize(4, 4));
    const DrawRequest request = Request(0, 2000, QSize(1000, 200));

    auto old_tile = builder->Draw(*data, request, caller.framebuffer());
    ASSERT_TRUE(old_tile);
    const unsigned tile_name = old_tile->texture();
    const unsigned channel_name = ChannelTexture().texture();
    Stain(*old_tile);
    Stain(ChannelTexture());
    builder->KeepSpare(std::move(old_tile));
    builder->Clear();
    EXPECT_EQ(builder->spares().size(), 2u) << "the tile and the channel texture";

    const auto tile = builder->Draw(*data, request, caller.framebuffer());
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->texture(), tile_name);
    EXPECT_EQ(ChannelTexture().texture(), channel_name);
    EXPECT_EQ(builder->spares().size(), 0u);
    EXPECT_FALSE(builder->last_complete());

    BuilderDataTexture fresh(gl());
    fresh.SetTileFormat(format);
    const auto fresh_tile = fresh.Draw(*data, request, caller.framebuffer());
    ASSERT_TRUE(fresh_tile);
    const QImage expected =
        test_support::ReadTexture(gl(), fresh_tile->texture(), fresh_tile->resolution());
    EXPECT_EQ(test_support::ReadTexture(gl(), tile->texture(), tile->resolution()), expected);
    // Half a pixel a millimetre.
    EXPECT_NE(expected.pixelColor(250, 50), QColor(0, 0, 0)) << "the tile shows an echo";
    EXPECT_EQ(expected.pixelColor(750, 100), QColor(128, 128, 128)) << "and a missing block";
    builder->Clear();
  }
  EXPECT_EQ(ctx().take_errors(), QStringList());
}

TEST_P(BuilderSpares, OnlyTheLastKeptTexturesStayAndOnlyForTheirSize)
{
  Open();
  test_support::GlTarget caller(gl(), QSize(4, 4));
  std::vector<std::shared_ptr<openGL_primitives::Texture>> tiles;
  std::vector<unsigned> names;
  for (std::size_t i = 0; i < BuilderDataTexture::kSpareTextures + 2; ++i) {
    tiles.push_back(
        builder->Draw(*data, Request(static_cast<int>(i) * 1000), caller.framebuffer()));
    ASSERT_TRUE(tiles.back());
    names.push_back(tiles.back()->texture());
  }
  // A tile someone still holds is not kept.
  const auto held = tiles.front();
  builder->KeepSpare(held);
  EXPECT_EQ(builder->spares().size(), 0u);
  for (auto& tile : tiles)
    builder->KeepSpare(std::move(tile));
  EXPECT_EQ(builder->spares().size(), BuilderDataTexture::kSpareTextures);
  EXPECT_TRUE(gl().glIsTexture(names[0])) << "held";
  EXPECT_FALSE(gl().glIsTexture(names[1]));
  EXPECT_TRUE(gl().glIsTexture(names.back()));

  // A tile of another size allocates its own; one of the kept size takes the last kept.
  const auto other = builder->Draw(*data, Request(0, 1000, QSize(999, 200)), caller.framebuffer());
  ASSERT_TRUE(other);
  EXPECT_EQ(builder->spares().size(), BuilderDataTexture::kSpareTextures);
  const auto same = builder->Draw(*data, Request(), caller.framebuffer());
  ASSERT_TRUE(same);
  EXPECT_EQ(same->texture(), names.back());
  EXPECT_EQ(builder->spares().size(), BuilderDataTexture::kSpareTextures - 1);
}

QUORVEX_GL_TEST_SUITE(BuilderSpares);

}  // namespace
}  // namespace data_draw::test
