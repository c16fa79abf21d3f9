// The frame edits of kavgif edit on small frames whose every index and
// place is written out: nothing mixed, nothing lost, each pixel where the
// edit puts it.
#include <gtest/gtest.h>

#include <vector>

#include "pictures/frametransform.h"

namespace {

// A 3 x 2 frame at (1, 0) of a 5 x 3 screen:
//   . 1 2 3 .
//   . 4 5 6 .
//   . . . . .
IndexedFrame Sample() { return {1, 0, 3, 2, {1, 2, 3, 4, 5, 6}}; }
constexpr ScreenSize Screen = {5, 3};

void ExpectFrame(const IndexedFrame &f, int64_t left, int64_t top, uint32_t width, uint32_t height,
                 const std::vector<uint8_t> &indexes) {
    EXPECT_EQ(f.left, left);
    EXPECT_EQ(f.top, top);
    EXPECT_EQ(f.width, width);
    EXPECT_EQ(f.height, height);
    EXPECT_EQ(f.indexes, indexes);
}

TEST(FrameTransform, FlipsMirrorPixelsAndPlace) {
    IndexedFrame f = Sample();
    FlipFrame(f, true, Screen);
    ExpectFrame(f, 1, 0, 3, 2, {3, 2, 1, 6, 5, 4});
    f = Sample();
    FlipFrame(f, false, Screen);
    ExpectFrame(f, 1, 1, 3, 2, {4, 5, 6, 1, 2, 3});
}

TEST(FrameTransform, RotationsTurnClockwise) {
    // Turned a quarter clockwise the screen is 3 x 5:
    //   . . .      the old bottom row (empty) becomes the left column
    //   . 4 1
    //   . 5 2
    //   . 6 3
    //   . . .
    IndexedFrame f = Sample();
    RotateFrame(f, 90, Screen);
    ExpectFrame(f, 1, 1, 2, 3, {4, 1, 5, 2, 6, 3});
    f = Sample();
    RotateFrame(f, 180, Screen);
    ExpectFrame(f, 1, 1, 3, 2, {6, 5, 4, 3, 2, 1});
    f = Sample();
    RotateFrame(f, 270, Screen);
    ExpectFrame(f, 0, 1, 2, 3, {3, 6, 2, 5, 1, 4});
    // Four quarter turns are none.
    f = Sample();
    ScreenSize s = Screen;
    for (int k = 0; k < 4; ++k) {
        RotateFrame(f, 90, s);
        s = {s.height, s.width};
    }
    ExpectFrame(f, 1, 0, 3, 2, {1, 2, 3, 4, 5, 6});
}

TEST(FrameTransform, CropKeepsTheBoxAndMovesItsCorner) {
    IndexedFrame f = Sample();
    ASSERT_TRUE(CropFrame(f, {2, 1, 3, 2}));
    ExpectFrame(f, 0, 0, 2, 1, {5, 6});
    f = Sample();
    ASSERT_TRUE(CropFrame(f, {0, 0, 5, 3}));
    ExpectFrame(f, 1, 0, 3, 2, {1, 2, 3, 4, 5, 6});
    // None of it in the box: left as it was.
    f = Sample();
    EXPECT_FALSE(CropFrame(f, {0, 2, 5, 1}));
    EXPECT_FALSE(CropFrame(f, {4, 0, 1, 3}));
    ExpectFrame(f, 1, 0, 3, 2, {1, 2, 3, 4, 5, 6});
}

TEST(FrameTransform, ResizeTakesTheNearestIndex) {
    IndexedFrame f = Sample();
    ResizeFrame(f, Screen, {10, 6});
    ExpectFrame(f, 2, 0, 6, 4,
                {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 4, 4, 5, 5, 6, 6});
    // Halved: the new pixel 0 of each axis has its centre at old 1, pixel
    // 1 at old 3 (of the 5 columns to 2, the 3 rows to 1 at old 1).
    f = Sample();
    ResizeFrame(f, Screen, {2, 1});
    ExpectFrame(f, 0, 0, 2, 1, {4, 6});
    // A frame no new centre falls in keeps one pixel.
    f = {4, 2, 1, 1, {9}};
    ResizeFrame(f, Screen, {1, 1});
    ExpectFrame(f, 0, 0, 1, 1, {9});
}

}  // namespace
