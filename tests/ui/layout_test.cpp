/*
 * Checks the window layout arithmetic against tables of worked numbers, without opening a window.
 * The scaling tests follow one chain: the screen's resolution and the measured text height give a
 * ratio, and that ratio scales a control's designed bounds. The rest cover where dialogs and
 * messages go and how the main form is first shown. Rounding differs between them, so the odd
 * sizes in the tables matter.
 */
#include <gtest/gtest.h>

#include "app/lorvexmain.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/message_window.h"
#include "ui/open_dialog.h"

namespace lorvex::ui {
namespace {

const FormDesign& MainDesign() { return kTfrmLorvexDesign.frmLorvex; }
const Bounds& StartDesign() { return kTfrmLorvexDesign.btnStart.bounds; }

TEST(ScalingTest, FontHeightFollowsTheScreensResolution) {
  struct Case {
    int pixelsPerInch;
    int height;
  };
  // The height is -12 * pixelsPerInch / 96. At 108 that is -13.5, which becomes -14.
  const Case cases[] = {{96, -12}, {120, -15}, {144, -18}, {72, -9}, {192, -24}, {108, -14}};
  for (const Case& c : cases) {
    EXPECT_EQ(ScaledFontHeight(MainDesign(), c.pixelsPerInch), c.height) << c.pixelsPerInch;
  }
}

TEST(ScalingTest, ControlsScaleOnlyOnAnotherScreenWithAnotherTextHeight) {
  struct Case {
    int pixelsPerInch;
    int measured;
    std::pair<int, int> scale;
  };
  // The ratio is measured height over 12, kept unreduced: the pairs are compared member by member,
  // so {5, 4} would not match {15, 12}.
  const Case cases[] = {
      {96, 12, {1, 1}},  {96, 13, {1, 1}},  // the design's own screen: left as designed
      {120, 12, {1, 1}}, {120, 15, {15, 12}}, {144, 18, {18, 12}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ControlScale(MainDesign(), c.pixelsPerInch, c.measured), c.scale)
        << c.pixelsPerInch << " " << c.measured;
  }
}

TEST(ScalingTest, StartButtonBounds) {
  EXPECT_EQ(ScaledBounds(StartDesign(), {1, 1}), (Bounds{56, 40, 75, 25}));
  // 75 * 15 / 12 = 93.75 and 25 * 15 / 12 = 31.25 round to the nearest pixel.
  EXPECT_EQ(ScaledBounds(StartDesign(), {15, 12}), (Bounds{70, 50, 94, 31}));
  // 75 * 18 / 12 = 112.5 and 25 * 18 / 12 = 37.5 are exact halves and go up, to 113 and 38.
  EXPECT_EQ(ScaledBounds(StartDesign(), {18, 12}), (Bounds{84, 60, 113, 38}));
  EXPECT_EQ(ScaledBounds(StartDesign(), {10, 12}), (Bounds{47, 33, 63, 21}));
}

TEST(ScalingTest, RoundsHalfAwayFromZeroLikeMulDiv) {
  struct Case {
    int value, numerator, denominator;
  };
  // MulDiv itself supplies the expected values. 5 * 1 / 2 = 2.5 gives 3 and -5 gives -3, while 7 *
  // 3 / 4 = 5.25 gives 5.
  const Case cases[] = {{-12, 120, 96}, {-12, 108, 96}, {5, 1, 2},    {-5, 1, 2},
                        {7, 3, 4},      {-7, 3, 4},     {75, 15, 12}, {0, 5, 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleRounded(c.value, c.numerator, c.denominator),
              MulDiv(c.value, c.numerator, c.denominator))
        << c.value << " " << c.numerator << "/" << c.denominator;
  }
}

TEST(OpenDialogPositionTest, CentredAcrossAThirdDown) {
  struct Case {
    int screenWidth, screenHeight, width, height;
    ScreenPoint at;
  };
  // Half the spare width and a third of the spare height: (1024 - 563) / 2 = 230 and (768 - 419) /
  // 3 = 116, fractions dropped.
  const Case cases[] = {
      {1024, 768, 563, 419, {230, 116}},
      {1024, 768, 564, 420, {230, 116}},
      {1024, 768, 1024, 768, {0, 0}},
      // Larger than the screen: the division rounds toward zero, not down.
      {1024, 768, 1031, 800, {-3, -10}},
      {640, 480, 645, 484, {-2, -1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OpenDialogPosition(c.screenWidth, c.screenHeight, c.width, c.height), c.at)
        << c.width << "x" << c.height;
  }
}

TEST(MessageLayoutTest, TextAboveACentredButton) {
  // Message font of 7 pixels average width and 16 pixels height.
  const MessageLayout layout = LayOutMessage({300, 32}, 7, 16);
  EXPECT_EQ(layout.text, (Bounds{14, 16, 300, 32}));
  EXPECT_EQ(layout.button.width, 88);
  EXPECT_EQ(layout.button.height, 28);
  EXPECT_EQ(layout.clientWidth, 14 + 300 + 14);
  // Compared doubled to avoid a division: 120 * 2 + 88 = 328.
  EXPECT_EQ(layout.button.left * 2 + layout.button.width, layout.clientWidth);
  EXPECT_EQ(layout.button.top, 16 + 32 + 16);
  EXPECT_EQ(layout.clientHeight, layout.button.top + 28 + 16);
}

TEST(MessageLayoutTest, AShortTextTakesTheButtonsWidth) {
  const MessageLayout layout = LayOutMessage({20, 16}, 7, 16);
  // The button's 88 exceeds the text's 20, so it sets the width, and the text stays at the left
  // margin instead of being centred.
  EXPECT_EQ(layout.clientWidth, 14 + 88 + 14);
  EXPECT_EQ(layout.button.left, 14);
  EXPECT_EQ(layout.text.left, 14);
}

TEST(MessageLayoutTest, CentredOnScreen) {
  EXPECT_EQ(CentredOnScreen(1024, 768, 301, 120), (Bounds{361, 324, 301, 120}));
  // A window wider than the screen is not clamped: (1024 - 1100) / 2 = -38, so it overhangs both
  // sides equally.
  EXPECT_EQ(CentredOnScreen(1024, 768, 1100, 120), (Bounds{-38, 324, 1100, 120}));
}

TEST(MainFormShowCommandTest, KeepsMaximisedAndMinimisedStarts) {
  struct Case {
    int startup, shown;
  };
  // A hidden start still shows the form, and SW_MINIMIZE, unlike SW_SHOWMINNOACTIVE, becomes a
  // normal start.
  const Case cases[] = {
      {SW_SHOWMAXIMIZED, SW_SHOWMAXIMIZED},
      {SW_SHOWMINNOACTIVE, SW_SHOWMINNOACTIVE},
      {SW_SHOWDEFAULT, SW_SHOWNORMAL},
      {SW_SHOWNORMAL, SW_SHOWNORMAL},
      {SW_HIDE, SW_SHOWNORMAL},
      {SW_MINIMIZE, SW_SHOWNORMAL},
  };
  for (const Case& c : cases) EXPECT_EQ(MainFormShowCommand(c.startup), c.shown) << c.startup;
}

}  // namespace
}  // namespace lorvex::ui
