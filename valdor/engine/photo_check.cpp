/*
 * Decides from its header and length alone whether a TGA file can serve as a photo, and words the
 * refusal in French or English. checkPhotoFile gathers the header bytes and the file's length,
 * examine tests them and records the first problem found in a PhotoFacts, and photoProblemMessage
 * turns those facts into a sentence. The pixels themselves are never looked at.
 */
#include "valdor/engine/photo_check.h"

#include <cstdio>

#include "platform/files.h"
#include "valdor/engine/language.h"
#include "valdor/engine/photo_store.h"

namespace morph {

namespace {

// Offsets of the TGA header fields valdor relies on.
constexpr int kIdLengthAt = 0;
constexpr int kMapTypeAt = 1;
constexpr int kImageTypeAt = 2;
constexpr int kWidthAt = 12;
constexpr int kHeightAt = 14;
constexpr int kDepthAt = 16;
constexpr int kTrueColourType = 2;
constexpr int kPhotoDepth = 24;
constexpr std::uint64_t kStoreBlockBytes = kPhotoBlockKb * 1024ull;

// Little-endian, as TGA stores it: bytes 0x40, 0x01 give 320.
int word(const std::uint8_t* header, int at) { return header[at] | (header[at + 1] << 8); }

// The order of the tests decides which problem is reported when a file has several. Width and
// height are filled in before the first refusal that follows the header length test, so they are
// known for each of those.
PhotoFacts examine(const std::uint8_t* header, std::uint64_t fileBytes) {
  PhotoFacts facts;
  facts.fileBytes = fileBytes;
  if (fileBytes < kTgaHeaderSize) {
    facts.problem = PhotoProblem::kNoHeader;
    return facts;
  }
  facts.width = word(header, kWidthAt);
  facts.height = word(header, kHeightAt);
  // value is the offending header field, for the message to quote; it is 0 where the message draws
  // on the size or the file length instead.
  const auto refuse = [&](PhotoProblem problem, int value) {
    facts.problem = problem;
    facts.value = value;
    return facts;
  };
  if (header[kImageTypeAt] != kTrueColourType)
    return refuse(PhotoProblem::kImageType, header[kImageTypeAt]);
  if (header[kMapTypeAt] != 0) return refuse(PhotoProblem::kColourMap, header[kMapTypeAt]);
  if (header[kDepthAt] != kPhotoDepth) return refuse(PhotoProblem::kDepth, header[kDepthAt]);
  if (facts.width != kPhotoWidth || facts.height != kPhotoHeight)
    return refuse(PhotoProblem::kSize, 0);
  // An identification field would sit between header and pixels, so the pixels would no longer
  // start at byte 18.
  if (header[kIdLengthAt] != 0) return refuse(PhotoProblem::kIdField, header[kIdLengthAt]);
  // The size the message quotes is 18 + 320 × 200 × 3 = 192018. Extra bytes after the pixels are
  // accepted up to the store block's size.
  if (fileBytes < static_cast<std::uint64_t>(kPhotoFileSize))
    return refuse(PhotoProblem::kPixelsMissing, 0);
  if (fileBytes > kStoreBlockBytes) return refuse(PhotoProblem::kTooLong, 0);
  return facts;
}

// Gives only the middle clause of the sentence, without a full stop, since photoProblemMessage
// adds the words on both sides. A new PhotoProblem needs its case here, or its reason comes out
// empty.
std::string what(const PhotoFacts& f, bool french) {
  const std::string n = std::to_string(f.value);
  const std::string bytes = std::to_string(f.fileBytes);
  switch (f.problem) {
    case PhotoProblem::kNone:
      return {};
    case PhotoProblem::kUnreadable:
      return french ? "il ne peut pas etre lu" : "it cannot be read";
    case PhotoProblem::kNoHeader:
      return french ? "il ne fait que " + bytes + " octets, trop peu pour un en-tete TGA"
                    : "it is only " + bytes + " bytes long, too short for a TGA header";
    case PhotoProblem::kIdField:
      return french ? "il a un champ d'identification de " + n + " octets"
                    : "it has an image identification field of " + n + " bytes";
    case PhotoProblem::kColourMap:
      return french ? "il a une palette" : "it has a colour map";
    case PhotoProblem::kImageType:
      return french ? "ce n'est pas un TGA en vraies couleurs non compresse (type " + n + ")"
                    : "it is not an uncompressed true-colour TGA (image type " + n + ")";
    case PhotoProblem::kDepth:
      return french ? "il a " + n + " bits par pixel" : "it has " + n + " bits per pixel";
    case PhotoProblem::kSize: {
      const std::string size = std::to_string(f.width) + " x " + std::to_string(f.height);
      return french ? "il fait " + size + " pixels" : "it is " + size + " pixels";
    }
    case PhotoProblem::kPixelsMissing:
      return french ? "il est tronque (" + bytes + " octets au lieu de 192018)"
                    : "its pixel data is cut short (" + bytes + " bytes instead of 192018)";
    case PhotoProblem::kTooLong:
      return french ? "il fait " + bytes + " octets, plus que les 192512 que VALDOR peut garder"
                    : "it is " + bytes + " bytes long, more than the 192512 VALDOR can hold";
  }
  return {};
}

}  // namespace

PhotoFacts checkPhotoFile(const std::string& path, bool& opened) {
  int error = 0;
  std::FILE* file = platform::openForReading(path, error);
  opened = file != nullptr;
  // The facts returned here name no cause, so the caller has to look at opened before trusting
  // them.
  if (!file) return {};
  std::uint8_t header[kTgaHeaderSize] = {};
  const std::size_t got = std::fread(header, 1, sizeof header, file);
  const bool failed = std::ferror(file) != 0;
  // For a file shorter than the header, the count read is its whole length. Otherwise the end
  // position replaces it; should seeking fail, the length stays at 18 and examine refuses the file
  // as cut short at the latest.
  std::uint64_t fileBytes = got;
  if (!failed && got == sizeof header && std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    if (end >= 0) fileBytes = static_cast<std::uint64_t>(end);
  }
  std::fclose(file);
  // A read error is told apart from a short file, which would otherwise be reported as having no
  // header.
  if (failed) {
    PhotoFacts facts;
    facts.problem = PhotoProblem::kUnreadable;
    return facts;
  }
  return examine(header, fileBytes);
}

std::string photoProblemMessage(const std::string& name, const PhotoFacts& facts,
                                std::uint8_t language) {
  // Any language value other than kFrench gives the English text.
  const bool french = language == kFrench;
  return (french ? "Le fichier " : "File ") + name +
         (french ? " ne convient pas : " : " cannot be used: ") + what(facts, french) +
         (french ? ". VALDOR lit des TGA 24 bits non compresses de 320 x 200 pixels, sans palette."
                 : ". VALDOR reads uncompressed 24-bit TGA files of 320 x 200 pixels with no "
                   "colour map.");
}

}  // namespace morph
