// LZW decoder and packer (placeholder until the codec lands).
#include "formats/lzw.h"

namespace formats::lzw {

const char* StatusName(Status status) {
  switch (status) {
    case Status::kClean: return "clean";
    case Status::kTruncated: return "truncated";
    case Status::kInvalidCode: return "invalid code";
    case Status::kOverflow: return "overflow";
    case Status::kAborted: return "aborted";
  }
  return "unknown";
}

}  // namespace formats::lzw
