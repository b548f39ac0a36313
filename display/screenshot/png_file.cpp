/*
 * Checks the picture, has libpng write it under a temporary name, then renames it; a failure in
 * either step removes the temporary file and reports why.
 */
#include "display/screenshot/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace velmora {

bool WriteIndexedPng(const std::string& path, const IndexedPicture& picture, std::string& error) {
  error.clear();
  const auto pixels = static_cast<std::size_t>(picture.width) *
                      static_cast<std::size_t>(picture.height > 0 ? picture.height : 0);
  // libpng is given no buffer length, so the index count must match the dimensions exactly or it
  // could read past the end.
  if (picture.width <= 0 || picture.height <= 0 || picture.indices.size() != pixels) {
    error = "no picture";
    return false;
  }
  const std::string temporary = path + ".part";
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  // Clearing errno first keeps an older error from being reported as the reason for this one.
  errno = 0;
  // The stride of 0 means rows follow each other without padding.
  const int written = png_image_write_to_file(&image, temporary.c_str(), 0, picture.indices.data(),
                                              0, picture.colours.data());
  // Saved at once, before a later call can change it; if it is zero, libpng's own message is used.
  const int saved_errno = errno;
  if (written == 0) error = saved_errno != 0 ? std::strerror(saved_errno) : image.message;
  png_image_free(&image);
  if (written != 0) {
    if (std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    error = std::strerror(errno);
  }
  std::remove(temporary.c_str());
  return false;
}

}  // namespace velmora
