// make_assets: draws the wizard's side picture (100 x 300, 24-bit BMP) and the application icon
// (16 x 16 and 32 x 32, 16 colours, ICO) and writes them into the given folder, with the side
// picture as the Windows program carries it: delta-coded and LZW-packed.
// Usage: make_assets OUTDIR   (writes OUTDIR/side_picture.bmp, side_picture.lzw and install.ico)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/lzw.h"
#include "ui/dib.h"

namespace {

// Channels sit in r, g, b order here, while the BMP and icon writers emit them as b, g, r.
struct Rgb {
  std::uint8_t r, g, b;
};

class Canvas {
 public:
  // Pixels start as zeroed Rgb values, so an undrawn canvas is black.
  Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<std::size_t>(w) * h) {}
  int w() const { return w_; }
  int h() const { return h_; }
  // Does no range check. Put and Blend test the coordinates first, and the other callers stay
  // inside w() and h().
  Rgb& at(int x, int y) { return px_[static_cast<std::size_t>(y) * w_ + x]; }
  void Put(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) at(x, y) = c;
  }
  // Blends c over the pixel with coverage a in [0, 1].
  void Blend(int x, int y, Rgb c, double a) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || a <= 0) return;
    a = std::min(a, 1.0);
    Rgb& p = at(x, y);
    p = Rgb{Mix(p.r, c.r, a), Mix(p.g, c.g, a), Mix(p.b, c.b, a)};
  }
  void Fill(int x0, int y0, int x1, int y1, Rgb c) {  // inclusive corners
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Put(x, y, c);
  }
  void Frame(int x0, int y0, int x1, int y1, Rgb c) {
    for (int x = x0; x <= x1; ++x) Put(x, y0, c), Put(x, y1, c);
    for (int y = y0; y <= y1; ++y) Put(x0, y, c), Put(x1, y, c);
  }

 private:
  // The subtraction is done in int, so fading to a darker value works: Mix(200, 100, 0.25) gives
  // 175. With t in [0, 1] the result stays between a and b and fits a byte.
  static std::uint8_t Mix(std::uint8_t a, std::uint8_t b, double t) {
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
  }
  int w_, h_;
  std::vector<Rgb> px_;
};

// A factor below 1 darkens and one above 1 lightens. The clamp keeps a lightened channel at 255
// instead of wrapping in the byte cast.
Rgb Shade(Rgb c, double f) {
  auto s = [f](int v) {
    return static_cast<std::uint8_t>(std::clamp<long>(std::lround(v * f), 0, 255));
  };
  return Rgb{s(c.r), s(c.g), s(c.b)};
}

// The gradient: bilinear between the four corner colours, exact at the corners.
void Gradient(Canvas& c) {
  const Rgb tl{0xAC, 0xDD, 0xAC}, tr{0xB1, 0xE1, 0xB1}, bl{0x3E, 0x8B, 0x40}, br{0x43, 0x8E, 0x45};
  for (int y = 0; y < c.h(); ++y) {
    // Dividing by h - 1 makes the last row exactly 1, so the bottom corners get their exact
    // colours. It needs at least two rows, and u likewise needs two columns.
    const double v = static_cast<double>(y) / (c.h() - 1);
    for (int x = 0; x < c.w(); ++x) {
      const double u = static_cast<double>(x) / (c.w() - 1);
      auto lerp = [&](int a, int b, int d, int e) {
        const double top = a + (b - a) * u, bottom = d + (e - d) * u;
        return static_cast<std::uint8_t>(std::lround(top + (bottom - top) * v));
      };
      c.at(x, y) = Rgb{lerp(tl.r, tr.r, bl.r, br.r), lerp(tl.g, tr.g, bl.g, br.g),
                       lerp(tl.b, tr.b, bl.b, br.b)};
    }
  }
}

