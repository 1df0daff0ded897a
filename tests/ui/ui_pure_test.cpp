// The window's pure arithmetic and texts: the painted face's text rectangle and point size, the
// gauge, the application title, the error box text and its line breaks, and the committed
// pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "ui/app_title.h"
#include "ui/dib.h"
#include "ui/face_rect.h"
#include "ui/gauge_math.h"
#include "ui/wrap_text.h"

namespace ui {
namespace {

TEST(FaceTextRect, KnownAnswers) {
  struct Case {
    const char* what;
    int w, h, s, pressed;
    TextRect want;
  };
  const Case cases[] = {
      {"layout button released", 91, 27, 8, 0, {3, 6, 85, 21}},
      {"layout button pressed", 91, 27, 8, 1, {6, 7, 84, 20}},
      {"120 dpi: S = 7, top 7", 91, 27, 7, 0, {3, 7, 85, 21}},
      {"odd negative difference halves toward zero", 91, 11, 8, 0, {3, -1, 85, 5}},
      {"even negative difference", 91, 10, 8, 0, {3, -2, 85, 4}},
      {"zero difference", 91, 14, 8, 1, {6, 1, 84, 7}},
  };
  for (const auto& c : cases) EXPECT_EQ(FaceTextRect(c.w, c.h, c.s, c.pressed), c.want) << c.what;
}

TEST(FaceTextRect, PressedMovesTheCentreOneRightAndOneDown) {
  const TextRect up = FaceTextRect(91, 27, 8, 0), down = FaceTextRect(91, 27, 8, 1);
  EXPECT_EQ((down.left + down.right) - (up.left + up.right), 2);  // centre x moves by one
  EXPECT_EQ(down.top - up.top, 1);
}

TEST(PointSize, KnownAnswers) {
  struct Case {
    int pixels;
    double dpi;
    int want;
  };
  const Case cases[] = {
      {11, 96, 8},     // 8.25
      {11, 120, 7},    // 6.6
      {11, 95.98, 8},  // an X screen's measured dpi
      {13, 72, 13},    // exact
      {4, 96, 3},      // 3.0
      {2, 96, 2},      // 1.5: half away from zero
      {10, 144, 5},    // 5.0
      {11, 0, 8},      // unknown dpi taken as 96
      {11, -5, 8},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PointSize(c.pixels, c.dpi), c.want) << c.pixels << "@" << c.dpi;
}

TEST(Gauge, ProgressHeldWithinRange) {
  EXPECT_EQ(ClampProgress(13, 0, 100), 13);
  EXPECT_EQ(ClampProgress(-1, 0, 100), 0);
  EXPECT_EQ(ClampProgress(101, 0, 100), 100);
  EXPECT_EQ(ClampProgress(5, 0, 0), 0);
  EXPECT_EQ(ClampProgress(5, 0, -3), 0);  // a maximum below the minimum counts as the minimum
}

TEST(Gauge, PercentAndBar) {
  struct Case {
    int progress, min, max, percent, bar;  // bar inside a 367-pixel border
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {0, 0, 3, 0, 0},
      {1, 0, 3, 33, 122},
      {2, 0, 3, 66, 244},
      {3, 0, 3, 100, 367},
      {13, 0, 100, 13, 47},
      {7, 5, 9, 50, 183},
      {2000000000, 0, 2000000000, 100, 367},
      {1999999999, 0, 2000000000, 99, 366},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GaugePercent(c.progress, c.min, c.max), c.percent) << c.progress << "/" << c.max;
    EXPECT_EQ(GaugeBarWidth(367, c.progress, c.min, c.max), c.bar) << c.progress << "/" << c.max;
  }
}

TEST(AppTitle, KnownAnswers) {
  struct Case {
    std::string path, title;
  };
  const Case cases[] = {
      {"/opt/x/Setup.Demo.run", "Setup"},
      {"C:\\A\\INSTALL.EXE", "Install"},
      {"demo-setup", "demo-setup"},  // the first letter keeps its case
      {"/tmp/x.y/DEMO", "Demo"},     // a dot in a folder does not cut
      {"./.hidden", ""},
      {"", ""},
      {"/usr/bin/", ""},
      {"\xD3\xD1\xD2\xC0\xCD\xCE\xC2\xCA\xC0.exe",
       "\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0"},  // УСТАНОВКА -> Установка
      {"aBC", "abc"},                            // the first letter keeps its case
  };
  for (const auto& c : cases) EXPECT_EQ(AppTitle(c.path), c.title) << c.path;
}

TEST(ErrorBoxText, FullStopWhenTheLastByteSortsAfterTheDot) {
  struct Case {
    std::string message, text;
  };
  const Case cases[] = {
      {"not found", "not found."},
      {"done.", "done."},
      {"what!", "what!"},
      {"(x)", "(x)"},
      {"a/", "a/."},
      {"tab\t", "tab\t"},
      {"", ""},
      {"9", "9."},
      {"a-", "a-"},
      {"\xF4\xE0\xE9\xEB", "\xF4\xE0\xE9\xEB."},  // Cyrillic bytes sort above '.'
      {"\"quoted\"", "\"quoted\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorBoxText(c.message), c.text) << c.message;
}

// Every character one unit wide, so that the cases can be read off the strings.
int CharsWide(std::string_view s) {
  int n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

TEST(WrapText, NothingIsCutOffAndNoLineIsTooWide) {
  struct Case {
    const char* what;
    std::string text;
    int width;
    std::string want;
  };
  const Case cases[] = {
      {"fits", "short reason", 20, "short reason"},
      {"breaks at spaces", "one two three four", 9, "one two\nthree\nfour"},
      {"a long path breaks after its last separator that fits",
       "file /opt/vendor/application/bin/x: Permission denied", 16,
       "file\n/opt/vendor/\napplication/bin/\nx: Permission\ndenied"},
      {"a word with no separator breaks where the line ends", "abcdefghij k", 4,
       "abcd\nefgh\nij k"},
      {"a character is never split", "файлы", 2, "фа\nйл\nы"},
      {"line breaks already there stay", "first line\nsecond", 20, "first line\nsecond"},
      {"an empty line stays", "a\n\nb", 5, "a\n\nb"},
      {"a width smaller than one character still moves on", "abc", 0, "a\nb\nc"},
  };
  for (const auto& c : cases) {
    const std::string got = WrapText(c.text, c.width, CharsWide);
    EXPECT_EQ(got, c.want) << c.what;
    std::string joined;  // the text again when each inserted break is taken out
    for (char ch : got) joined += ch == '\n' ? ' ' : ch;
    std::string spaced = c.text;
    for (char& ch : spaced) ch = ch == '\n' ? ' ' : ch;
    std::erase(joined, ' ');
    std::erase(spaced, ' ');
    EXPECT_EQ(joined, spaced) << c.what;
  }
}

std::vector<std::uint8_t> ReadAsset(const char* name) {
  std::ifstream in(std::string(INSTALL_FIXTURES) + "/../../assets/" + name, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(Assets, SidePictureCornersAreTheGradientsColours) {
  const auto file = ReadAsset("side_picture.bmp");
  const auto pic = ReadBmp24(file);
  ASSERT_TRUE(pic);
  ASSERT_EQ(pic->width, 100);
  ASSERT_EQ(pic->height, 300);
  auto rgb = [&](int x, int y) {
    const std::uint8_t* p = &pic->data[(static_cast<std::size_t>(y) * 100 + x) * 3];
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  EXPECT_EQ(rgb(0, 0), 0xACDDAC);
  EXPECT_EQ(rgb(99, 0), 0xB1E1B1);
  EXPECT_EQ(rgb(0, 299), 0x3E8B40);
  EXPECT_EQ(rgb(99, 299), 0x438E45);
}

TEST(Assets, IconHasTwoImagesOfAYellowFloppy) {
  const auto file = ReadAsset("install.ico");
  ASSERT_EQ(IcoCount(file), 2);
  for (int i = 0; i < 2; ++i) {
    const auto img = ReadIcoImage(file, i);
    ASSERT_TRUE(img) << i;
    EXPECT_EQ(img->width, i == 0 ? 16 : 32);
    EXPECT_EQ(img->channels, 4);
    int yellow = 0, clear = 0;
    for (std::size_t p = 0; p < img->data.size(); p += 4) {
      if (img->data[p + 3] == 0)
        ++clear;
      else if (img->data[p] == 255 && img->data[p + 1] == 255 && img->data[p + 2] == 0)
        ++yellow;
    }
    EXPECT_GT(yellow, img->width * img->height / 8) << i;
    EXPECT_GT(clear, 0) << i;  // the margin and the cut corner are transparent
  }
}

TEST(Dib, RejectsDamagedFiles) {
  auto file = ReadAsset("side_picture.bmp");
  ASSERT_TRUE(ReadBmp24(file));
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, std::size_t{54}, file.size() - 1})
    EXPECT_FALSE(ReadBmp24(std::span(file).first(cut))) << cut;
  auto bad = file;
  bad[28] = 8;  // 8 bits per pixel: not ours
  EXPECT_FALSE(ReadBmp24(bad));
  bad = file;
  bad[22] = 0xFF, bad[23] = 0xFF, bad[24] = 0xFF, bad[25] = 0x7F;  // absurd height
  EXPECT_FALSE(ReadBmp24(bad));

  auto ico = ReadAsset("install.ico");
  EXPECT_FALSE(ReadIcoImage(ico, 2));
  EXPECT_FALSE(ReadIcoImage(ico, -1));
  EXPECT_EQ(IcoCount(std::span(ico).first(20)), 0);  // directory cut short
  ico[6 + 12] = 0xFF, ico[6 + 13] = 0xFF;            // first image's offset far beyond the end
  EXPECT_FALSE(ReadIcoImage(ico, 0));
  EXPECT_TRUE(ReadIcoImage(ico, 1));
}

}  // namespace
}  // namespace ui
