// Decoding of the embedded picture files into FLTK images.
#include "ui/fltk/art.h"

#include <memory>
#include <span>
#include <vector>

#include "ui/dib.h"

namespace ui::fltk {

// Defined in the source generated at build time from assets/.
extern const unsigned char kSidePictureBmp[];
extern const unsigned long kSidePictureBmpSize;
extern const unsigned char kInstallIco[];
extern const unsigned long kInstallIcoSize;

namespace {

// Keeps decoded pixels alive with the FLTK image that points into them.
struct Held {
  Pixels pixels;
  std::unique_ptr<Fl_RGB_Image> image;
};

Fl_RGB_Image* Hold(Pixels pixels, std::vector<std::unique_ptr<Held>>& store) {
  auto held = std::make_unique<Held>();
  held->pixels = std::move(pixels);
  held->image = std::make_unique<Fl_RGB_Image>(held->pixels.data.data(), held->pixels.width,
                                               held->pixels.height, held->pixels.channels);
  store.push_back(std::move(held));
  return store.back()->image.get();
}

std::vector<std::unique_ptr<Held>>& Store() {
  static std::vector<std::unique_ptr<Held>> store;
  return store;
}

}  // namespace

Fl_RGB_Image* SidePicture() {
  static Fl_RGB_Image* image = [] {
    auto pixels = ReadBmp24(std::span(kSidePictureBmp, kSidePictureBmpSize));
    return pixels ? Hold(std::move(*pixels), Store()) : nullptr;
  }();
  return image;
}

const Fl_RGB_Image* const* AppIcons(int* count) {
  static std::vector<const Fl_RGB_Image*> icons = [] {
    std::vector<const Fl_RGB_Image*> out;
    const std::span file(kInstallIco, kInstallIcoSize);
    for (int i = 0; i < IcoCount(file); ++i)
      if (auto pixels = ReadIcoImage(file, i)) out.push_back(Hold(std::move(*pixels), Store()));
    return out;
  }();
  *count = static_cast<int>(icons.size());
  return icons.data();
}

}  // namespace ui::fltk
