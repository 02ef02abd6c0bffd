/*
 * Turns the two image arguments into what a run works from, the picture each store block holds
 * and, at other frame sizes, the photographs scaled to the frames. An argument becomes a path,
 * readPhotographs reads both paths whole and picks a decoder from the first bytes, and
 * setUpPhotographs sizes the results. storePhotoFile then puts each store file into its block.
 * Failures of reading travel as a PictureResult inside PhotoRead, which photoProblemMessage words
 * in French or English. A photograph already in the store's layout passes through in its own
 * buffer, while any other is decoded to RGB and written out again by storeFileOf.
 */
#include "valdor/engine/photo_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>
#include <utility>

#include "platform/files.h"
#include "valdor/engine/image_resample.h"
#include "valdor/engine/jpeg_photo.h"
#include "valdor/engine/language.h"
#include "valdor/engine/photo_store.h"
#include "valdor/engine/png_photo.h"
#include "valdor/engine/tga_photo.h"

namespace morph {

namespace {

// 188 × 1024 = 192,512 bytes, against 192,018 for a photograph file, so up to 494 bytes after the
// pixels still fit.
constexpr std::uint64_t kStoreBlockBytes = kPhotoBlockKb * 1024ull;
// Must stay even, as the moves are. A 192,018-byte file goes as 65,534, 65,534 and 60,950 bytes.
constexpr std::uint32_t kStoreChunk = kLoadChunk;

// `extension` has to be given in lower case, since only the name's letters are folded. The cast to
// unsigned char matters for accented names: std::tolower is undefined for a negative char.
bool endsWithCaseless(const std::string& name, const char* extension) {
  const std::size_t length = std::strlen(extension);
  if (name.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    if (std::tolower(static_cast<unsigned char>(name[name.size() - length + i])) != extension[i])
      return false;
  }
  return true;
}

// A pipe or device passes too; readPhotograph refuses those once the file is open.
bool isFile(const std::string& dosName) {
  struct stat facts {};
  return ::stat(platform::hostPath(dosName).c_str(), &facts) == 0 && !S_ISDIR(facts.st_mode);
}

// A stored-layout file as the store keeps it: its header with the
// identification field left out (so the frames that copy the header stay
// readable), then everything after that field.  The file's own bytes become
// the kept ones.
PhotoRead readStoredLayout(std::vector<std::uint8_t>&& bytes) {
  // The caller must have had isStoredLayoutTga accept the bytes: the id length is read here
  // without a size check.
  PhotoRead photo;
  photo.opened = true;
  photo.fileBytes = bytes.size();
  const std::size_t idLength = bytes[kTgaIdLengthAt];
  // The size without the identification field. When that field runs past the end of the file the
  // subtraction is skipped and 18 is used: 30 bytes with an id length of 20 give 18, which the
  // next test refuses as cut short.
  const std::uint64_t kept = bytes.size() >= kTgaHeaderBytes + idLength
                                 ? bytes.size() - idLength
                                 : static_cast<std::uint64_t>(kTgaHeaderBytes);
  if (kept < static_cast<std::uint64_t>(kPhotoFileSize)) {
    photo.result = pictureProblem(PictureProblem::kPixelsCutShort, kPhotoWidth, kPhotoHeight);
    // The length the whole file should have had, since the message sets it against the file's own
    // length. With an id length of 20, a file of 192,000 bytes is reported as 192,000 instead of
    // 192,038.
    photo.result.value = kPhotoFileSize + static_cast<int>(idLength);
    return photo;
  }
  // Measured without the identification field: 192,600 bytes with an id length of 100 leave
  // 192,500 and are accepted.
  if (kept > kStoreBlockBytes) {
    photo.result = pictureProblem(PictureProblem::kStoreOverflow, kPhotoWidth, kPhotoHeight);
    return photo;
  }
  if (idLength > 0) {
    // Source and destination overlap, hence memmove. The count takes in whatever follows the
    // pixels as well.
    std::memmove(bytes.data() + kTgaHeaderBytes, bytes.data() + kTgaHeaderBytes + idLength,
                 static_cast<std::size_t>(kept) - kTgaHeaderBytes);
  }
  // Shrinking keeps the allocation, so the buffer can go on to the store block as it is.
  bytes.resize(static_cast<std::size_t>(kept));
  photo.storedFile = std::move(bytes);
  // The field is gone, so its length must read 0, or a reader following the header would skip that
  // many bytes of pixels.
  photo.storedFile[kTgaIdLengthAt] = 0;
  RgbImage& image = photo.image;
  image.width = kPhotoWidth;
  image.height = kPhotoHeight;
  image.rgb.resize(static_cast<std::size_t>(kPhotoPixels) * 3);
  const std::uint8_t* pixel = photo.storedFile.data() + kTgaHeaderBytes;
  for (std::size_t i = 0; i < static_cast<std::size_t>(kPhotoPixels); ++i, pixel += 3) {
    // The file holds blue, green, red; RgbImage holds red, green, blue. storeFileOf makes the
    // opposite swap.
    image.rgb[3 * i] = pixel[2];
    image.rgb[3 * i + 1] = pixel[1];
    image.rgb[3 * i + 2] = pixel[0];
  }
  return photo;
}

std::string sizeText(const PictureResult& r) {
  return std::to_string(r.width) + " x " + std::to_string(r.height);
}

// Gives a clause without a final full stop, because photoProblemMessage sets it between the file
// name and its closing sentence. What `value` means depends on the problem: an expected length, an
// image type or a depth.
std::string what(const PhotoRead& photo, bool french) {
  const PictureResult& r = photo.result;
  const std::string n = std::to_string(r.value);
  const std::string bytes = std::to_string(photo.fileBytes);
  switch (r.problem) {
    case PictureProblem::kNone:
      return {};
    case PictureProblem::kUnreadable:
      return french ? "il ne peut pas etre lu" : "it cannot be read";
    case PictureProblem::kTooShort:
      return french ? "il ne fait que " + bytes + " octets, trop peu pour une image"
                    : "it is only " + bytes + " bytes long, too short for a picture";
    case PictureProblem::kNotAPicture:
      return french ? "ce n'est pas une image PNG, JPEG ou TGA"
                    : "it is not a PNG, JPEG or TGA picture";
    case PictureProblem::kTruncated:
      return french ? "il s'arrete avant la fin de ses pixels" : "it ends before its pixels do";
    case PictureProblem::kPixelsCutShort:
      return french ? "il est tronque (" + bytes + " octets au lieu de " + n + ")"
                    : "its pixel data is cut short (" + bytes + " bytes instead of " + n + ")";
    case PictureProblem::kCorrupt:
      return french ? "il est abime (" + r.detail + ")" : "it is damaged (" + r.detail + ")";
    case PictureProblem::kUnsupported:
      return french ? "c'est un TGA de type " + n + ", que VALDOR ne lit pas"
                    : "it is a TGA of image type " + n + ", which VALDOR does not read";
    case PictureProblem::kDepth:
      return french ? "il a " + n + " bits par pixel" : "it has " + n + " bits per pixel";
    case PictureProblem::kNoPixels:
      return french ? "il fait " + sizeText(r) + " pixels" : "it is " + sizeText(r) + " pixels";
    case PictureProblem::kOverBudget:
      if (r.width == 0)  // the file itself is too long to read
        return french ? "il fait " + bytes + " octets, plus que la memoire ne le permet"
                      : "it is " + bytes + " bytes long, more than this machine's memory allows";
      return french ? "il fait " + sizeText(r) + " pixels, plus que la memoire ne le permet"
                    : "it is " + sizeText(r) + " pixels, more than this machine's memory allows";
    case PictureProblem::kImplausible:
      return french ? "son en-tete annonce " + sizeText(r) + " pixels, plus que ses " + bytes +
                          " octets ne peuvent en contenir"
                    : "its header claims " + sizeText(r) + " pixels, more than its " + bytes +
                          " bytes could hold";
    case PictureProblem::kStoreOverflow:
      // 192512 is kStoreBlockBytes written out, so a change of kPhotoBlockKb has to be made in
      // both texts too.
      return french ? "il fait " + bytes + " octets, plus que les 192512 que VALDOR peut garder"
                    : "it is " + bytes + " bytes long, more than the 192512 VALDOR can hold";
  }
  return {};
}

// Two files smaller than this together are read and decoded in turn: a
// thread costs more to start than a 320 × 200 photograph takes to read.
constexpr std::uint64_t kSideBySideBytes = 512 * 1024;

// `work(side)` for both photographs, side by side when `sideBySide`:
// decoding and scaling a phone's photograph take a good part of a short run.
// What one side throws is thrown again here, once both are done.
template <typename Work>
void forBothSides(bool sideBySide, const Work& work) {
  // In turn, an exception from side 0 means side 1 is not started.
  if (!sideBySide) {
    work(0);
    work(1);
    return;
  }
  // Written by the second thread and read here after join, which is what makes the access ordered
  // without a lock.
  std::exception_ptr failure;
  std::thread second([&] {
    // An exception leaving a thread's function would end the program through std::terminate, so it
    // is carried over instead.
    try {
      work(1);
    } catch (...) {
      failure = std::current_exception();
    }
  });
  try {
    work(0);
  } catch (...) {
    // Joined before the exception goes on: destroying a running std::thread terminates the
    // program, and the thread still uses `failure` and `work` by reference. If both sides throw,
    // side 0's exception is the one passed on.
    second.join();
    throw;
  }
  second.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

bool hasPictureExtension(const std::string& name) {
  for (const char* extension : {".tga", ".png", ".jpg", ".jpeg"}) {
    if (endsWithCaseless(name, extension)) return true;
  }
  return false;
}

// "face" gives "face.tga" and "face.bmp" gives "face.bmp.tga". "face.png" stays as typed if it
// exists, and otherwise becomes "face.png.tga".
std::string photoPath(const std::string& argument) {
  if (hasPictureExtension(argument) && isFile(argument)) return argument;
  return argument + ".tga";
}

std::string photoShownName(const std::string& argument) {
  const std::string path = photoPath(argument);
  return hasPictureExtension(argument) && !isFile(path) ? argument : path;
}

std::uint64_t photographBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return UINT64_MAX;  // unknown: the allocator decides
  // Both factors are widened before the product, which could overflow a 32-bit long. 2,097,152
  // pages of 4,096 bytes are 8 GiB, so the budget is 4 GiB.
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
}

PhotoRead readPhotographBytes(std::span<const std::uint8_t> bytes, std::uint64_t budgetBytes) {
  PhotoRead photo;
  photo.opened = true;
  photo.fileBytes = bytes.size();
  // PNG and JPEG are tried first because they open with a signature, while a TGA has none and must
  // be judged by its header fields. The stored layout comes before the general TGA test so that
  // its bytes are kept and not just its pixels.
  if (hasPngSignature(bytes)) {
    photo.result = decodePng(bytes, budgetBytes, photo.image);
  } else if (hasJpegSignature(bytes)) {
    photo.result = decodeJpeg(bytes, budgetBytes, photo.image);
  } else if (isStoredLayoutTga(bytes)) {
    return readStoredLayout(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  } else if (looksLikeTga(bytes)) {
    photo.result = decodeTga(bytes, budgetBytes, photo.image);
  } else if (bytes.size() < kTgaHeaderBytes) {
    // Reached after the signature tests, so a file of nothing but the 8 PNG signature bytes goes
    // to decodePng and is reported as truncated, not as too short.
    photo.result = pictureProblem(PictureProblem::kTooShort);
  } else {
    photo.result = pictureProblem(PictureProblem::kNotAPicture);
  }
  // A problem goes with an empty image: setUpPhotographs looks at image.rgb, not at the result, to
  // tell whether there is a photograph.
  if (photo.result.problem != PictureProblem::kNone) photo.image = {};
  return photo;
}

PhotoRead readPhotograph(const std::string& path, std::uint64_t budgetBytes) {
  PhotoRead photo;
  int error = 0;
  std::FILE* file = platform::openForReading(path, error);
  if (!file) return photo;
  struct stat facts {};
  std::vector<std::uint8_t> bytes;
  // Asked of the open stream, so the size belongs to the very file being read. A folder or a pipe
  // has no usable size and ends as kUnreadable.
  bool failed = ::fstat(::fileno(file), &facts) != 0 || !S_ISREG(facts.st_mode);
  // Tested before the buffer is allocated; the decoders get the same budget again for their
  // pixels.
  if (!failed && static_cast<std::uint64_t>(facts.st_size) > budgetBytes) {
    std::fclose(file);
    photo.opened = true;
    photo.fileBytes = static_cast<std::uint64_t>(facts.st_size);
    photo.result = pictureProblem(PictureProblem::kOverBudget);
    return photo;
  }
  if (!failed) {
    // Room for the whole store block: a photograph the store keeps as read
    // then goes there in its own buffer, without a copy.
    if (static_cast<std::uint64_t>(facts.st_size) <= kStoreBlockBytes)
      bytes.reserve(static_cast<std::size_t>(kStoreBlockBytes));
    bytes.resize(static_cast<std::size_t>(facts.st_size));
    // A file that shrank since fstat counts as unreadable. An empty one does not fail here, as 0
    // bytes were wanted and read, and goes on to the format tests.
    failed = std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size();
  }
  std::fclose(file);
  if (failed) {
    photo.opened = true;
    photo.result = pictureProblem(PictureProblem::kUnreadable);
    return photo;
  }
  // Tested here as well as in readPhotographBytes, which has a span and must copy the bytes; here
  // the buffer itself is handed over.
  if (isStoredLayoutTga(bytes)) return readStoredLayout(std::move(bytes));
  return readPhotographBytes(bytes, budgetBytes);
}

std::array<PhotoRead, kStoredSide> readPhotographs(
    const std::array<std::string, kStoredSide>& paths, std::uint64_t budgetBytes) {
  std::array<PhotoRead, kStoredSide> photos;
  // The sum decides between reading in turn and side by side, nothing else, so a file that cannot
  // be examined just adds nothing. Two stored-layout files make 384,036 bytes, below 524,288, and
  // are read in turn.
  std::uint64_t totalBytes = 0;
  for (const std::string& path : paths) {
    struct stat facts {};
    if (::stat(platform::hostPath(path).c_str(), &facts) == 0)
      totalBytes += static_cast<std::uint64_t>(facts.st_size);
  }
  forBothSides(totalBytes >= kSideBySideBytes, [&](int side) {
    const auto at = static_cast<std::size_t>(side);
    // Each side writes its own element, so the two threads need no lock.
    photos[at] = readPhotograph(paths[at], budgetBytes);
  });
  return photos;
}

std::string photoProblemMessage(const std::string& name, const PhotoRead& photo,
                                std::uint8_t language) {
  const bool french = language == kFrench;
  return (french ? "Le fichier " : "File ") + name +
         (french ? " ne convient pas : " : " cannot be used: ") + what(photo, french) +
         (french ? ". VALDOR lit les images PNG, JPEG et TGA."
                 : ". VALDOR reads PNG, JPEG and TGA pictures.");
}

// Expects pixels already laid out 320 to a row: the picture's width and height are not looked at,
// and another width would come out sheared.
std::vector<std::uint8_t> storeFileOf(const RgbImage& picture) {
  // Zero-filled, so pixels the picture does not have stay black.
  std::vector<std::uint8_t> file(kPhotoFileSize, 0);
  // Width and height are stored low byte first: 320 is 0x40, 0x01 and 200 is 0xC8, 0x00.
  constexpr std::uint8_t kHeader[kTgaHeaderBytes] = {0,
                                                     0,
                                                     2,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     kPhotoWidth & 0xFF,
                                                     kPhotoWidth >> 8,
                                                     kPhotoHeight & 0xFF,
                                                     kPhotoHeight >> 8,
                                                     24,
                                                     kTgaTopFirst};
  // The descriptor is the last value in the list, which holds only while it is the header's last
  // byte.
  static_assert(kTgaDescriptorAt == kTgaHeaderBytes - 1);
  std::memcpy(file.data(), kHeader, kTgaHeaderBytes);
  // Bounds both sides of the copy: surplus pixels are ignored, and missing ones are not read.
  const std::size_t count = std::min<std::size_t>(picture.rgb.size() / 3, kPhotoPixels);
  std::uint8_t* out = file.data() + kTgaHeaderBytes;
  for (std::size_t i = 0; i < count; ++i, out += 3) {
    out[0] = picture.rgb[3 * i + 2];
    out[1] = picture.rgb[3 * i + 1];
    out[2] = picture.rgb[3 * i];
  }
  return file;
}

PhotoSetup setUpPhotographs(std::array<PhotoRead, kStoredSide>& photos, int requestedWidth,
                            int requestedHeight) {
  PhotoSetup setup;
  const RgbImage& first = photos[0].image;
  // Sizes are copied out now because `first` refers to an image that side 0 empties below. The
  // requested width alone decides for both dimensions, so a height without a width is ignored.
  setup.frameWidth = requestedWidth > 0 ? requestedWidth : first.width;
  setup.frameHeight = requestedWidth > 0 ? requestedHeight : first.height;
  // Without a first photograph the run stops at its load: nothing to size.
  if (setup.frameWidth <= 0 || setup.frameHeight <= 0) return setup;
  // Asking for 320 × 200 still selects the full-size renderer; the store engine runs when no size
  // was asked for and the first photograph has that size.
  setup.fullSize =
      requestedWidth > 0 || setup.frameWidth != kPhotoWidth || setup.frameHeight != kPhotoHeight;
  // Photographs kept as the store keeps them are only moved: no thread for that.
  const bool onlyMoves =
      !setup.fullSize && !photos[0].storedFile.empty() && !photos[1].storedFile.empty();
  forBothSides(!onlyMoves, [&](int side) {
    PhotoRead& photo = photos[static_cast<std::size_t>(side)];
    std::vector<std::uint8_t>& storeFile = setup.storeFiles[static_cast<std::size_t>(side)];
    // A photograph that was not read leaves its store file and its frame-sized picture empty.
    if (photo.image.rgb.empty()) return;
    if (!setup.fullSize) {
      // A stored-layout file keeps its own header and trailing bytes. Anything else is cropped and
      // gets a new header: 640 × 480 is halved to 320 × 240, then loses 20 rows at the top and 20
      // at the bottom.
      storeFile = !photo.storedFile.empty()
                      ? std::move(photo.storedFile)
                      : storeFileOf(coverCrop(photo.image, kPhotoWidth, kPhotoHeight));
      photo.image = {};
      return;
    }
    RgbImage& sized = setup.frameSized[static_cast<std::size_t>(side)];
    if (photo.image.width == setup.frameWidth && photo.image.height == setup.frameHeight) {
      sized = std::move(photo.image);
    } else {
      sized = coverCrop(photo.image, setup.frameWidth, setup.frameHeight);
    }
    // Frees the original before the next picture is made, which keeps the peak memory down. After
    // the move above it also clears the width and height left behind.
    photo.image = {};
    // Made from the frame-sized picture, not from the original, so the editing screen shows the
    // same crop as the frames.
    storeFile = storeFileOf(resampleWhole(sized, kPhotoWidth, kPhotoHeight));
  });
  return setup;
}

void storePhotoFile(std::span<const std::uint8_t> file, platform::StoreHandle handle) {
  // Moves have an even length: the chunks are, and an odd tail goes from a
  // copy with one byte of slack.
  static_assert(kStoreChunk % 2 == 0);
  // An empty file makes no move at all.
  for (std::size_t offset = 0; offset < file.size(); offset += kStoreChunk) {
    const std::size_t count = std::min<std::size_t>(kStoreChunk, file.size() - offset);
    std::vector<std::uint8_t> tail;
    const std::uint8_t* from = file.data() + offset;
    // 192,019 bytes leave a last chunk of 60,951, which is moved as 60,952 with a zero added.
    // Moving straight from `file` would read one byte past its end. `tail` is declared outside
    // this block so that it lives until the move is done.
    if (count % 2 != 0) {
      tail.assign(from, from + count);
      tail.push_back(0);
      from = tail.data();
    }
    // Handle 0 on the source side means its offset is a memory address; readStore uses the same
    // form the other way round.
    const platform::StoreMove move{static_cast<std::uint32_t>(count + (count & 1u)), 0,
                                   reinterpret_cast<std::uintptr_t>(from), handle,
                                   static_cast<std::uintptr_t>(offset)};
    // reportStoreError throws, so no later chunk is tried and the block may be left partly
    // written.
    if (!platform::storeMove(move)) reportStoreError();
  }
}

void storePhotoFile(std::vector<std::uint8_t>&& file, platform::StoreHandle handle) {
  std::uint32_t blockBytes = 0;
  // Checked before the buffer is given up, since the copying path still needs the file's bytes.
  if (!platform::storeBlockData(handle, &blockBytes) || file.size() > blockBytes) {
    // The copy's moves report what is wrong, as a load does.
    storePhotoFile(std::span<const std::uint8_t>(file), handle);
    return;
  }
  platform::storeTakeBytes(handle, std::move(file));  // a block there, and large enough
}

}  // namespace morph