// A 3.5-inch floppy disk seen from the front, size x size pixels with its top-left at (x, y).
void Floppy(Canvas& c, int x, int y, int size, Rgb body) {
  const Rgb edge = Shade(body, 0.55), metal{0xC8, 0xCC, 0xD0}, label{0xF4, 0xF4, 0xEC};
  // Last column and row inside the disk, because Fill and Frame take inclusive corners.
  const int r = x + size - 1, b = y + size - 1;
  c.Fill(x, y, r, b, body);
  c.Frame(x, y, r, b, edge);
  // These three pixels overwrite the frame, so they must come after it.
  c.Put(r, y, Shade(body, 0.8));  // the cut corner
  c.Put(r - 1, y, Shade(body, 0.8));
  c.Put(r, y + 1, Shade(body, 0.8));
  // Integer arithmetic, all scaled from size. For size 30, sw is 16 and sx is x + 9, so the
  // shutter covers columns x + 9 to x + 24.
  const int sw = size * 9 / 16, sx = x + (size - sw) / 2 + 2;  // metal shutter
  c.Fill(sx, y, sx + sw - 1, y + size * 5 / 16, metal);
  c.Frame(sx, y, sx + sw - 1, y + size * 5 / 16, Shade(metal, 0.6));
  c.Fill(sx + sw * 2 / 3, y + 2, sx + sw * 2 / 3 + size / 10, y + size * 5 / 16 - 2,
         Shade(metal, 0.35));
  c.Fill(x + size / 6, y + size * 9 / 16, r - size / 6, b - 1, label);  // label
  // Text lines on the label, every third row. For size 30 they fall on rows y + 20, y + 23 and y +
  // 26.
  for (int line = y + size * 11 / 16; line < b - 2; line += 3)
    for (int lx = x + size / 6 + 2; lx < r - size / 6 - 1; ++lx) c.Put(lx, line, Shade(label, 0.8));
}

// A compact disc of radius rad centred at (cx, cy), drawn with anti-aliased edges.
void Disc(Canvas& c, double cx, double cy, double rad, Rgb face, Rgb shine) {
  // The scanned box is a little larger than the disc so that partly covered edge pixels are
  // visited. Blend drops those outside the canvas.
  for (int y = static_cast<int>(cy - rad) - 1; y <= cy + rad + 1; ++y) {
    for (int x = static_cast<int>(cx - rad) - 1; x <= cx + rad + 1; ++x) {
      // Distance is measured from the pixel's centre, hence the 0.5.
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::sqrt(dx * dx + dy * dy);
      // Coverage falls from 1 at half a pixel inside the radius to 0 at half a pixel outside,
      // which smooths the edge.
      const double outer = std::clamp(rad - d + 0.5, 0.0, 1.0);
      if (outer <= 0) continue;
      const double angle = std::atan2(dy, dx);
      // The doubled angle and the absolute value give four highlights around the disc, and the
      // sixth power narrows them into streaks.
      const double gloss = std::pow(std::abs(std::sin(angle * 2 + 0.6)), 6);
      Rgb col = face;
      col = Rgb{static_cast<std::uint8_t>(face.r + (shine.r - face.r) * gloss),
                static_cast<std::uint8_t>(face.g + (shine.g - face.g) * gloss),
                static_cast<std::uint8_t>(face.b + (shine.b - face.b) * gloss)};
      if (d < rad * 0.34) col = Rgb{0xD8, 0xDA, 0xDC};            // clear hub
      // Matches distances from rad - 1.5 to rad - 0.1. Being tested last, the rim wins over the
      // gloss and hub colours.
      if (std::abs(d - rad + 0.8) < 0.7) col = Shade(face, 0.6);  // rim
      c.Blend(x, y, col, outer);
      // The hole is painted in a fixed green close to the lower gradient, not cut out, so it does
      // not show what was drawn beneath.
      const double hole = std::clamp(rad * 0.12 - d + 0.5, 0.0, 1.0);  // centre hole
      if (hole > 0) c.Blend(x, y, Shade(Rgb{0x3E, 0x8B, 0x40}, 1.05), hole);
    }
  }
}

Canvas SidePicture() {
  // Drawing order is stacking order: each later disc or floppy covers the earlier ones where they
  // overlap.
  Canvas c(100, 300);
  Gradient(c);
  // The media, in the lower third, clear of the corners.
  Disc(c, 66, 224, 22, Rgb{0x3A, 0x3C, 0x48}, Rgb{0x9A, 0x8C, 0xC8});  // dark disc
  Disc(c, 34, 246, 21, Rgb{0xB8, 0xBC, 0xC4}, Rgb{0xF8, 0xF8, 0xFF});  // silver disc
  Disc(c, 70, 266, 19, Rgb{0x2C, 0x30, 0x3A}, Rgb{0x70, 0xA0, 0xB8});  // dark disc
  Floppy(c, 8, 206, 30, Rgb{0xE8, 0x7A, 0x6C});                        // salmon red
  Floppy(c, 40, 258, 30, Rgb{0x3A, 0x5C, 0xC8});                       // blue
  return c;
}

// The standard 16-colour palette of the icon.
const Rgb kPalette[16] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                          {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                          {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                          {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
// Indices into kPalette, except kClear, which lies outside it and has to be replaced before a
// pixel is packed into four bits.
enum : std::uint8_t {
  kBlack = 0,
  kOlive = 3,
  kSilver = 7,
  kGray = 8,
  kYellow = 11,
  kWhite = 15,
  kClear = 255
};

// The icon: a yellow floppy disk, n x n palette indices (kClear: transparent).
std::vector<std::uint8_t> Icon(int n) {
  // Everything starts transparent, and the outer margin of m pixels is never painted.
  std::vector<std::uint8_t> px(static_cast<std::size_t>(n) * n, kClear);
  // Unlike Canvas::Put this does not clip, so the shapes below must stay within n x n.
  auto put = [&](int x, int y, std::uint8_t v) { px[static_cast<std::size_t>(y) * n + x] = v; };
  auto fill = [&](int x0, int y0, int x1, int y1, std::uint8_t v) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) put(x, y, v);
  };
  const int m = n / 16;  // 1 or 2 pixels per unit
  const int l = m, t = m, r = n - 1 - m, b = n - 1 - m;
  fill(l, t, r, b, kYellow);
  for (int x = l; x <= r; ++x) put(x, t, kOlive), put(x, b, kOlive);
  for (int y = t; y <= b; ++y) put(l, y, kOlive), put(r, y, kOlive);
  for (int y = t; y < t + 2 * m; ++y)  // the cut corner, with its edge
    for (int x = r - 2 * m + 1; x <= r; ++x) {
      // Steps from the top right corner, counted along both axes. At n = 16 one pixel is cleared
      // and two become the olive edge; at n = 32 six are cleared and four become edge.
      const int d = (r - x) + (y - t);
      if (d < 2 * m - 1) put(x, y, kClear);
      if (d == 2 * m - 1) put(x, y, kOlive);
    }
  fill(l + 4 * m, t + m, r - 3 * m, t + 5 * m, kSilver);    // shutter
  fill(r - 6 * m, t + 2 * m, r - 5 * m, t + 4 * m, kGray);  // shutter window
  fill(l + 2 * m, t + 8 * m, r - 2 * m, b - m, kWhite);     // label
  // Lines stay one pixel high at both sizes: one line at n = 16 (row 11), two at n = 32 (rows 22
  // and 26).
  for (int y = t + 10 * m; y < b - m; y += 2 * m) fill(l + 3 * m, y, r - 3 * m, y, kGray);
  put(l + m, b - m, kBlack);  // write-protect hole
  return px;
}

// Low byte first, whatever the host's byte order; Le32 builds on it, so 0x12345678 comes out as 78
// 56 34 12.
void Le16(std::vector<std::uint8_t>& o, unsigned v) {
  o.push_back(v & 255), o.push_back(v >> 8 & 255);
}
void Le32(std::vector<std::uint8_t>& o, unsigned v) {
  Le16(o, v & 0xFFFF), Le16(o, v >> 16);
}

// Appends the 40-byte bitmap info header shared by the BMP and the icon images. A positive height
// means rows are stored bottom-up, which is why both writers loop from the last row to the first.
void InfoHeader(std::vector<std::uint8_t>& o, int w, int h, int bits, unsigned image,
                unsigned colours) {
  Le32(o, 40), Le32(o, w), Le32(o, h), Le16(o, 1), Le16(o, bits), Le32(o, 0), Le32(o, image);
  Le32(o, 2835), Le32(o, 2835), Le32(o, colours), Le32(o, 0);
}

std::vector<std::uint8_t> Bmp(Canvas& c) {
  // Rows are padded to a multiple of 4 bytes. A width of 100 gives 300 with no padding; 101 would
  // give 303, rounded up to 304.
  const unsigned row = (c.w() * 3 + 3) / 4 * 4, image = row * c.h();
  std::vector<std::uint8_t> o{'B', 'M'};
  // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset of the
  // pixels.
  Le32(o, 54 + image), Le32(o, 0), Le32(o, 54);
  InfoHeader(o, c.w(), c.h(), 24, image, 0);
  for (int y = c.h() - 1; y >= 0; --y) {
    for (int x = 0; x < c.w(); ++x)
      o.push_back(c.at(x, y).b), o.push_back(c.at(x, y).g), o.push_back(c.at(x, y).r);
    for (unsigned pad = c.w() * 3; pad < row; ++pad) o.push_back(0);
  }
  return o;
}

std::vector<std::uint8_t> IconImage(int n) {
  const std::vector<std::uint8_t> px = Icon(n);
  // Both row sizes round up to 4 bytes: at n = 16 the colour row is 8 bytes and the mask row 4, at
  // n = 32 they are 16 and 4.
  const unsigned row = (n * 4 + 31) / 32 * 4, mask_row = (n + 31) / 32 * 4;
  std::vector<std::uint8_t> o;
  // The icon format wants double the height here, because the colour rows and the mask rows are
  // counted together.
  InfoHeader(o, n, 2 * n, 4, (row + mask_row) * n, 16);
  for (const Rgb& c : kPalette)
    o.push_back(c.b), o.push_back(c.g), o.push_back(c.r), o.push_back(0);
  for (int y = n - 1; y >= 0; --y) {
    std::vector<std::uint8_t> line(row, 0);
    for (int x = 0; x < n; ++x) {
      const std::uint8_t v = px[static_cast<std::size_t>(y) * n + x];
      // Two pixels share a byte, the left one in the high half. Transparent pixels are stored as
      // index 0, black, so that they leave the background unchanged when Windows combines the
      // image with the screen.
      line[x / 2] |= (v == kClear ? 0 : v) << (x % 2 == 0 ? 4 : 0);
    }
    o.insert(o.end(), line.begin(), line.end());
  }
  for (int y = n - 1; y >= 0; --y) {
    std::vector<std::uint8_t> line(mask_row, 0);
    // One bit per pixel, leftmost in the top bit, set where the icon is transparent. Column 10
    // sets 0x20 in byte 1.
    for (int x = 0; x < n; ++x)
      if (px[static_cast<std::size_t>(y) * n + x] == kClear) line[x / 8] |= 0x80 >> (x % 8);
    o.insert(o.end(), line.begin(), line.end());
  }
  return o;
}

std::vector<std::uint8_t> Ico() {
  const std::vector<std::uint8_t> small = IconImage(16), big = IconImage(32);
  std::vector<std::uint8_t> o;
  // Reserved word, type 1 for an icon, and the number of images, which must match the loop below.
  Le16(o, 0), Le16(o, 1), Le16(o, 2);
  // Image data starts after the 6-byte header and two 16-byte directory entries, at 38. The small
  // image takes 296 bytes, so the big one starts at 334.
  unsigned offset = 6 + 2 * 16;
  for (const auto* img : {&small, &big}) {
    const int n = img == &small ? 16 : 32;
    o.push_back(n), o.push_back(n), o.push_back(16), o.push_back(0);
    Le16(o, 1), Le16(o, 4), Le32(o, img->size()), Le32(o, offset);
    offset += img->size();
  }
  // The images must follow in the order of the directory entries, or the offsets would point at
  // the wrong data.
  o.insert(o.end(), small.begin(), small.end());
  o.insert(o.end(), big.begin(), big.end());
  return o;
}

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so the file is closed even after a short write. Its result counts too,
  // since buffered data may only fail to reach the disk at that point.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_assets OUTDIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  Canvas side = SidePicture();
  const std::vector<std::uint8_t> bmp = Bmp(side);
  // Encoding changes the buffer in place, so it works on a copy and bmp stays plain for the .bmp
  // file. The headers are encoded along with the pixels.
  std::vector<std::uint8_t> delta = bmp;
  ui::DeltaEncode(delta);
  // Stops at the first failure, leaving files already written in place. The folder must exist, as
  // fopen does not create it.
  if (!Write(dir + "/side_picture.bmp", bmp) ||
      !Write(dir + "/side_picture.lzw", formats::lzw::PackLZW(delta)) ||
      !Write(dir + "/install.ico", Ico())) {
    std::fprintf(stderr, "make_assets: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
